#pragma once

#include <QObject>

namespace conferencing {

// Whether a conference manager of this process has its endpoint ready, for the
// video controls that report their initialization. Window thread only.
class KitStatus : public QObject {
    Q_OBJECT
public:
    static KitStatus& Instance();

    bool IsReady() const { return readyManagers_ > 0; }
    // A manager's endpoint became ready; a ready manager went.
    void ManagerReady();
    void ManagerGone();

signals:
    void ReadyChanged(bool ready);

private:
    int readyManagers_ = 0;
};

}  // namespace conferencing
