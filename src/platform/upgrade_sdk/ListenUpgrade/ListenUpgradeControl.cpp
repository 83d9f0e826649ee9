/*
 * Burns the CSK chip's AP, CP and RES images through a csk handle opened on a HID device.
 * triggerUpgrade sorts the file list, reads the ini and, if the package is usable, sends the
 * upgrade trigger. startUpgrade then erases the image area and may switch the baud rate. It burns
 * each image block by block and checks each one's MD5. The run ends in successEnd or failureEnd,
 * and both reach finishRun. stop can arrive at any point; the shared flags are held under
 * cancelMutex_, and one sigUpgradeStopComplete reports the stop, either at once or at the run's
 * end. The CP image is written only when burnCp_ is set.
 */
#include "ListenUpgradeControl.h"

#include "csk_burn.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "platform/upgrade_sdk/MotorUpgrade/motor_upgrade_common.h"

#include <QDebug>
#include <QFileInfo>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The chip code of the CSK audio chip in the upgrade commands.
constexpr int kCskChipType = 2;
// Length of every HID report passed with sigSendHidCmd.
constexpr int kReportLength = 32;
// The whole flash the images may occupy.
constexpr std::uint32_t kFlashEraseSize = 0x700000;
constexpr std::uint32_t kFastBaud = 460800;
constexpr std::uint32_t kDefaultBaud = 115200;
// How long the erase of the first block may take after a stop, all
// attempts together: the user waits for it.
constexpr std::uint64_t kStoppedEraseDeadlineMs = 10000;

// Indexed by image type; used in log lines and in config problems.
const char *const kImageNames[E_CSK_FIRMWARE_MAX] = {"E_CSK_AP_FIRMWARE", "E_CSK_CP_FIRMWARE",
                                                      "E_CSK_RES_FIRMWARE"};
// Keys of the descriptor, tested in this order; the last gives the block size.
const char *const kAddressKeys[E_CSK_FIRMWARE_MAX] = {"ap_", "cp_", "res_"};
// Tested only when no address key matched, so a key such as "ap_flash_addr" sets the AP address,
// not the block size.
const char *const kBlockSizeKey = "flash_";

// A zero block size would divide by zero in the block count and give an empty read buffer.
bool blockSizeUsable(std::uint32_t blockSize)
{
    return blockSize >= 1 && blockSize <= CSK_FLASH_BLOCK_MAX;
}

} // namespace

ListenUpgradeControl::ListenUpgradeControl(bool switchBaud, bool burnCp, QObject *parent)
    : QObject(parent)
    , switchBaud_(switchBaud)
    , burnCp_(burnCp)
{
}

ListenUpgradeControl::~ListenUpgradeControl()
{
    // Drops this object's connections before the handle is closed.
    disconnect();
    upgrading_ = false;
    csk_close(&handle_);
}

void ListenUpgradeControl::setHidDevice(hid_device *dev)
{
    if (!dev)
        return;
    // A null device keeps the current handle; otherwise the old one is closed first.
    csk_close(&handle_);
    handle_ = csk_open(dev, 0);
}

void ListenUpgradeControl::setFilePathList(QList<QString> paths)
{
    filePathList_ = paths;
}

void ListenUpgradeControl::stop()
{
    // Set before the lock is taken. emitStopCompleteOnce clears it with exchange, so a stop is
    // reported once, whichever path reports it.
    stopPending_ = true;
    {
        std::lock_guard lock(cancelMutex_);
        stopRequested_ = true;
        // The erase that keeps a half-written image from booting is let
        // through; it cancels itself at its deadline.
        if (handle_ && !safetyEraseRunning_)
            handle_->transport->cancel = true;
    }
    // A run going on reports the stop at its end.
    if (!upgrading_)
        emitStopCompleteOnce();
}

bool ListenUpgradeControl::isUpgrading()
{
    return upgrading_;
}

