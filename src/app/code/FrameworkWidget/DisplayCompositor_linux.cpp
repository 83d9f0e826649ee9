// The X11 side: a connection of its own to the display, on which XFixes
// reports every change of the compositing manager's selection owner.

#include "DisplayCompositor.h"

#include <QDebug>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

struct DisplayCompositor::X11Watch
{
    Display *display = nullptr;
    Atom selection = None;
    int fixesEventBase = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~X11Watch()
    {
        notifier.reset();
        if (display)
            XCloseDisplay(display);
    }
};

DisplayCompositor::DisplayCompositor() = default;

DisplayCompositor::~DisplayCompositor() = default;

void DisplayCompositor::stop()
{
    x11_.reset();
}

bool DisplayCompositor::selectionOwned() const
{
    return XGetSelectionOwner(x11_->display, x11_->selection) != None;
}

bool DisplayCompositor::startOnX11Display(const QByteArray &name)
{
    x11_.reset();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        qWarning() << "[Compositor] cannot open the X display" << name << "- taken as composited";
        setComposited(true);
        return false;
    }
    auto watch = std::make_unique<X11Watch>();
    watch->display = display;
    const int screen = DefaultScreen(display);
    watch->selection = XInternAtom(display, selectionName(screen).constData(), False);
    int fixesErrorBase = 0;
    const bool fixes = XFixesQueryExtension(display, &watch->fixesEventBase, &fixesErrorBase);
    if (fixes) {
        XFixesSelectSelectionInput(display, RootWindow(display, screen), watch->selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        watch->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        connect(watch->notifier.get(), &QSocketNotifier::activated, this, &DisplayCompositor::readX11Events);
    } else {
        qWarning() << "[Compositor] no XFixes on the display: a compositor that starts or stops later goes unnoticed";
    }
    x11_ = std::move(watch);
    setComposited(selectionOwned());
    // The owner's query may have read events into Xlib's queue, where the
    // socket no longer announces them.
    if (fixes)
        readX11Events();
    return true;
}

void DisplayCompositor::readX11Events()
{
    if (!x11_)
        return;
    Display *display = x11_->display;
    const int selectionNotify = x11_->fixesEventBase + XFixesSelectionNotify;
    for (;;) {
        bool changed = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            changed = changed || event.type == selectionNotify;
        }
        if (!changed)
            return;
        // The event's owner may be stale by now: the server's answer is not.
        setComposited(selectionOwned());
    }
}
