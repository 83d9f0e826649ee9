// What a USB device reports about its focus, noise suppression, memory card
// and firmware, stored in its registry record, and the start of a firmware
// upgrade over HID.

#include "HidConfigManage.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/utils/VersionUtils.h"

#include <QDebug>

namespace {

// Info-level log stream with quoting turned off, so device keys and version strings print exactly
// as they are.
QDebug info()
{
    return qInfo().noquote();
}

// The chips whose versions make up the device's firmware version.
QList<int> storedVersionChips(int deviceType)
{
    // Matched on the device type's raw code. Each group names the chips whose versions
    // getDisplayVersion joins into the stored firmware version, and any type not listed is shown
    // by chip 0 alone. For example, type 0xDB gives just chip 2, and 0xC6 gives chips 0 and 2.
    switch (deviceType) {
    case 0xC0:
    case 0x102:
    case 0x116:
    case 0x118:
        return {0, 2, 3};
    case 0xC6:
    case 0xC7:
    case 0xC8:
        return {0, 2};
    case 0xDB:
        return {2};
    case 0xDD:
    case 0x126:
        return {1, 2, 3, 4, 6};
    default:
        return {0};
    }
}

// The chips whose versions the upgrade compares with the server's.
QList<int> upgradeVersionChips(int deviceType)
{
    // Wireless types leave chips 0 and 5 out of the comparison. Every other type sends the display
    // version of all seven chips, 0 to 6, so the server compares more than the page shows.
    if (VideoDeviceManage::isWirelessDevice(DeviceType(deviceType)))
        return {1, 2, 3, 4, 6};
    return {0, 1, 2, 3, 4, 5, 6};
}

VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

} // namespace

void HidConfigManage::setFocusModeConfig(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square)
{
    info() << "[HidConfigManage] setFocusModeConfig deviceKey:" << deviceKey << "mode:" << int(mode)
           << "| square: x=" << square.x << "y=" << square.y << "w=" << square.w << "h=" << square.h;
    // A reply for a key the registry no longer holds is logged and dropped, so nothing is stored
    // for a device that has left.
    const auto device = registry().getVideoDeviceByKey(deviceKey);
    if (!device) {
        qWarning().noquote() << "[HidConfigManage] setFocusModeConfig device not found:" << deviceKey;
        return;
    }
    // With no stored control config, the first reply starts from a default one, and the write
    // below then creates it.
    DeviceCtrlConfig config = device->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    if (config.focusMode != mode)
        config.focusMode = mode;
    // Only the custom-area mode carries a square; the others keep the last
    // one, so returning to the area mode shows it again.
    if (mode == FocusMode::UserArea && config.focusSquare != square)
        config.focusSquare = square;
    // The whole control config is written back through the registry, keyed by the record's own key
    // rather than by the argument.
    registry().updateDeviceCtrlConfig(device->getDeviceKey(), config);
    info() << "[HidConfigManage] setFocusModeConfig saved, focusMode:" << int(config.focusMode.value_or(FocusMode(0)))
           << "focusSquare:" << square.x << square.y << square.w << square.h;
}

void HidConfigManage::setDenoiseStaConfig(const QString &deviceKey, const uchar &state)
{
    // An unknown key is dropped here without a log, unlike the focus reply.
    const auto device = registry().getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    DeviceCtrlConfig config = device->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    if (config.denoiseMode != state)
        config.denoiseMode = state;
    registry().updateDeviceCtrlConfig(deviceKey, config);
}

void HidConfigManage::setSdCardRecordInfoConfig(const QString &deviceKey, const SdRecordParam &info)
{
    const auto device = registry().getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // The reported width and height must map to a resolution the registry knows for card
    // recording. Otherwise the reply is logged and nothing in the record changes.
    const auto resolution = registry().findSdRecordResolution(info.videoWidth, info.videoHeight);
    if (!resolution) {
        qWarning().noquote() << "[HidConfigManage] setSdCardRecordInfoConfig: Invalid resolution for SD recording."
                             << "videoWidth:" << info.videoWidth << ", videoHeight:" << info.videoHeight
                             << "- This resolution is not supported for SD card recording with current preview "
                                "settings."
                             << "Ignoring CMD_GET_SD_RECORD_INFO_VAL response.";
        return;
    }
    // Starts from the stored record, so any of its fields not set below keep their values. Each
    // numeric field of the reply is cast to the matching enum or int before it is stored.
    SDCardRecordInfo record = device->getSdCardRecordInfo().value_or(SDCardRecordInfo());
    record.setSdRecordResolution(VideoResolution(*resolution));
    record.setSdRecordFps(VideoFps(info.videoFps));
    record.setSdRecordVideoFormat(VideoFormat(info.videoFormat));
    record.setSdRecordVideoBitrate(int(info.videoBitrate));
    record.setSdRecordAudioFormat(AudioFormat(info.audioFormat));
    record.setSdRecordAudioBitrate(int(info.audioBitrate));
    DeviceControlManage::getInstance()->updateSdCardRecordInfo(deviceKey, record);
}