void ListenUpgradeControl::analyzeFilePathList(QList<QString> paths)
{
    for (const QString &path : paths) {
        int type = -1;
        // Marks are tested in order, so "fw_ap_res.bin" counts as AP. A path counts as the ini
        // only when it carries no image mark. A later path of the same type replaces an earlier
        // one.
        if (path.contains("_ap") || path.contains("_AP"))
            type = E_CSK_AP_FIRMWARE;
        else if (path.contains("_cp") || path.contains("_CP"))
            type = E_CSK_CP_FIRMWARE;
        else if (path.contains("_res") || path.contains("_RES"))
            type = E_CSK_RES_FIRMWARE;
        else if (path.contains(".ini"))
            iniPath_ = path;
        if (type < 0)
            continue;
        csk_firmware_info_s &image = images_[type];
        image.path = path;
        image.size = QFileInfo(path).size();
        image.md5 = fileMd5Hex(path);
    }
}

int ListenUpgradeControl::parseConfigFile(const char *path)
{
    if (!path)
        return -1;
    // The flags start cleared on every parse. Addresses and blockSize_ from an earlier parse stay
    // in place, but configProblem only trusts what this parse read.
    addressRead_ = {};
    blockSizeRead_ = false;
    std::FILE *file = fopen_utf8(path, "r");
    if (!file) {
        qInfo() << "can't open firmware ini file.";
        return -1;
    }
    std::string line;
    std::string key;
    std::string value;
    while (read_config_line(file, line)) {
        // Lines that do not split into a key and a value are skipped.
        if (!split_config_line(line, key, value))
            continue;
        std::uint32_t number = 0;
        // One value that is not hex fails the whole file.
        if (!parse_hex_u32(value, number)) {
            qDebug() << "value error!";
            std::fclose(file);
            return -1;
        }
        bool matched = false;
        // The first key in ap_, cp_, res_ order wins: "res_cp_addr" sets the CP address.
        for (int type = 0; type < E_CSK_FIRMWARE_MAX && !matched; ++type) {
            if (key.find(kAddressKeys[type]) != std::string::npos) {
                images_[type].flash_addr = number;
                addressRead_[type] = true;
                matched = true;
            }
        }
        if (!matched && key.find(kBlockSizeKey) != std::string::npos) {
            blockSize_ = number;
            blockSizeRead_ = true;
        }
    }
    std::fclose(file);
    // Block counts round up: size 0x1801 with block size 0x1000 gives 2. The sum is done in 64
    // bits so that it cannot wrap.
    if (blockSize_ != 0) {
        for (csk_firmware_info_s &image : images_)
            image.block_num = std::uint32_t((std::uint64_t(image.size) + blockSize_ - 1) / blockSize_);
    }
    return 0;
}

QString ListenUpgradeControl::configProblem(int parseResult) const
{
    if (parseResult != 0)
        return QStringLiteral("csk firmware ini file not usable: %1").arg(iniPath_);
    if (!blockSizeRead_)
        return QStringLiteral("csk firmware ini file gives no block size");
    if (!blockSizeUsable(blockSize_))
        return QStringLiteral("csk block size out of range: 0x%1").arg(blockSize_, 0, 16);
    for (int type = 0; type < E_CSK_FIRMWARE_MAX; ++type) {
        // The CP address is required only when CP is burnt.
        const bool burnt = type != E_CSK_CP_FIRMWARE || burnCp_;
        if (burnt && !addressRead_[type])
            return QStringLiteral("csk firmware ini file gives no flash address for %1").arg(kImageNames[type]);
    }
    return {};
}

void ListenUpgradeControl::triggerUpgrade()
{
    if (!handle_) {
        qInfo() << "start_update_csk6012_ic null";
        return;
    }
    // Analysis works on a copy of the list.
    const QList<QString> paths = filePathList_;
    analyzeFilePathList(paths);
    // A package the chip cannot be given must not cost it its firmware: the
    // run would erase the whole flash before the first block fails.
    const QString problem = configProblem(parseConfigFile(iniPath_.toUtf8().constData()));
    if (!problem.isEmpty()) {
        qCritical().noquote() << problem;
        emit sigControlHidThread(false);
        emit sigUpgradeComplete(false);
        return;
    }
    // A stop that came first has been reported already: the trigger would
    // put the camera into its sub-chip upgrade with no run to end it. Held
    // under the lock, so that a stop is either before the trigger or after
    // it, where the go-ahead finds it.
    std::lock_guard lock(cancelMutex_);
    if (stopRequested_) {
        qInfo() << "csk upgrade stopped before its trigger, nothing sent to the device";
        return;
    }
    emit sigSendHidCmd(genUpgradeTriggerCmd(kCskChipType), kReportLength);
}

