/*
 * Runs the CW32 loader sequence once the base class holds the image and the ini values.
 * sectorLoopEnds screens the application area first, because the erase and write loops count
 * addresses in 16 bits. The chip id is then matched against the ini chip name, and the pps command
 * is sent. After that the sectors are erased, the image is written and its CRC16 compared, the
 * read-out level is set and the application is started. A stop request is honoured inside the
 * erase and write loops, and every failure after the area check goes through upgradeExit.
 */
#include "Cw32UpgradeControl.h"

#include "mcu_isp.h"
#include "motor_upgrade_common.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kWriteChunk = 48;

// The sector loop counts addresses in 16 bits: it ends only when the end
// address is at most the last sector address it reaches below 0x10000.
bool sectorLoopEnds(std::uint16_t start, std::uint32_t end, std::uint32_t pageSize, std::uint32_t &lastSector)
{
    // Only the low 16 bits of the page size move the 16-bit address. A page of 0x10000 gives step
    // 0, and then only an area that is already empty (start at or past end) is accepted.
    const std::uint32_t step = pageSize & 0xFFFF;
    // Example: start 0xF000 with 0x200-byte pages gives a last sector of 0xF000 + 7 * 0x200 =
    // 0xFE00. An end of 0x10000 is refused, because the address would wrap to 0 and stay below it;
    // an end of 0xFE00 is accepted.
    lastSector = step == 0 ? start : start + (0xFFFFu - start) / step * step;
    return start >= end || (step != 0 && end <= lastSector);
}

} // namespace

Cw32UpgradeControl::Cw32UpgradeControl(QObject *parent)
    : MotorUpgradeControl(parent)
{
}

Cw32UpgradeControl::~Cw32UpgradeControl()
{
    stopRequest_ = false;
}

void Cw32UpgradeControl::setHidDevice(hid_device *dev)
{
    if (dev)
        mcu_isp_set_hid_dev(dev);
}

void Cw32UpgradeControl::startUpgrade()
{
    emit sigControlHidThread(true);

    // Refused before the loader is asked anything: the MCU keeps its
    // application.
    std::uint32_t lastSector = 0;
    if (!sectorLoopEnds(static_cast<std::uint16_t>(appStartAddr_), appEndAddr_, pageSize_, lastSector)) {
        qInfo("mcu app area end 0x%x lies beyond the last sector 0x%x, update refused", appEndAddr_, lastSector);
        // This uses the base failure end instead of upgradeExit, so no sector erase is sent to a
        // loader that was never contacted.
        upgradeFailureEnd();
        return;
    }

    std::uint8_t chipId[32] = {};
    std::uint8_t chipIdLen = 0;
    if (mcu_isp_query_cmd(chipId, &chipIdLen) != 0) {
        qInfo() << "mcu isp query isp cmd err";
        upgradeExit();
        return;
    }
    qInfo("chipIdLen: %d", chipIdLen);
    qInfo("chipId %s", reinterpret_cast<const char *>(chipId));
    qInfo("chipName_ %s", chipName_);
    // Only the reported length counts: the descriptor may name a longer
    // variant of the chip.
    if (std::memcmp(chipId, chipName_, chipIdLen) != 0) {
        qInfo() << "motor mcu chip name verify err";
        upgradeExit();
        return;
    }
    qInfo() << "chipname get success";
    emit sigUpgradeProgress(20);

    if (mcu_isp_pps_cmd() != 0) {
        qInfo() << "mcu isp pps isp cmd err";
        upgradeExit();
        return;
    }
    qInfo() << "pps isp cmd success";
    emit sigUpgradeProgress(30);

    for (std::uint16_t address = static_cast<std::uint16_t>(appStartAddr_); address < appEndAddr_;
         address = static_cast<std::uint16_t>(address + pageSize_)) {
        if (stopRequest_) {
            upgradeExit();
            return;
        }
        if (mcu_isp_erase_flash_sector_cmd(address) != 0) {
            qInfo() << "mcu isp erase flash sector isp cmd err";
            upgradeExit();
            return;
        }
        qDebug("erase flash sector 0x%x success", address);
    }
    qInfo("erase done, startAddr=0x%x, endAddr=0x%x", appStartAddr_, appEndAddr_);

    if (mcu_isp_set_base_addr_cmd() != 0) {
        qInfo() << "mcu isp set base addr isp cmd err";
        upgradeExit();
        return;
    }
    qInfo() << "set base addr isp cmd success";
    emit sigUpgradeProgress(50);

    // A missing image or page size ends the run here, after the area has already been erased.
    if (imageSize_ == 0 || !image_ || pageSize_ == 0) {
        upgradeExit();
        return;
    }
    std::uint16_t address = static_cast<std::uint16_t>(appStartAddr_);
    for (std::uint32_t offset = 0; offset < imageSize_; offset += kWriteChunk) {
        if (stopRequest_) {
            upgradeExit();
            return;
        }
        const std::uint32_t chunk = std::min(kWriteChunk, imageSize_ - offset);
        // Page number of the chunk for the log only: offset 96 with 512-byte pages is page 1.
        qDebug("write page: %d data, data size: %d", int(offset / pageSize_ + 1), int(chunk));
        if (mcu_isp_write_data_cmd(address, image_ + offset, chunk) != 0) {
            qInfo() << "mcu isp write data isp cmd err";
            upgradeExit();
            return;
        }
        // Moves on 48 bytes per chunk; the 16-bit address wraps the same way the erase loop's
        // does.
        address = static_cast<std::uint16_t>(address + kWriteChunk);
    }
    qInfo("write done: %d bytes", int(imageSize_));
    emit sigUpgradeProgress(80);

    std::uint16_t mcuCrc = 0;
    // The loader gets the start and the length as 16-bit values and returns its CRC16 of that
    // range. That value is compared with calc_crc16 over the image in memory.
    if (mcu_isp_verify_data_crc_cmd(static_cast<std::uint16_t>(appStartAddr_), static_cast<std::uint16_t>(imageSize_),
                                    &mcuCrc)
        != 0) {
        upgradeExit();
        return;
    }
    const std::uint16_t ownCrc = calc_crc16(image_, int(imageSize_));
    qInfo("mcu update data real crc16: 0x%x, verify data isp cmd crc16: 0x%x", ownCrc, mcuCrc);
    if (ownCrc != mcuCrc) {
        qInfo() << "mcu updata crc16 verify failed";
        upgradeExit();
        return;
    }
    qInfo() << "mcu updata crc16 verify success";

    // The read-out level is set only after the CRC matched.
    if (mcu_isp_set_flash_read_out_level_cmd() != 0) {
        qInfo() << "mcu isp set flash read out level isp cmd err";
        upgradeExit();
        return;
    }
    qInfo() << "set flash read out level isp cmd success";

    if (mcu_isp_jump_cmd(appStartAddr_) != 0) {
        qInfo() << "mcu isp jump isp cmd err";
        upgradeExit();
        return;
    }
    qInfo() << "set flash jump isp cmd success";
    upgradeSuccessEnd();
}

void Cw32UpgradeControl::upgradeExit()
{
    // The image is freed first. The sector erase is sent whatever step failed, and an erase error
    // is only logged before the failure is reported.
    freeImage();
    if (mcu_isp_erase_flash_sector_cmd(0) != 0)
        qInfo() << "mcu isp erase flash sector isp cmd err";
    upgradeFailureEnd();
}
