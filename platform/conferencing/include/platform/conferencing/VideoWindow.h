#pragma once

#include <QFont>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace conferencing {

// A picture of the conference placed on a form: the endpoint's latest
// picture of its side while one runs and the control is not paused, else a
// placeholder that names the picture and shows whether it is paused. Over
// the top of either, the notices of its side (a device that is missing), each
// whole, wrapped within the picture.
class VideoWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Paused READ Paused WRITE SetPaused)
public:
    // Where one notice is painted: its lines, in the control's coordinates.
    struct NoticePlace {
        QString text;
        QRect rect;
        QStringList lines;  // together the whole text, each within rect's width
        QFont font;
    };

    bool Paused() const { return paused_; }
    void SetPaused(bool paused);

    // The notices the control shows, in their order.
    virtual QStringList Notices() const { return {}; }

    // The edges of the picture that its form lays something over; the
    // notices keep clear of them.
    void SetNoticeMargins(const QMargins& margins);
    QMargins NoticeMargins() const { return noticeMargins_; }

    // How the notices are laid out at the control's present size: one below
    // the other from the top, word-wrapped (a word longer than a line is
    // broken), in a font made smaller, down to a floor, until all fit.
    QList<NoticePlace> NoticeLayout() const;

protected:
    VideoWindow(const QString& title, bool remote, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintPlaceholder(QPainter& painter);
    QList<NoticePlace> LayNotices(const QStringList& notices, const QFont& font) const;

    QString title_;
    bool remote_;
    bool paused_ = false;
    QMargins noticeMargins_;
};

// The user's camera picture (ZARA3Ctl.LocalVideo). It names the devices of
// this computer that the conference goes without.
class LocalVideo : public VideoWindow {
    Q_OBJECT
public:
    explicit LocalVideo(QWidget* parent = nullptr);

    QStringList Notices() const override;

signals:
    // Raised once, after the control was first shown, when the kit is (or
    // becomes) ready to give it the camera's picture.
    void Initialization(bool Success);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Report(bool ready);

    bool shown_ = false;
    bool reported_ = false;
};

// The other party's picture (ZARA3Ctl.RemoteVideo).
class RemoteVideo : public VideoWindow {
    Q_OBJECT
public:
    explicit RemoteVideo(QWidget* parent = nullptr);
};

}  // namespace conferencing
