#pragma once

#include <QRect>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// The client's dealings with the window manager of an X11 desktop: what it
// says of the client's windows (their state, their frames, their place), and
// how a window goes out of sight and comes back so that it keeps its state,
// size and place. Without an X11 display there is nothing to read or to wait
// for: windows are shown and placed by the client's own record.
namespace WindowManager {

// The atom of a name on the X11 display, looked up once for each connection;
// 0 without an X11 display, and 0 while no client has named it yet unless
// `nameIt` (a name not known yet is looked up again the next time).
quint32 Atom(const char* name, bool nameIt = false);

// The 32-bit values (at most `count`) of a window's property as the display
// has them now; empty without an X11 display, a native window or the
// property, and for a property of another format.
std::vector<quint32> Property(const QWidget& window, const char* name, quint32 count);

// Whether the window manager has let go of a window that was hidden: it
// deletes its WM_STATE or sets it withdrawn. True where nothing manages it.
bool Withdrawn(const QWidget& window);

// What the window manager told of a window.
enum class Told {
    // A new frame around the window (its frame extents).
    Frame,
    // Where the window is: the report it sends once it has placed or moved
    // the window.
    Place,
};
// Calls `told` each time the window manager tells something of the window,
// while the window lives, once the platform has taken the word in.
void Watch(QWidget& window, std::function<void(Told)> told);

// Where a window and the frame around it are on the screen.
struct Place {
    QRect window;
    QRect frame;
};
// Where a window and its frame are as the display has them now, once the
// window manager has reported where the window is since it last minimised it
// or let go of it and the frame holds the whole window; none until then, and
// none for a window not on the screen. Until then the window's place is not
// yet the window manager's: as it maps a window or brings it back from
// minimised it may draw its frame at other places and sizes first (an
// animation, which can outlast its first report), and the client's record
// of the place can have been read at one of them. A window that is not watched, or that
// nothing manages, has no report to wait for; without an X11 display the
// place is the client's record.
std::optional<Place> PlaceOf(const QWidget& window);

// A window's frame brought whole inside a screen's work area: moved inside
// as little as it takes, and made smaller only where it is larger than the
// area.
QRect WholeInside(QRect frame, const QRect& area);

// Minimises a window, keeping in it whether it was maximised (for Unminimise,
// BringBack and the main window's restore by the window manager). It is
// minimised alone: Qt's minimise of a maximised window asks the window manager
// to take the maximised state off and put it back around the minimise, which
// leaves it maximised or not by the order the window manager takes these in.
// The maximised state is asked for again when the window comes back.
void Minimise(QWidget& window);
// Takes a window out of a minimised state, maximised again when it was.
void Unminimise(QWidget& window);
// For a window whose state changed to one that is not minimised: when the
// window manager had minimised a window that Minimise minimised and now
// restores it (its task switcher, a click), it is maximised again when it
// was. A change before the window manager's word that the window is
// minimised is not a restore: Minimise asks it to take the maximised state
// off and to minimise, and its word on the first can reach the client alone,
// with the minimise still to come.
void RestoredByTheWindowManager(QWidget& window);
// Whether a window that Minimise minimised awaits the window manager's word
// that it is minimised. Its state may read normal meanwhile (the word on the
// maximised state taken off), but the window is on its way out: a move or
// resize of it then has the platform write the normal state anew, which the
// window manager takes for a restore.
bool Minimising(const QWidget& window);

// Runs `show`, which shows a hidden window, once the window manager has let
// go of the window (at most a few seconds later), at once when it has or the
// window is shown already. Shown again before the window manager has let go
// of it, a window would lose the state written for the show (maximised, kept
// above) as it lets go, and be managed anew without it. A later call while
// one waits takes its place.
void ShowOnceWithdrawn(QWidget& window, std::function<void()> show);
// Hides a window, and drops a show of it that waits.
void Hide(QWidget& window);
// Shows a window in front and out of a minimised state, maximised or not as
// it was, at its size and place; show, raise and activate alone leave a
// minimised window minimised. A window hidden a moment before is shown once
// the window manager has let go of it (ShowOnceWithdrawn).
void BringBack(QWidget& window);

}  // namespace WindowManager
