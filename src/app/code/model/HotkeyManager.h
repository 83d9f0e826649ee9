#pragma once

// The program's global hotkeys as signals, one per action. The device view
// controller follows them.

#include "app/code/model/device/DeviceCtrlTypes.h" // CloudPlatformDirect

#include <QMetaType>
#include <QObject>

#include <cstdint>

// A position button: the initial position, then the three presets.
enum class PosButtonId : std::uint8_t {
    Initial = 0,
    Preset1 = 1,
    Preset2 = 2,
    Preset3 = 3,
};

class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, on the GUI thread; lives until the process
    // exits.
    static HotkeyManager *getInstance();

signals:
    void sigLarge();
    void sigReduce();
    void sigSwitchDevice(int deviceNumber);
    void sigAi();
    void sigBoard();
    void sigDesk();
    void sigTripodMove(CloudPlatformDirect direct);
    void sigPosition(PosButtonId index);

private:
    HotkeyManager() = default;
};

Q_DECLARE_METATYPE(PosButtonId)
