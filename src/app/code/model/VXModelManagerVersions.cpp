// The firmware versions of the model manager's devices: from HID replies,
// and compared with the firmware servers again when they report.

#include "VXModelManager.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/AppConfig.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// Each constant is compared with product ids and with device types alike; callers pass a pid,
// productId or type.
constexpr int kOrbiType = 192;
constexpr int kZ27tType = 165;
constexpr int kRemoteType = 219;
// Its second part may stay unread without making the device upgradable.
constexpr int kSecondPartOptionalType = 225;

// The smallest reply any of the heads below is read from.
constexpr std::size_t kMinReplyLength = 8;
// A version-1 version reply carries its version in bytes 7 to 9.
constexpr std::size_t kMinV1VersionReplyLength = 10;

// Part 0 and part 1 are always joined, even when empty: "1.0.2" and "" give "1.0.2/". Part 2
// follows after another slash only when withThird is set.
QString joinParts(const VXDeviceSetting &record, bool withThird)
{
    QString version = record.partVersion0 + QLatin1Char('/') + record.partVersion1;
    if (withThird)
        version += QLatin1Char('/') + record.partVersion2;
    return version;
}

// A part outside 0 to 2 leaves the record unchanged.
void setPart(VXDeviceSetting &record, int part, const QString &text)
{
    switch (part) {
    case 0: record.partVersion0 = text; break;
    case 1: record.partVersion1 = text; break;
    case 2: record.partVersion2 = text; break;
    default: break;
    }
}

// Reads the first four bytes without a size check. getVersionByHid calls this only after making
// sure the reply has at least kMinReplyLength bytes.
bool headIs(const QByteArray &data, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    // The upper three bits of the module byte name the replying chip.
    return std::uint8_t(data[0]) == b0 && (std::uint8_t(data[1]) & 0x1F) == b1 && std::uint8_t(data[2]) == b2
           && std::uint8_t(data[3]) == b3;
}

} // namespace

// Three parts for kOrbiType, part 1 alone for kRemoteType, and parts 0 and 1 for any other
// product.
QString VXModelManager::composeVersion(const VXDeviceSetting &setting, ushort productId)
{
    if (productId == kOrbiType)
        return joinParts(setting, true);
    if (productId == kRemoteType)
        return setting.partVersion1;
    return joinParts(setting, false);
}

// Gives three zero parts for kOrbiType and two for any other type.
QString VXModelManager::getDefaultVersion(int type)
{
    return type == kOrbiType ? QStringLiteral("0.0.0/0.0.0/0.0.0") : QStringLiteral("0.0.0/0.0.0");
}

// True when no listed device's version contains the text "255" anywhere; an empty list gives true.
// Only deviceList_ is looked at.
bool VXModelManager::areAllVersionsRead() const
{
    return std::none_of(deviceList_.cbegin(), deviceList_.cend(), [](const VXDeviceSetting &record) {
        return record.version.contains(QStringLiteral("255"));
    });
}

// Applies change to every record keyed by key, first in each scene's list and then in
// deviceSettingMap_. deviceList_ and remoteList_ are not touched here, so callers update those
// themselves.
void VXModelManager::forEachSceneAndSlotRecord(const QString &key,
                                               const std::function<void(VXDeviceSetting &)> &change)
{
    for (VXDeviceScene &scene : scenesMap_) {
        for (VXDeviceSetting &record : scene.deviceList) {
            if (record.serialNumber == key)
                change(record);
        }
    }
    for (VXDeviceSetting &record : deviceSettingMap_) {
        if (record.serialNumber == key)
            change(record);
    }
}

