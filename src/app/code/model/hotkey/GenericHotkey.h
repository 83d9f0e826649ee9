/*
 * A HotkeyBase subclass whose registration overrides hand off to the base class steps, while
 * trigger runs the action given at construction.
 */
#pragma once

// A hotkey of the generic set: switching the controlled device.

#include "HotkeyBase.h"

#include <functional>

class GenericHotkey : public HotkeyBase
{
    Q_OBJECT
public:
    GenericHotkey(const QString name, const char *const shortName, const QKeySequence &sequence,
                  const QString prefix, std::function<void()> action, QObject *parent = nullptr);

    void trigger() override;
    void registerHotkey() override;
    void unregisterHotkey() override;
    void registerShortcut(QWindow *window) override;
    void unregisterShortcut() override;

private:
    // trigger calls this only when it is non-empty.
    std::function<void()> m_action;
};
