#pragma once

// A display of a journey's own, managed by a real window manager (openbox),
// and what the window manager makes of the program's windows there: where
// it put them, frame included, and how much of each another window covers.

#include "support/PrivateXServer.h"

#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tavro::journey {

// The test side: an Xvfb server of the screen size on a free display
// number with openbox managing it, both stopped with the object. Openbox
// draws frames and runs no compositor: see-through pixels show black.
class WindowManagerDisplay
{
public:
    explicit WindowManagerDisplay(QSize screen);
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay &) = delete;
    WindowManagerDisplay &operator=(const WindowManagerDisplay &) = delete;

    // ":N" once the server runs and the window manager has taken it over;
    // empty when either failed (`error` says why).
    QString name() const { return name_; }
    QString error() const { return error_; }

private:
    tavro::test::PrivateXServer server_;
    QProcess manager_;
    QString name_;
    QString error_;
};

// The program side: one top-level window of this process as the window
// manager stacks it.
struct StackedWindow
{
    std::uint64_t id = 0;
    QString title;
    // The frame the window manager drew around it, in screen coordinates.
    QRect frame;
    // Share of the frame on the screen and not under a window stacked above
    // it (any client's), 0 to 1.
    double uncovered = 0;
    bool onScreen = false;
};

// This process's mapped windows in the window manager's stacking list,
// bottom first; `ok` is false when the display or the list cannot be read.
QList<StackedWindow> stackedProgramWindows(bool *ok = nullptr);
// One line per window, for a failure's message.
QString describe(const QList<StackedWindow> &windows);

// A real pointer click at screen coordinates, sent through the X test
// extension; false when the tool failed or did not end in time.
bool clickOnScreen(QPoint global);

// Asks the window manager to maximise the window, or to restore it from
// maximised, as its maximise button does; false when the request cannot be
// sent.
bool askWindowManagerToMaximise(std::uint64_t window, bool maximise = true);
// The window's states as the window manager keeps them ("_NET_WM_STATE"
// atoms, such as "_NET_WM_STATE_MAXIMIZED_HORZ").
QStringList windowManagerStates(std::uint64_t window);

// Pixels of black or near black (see-through pixels at a rounded edge) in
// the area of the screen as the X server shows it (the root window's
// contents, every window composed as the display shows them); -1 when the
// screen cannot be read.
int blackPixelsOnScreen(const QRect &area);

} // namespace tavro::journey