void ListenUpgradeControl::startUpgrade()
{
    // The device's go-ahead may come after the user stopped: the chip still
    // holds its intact image, which neither the run nor its failure end's
    // erase may touch.
    bool stoppedBefore = false;
    {
        std::lock_guard lock(cancelMutex_);
        // upgrading_ is set under the same lock that stop takes, so a stop sees either a run that
        // has not started or a run that is going on.
        stoppedBefore = stopRequested_;
        if (!stoppedBefore)
            upgrading_ = true;
    }
    if (stoppedBefore) {
        qInfo() << "csk upgrade stopped before it started, chip left untouched";
        emit sigControlHidThread(false);
        emit sigUpgradeComplete(false);
        return;
    }
    int doneBytes = 0;
    // Checked again here because this go-ahead does not prove that triggerUpgrade's checks passed.
    if (!blockSizeUsable(blockSize_)) {
        qCritical() << "csk block size out of range, nothing written";
        emit sigControlHidThread(false);
        finishRun(false);
        return;
    }
    // Erases the whole image area before anything is written; a failure here still goes through
    // failureEnd.
    if (!cskburn_erase_flash(handle_, 0, kFlashEraseSize)) {
        qCritical() << "csk erase flash chip failed";
        failureEnd();
        return;
    }
    const csk_firmware_info_s &ap = images_[E_CSK_AP_FIRMWARE];
    const csk_firmware_info_s &cp = images_[E_CSK_CP_FIRMWARE];
    const csk_firmware_info_s &res = images_[E_CSK_RES_FIRMWARE];
    qInfo().noquote() << QString::asprintf("ap addr: 0x%x, cp addr: 0x%x, res addr: 0x%x, block size: 0x%x",
                                           ap.flash_addr, cp.flash_addr, res.flash_addr, blockSize_);
    qInfo().noquote() << QString::asprintf("ap blocks: %d, cp blocks: %d, res blocks: %d", int(ap.block_num),
                                           int(cp.block_num), int(res.block_num));
    if (switchBaud_ && !cskburn_change_baud(handle_, kFastBaud, kDefaultBaud)) {
        qCritical() << "csk change baud failed";
        failureEnd();
        return;
    }
    // The CP image counts even when it is not burnt.
    const int totalBytes = int(res.size + cp.size + ap.size);
    // Images are written in AP, CP, RES order, and progress accumulates across them.
    for (int type = 0; type < E_CSK_FIRMWARE_MAX; ++type) {
        if (type == E_CSK_CP_FIRMWARE && !burnCp_)
            continue;
        if (!burnFirmwareChunk(images_[type], kImageNames[type], doneBytes, totalBytes)) {
            failureEnd();
            return;
        }
    }
    successEnd();
}

