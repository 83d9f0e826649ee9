#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Whether the display composites the windows. Only then do the see-through
// pixels of a window (a popup's shadow margin, a dialog's rounded corners)
// show what lies under it; without a compositor the X server shows them
// black, and the windows draw an opaque ground instead. On X11 a
// compositing manager owns the selection "_NET_WM_CM_S<screen>" while it
// runs, and it may start or stop at any time (behind XWayland, the Wayland
// compositor's X11 side owns it); on Qt's Wayland platform the compositor
// always composites. Published to QML as "displayCompositor". GUI thread.
class DisplayCompositor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool composited READ composited NOTIFY compositedChanged)

public:
    DisplayCompositor();
    ~DisplayCompositor() override;

    static DisplayCompositor *getInstance();

    bool composited() const { return composited_; }

    // Follows the display of the application's platform until stop() or the
    // application's end. Windows that no display shows (the offscreen
    // platform) are taken as composited, as is a display that cannot be
    // watched.
    void start();
    // The same for the Qt platform of that name ("xcb" follows the default
    // X display).
    void startOnPlatform(const QString &platform);
    // Follows the X display of that name (the default one when empty);
    // false when it cannot be opened.
    bool startOnX11Display(const QByteArray &name);
    // Stops following; the last state stays.
    void stop();

    // The selection a compositing manager of an X screen owns.
    static QByteArray selectionName(int screen);

signals:
    void compositedChanged(bool composited);

protected:
    void setComposited(bool composited);

private:
    struct X11Watch;

    void readX11Events();
    bool selectionOwned() const;

    bool composited_ = true;
    std::unique_ptr<X11Watch> x11_;
};
