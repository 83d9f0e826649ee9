#pragma once

// A display of a journey's own, managed by a real window manager (openbox),
// and what the window manager makes of the program's windows there: where
// it put them, frame included, and how much of each another window covers.

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <cstdint>

namespace tavro::journey {

// The test side: an Xvfb server on a free display number with openbox
// managing it, both stopped with the object.
class WindowManagerDisplay
{
public:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 900;

    WindowManagerDisplay();
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay &) = delete;
    WindowManagerDisplay &operator=(const WindowManagerDisplay &) = delete;

    // ":N" once the server runs and the window manager has taken it over;
    // empty when either failed (`error` says why).
    QString name() const { return name_; }
    QString error() const { return error_; }

private:
    void stop(QProcess &process);

    QProcess server_;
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

} // namespace tavro::journey
