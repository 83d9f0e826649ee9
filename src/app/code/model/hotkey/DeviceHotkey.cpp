/*
 * Binds a device action to the shared registration steps of HotkeyBase. Trigger runs the stored
 * action and does nothing when it is empty.
 */
#include "DeviceHotkey.h"

#include <QDebug>

DeviceHotkey::DeviceHotkey(QString name, const char *shortName, const QKeySequence &sequence, QString prefix,
                           std::function<void()> action, QObject *parent)
    : HotkeyBase(std::move(name), shortName, sequence, std::move(prefix), parent)
    , m_action(std::move(action))
{
}

void DeviceHotkey::trigger()
{
    if (m_action)
        m_action();
}

void DeviceHotkey::registerHotkey()
{
    takeHotkey();
}

void DeviceHotkey::unregisterHotkey()
{
    releaseHotkey();
}

void DeviceHotkey::registerShortcut(QWindow *window)
{
    // Activation only logs the sequence before HotkeyBase calls trigger. When no window is found,
    // no shortcut is made and nothing is logged.
    makeShortcut(window, [](const QKeySequence &sequence) {
        qDebug() << "Shortcut activated for key sequence:" << sequence.toString(QKeySequence::PortableText);
    });
}

void DeviceHotkey::unregisterShortcut()
{
    releaseShortcut();
}