void HidConfigManage::setSdCardInfoConfig(const QString &deviceKey, bool isMounted, quint64 totalSpace,
                                          quint64 usedSpace)
{
    // Built from scratch without a registry lookup. The unsigned sizes become signed, and the
    // whole card state goes to the control manager, which handles the key.
    SDCardInfo card;
    card.totalSpace = qint64(totalSpace);
    card.usedSpace = qint64(usedSpace);
    card.isMounted = isMounted;
    DeviceControlManage::getInstance()->setSdCardInfoConfig(deviceKey, card);
}

void HidConfigManage::setFirmwareVerConfig(const QString &deviceKey, LibDeviceType_e chip, int version)
{
    const auto device = registry().getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const int type = int(device->getDeviceType());
    // The raw number is narrowed to 16 bits and turned into text before it is stored for its chip.
    const QString text = firmwareVersionToString(quint16(version));
    FirmwareConfig firmware = device->getFirmwareConfig().value_or(FirmwareConfig());
    // A chip above 6 has no slot and is not stored. The display version is still rebuilt and the
    // update check still runs.
    if (chip <= 6)
        firmware.setVersion(chip, text);
    firmware.setFirmwareVersion(firmware.getDisplayVersion(storedVersionChips(type)));
    registry().updateDeviceFirmwareConfig(deviceKey, firmware);
    // Every version answer re-runs the update check with the config just stored, so the flag
    // follows each chip as it reports.
    checkIsNeedUpdated(deviceKey, device->getDeviceType(), firmware, device->getDeviceSn());
}

void HidConfigManage::updateFirmwareVersion(const QString &deviceKey, const QString &version)
{
    // The control manager stores the text version first, so the check that follows reads the new
    // value.
    DeviceControlManage::getInstance()->updateFirmwareVersion(deviceKey, version);
    checkIsNeedUpdated(deviceKey);
}

bool HidConfigManage::upgradeFirmware(const QString &deviceKey)
{
    const auto device = registry().getVideoDeviceByKey(deviceKey);
    if (!device)
        return false;
    const quint16 productId = device->getProductId();
    const QString sn = device->getDeviceSn();
    // A device that failed an earlier upgrade shows up under another
    // product id and without its key: the helper takes the first such one.
    const bool forceMode = SupportDeviceConfig::isUpgradeFailedDevice(productId);
    const auto &init = deviceControlHooks().initHandleWithID;
    // With no hook installed, found is false and no start is announced. In force mode the key is
    // left empty, and the flag tells the helper to pick the failed device itself.
    const bool found = init && init(forceMode ? QString() : deviceKey, forceMode);
    info() << "validateUpgrade,initHandleWithID,deviceKey: " + deviceKey + ", deviceSn: " + sn + " | ret:" << found;

    VXDeviceLocalInfo localInfo;
    localInfo.sn = sn;
    if (const auto firmware = device->getFirmwareConfig()) {
        // The local version uses the upgrade's chip set, not the displayed one. Without a firmware
        // config, sn is the only field filled.
        localInfo.version = firmware->getDisplayVersion(upgradeVersionChips(int(device->getDeviceType())));
        localInfo.displayVersion = firmware->getMajorVer();
    }
    info() << "[HidConfigManage] upgradeFirmware localInfo:" << "sn:" << localInfo.sn << "version:" << localInfo.version
           << "displayVersion:" << localInfo.displayVersion;
    // The helper keeps the device of an earlier call when this one fails,
    // so a start announced now could flash a device the user did not pick.
    if (found)
        emit sigStartUpgradeFirmware(deviceKey, localInfo);
    return found;
}
