#pragma once

// A hotkey of the device sets: an action on the controlled camera.

#include "HotkeyBase.h"

#include <functional>

class DeviceHotkey : public HotkeyBase
{
    Q_OBJECT
public:
    DeviceHotkey(QString name, const char *shortName, const QKeySequence &sequence, QString prefix,
                 std::function<void()> action, QObject *parent = nullptr);

    void trigger() override;
    void registerHotkey() override;
    void unregisterHotkey() override;
    void registerShortcut(QWindow *window) override;
    void unregisterShortcut() override;

private:
    std::function<void()> m_action;
};
