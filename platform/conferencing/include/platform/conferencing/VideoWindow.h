#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace conferencing {

// A picture of the conference placed on a form: the endpoint's latest
// picture of its side while one runs and the control is not paused, else a
// placeholder that names the picture and shows whether it is paused. Over
// either, a line for each notice of its side (a device that is missing).
class VideoWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Paused READ Paused WRITE SetPaused)
public:
    bool Paused() const { return paused_; }
    void SetPaused(bool paused);

    // The notices the control shows, one a line.
    virtual QStringList Notices() const { return {}; }

protected:
    VideoWindow(const QString& title, bool remote, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintPlaceholder(QPainter& painter);

    QString title_;
    bool remote_;
    bool paused_ = false;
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