bool ListenUpgradeControl::burnFirmwareChunk(const csk_firmware_info_s &image, const QString &name, int &doneBytes,
                                             int totalBytes)
{
    if (!blockSizeUsable(blockSize_)) {
        qCritical() << "csk block size out of range:" << blockSize_;
        return false;
    }
    // The chip is told the address, byte size and block count before the first block.
    if (!cskburn_burn_start(handle_, image.flash_addr, std::uint32_t(image.size), image.block_num)) {
        qCritical().noquote() << QStringLiteral("ERROR: %1 cskburn_burn_start err").arg(name);
        return false;
    }
    std::FILE *file = fopen_utf8(image.path.toUtf8().constData(), "rb");
    if (!file) {
        qCritical().noquote() << QStringLiteral("Error %1 opening file").arg(name);
        return false;
    }
    // Each read fills one block; the last one may be shorter. For example, 0x1801 bytes are sent
    // as 0x1000, then 0x801.
    std::vector<std::uint8_t> block(blockSize_);
    std::uint32_t n = 0;
    for (;;) {
        const std::size_t length = std::fread(block.data(), 1, block.size(), file);
        if (length == 0)
            break;
        // n is zero-based; the log shows it from 1.
        if (!cskburn_burn_block(handle_, block.data(), std::uint32_t(length), n)) {
            qCritical().noquote() << QStringLiteral("%1 write flash 4K block: %2 failed").arg(name).arg(n + 1);
            std::fclose(file);
            return false;
        }
        doneBytes += int(length);
        if (totalBytes > 0) {
            // For example, 0x1000 of 0x4000 bytes gives 25. lastProgress_ only rises and is not
            // reset here, so a later run emits nothing until it passes the earlier peak.
            const int percent = int(float(doneBytes) / float(totalBytes) * 100);
            if (percent > lastProgress_) {
                lastProgress_ = percent;
                emit sigUpgradeProgress(percent);
            }
        }
        ++n;
    }
    std::fclose(file);
    if (!cskburn_burn_finish(handle_)) {
        qCritical().noquote() << QStringLiteral("%1 flash finish failed").arg(name);
        return false;
    }
    std::uint8_t digest[16] = {};
    if (!cskburn_burn_md5(handle_, image.flash_addr, std::uint32_t(image.size), digest)) {
        qCritical().noquote() << QStringLiteral("ERROR: %1 verify get md5 failed").arg(name);
        return false;
    }
    const QByteArray nameUtf8 = name.toUtf8();
    qInfo().noquote() << QString::asprintf(
        "%s flash md5: %02X%02X%02X%02X%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", nameUtf8.constData(),
        digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7], digest[8], digest[9],
        digest[10], digest[11], digest[12], digest[13], digest[14], digest[15]);
    // Lower-case hex of the chip's digest. The expected value is lowered too, so the comparison
    // ignores case.
    const QString chipMd5 = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 16).toHex());
    qDebug().noquote() << "md5:" << chipMd5 << " genarate md5:" << image.md5;
    if (chipMd5 != image.md5.toLower()) {
        qCritical().noquote() << QStringLiteral("ERROR: %1 md5 verify failed").arg(name);
        return false;
    }
    return true;
}

void ListenUpgradeControl::successEnd()
{
    emit sigControlHidThread(false);
    // The end command goes to the device only after every image has been verified.
    emit sigSendHidCmd(genUpgradeEndCmd(kCskChipType), kReportLength);
    finishRun(true);
}

void ListenUpgradeControl::failureEnd()
{
    // A half-written image must not boot: its first block goes, also (and
    // above all) when the user stopped the run in the middle of a write.
    bool stopped = false;
    // Under the lock, so stop does not set cancel again while the erase is being armed.
    if (handle_) {
        std::lock_guard lock(cancelMutex_);
        safetyEraseRunning_ = true;
        stopped = stopRequested_;
        // Clears an earlier cancel, so the safety erase is not aborted before it starts.
        handle_->transport->cancel = false;
        handle_->transport->interrupted = false;
    }
    // After a stop the erase is bounded by attempts and by a deadline. Otherwise it erases one
    // block at address 0 through cskburn_erase_flash.
    const bool erased = stopped ? eraseFirstBlockWithin(kStoppedEraseDeadlineMs)
                                : cskburn_erase_flash(handle_, 0, blockSize_);
    if (handle_) {
        std::lock_guard lock(cancelMutex_);
        safetyEraseRunning_ = false;
        // A stop that arrived during the erase is passed on to the transport now.
        handle_->transport->cancel = stopRequested_;
    }
    if (!erased)
        qCritical() << "csk eraseall flash chip failed";
    emit sigControlHidThread(false);
    finishRun(false);
}

bool ListenUpgradeControl::eraseFirstBlockWithin(std::uint64_t deadlineMs)
{
    const std::uint64_t start = get_timestamp_ms();
    // The deadline is checked only after a failed attempt, so an attempt is never cut short. If
    // the first attempt takes 12000 ms with a 10000 ms deadline, no second attempt follows.
    for (int attempt = 0; attempt < CSK_CMD_TRY_COUNT; ++attempt) {
        if (csk_cmd_erase_region(handle_, 0, blockSize_))
            return true;
        if (get_timestamp_ms() - start >= deadlineMs)
            break;
    }
    return false;
}

void ListenUpgradeControl::finishRun(bool success)
{
    // Cleared before the signals, so handlers already see no run; a stop after this point reports
    // itself.
    upgrading_ = false;
    emit sigUpgradeComplete(success);
    emitStopCompleteOnce();
}

void ListenUpgradeControl::emitStopCompleteOnce()
{
    // Emits nothing unless a stop is pending, and at most once per stop.
    if (stopPending_.exchange(false))
        emit sigUpgradeStopComplete();
}