// Starts from the servers' answer, which is asked only when the callback is set and the type is an
// upgradable device. The later rules can only set true. A placeholder in a part, or a root update
// in AppConfig, therefore overrides a server "no", and a server "yes" is never cleared.
bool VXModelManager::checkNeedUpgrade(const VXDeviceSetting &record, const QString &version, int type,
                                      bool pid225Rule) const
{
    bool needUpgrade = false;
    const auto &askServers = firmwareUpgradeLink().isNeedUpgrade;
    if (askServers && SupportDeviceConfig::isSupportUpgradeDevice(static_cast<DeviceType>(type)))
        needUpgrade = askServers(static_cast<DeviceType>(type), version, record.serialNumber);
    if (placeholderVersions_.contains(record.partVersion0))
        needUpgrade = true;
    else if (placeholderVersions_.contains(record.partVersion1) && !(pid225Rule && type == kSecondPartOptionalType))
        needUpgrade = true;
    if (type == kOrbiType && placeholderVersions_.contains(record.partVersion2))
        needUpgrade = true;
    if (AppConfig::getInstance()->isUpdateRoot())
        needUpgrade = true;
    return needUpgrade;
}

void VXModelManager::parseHidVersionReply(const char *data, std::uint8_t length, const QString &sn, ushort pid,
                                          ushort vid)
{
    // A null pointer gives an empty reply, which getVersionByHid drops.
    const QByteArray reply = data ? QByteArray(data, length) : QByteArray();
    getVersionByHid(vid, pid, sn, reply, length);
}

void VXModelManager::getVersionByHid(ushort vid, ushort pid, QString sn, QByteArray data, size_t length)
{
    // Never more than was handed in, whatever the length says.
    const std::size_t size = std::min(length, static_cast<std::size_t>(data.size()));
    if (data.isEmpty() || size < kMinReplyLength)
        return;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
    // The parsers take a 16-bit length, so the size is clamped to 65535 rather than wrapped.
    const auto parseLength =
        static_cast<std::uint16_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint16_t>::max()));

    // Other devices answer with two heads. Head 9,1,0,3 carries a display serial number and head
    // 9,1,0,4 a version; every other head is ignored.
    if (!isHidV1Device(pid)) {
        if (headIs(data, 9, 1, 0, 3)) {
            LibDeviceType_e type = 0;
            QString showSn;
            if (VXHidCmdHelper::hidCmdParseGetSn(bytes, parseLength, type, showSn) == 0)
                updateShowSn(pid, vid, sn, showSn);
        } else if (headIs(data, 9, 1, 0, 4)) {
            LibDeviceType_e type = 0;
            std::uint16_t raw = 0;
            if (VXHidCmdHelper::hidCmdParseGetVer(bytes, parseLength, type, raw) != 0)
                return;
            // Types 0 and 1 both fill part 0 and type 2 fills part 2; other types are dropped.
            // Part 1 is never set on this path.
            if (type == 0 || type == 1)
                updateVersionPart(0, raw, sn, pid, vid);
            else if (type == 2)
                updateVersionPart(2, raw, sn, pid, vid);
        }
        return;
    }

    if (!headIs(data, 7, 2, 9, 0) || size < kMinV1VersionReplyLength)
        return;
    // The reply goes into a zero-initialised report, cut to the report's size when longer and
    // zero-padded when shorter.
    HidRawReport report{};
    std::memcpy(report.data(), bytes, std::min(size, report.size()));
    updateVersionV1(formatVersion3(report), sn, pid, vid);
}

// Every matching listed record is set and signalled once per match, then the scene and slot copies
// silently. Last comes the first matching remote, with one more signal.
void VXModelManager::updateShowSn(ushort pid, ushort vid, const QString &sn, const QString &showSn)
{
    const QString key = makeDeviceKey(vid, pid, sn);
    for (VXDeviceSetting &record : deviceList_) {
        if (record.serialNumber != key)
            continue;
        record.showSn = showSn;
        emit sigUpdateShowSn(key, showSn);
    }
    forEachSceneAndSlotRecord(key, [&showSn](VXDeviceSetting &record) { record.showSn = showSn; });
    for (auto &remote : remoteList_) {
        if (remote.second.serialNumber == key) {
            remote.second.showSn = showSn;
            emit sigUpdateShowSn(key, showSn);
            break;
        }
    }
}

