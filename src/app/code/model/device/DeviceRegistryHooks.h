#pragma once

// The device registry's calls into parts of the program that may be absent
// (a test, a tool, a start-up step that has not run yet). Start-up sets each
// hook before the registry is first used and leaves it alone afterwards, so
// readers on any thread need no lock. An empty hook means the part is not
// there, and each caller says what it does then.

#include "app/code/DeviceType.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct VXUsbDevice;
class VXNetDevice;
class AvDeviceInfo;
enum class ConnectedType : std::uint8_t;
enum class ConnectedSta : std::uint8_t;
enum class FilterParamKey : std::int32_t;

struct DeviceRegistryHooks
{
    // The interface language: 1 English, 2 Simplified Chinese, 3 Traditional
    // Chinese, 4 Japanese, 5 German, 6 French, 7 Spanish, 8 Italian,
    // 9 Portuguese, 10 Thai, 11 Vietnamese, 12 Indonesian, 13 Malay,
    // 14 Filipino. Empty: English.
    std::function<int()> currentLanguage;

    // --- the HID side

    // The plugged-in USB device with this key. Empty: the first device of
    // the USB device manager's list whose generated key matches.
    std::function<std::shared_ptr<VXUsbDevice>(const QString &deviceKey)> usbDeviceByDeviceKey;
    // Asks the firmware server about a device type. Empty: nothing is asked.
    std::function<void(DeviceType type, bool force)> getFirmwareConfigFromServers;
    // Asks a USB camera for its station network report. Empty: nothing sent.
    std::function<void(const QString &deviceKey)> sendGetStaNetInfo;
    // Asks a USB camera which of its functions are in use. Empty: nothing sent.
    std::function<void(const QString &deviceKey)> sendGetDeviceFuncUsageSta;
    // Sets or clears a USB camera's exposure, white-balance or focus lock
    // over HID. Empty: nothing sent.
    std::function<void(const QString &deviceKey, FilterParamKey key, bool isLock, long value)> sendSetLock;
    // Asks a USB camera for its battery level. Empty: nothing sent.
    std::function<void(const QString &deviceKey)> sendGetBatteryLevel;
    // Asks a USB camera whether it is charging. Empty: nothing sent.
    std::function<void(const QString &deviceKey)> sendGetChargeStatus;
    // Asks a USB camera for the pass phrase it remembers of the computer's
    // Wi-Fi network. Empty: nothing sent.
    std::function<void(const QString &deviceKey, const QString &hostWifiName)> sendGetSsidHistory;
    // Checks whether a newer firmware exists for the device and stores the
    // answer in its record. Empty: nothing is checked.
    std::function<void(const QString &deviceKey)> checkIsNeedUpdatedByDeviceKey;
    // Tells the firmware-upgrade page that a USB device arrived while no
    // upgrade runs. Empty: nobody is told.
    std::function<void()> failedUpgradeStaDuaringUpgrade;

    // --- the firmware upgrade

    // Whether a firmware upgrade session runs. Empty: none does.
    std::function<bool()> isUpgradeMode;

    // --- the network side

    // The discovered network device whose id is the product name or with
    // which the serial number ends. Empty: none.
    std::function<std::shared_ptr<VXNetDevice>(const QString &productName, const QString &serial)>
        getNetDeviceByProductName;
    // The link state of the discovered network camera with that product
    // name. Empty: none discovered.
    std::function<std::optional<ConnectedSta>(const QString &productName)> generateConnStaByProductName;
    // Sets the camera's state from its link and connects the link when it
    // is not. Empty: nothing happens.
    std::function<void(const QString &productName)> updateConnStaByProductName;
    // Recomputes whether the camera shares the computer's network. Empty:
    // nothing happens.
    std::function<void(const QString &deviceKey)> refreshIsSameNetAsComputer;
    // The Wi-Fi network the computer uses. Empty: none.
    std::function<QString()> hostWifiName;
    // Whether the computer itself is on Wi-Fi. Empty: it is not.
    std::function<bool()> isComputerUseWifi;
    // Starts a refresh of the computer's network state. Empty: none starts.
    std::function<void()> pollHostNetwork;
    // Completes a disconnect the user asked for. Empty: nothing happens.
    std::function<void(const QString &deviceKey)> finishDisconnect;
    // Asks a network camera over its link for its station report. Empty:
    // nothing is asked.
    std::function<void(const QString &deviceKey)> netSendGetStaNetInfo;

    // --- device control

    // Starts a connected device's control queries. Empty: nothing starts.
    std::function<void(const QString &deviceKey, ConnectedType type, uint index)> initDeviceCtrl;
    // Asks a camera for its station report over the given connection.
    // Empty: nothing is asked.
    std::function<void(const QString &deviceKey, ConnectedType type)> controlSendGetStaNetInfo;

    // --- the AV side

    // The AV record of the camera with this key. Empty: none.
    std::function<std::shared_ptr<AvDeviceInfo>(const QString &deviceKey)> getAvDeviceInfoByDeviceKey;
    // Reopens the capture of a camera index without comparing its format.
    // Empty: nothing is reopened.
    std::function<void(unsigned cameraIndex)> forceReopenVideoCapturer;
};

inline DeviceRegistryHooks &deviceRegistryHooks()
{
    static DeviceRegistryHooks hooks;
    return hooks;
}
