#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

struct hid_device_;
typedef struct hid_device_ hid_device;

// The common base of the drivers that rewrite a device's motor-control MCU
// over HID. It holds the inputs of one run (an Intel-HEX image and an ini
// descriptor), converts the image, checks it against the MCU's application
// area and asks the device to start the MCU upgrade; the subclass then
// flashes the MCU in startUpgrade and ends the run through the shared
// success end or its own upgradeExit.
//
// The driver lives on its stage's worker thread, where triggerUpgrade and
// startUpgrade run; the stage's thread may set the stop request and ask
// whether a run is going at any time.
class MotorUpgradeControl : public QObject
{
    Q_OBJECT
public:
    explicit MotorUpgradeControl(QObject *parent = nullptr);
    ~MotorUpgradeControl() override;

    virtual void setFilePathList(QList<QString> paths);

public slots:
    virtual int triggerUpgrade();
    virtual void startUpgrade() = 0;

public:
    // Binds the subclass's protocol layer to dev; a null dev is ignored.
    virtual void setHidDevice(hid_device *dev) = 0;
    virtual void setStopRequest(bool stop);
    virtual bool isStopRequested();
    virtual bool isUpgrading();
    virtual void analyzeFilePathList(QList<QString> paths);
    // Reads the application area, the page size and the chip name from the
    // ini descriptor. -1 when it cannot be opened or a value is no
    // hexadecimal number; values read before stay.
    virtual int parseConfigFile(const char *path);

signals:
    void sigControlHidThread(bool isStop);
    void sigSendHidCmd(QByteArray cmd, int length);
    void sigUpgradeProgress(int progress);
    void sigUpgradeComplete(bool isComplete);

protected:
    // The failure end of a run: frees the image, resumes the device's HID
    // worker, reports the failure, clears the upgrading flag and the stop
    // request.
    virtual void upgradeExit() = 0;

    // The end of a run after the MCU was told to run its new application.
    void upgradeSuccessEnd();
    // What every failure end does besides the subclass's own steps.
    void upgradeFailureEnd();
    void freeImage();

    // NUL-padded: 127 characters and a NUL.
    static constexpr std::uint32_t kChipNameSize = 128;

    QList<QString> filePathList_;
    QString hexPath_;
    QString iniPath_;
    std::atomic<bool> upgrading_{false};
    std::uint32_t appStartAddr_ = 0;
    std::uint32_t appEndAddr_ = 0;
    std::uint32_t pageSize_ = 0;
    char chipName_[kChipNameSize] = {};
    std::uint32_t imageSize_ = 0;
    std::uint8_t *image_ = nullptr;
    std::atomic<bool> stopRequest_{false};
};
