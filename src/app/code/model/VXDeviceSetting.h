#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One camera or remote-control receiver as the model manager lists it. A
// plain value record, copied freely and carried by queued signals, alone
// and in lists and maps.
struct VXDeviceSetting
{
    // Lock value of the device inside a scene.
    int lock = 0;
    // 1-based: slot in the settings map, place in the device list, button in
    // a scene.
    int order = 0;
    // The USB device manager's index of the device.
    int index = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The device key (product id, vendor id and serial number, joined by
    // "_"), not the bare serial number.
    QString serialNumber;
    QString manufacturer;
    // "Remote" for a remote-control receiver.
    QString product;
    QString status = QStringLiteral("USB");
    bool isOnline = false;
    // Part versions joined by "/"; "255.255.255" is unread, "0.0.0" absent.
    QString version = QStringLiteral("255.255.255/255.255.255/255.255.255");
    QString partVersion0 = QStringLiteral("255.255.255");
    QString partVersion1 = QStringLiteral("255.255.255");
    QString partVersion2 = QStringLiteral("255.255.255");
    // The serial number as the user sees it.
    QString showSn = QStringLiteral("000000000000");
    bool needUpgrade = false;
    // The product id the device reports when it differs from the USB one;
    // 0 for none.
    std::uint16_t realProductId = 0;
    // Device type for names and versions.
    std::uint32_t type = 0xFFFF;
};

Q_DECLARE_METATYPE(VXDeviceSetting)

// Makes the record, its list and its map known by name, for connections
// made by name and queued across threads. Safe to call more than once.
void registerVXDeviceSettingMetaTypes();