// The signal goes out before any record changes, and always with needUpgrade false. Only the first
// matching listed record is updated, then every scene and slot copy.
void VXModelManager::updateVersionV1(const QString &version, const QString &sn, ushort pid, ushort vid)
{
    const QString key = makeDeviceKey(vid, pid, sn);
    emit sigUpdateVersion(key, version, false);
    const auto record = std::find_if(deviceList_.begin(), deviceList_.end(),
                                     [&key](const VXDeviceSetting &r) { return r.serialNumber == key; });
    if (record != deviceList_.end())
        record->version = version;
    forEachSceneAndSlotRecord(key, [&version](VXDeviceSetting &r) { r.version = version; });
}

// Each matching listed record gets the new part, a recomposed version and a fresh upgrade check,
// then a signal. When several match, the scene copies get the last one's version. A matching
// remote is recomposed through composeVersion and never flagged for upgrade.
void VXModelManager::updateVersionPart(int part, std::uint16_t rawVersion, const QString &sn, ushort pid, ushort vid)
{
    const QString text = firmwareVersionToString(rawVersion);
    const QString key = makeDeviceKey(vid, pid, sn);

    bool matched = false;
    QString version;
    for (VXDeviceSetting &record : deviceList_) {
        if (record.serialNumber != key)
            continue;
        setPart(record, part, text);
        // The shape follows pid, not record.productId. For example, for kOrbiType with parts
        // 1.0.0, 2.0.0 and 3.0.0 the version is "1.0.0/2.0.0/3.0.0"; for kZ27tType it is "1.0.0".
        if (pid == kOrbiType)
            version = joinParts(record, true);
        else if (pid == kZ27tType)
            version = record.partVersion0;
        else
            version = joinParts(record, false);
        // The check reads the record's parts and serial number together with the version passed
        // in, so it runs before record.version is overwritten.
        const bool needUpgrade = checkNeedUpgrade(record, version, pid, true);
        record.version = version;
        record.needUpgrade = needUpgrade;
        emit sigUpdateVersion(key, version, needUpgrade);
        matched = true;
    }
    // Scene devices of a camera that is not listed keep the version they
    // were stored with.
    if (matched)
        forEachSceneAndSlotRecord(key, [&version](VXDeviceSetting &r) { r.version = version; });

    for (auto &remote : remoteList_) {
        if (remote.second.serialNumber != key)
            continue;
        VXDeviceSetting &record = remote.second;
        setPart(record, part, text);
        record.version = composeVersion(record, record.productId);
        record.needUpgrade = false;
        emit sigUpdateVersion(key, record.version, false);
        break;
    }
}

void VXModelManager::zeroVersionPart(ushort pid, ushort vid, const QString &sn, int part)
{
    const QString key = makeDeviceKey(vid, pid, sn);
    for (VXDeviceSetting &record : deviceList_) {
        if (record.serialNumber != key)
            continue;
        // Only parts 1 and 2 can be zeroed, but any part value still recomposes the version. The
        // shape follows record.type, and no signal goes out.
        if (part == 1 || part == 2)
            setPart(record, part, QStringLiteral("0.0.0"));
        record.version = joinParts(record, record.type == kOrbiType);
    }
}

// Recomposes and rechecks every listed device, signals each one, and pushes the version to its
// scene and slot copies. Version-1 devices keep their version and are always marked as not needing
// an upgrade.
void VXModelManager::refreshVersions()
{
    for (VXDeviceSetting &record : deviceList_) {
        const int type = record.productId;
        QString version;
        bool needUpgrade = false;
        // A version-1 device's version is whole, never made of parts.
        if (isHidV1Device(type)) {
            version = record.version;
        } else {
            version = joinParts(record, type == kOrbiType);
            needUpgrade = checkNeedUpgrade(record, version, type, false);
        }
        record.version = version;
        record.needUpgrade = needUpgrade;
        emit sigUpdateVersion(record.serialNumber, version, needUpgrade);
        forEachSceneAndSlotRecord(record.serialNumber, [&version](VXDeviceSetting &r) { r.version = version; });
    }
}
