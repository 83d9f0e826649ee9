/*
 * Starts a private X server with openbox managing it, and reads back from any X display how the
 * window manager placed this process's windows. The constructor waits until openbox sets its
 * window-manager check property on the root window. Only then does `name()` become non-empty. The
 * free functions connect to whatever DISPLAY the calling process has, through their own
 * short-lived connection, which `DisplayPtr` closes on every return. They read the stacking,
 * frame, pid and state properties the window manager keeps, send it maximise requests, and sample
 * the root window's pixels.
 */
#include "WindowManagerDisplay.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavro::journey {

namespace {

// Used for two waits in turn: for openbox to start, then for it to take over the display. A
// failing start can therefore take up to about 40 s.
constexpr int kStartMs = 20000;

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The 32-bit items of a property, empty without it.
std::vector<unsigned long> cardinals(Display *display, Window window, const char *name, Atom type)
{
    // Passing True means an atom the server has never interned comes back as 0. The property then
    // cannot exist on any window, so no property request is made.
    const Atom property = XInternAtom(display, name, True);
    if (property == 0)
        return {};
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    // The length is counted in 32-bit units, so up to 4096 items are read and any beyond are
    // dropped. Other formats are rejected. With format 32, Xlib hands each item back as a C long,
    // which is why the data is read as unsigned long.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        values.assign(items, items + count);
    }
    // Freed whenever Xlib returned data, including data that was not used because its format was
    // not 32.
    if (data)
        XFree(data);
    return values;
}

// The property holds the window id the manager publishes. A non-empty read means openbox has
// claimed the display.
bool managerRuns(Display *display)
{
    return !cardinals(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
}

struct Client
{
    Window id = 0;
    QRect frame;
    bool viewable = false;
    bool ours = false;
    QString title;
};

Client readClient(Display *display, Window id)
{
    Client client;
    client.id = id;
    XWindowAttributes attributes;
    // A window that cannot be read, for example one already destroyed, stays not viewable. It is
    // then neither reported nor counted as covering others.
    if (!XGetWindowAttributes(display, id, &attributes))
        return client;
    client.viewable = attributes.map_state == IsViewable;
    int x = 0;
    int y = 0;
    Window child = 0;
    // Gives the origin of the client area in root coordinates, without the manager's decoration.
    XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    QRect frame(x, y, attributes.width, attributes.height);
    const std::vector<unsigned long> extents = cardinals(display, id, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // The extents are left, right, top, bottom. For example, a 800x600 client at 100,50 with
    // extents 1,1,20,1 becomes a frame at 99,30 of size 802x621.
    if (extents.size() == 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    client.frame = frame;
    const std::vector<unsigned long> pid = cardinals(display, id, "_NET_WM_PID", XA_CARDINAL);
    // A window counts as ours only when it carries exactly one pid equal to this process's.
    client.ours = pid.size() == 1 && pid[0] == static_cast<unsigned long>(getpid());
    char *name = nullptr;
    if (XFetchName(display, id, &name) && name) {
        client.title = QString::fromUtf8(name);
        XFree(name);
    }
    return client;
}

// Sampled every few pixels: a share, not an exact area.
double uncoveredShare(const QRect &frame, const QRect &screen, const std::vector<QRect> &above)
{
    // A 1000x600 frame gives 250 x 150 = 37500 points. Points off the screen count as not clear,
    // and an empty frame yields 0.
    constexpr int kStep = 4;
    long total = 0;
    long clear = 0;
    for (int y = frame.top(); y <= frame.bottom(); y += kStep) {
        for (int x = frame.left(); x <= frame.right(); x += kStep) {
            ++total;
            const QPoint point(x, y);
            if (screen.contains(point)
                && std::none_of(above.begin(), above.end(), [&](const QRect &r) { return r.contains(point); }))
                ++clear;
        }
    }
    return total ? double(clear) / double(total) : 0;
}

} // namespace

WindowManagerDisplay::WindowManagerDisplay(QSize screen)
    : server_(screen)
{
    // An empty server name means the server did not start. Its error is kept and `name_` stays
    // empty.
    if (server_.name().isEmpty()) {
        error_ = server_.error();
        return;
    }
    const QString display = server_.name();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // DISPLAY is set only in openbox's environment, so openbox manages the new server while this
    // process keeps its own display.
    manager_.setProcessEnvironment(environment);
    manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!manager_.waitForStarted(kStartMs)) {
        error_ = QStringLiteral("openbox did not start: ") + manager_.errorString();
        return;
    }
    const DisplayPtr connection(XOpenDisplay(display.toLatin1().constData()));
    if (!connection) {
        error_ = QStringLiteral("cannot open ") + display;
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms. It gives up early if openbox exits, reporting what openbox wrote to
    // stderr.
    while (!managerRuns(connection.get())) {
        if (clock.elapsed() > kStartMs || manager_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("openbox did not take over the display: ")
                     + QString::fromLocal8Bit(manager_.readAllStandardError());
            return;
        }
        QThread::msleep(20);
    }
    // Set last, so a non-empty name means both the server and the manager are ready.
    name_ = display;
}

WindowManagerDisplay::~WindowManagerDisplay()
{
    // The members are destroyed after this body runs, in reverse order of declaration. Openbox is
    // therefore stopped before `server_` is torn down.
    tavro::test::PrivateXServer::stop(manager_);
}

QList<StackedWindow> stackedProgramWindows(bool *ok)
{
    if (ok)
        *ok = false;
    const DisplayPtr connection(XOpenDisplay(nullptr));
    if (!connection)
        return {};
    Display *display = connection.get();
    const Window root = DefaultRootWindow(display);
    // The list runs bottom to top, so every client after index i is stacked above client i.
    const std::vector<unsigned long> ids = cardinals(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (ids.empty())
        return {};
    std::vector<Client> clients;
    for (unsigned long id : ids)
        clients.push_back(readClient(display, Window(id)));
    const QRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)),
                       DisplayHeight(display, DefaultScreen(display)));
    QList<StackedWindow> windows;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const Client &client = clients[i];
        // Only this process's mapped windows are reported. However, every viewable client of any
        // process counts as covering them.
        if (!client.ours || !client.viewable)
            continue;
        std::vector<QRect> above;
        for (std::size_t j = i + 1; j < clients.size(); ++j) {
            if (clients[j].viewable)
                above.push_back(clients[j].frame);
        }
        StackedWindow window;
        window.id = client.id;
        window.title = client.title;
        window.frame = client.frame;
        // True only when the whole frame, decoration included, lies within the screen.
        window.onScreen = screen.contains(client.frame);
        window.uncovered = uncoveredShare(client.frame, screen, above);
        windows.append(window);
    }
    if (ok)
        *ok = true;
    return windows;
}

