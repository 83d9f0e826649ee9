#pragma once

// The device-control layer's calls into parts of the program that may be
// absent (a test, a tool, a start-up step that has not run yet). Start-up
// sets each hook before the layer is first used and leaves it alone
// afterwards, so readers on any thread need no lock. An empty hook means the
// part is not there, and each caller says what it does then.

#include "app/code/DeviceType.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeTypes.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <functional>

// The device page's answer to which microphone belongs to the USB device
// with a capture index: the USB device manager's microphone with that
// device's vendor id, product id and serial number; 0 when the device or its
// microphone is not listed (no microphone has index 0).
std::function<quint32(quint32 deviceIndex)> defaultMicIndexByDeviceIndex();

struct DeviceControlHooks
{
    // --- the firmware upgrade

    // Asks the firmware server about a device type, refreshing its answer
    // when `force` is set. Empty: nothing is asked.
    std::function<void(DeviceType type, bool force)> queryRemoteVer;
    // Whether the device described by `localInfo` should be offered the
    // firmware the server has for its type. Unset: no.
    std::function<bool(DeviceType type, const VXDeviceLocalInfo &localInfo)> isNeedUpgrade =
        [](DeviceType, const VXDeviceLocalInfo &) { return false; };
    // The newest firmware version the server has for the type; empty while
    // none is known (the answer is then asked for). Unset: empty.
    std::function<QString(DeviceType type)> getRemoteVersion = [](DeviceType) { return QString(); };
    // The release notes of that firmware by language key; empty while none
    // is known (the answer is then asked for). Unset: empty.
    std::function<QMap<QString, QString>(DeviceType type)> getRemoteInfo = [](DeviceType) {
        return QMap<QString, QString>();
    };
    // Picks the USB device to upgrade (in force mode the first one attached
    // in its upgrade-failed form, otherwise the one with this key) and opens
    // its HID control; whether it found one. Unset: none is found.
    std::function<bool(const QString &deviceKey, bool forceMode)> initHandleWithID = [](const QString &, bool) {
        return false;
    };

    // --- microphones

    // The microphone index of the camera with this capture index, 0 for
    // none. Empty: no camera has a microphone.
    std::function<quint32(quint32 deviceIndex)> micIndexByDeviceIndex = defaultMicIndexByDeviceIndex();

    // --- the computer's own network

    // Start a background look-up of the computer's Wi-Fi name, answered
    // through the signal bus's wifiNameReady. Empty: nothing is asked, so
    // no name arrives.
    std::function<void()> asyncGetWifiName;
    // Start a background check of the computer's Wi-Fi encryption, answered
    // through the signal bus's wifiEncryptReady. Empty: nothing is asked.
    std::function<void()> asyncCheckWifiEncrypt;
    // Whether a physical network interface is up. Empty: none is.
    std::function<bool()> hasPhysicalNetwork;
    // The computer's current Wi-Fi name, read at once. Empty: no Wi-Fi.
    std::function<QString()> getWifiName;
};

inline DeviceControlHooks &deviceControlHooks()
{
    static DeviceControlHooks hooks;
    return hooks;
}
