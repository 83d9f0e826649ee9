/*
 * Drives the AT32 half of a motor-MCU run, once the base class has loaded the image and asked the
 * device to start the upgrade. setHidDevice hands the HID handle to the at32 protocol layer, which
 * keeps it in file-level state, so it must be called before startUpgrade. startUpgrade then goes
 * through sync, version, erase, write, CRC and jump in that order. It checks the stop request
 * inside the erase and write loops. Every failure ends through upgradeExit, and the one success
 * ends through the base class's success end.
 */
#include "At32UpgradeControl.h"

#include "at32_mcu_update/at32_mcu_update.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr std::uint32_t kWriteChunk = 256;

} // namespace

At32UpgradeControl::At32UpgradeControl(QObject *parent)
    : MotorUpgradeControl(parent)
{
}

At32UpgradeControl::~At32UpgradeControl()
{
    stopRequest_ = false;
}

void At32UpgradeControl::setHidDevice(hid_device *dev)
{
    if (dev)
        at32_set_hid_dev(dev);
}

void At32UpgradeControl::startUpgrade()
{
    // This check runs before the HID worker is paused; the failure end still sends the resume
    // signal.
    if (imageSize_ == 0 || !image_ || pageSize_ == 0) {
        upgradeExit();
        return;
    }
    emit sigControlHidThread(true);
    // Pages the image covers, rounded up: a 600-byte image with 1024-byte pages gives 1. This
    // count sets both the CRC length and the page count sent to the loader.
    const std::uint64_t pages = (std::uint64_t(imageSize_) + pageSize_ - 1) / pageSize_;

    if (at32_sync_cmd() != 0) {
        qInfo() << "mcu isp pps isp cmd err";
        upgradeExit();
        return;
    }
    qInfo() << "pps isp cmd success";
    emit sigUpgradeProgress(20);

    std::uint8_t version = 0;
    std::uint8_t bid[2] = {};
    if (at32_get_version_cmd(&version, bid) != 0) {
        qInfo() << "mcu isp query isp cmd err";
        upgradeExit();
        return;
    }
    // The two board-id bytes become a NUL-terminated string for the %s log.
    const char bidText[3] = {static_cast<char>(bid[0]), static_cast<char>(bid[1]), '\0'};
    qInfo("version %d", version);
    qInfo("bid: %s", bidText);
    emit sigUpgradeProgress(30);

    // Counted wider than the 32-bit addresses, so an area that ends near
    // the top of the address space cannot wrap around.
    for (std::uint64_t address = appStartAddr_; address < appEndAddr_; address += pageSize_) {
        if (stopRequest_) {
            upgradeExit();
            return;
        }
        // The loader takes a sector index, not an address: address 0x4000 with 0x800-byte pages is
        // sector 8, cut to 16 bits.
        if (at32_erase_sector_cmd(static_cast<std::uint16_t>(address / pageSize_)) != 0) {
            qInfo() << "mcu isp erase flash sector isp cmd err";
            upgradeExit();
            return;
        }
        qDebug("erase flash sector 0x%x success", unsigned(address));
    }
    qInfo("erase done: %d sectors", int(pages));

    std::uint32_t address = appStartAddr_;
    // Offset and address advance together by 256, and the last chunk may be shorter: a 600-byte
    // image writes 256, 256 and 88 bytes.
    for (std::uint32_t offset = 0; offset < imageSize_; offset += kWriteChunk, address += kWriteChunk) {
        if (stopRequest_) {
            upgradeExit();
            return;
        }
        const std::uint32_t chunk = std::min(kWriteChunk, imageSize_ - offset);
        qDebug("write page: %d data, data size: %d", int(offset / pageSize_ + 1), int(chunk));
        if (at32_write_memory_cmd(address, image_ + offset, chunk) != 0) {
            qInfo() << "mcu isp write data isp cmd err";
            upgradeExit();
            return;
        }
    }
    qInfo("write done: %d bytes", int(imageSize_));
    emit sigUpgradeProgress(80);

    // A write the loader acknowledged can still have left wrong bytes (an
    // unerased page, a corrupted transfer): such an image is not started,
    // and the run is no success.
    const std::uint32_t expected =
        at32_expected_firmware_crc(image_, imageSize_, static_cast<std::uint32_t>(pages * pageSize_));
    std::uint32_t crc = 0;
    // -1 means the CRC exchange itself failed; a mismatch comes back as its own code, so both
    // values can be logged.
    const int checked = at32_check_firmware_crc(appStartAddr_, static_cast<std::uint16_t>(pages), expected, &crc);
    if (checked == -1) {
        upgradeExit();
        return;
    }
    qInfo("mcu firmware crc: 0x%08x", crc);
    if (checked == AT32_E_CRC_MISMATCH) {
        qCritical("mcu firmware crc mismatch: chip 0x%08x, image 0x%08x", crc, expected);
        upgradeExit();
        return;
    }

    if (at32_jump_cmd(appStartAddr_) != 0) {
        qInfo() << "mcu isp jump isp cmd err";
        upgradeExit();
        return;
    }
    qInfo() << "set flash jump isp cmd success";
    upgradeSuccessEnd();
}

void At32UpgradeControl::upgradeExit()
{
    // Unlike the CW32 loader, nothing is erased.
    upgradeFailureEnd();
}
