#pragma once

#include <QWidget>

// The empty pane: a white page shown while no other form is chosen, and in
// place of a page whose form the program did not provide.
class frmDefault : public QWidget {
    Q_OBJECT
public:
    explicit frmDefault(QWidget* parent = nullptr);
};
