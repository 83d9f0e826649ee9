/*
 * Binds a generic-set action to HotkeyBase's registration steps. Unlike the device hotkey, it logs
 * whether its action is set and whether the shortcut's activation connection was made.
 */
#include "GenericHotkey.h"

#include <QDebug>

GenericHotkey::GenericHotkey(const QString name, const char *const shortName, const QKeySequence &sequence,
                             const QString prefix, std::function<void()> action, QObject *parent)
    : HotkeyBase(name, shortName, sequence, prefix, parent)
    , m_action(std::move(action))
{
    // An empty action is still accepted, and trigger then does nothing.
    if (m_action)
        qDebug() << "m_action is initialized correctly.";
    else
        qDebug() << "m_action is not initialized correctly.";
}

void GenericHotkey::trigger()
{
    if (m_action)
        m_action();
}

void GenericHotkey::registerHotkey()
{
    takeHotkey();
}

void GenericHotkey::unregisterHotkey()
{
    releaseHotkey();
}

void GenericHotkey::registerShortcut(QWindow *window)
{
    // An empty optional means no window was found; that case is not logged.
    const std::optional<QMetaObject::Connection> connection =
        makeShortcut(window, [](const QKeySequence &) { qDebug() << "Shortcut activated for key sequence:"; });
    // Made but not connected: the shortcut stays, and never acts.
    if (connection && !*connection)
        qDebug() << "Signal-slot connection failed.";
}

void GenericHotkey::unregisterShortcut()
{
    releaseShortcut();
}
