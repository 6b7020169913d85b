#pragma once

#include <QImage>
#include <QObject>

namespace conferencing {

// The conference's latest pictures, as the endpoint decodes or sends them:
// the local one (camera or test pattern) and the peer's. The video controls
// show them. Window thread only.
class VideoPictures : public QObject {
    Q_OBJECT
public:
    static VideoPictures& Instance();

    const QImage& Latest(bool remote) const { return remote ? remote_ : local_; }
    void Show(bool remote, const QImage& picture);
    // The conference ended: no picture until the next.
    void Clear();

signals:
    void Changed(bool remote);

private:
    QImage local_;
    QImage remote_;
};

}  // namespace conferencing
