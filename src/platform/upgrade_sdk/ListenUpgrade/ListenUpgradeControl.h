#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

struct hid_device_;
typedef struct hid_device_ hid_device;
struct csk_handle;

// The images of a CSK firmware package, in the order they are burnt.
enum csk_firmware_type_e {
    E_CSK_AP_FIRMWARE = 0,
    E_CSK_CP_FIRMWARE,
    E_CSK_RES_FIRMWARE,
    E_CSK_FIRMWARE_MAX,
};

// One firmware image of the package.
struct csk_firmware_info_s
{
    QString path;
    // Lower-case hexadecimal MD5 of the file.
    QString md5;
    std::uint32_t flash_addr = 0;
    // The size divided by the block size, rounded up.
    std::uint32_t block_num = 0;
    qint64 size = 0;
};

// Writes new firmware into the flash of the CSK audio chip behind a
// device's HID interface: erases the flash, writes the AP, (optionally) CP
// and RES images block by block through the chip's loader, checks each
// written image's MD5 on the chip, and tells the device through
// sigSendHidCmd that the sub-chip upgrade has ended.
//
// Lives on its stage's worker thread, where triggerUpgrade and startUpgrade
// run; stop and isUpgrading may be called from the stage's thread at any
// time.
class ListenUpgradeControl : public QObject
{
    Q_OBJECT
public:
    ListenUpgradeControl(bool switchBaud, bool burnCp, QObject *parent = nullptr);
    ~ListenUpgradeControl() override;

    // Opens the chip handle over dev (not owned); a null dev changes nothing.
    void setHidDevice(hid_device *dev);
    void setFilePathList(QList<QString> paths);
    // Makes every further transfer to the chip fail, so that a run reaches
    // its failure end within one read; that end's erase of the first block
    // still runs, within a deadline of its own. sigUpgradeStopComplete
    // follows at the end of that run, or at once when no run is going. A
    // stop before triggerUpgrade keeps the trigger from being sent.
    void stop();
    bool isUpgrading();

    void analyzeFilePathList(QList<QString> paths);
    // Flash addresses and block size from the ini descriptor; 0, or -1 when
    // it cannot be opened or a value is no hexadecimal number (values read
    // before stay).
    int parseConfigFile(const char *path);
    bool burnFirmwareChunk(const csk_firmware_info_s &image, const QString &name, int &doneBytes, int totalBytes);

    const csk_firmware_info_s &firmwareInfo(csk_firmware_type_e type) const { return images_[type]; }
    QString configPath() const { return iniPath_; }
    std::uint32_t blockSize() const { return blockSize_; }

public slots:
    void triggerUpgrade();
    void startUpgrade();

signals:
    void sigControlHidThread(bool isStop);
    void sigSendHidCmd(QByteArray cmd, int length);
    void sigUpgradeProgress(int progress);
    void sigUpgradeComplete(bool isComplete);
    void sigUpgradeStopComplete();

private:
    // Why the descriptor cannot drive a run; empty when it can.
    QString configProblem(int parseResult) const;
    void successEnd();
    void failureEnd();
    // Attempts of the first block's erase until one succeeds or, after an
    // attempt, deadlineMs have passed since the first.
    bool eraseFirstBlockWithin(std::uint64_t deadlineMs);
    void finishRun(bool success);
    void emitStopCompleteOnce();

    std::array<csk_firmware_info_s, E_CSK_FIRMWARE_MAX> images_;
    // Which flash addresses the descriptor gave.
    std::array<bool, E_CSK_FIRMWARE_MAX> addressRead_{};
    bool blockSizeRead_ = false;
    QString iniPath_;
    std::uint32_t blockSize_ = 0;
    csk_handle *handle_ = nullptr;
    QList<QString> filePathList_;
    int lastProgress_ = -1;
    std::atomic<bool> upgrading_{false};
    std::atomic<bool> stopPending_{false};
    // Whether stop() may set the transport's cancel flag: not while the
    // failure end's erase runs. Both under cancelMutex_.
    std::mutex cancelMutex_;
    bool stopRequested_ = false;
    bool safetyEraseRunning_ = false;
    const bool switchBaud_;
    const bool burnCp_;
};
