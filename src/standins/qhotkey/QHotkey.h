#pragma once

// A system-wide hotkey: one key combination that fires whatever program has
// the keyboard focus. The window system's backend is chosen when the first
// combination is asked for: key grabs on the root window under X11 (Qt's
// xcb platform), and a backend that refuses every combination on any other
// platform (Wayland, offscreen), where no program may take keys from others.
//
// GUI thread only. A combination is held by at most one hotkey of the
// process; one that another program holds is refused.

#include <QKeySequence>
#include <QObject>

class QHotkey : public QObject
{
    Q_OBJECT
public:
    // One key with its modifiers (Ctrl, Alt, Shift, Meta); a sequence of
    // several keys or none can never be held. With `autoRegister` the
    // combination is asked for at once.
    explicit QHotkey(const QKeySequence &shortcut, bool autoRegister = false, QObject *parent = nullptr);
    // Gives up the combination.
    ~QHotkey() override;

    QHotkey(const QHotkey &) = delete;
    QHotkey &operator=(const QHotkey &) = delete;

    // Whether this hotkey holds its combination now.
    bool isRegistered() const;
    // Asks for the combination (true) or gives it up (false), and returns
    // whether the hotkey holds it afterwards. Asking fails when the sequence
    // is not one key with modifiers, the keyboard has no such key, another
    // hotkey of this process holds the combination, or the window system
    // refuses it (another program holds it, or the platform takes none).
    bool setRegistered(bool registered);

signals:
    // The combination was pressed while this hotkey held it.
    void activated();

private:
    QKeySequence m_shortcut;
};
