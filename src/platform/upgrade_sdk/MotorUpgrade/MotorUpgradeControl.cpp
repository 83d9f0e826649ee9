/*
 * Holds what one motor-MCU run needs and carries out the steps shared by every chip.
 * setFilePathList picks the hex and ini paths. triggerUpgrade parses the ini, loads the hex into a
 * 0xFF-filled buffer, checks that it fits the application area and sends the device the
 * upgrade-trigger report. A subclass's startUpgrade then flashes the MCU and must finish with
 * upgradeSuccessEnd or upgradeFailureEnd; both free the image and clear upgrading_. freeImage
 * nulls the pointer, so the destructor and both ends can call it in any order.
 */
#include "MotorUpgradeControl.h"

#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "motor_upgrade_common.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The chip code of the motor MCU in the upgrade commands.
constexpr int kMotorChipType = 3;
constexpr int kReportLength = 32;

// The image buffer: MCU_IMAGE_BUFFER_SIZE bytes, grown to whole pages so
// that an image rounded up to pages never reaches past it.
std::size_t imageBufferSize(std::uint32_t pageSize)
{
    // A zero page size, or one larger than the whole buffer, leaves the size unrounded.
    if (pageSize == 0 || pageSize > MCU_IMAGE_BUFFER_SIZE)
        return MCU_IMAGE_BUFFER_SIZE;
    // Rounds up to whole pages: for example, 1000 bytes with 256-byte pages become 1024.
    return (std::size_t(MCU_IMAGE_BUFFER_SIZE) + pageSize - 1) / pageSize * pageSize;
}

} // namespace

MotorUpgradeControl::MotorUpgradeControl(QObject *parent)
    : QObject(parent)
{
}

MotorUpgradeControl::~MotorUpgradeControl()
{
    freeImage();
}

void MotorUpgradeControl::setFilePathList(QList<QString> paths)
{
    filePathList_ = paths;
    analyzeFilePathList(filePathList_);
}

void MotorUpgradeControl::setStopRequest(bool stop)
{
    stopRequest_ = stop;
}

bool MotorUpgradeControl::isStopRequested()
{
    return stopRequest_;
}

bool MotorUpgradeControl::isUpgrading()
{
    return upgrading_;
}

void MotorUpgradeControl::analyzeFilePathList(QList<QString> paths)
{
    if (paths.isEmpty())
        qDebug() << "mcu file path list is null!";
    for (const QString &path : paths) {
        // Paths match by substring, and later matches overwrite earlier ones: for a.hex, b.hex,
        // c.ini the hex path is b.hex. Paths from an earlier call stay when nothing new matches.
        if (path.contains(".hex"))
            hexPath_ = path;
        if (path.contains(".ini"))
            iniPath_ = path;
        if (!hexPath_.isEmpty() && !iniPath_.isEmpty())
            break;
    }
}

int MotorUpgradeControl::parseConfigFile(const char *path)
{
    if (!path)
        return -1;
    std::FILE *file = fopen_utf8(path, "r");
    if (!file) {
        qDebug() << "can't open firmware ini file.";
        return -1;
    }
    int result = 0;
    std::string line;
    while (read_config_line(file, line)) {
        std::string key;
        std::string value;
        if (!split_config_line(line, key, value))
            continue;
        // Keys match by substring. A chipname value need not be hexadecimal, but any other bad
        // value ends the parse with -1.
        const bool isName = key.find("chipname") != std::string::npos;
        std::uint32_t number = 0;
        if (!parse_hex_u32(value, number) && !isName) {
            qDebug() << "value error!";
            result = -1;
            break;
        }
        if (key.find("app_flash_start_addr") != std::string::npos) {
            appStartAddr_ = number;
        } else if (key.find("app_flash_end_addr") != std::string::npos) {
            appEndAddr_ = number;
        } else if (key.find("flash_page_size") != std::string::npos) {
            pageSize_ = number;
        } else if (isName) {
            std::memset(chipName_, 0, sizeof chipName_);
            // At most 127 bytes are copied after zeroing, so the name always ends in a NUL.
            std::memcpy(chipName_, value.data(), std::min(value.size(), sizeof chipName_ - 1));
        }
    }
    std::fclose(file);
    return result;
}

int MotorUpgradeControl::triggerUpgrade()
{
    upgrading_ = true;
    qDebug() << "motor_mcu_ic update begin";
    if (hexPath_.isEmpty() || iniPath_.isEmpty()) {
        emit sigControlHidThread(false);
        qDebug() << "file info is null!";
        emit sigUpgradeComplete(false);
        return -1;
    }
    // The device's HID worker must be reading to receive the start
    // acknowledgement.
    emit sigControlHidThread(false);
    parseConfigFile(iniPath_.toUtf8().constData());
    if (pageSize_ == 0) {
        qWarning() << "flash page size missing";
        emit sigUpgradeComplete(false);
        return -1;
    }

    freeImage();
    const std::size_t bufferSize = imageBufferSize(pageSize_);
    image_ = static_cast<std::uint8_t *>(std::malloc(bufferSize));
    if (!image_) {
        qWarning() << "mcu file buffer malloc failed!";
        emit sigUpgradeComplete(false);
        return -1;
    }
    // The 0xFF fill makes bytes the hex file does not cover read like erased flash, including the
    // padding up to whole pages.
    std::memset(image_, 0xFF, bufferSize);

    std::uint32_t size = 0;
    if (hex2Bin(hexPath_.toUtf8().constData(), image_, &size) != 0 || size == 0) {
        qWarning().noquote() << "hex2Bin failed, hex path:" << hexPath_ << ", size:" << size;
        freeImage();
        emit sigUpgradeComplete(false);
        return -1;
    }
    // Whole pages; an image smaller than one page keeps its size.
    if (size / pageSize_ != 0)
        size = static_cast<std::uint32_t>((std::uint64_t(size) + pageSize_ - 1) / pageSize_ * pageSize_);
    imageSize_ = size;
    qDebug() << "fileSize_:" << imageSize_;

    // Signed, so that an end address below the start is no huge area.
    if (std::int64_t(appEndAddr_) - std::int64_t(appStartAddr_) + 1 < std::int64_t(imageSize_)) {
        qDebug() << "mcu firmware size > app partition, update fail.";
        freeImage();
        emit sigUpgradeComplete(false);
        return 0;
    }
    emit sigSendHidCmd(genUpgradeTriggerCmd(kMotorChipType), kReportLength);
    return 0;
}

void MotorUpgradeControl::upgradeSuccessEnd()
{
    emit sigUpgradeProgress(90);
    emit sigControlHidThread(false);
    emit sigSendHidCmd(genUpgradeEndCmd(kMotorChipType), kReportLength);
    qInfo() << "motor write end";
    emit sigSendHidCmd(genUpgradeFinishCmd(), kReportLength);
    emit sigUpgradeProgress(100);
    emit sigUpgradeComplete(true);
    freeImage();
    upgrading_ = false;
}

void MotorUpgradeControl::upgradeFailureEnd()
{
    freeImage();
    emit sigControlHidThread(false);
    emit sigUpgradeComplete(false);
    upgrading_ = false;
    stopRequest_ = false;
}

void MotorUpgradeControl::freeImage()
{
    // free on a null pointer does nothing, and nulling the pointer stops a later call from freeing
    // the same block twice.
    std::free(image_);
    image_ = nullptr;
}
