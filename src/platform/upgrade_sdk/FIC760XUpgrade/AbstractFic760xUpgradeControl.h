#pragma once

// Flashing a firmware image into a camera built on the FIC760x chip: the
// sequence of one run, independent of how the chip is reached.

#include <QObject>
#include <QString>

#include <vector>

class AbstractFic760xUpgradeControl : public QObject
{
    Q_OBJECT

public:
    // snFlashOffset: flash address of the 16-byte serial number the camera
    // keeps outside its USB descriptors; -1 when it keeps none.
    AbstractFic760xUpgradeControl(QObject *parent, int snFlashOffset);
    ~AbstractFic760xUpgradeControl() override;

    // The product id kept in a camera's customer memory (0 to 65535), or -1.
    // device points to a DShow_UsbCamera_Device_t.
    static int getRealPidFromFlash(const void *device);
    // 0 and the 16-character serial kept at `offset` of the flash, or -1.
    int getRealSnFromFlash(unsigned offset, QString &serial);
    // One letter and fifteen decimal digits, without the run "0101000100001".
    static bool isSnValid(const QString &serial);

    // 0: the camera has no device here.
    virtual int prepareFic760xDevice() = 0;
    virtual int getDeviceVersion(unsigned *version) = 0;
    // A copy of descriptor block `index` from the camera's flash; the caller
    // frees it with Fic_Memory_Release.
    virtual int getUsbDescFromFlash(unsigned char **descriptor, int &length, unsigned *flashAddress,
                                    unsigned index) = 0;
    virtual int getOpaqueDataFromFlash(unsigned offset, unsigned char *buffer, unsigned length) = 0;
    virtual int checkFic760xDevice() = 0;
    // Starts the library's flashing call on a thread of its own.
    virtual int startUpgradeThread(unsigned char *image, int length) = 0;
    virtual bool isUpgrading() = 0;
    virtual bool isUpgradeSucceed() = 0;
    // The library's progress fraction (0 to 1, once for writing and once more
    // for reading back).
    virtual float getUpgradeProgress() = 0;

signals:
    void sigFic760xProgress(int progress);
    void sigUpgradeComplete(bool isSucceed);

public slots:
    // One whole run; blocks the calling thread until the flashing call has
    // ended and always ends with one sigUpgradeComplete. 0 or -1.
    int startUpgrade();

protected:
    QString m_firmwarePath;
    // Text the camera's device path must contain (any case); empty: any camera.
    QString m_matchPath;
    const int m_snFlashOffset;

private:
    int fail(std::vector<unsigned char> &image);
    void carrySerialNumbers(unsigned char *image, int length);
    void monitorProgress();
    void emitProgress(int progress);

    // Never reset, so the progress never goes back within the object's life.
    int m_maxProgress = -1;
};
