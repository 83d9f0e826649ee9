#pragma once

// One key sequence paired with one action, made live as an application
// shortcut (fires while any window of the program is active), as a
// system-wide hotkey (fires whatever program is in front), or both. The
// hotkey manager creates, registers and deletes them; GUI thread only.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QHotkey;
class QShortcut;
class QWindow;

class HotkeyBase : public QObject
{
    Q_OBJECT
public:
    HotkeyBase(QString name, const char *shortName, const QKeySequence &sequence, QString prefix,
               QObject *parent = nullptr);
    // Releases the shortcut, then the system-wide registration.
    ~HotkeyBase() override;

    // Runs the action.
    virtual void trigger() = 0;
    // Takes the key sequence system-wide, replacing a registration held
    // from before.
    virtual void registerHotkey() = 0;
    virtual void unregisterHotkey() = 0;
    // Makes an application shortcut on `window`, or on the focus window when
    // it is null; with neither, nothing changes.
    virtual void registerShortcut(QWindow *window) = 0;
    virtual void unregisterShortcut() = 0;

    QString name() const { return m_name; }
    const char *shortName() const { return m_shortName; }
    QString prefix() const { return m_prefix; }
    QKeySequence keySequence() const { return m_keySequence; }
    // Registrations keep the sequence they were made with until the caller
    // unregisters and registers again.
    void setKeySequence(const QKeySequence &sequence) { m_keySequence = sequence; }

signals:
    // Declared for listeners; activation runs the action directly.
    void hotkeyTriggered();

protected:
    using Activation = std::function<void(const QKeySequence &sequence)>;

    // The shared steps of the derived classes' registrations. `onActivated`
    // runs before the action, with the sequence the registration was made
    // with. makeShortcut returns the connection of its activation, or
    // nothing when no window was found and no shortcut made.
    void takeHotkey();
    void releaseHotkey();
    std::optional<QMetaObject::Connection> makeShortcut(QWindow *window, Activation onActivated);
    void releaseShortcut();

private:
    QString m_name;
    QHotkey *m_globalHotkey = nullptr;
    // Its parent is the window it was made on: a closed window takes the
    // shortcut with it, and the pointer turns null.
    QPointer<QShortcut> m_shortcut;
    QKeySequence m_keySequence;
    const char *m_shortName;
    QString m_prefix;
};