QString describe(const QList<StackedWindow> &windows)
{
    QStringList lines;
    for (const StackedWindow &window : windows) {
        // The id is printed in hex, and the uncovered share as a rounded percent.
        lines << QStringLiteral("0x%1 \"%2\" frame %3,%4 %5x%6 %7, %8% uncovered")
                     .arg(window.id, 0, 16)
                     .arg(window.title)
                     .arg(window.frame.x())
                     .arg(window.frame.y())
                     .arg(window.frame.width())
                     .arg(window.frame.height())
                     .arg(window.onScreen ? QStringLiteral("on the screen") : QStringLiteral("off the screen"))
                     .arg(qRound(window.uncovered * 100));
    }
    return lines.join(QLatin1Char('\n'));
}

bool clickOnScreen(QPoint global)
{
    QProcess tool;
    // Without waiting for the pointer to move: it may already be there.
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                           QString::number(global.y()), QStringLiteral("click"),
                                           QStringLiteral("1")});
    // After 10 s the tool is killed and the click counts as failed.
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool askWindowManagerToMaximise(std::uint64_t window, bool maximise)
{
    const DisplayPtr connection(XOpenDisplay(nullptr));
    if (!connection)
        return false;
    Display *display = connection.get();
    // Sent to the root window with the substructure masks, the way a client asks an EWMH window
    // manager to change a window's state. Both maximised atoms are sent, so the window is
    // maximised on both axes.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximise ? 1 : 0; // add or remove
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1; // from an application, as a pager or a button would ask
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Flushes the request and waits for the server to process it before the connection is closed.
    XSync(display, False);
    return sent != 0;
}

QStringList windowManagerStates(std::uint64_t window)
{
    const DisplayPtr connection(XOpenDisplay(nullptr));
    if (!connection)
        return {};
    QStringList names;
    // Each item of the state property is an atom, turned into its name.
    for (unsigned long atom : cardinals(connection.get(), Window(window), "_NET_WM_STATE", XA_ATOM)) {
        char *name = XGetAtomName(connection.get(), Atom(atom));
        if (name) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
}

int blackPixelsOnScreen(const QRect &area)
{
    const DisplayPtr connection(XOpenDisplay(nullptr));
    if (!connection)
        return -1;
    Display *display = connection.get();
    const QRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)),
                       DisplayHeight(display, DefaultScreen(display)));
    // The area is clipped to the screen, because XGetImage needs a rectangle inside the root
    // window. An area wholly off the screen counts 0.
    const QRect read = area.intersected(screen);
    if (read.isEmpty())
        return 0;
    XImage *image = XGetImage(display, DefaultRootWindow(display), read.x(), read.y(), unsigned(read.width()),
                              unsigned(read.height()), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int black = 0;
    for (int y = 0; y < read.height(); ++y) {
        for (int x = 0; x < read.width(); ++x) {
            // Near black too: a see-through pixel at the edge of a rounded
            // panel is blended with the panel and shows as (1, 1, 1).
            const unsigned long pixel = XGetPixel(image, x, y);
            // Reads the pixel as blue in the low byte, then green, then red. Any pixel with all
            // three channels at 8 or below counts as black.
            if ((pixel & 0xFF) <= 8 && ((pixel >> 8) & 0xFF) <= 8 && ((pixel >> 16) & 0xFF) <= 8)
                ++black;
        }
    }
    XDestroyImage(image);
    return black;
}

} // namespace tavro::journey
