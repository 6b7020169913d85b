#pragma once

class QWidget;

// A lower form of the main window's pages (the detail pane, the conference
// window): the main window sets how far it may be dragged up and empties it
// when the page changes, without knowing which form it is.
class LowerPane {
public:
    virtual ~LowerPane() = default;

    virtual QWidget* Form() = 0;
    // The largest height, in pixels, the user may drag the form to.
    virtual void SetMaxHeight(int pixels) = 0;
    virtual void Clear() = 0;
};
