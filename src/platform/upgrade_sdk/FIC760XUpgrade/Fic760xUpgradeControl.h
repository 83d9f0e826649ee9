#pragma once

// The FIC760x driver over the camera-chip upgrade library: the chip is
// reached through the moniker and filter handles of a V4L2 capture node.

#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "platform/upgrade_sdk/FIC760XUpgrade/AbstractFic760xUpgradeControl.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// One FIC760x capture device: moniker, capture filter, the extension-unit
// node that FIC760x_Device_Check chose, and the owner that releases the two
// handles once, with the last copy of the record.
using DShow_UsbCamera_Device_t = Fic760xCaptureDevice;

// Opens the handles of a V4L2 capture node ("/dev/video0"): 0, or the
// failing code with nothing to release.
using Fic760xCameraOpener = std::function<std::int32_t(const QString &node, FicMoniker **moniker,
                                                       FicFilter **filter)>;
// Replaces the opener of every enumeration below; empty restores the real
// one (FicCamera_Open below the sysfs root).
void setFic760xCameraOpener(Fic760xCameraOpener opener);

// Every FIC760x capture device by its whole upper-cased device path
// ("\\?\USB#VID_vvvv&PID_pppp&MI_nn#<bus id>"); empty when there is no
// video device class.
QMap<QString, DShow_UsbCamera_Device_t> enumUsbVideoCaptureDevices();

class Fic760xUpgradeControl : public AbstractFic760xUpgradeControl
{
    Q_OBJECT

public:
    explicit Fic760xUpgradeControl(QObject *parent = nullptr, int snFlashOffset = -1);
    // Waits for a flashing call still running and releases the handles that
    // prepareFic760xDevice opened; handles given to initFilePath stay.
    ~Fic760xUpgradeControl() override;

    // matchPath: the device's capture node, or text its device path
    // contains. Moniker and filter may be null: the camera is then looked
    // up by matchPath when the run starts.
    void initFilePath(const QString &firmwarePath, const QString &matchPath, FicMoniker *moniker,
                      FicFilter *filter, unsigned long nodeIndex);

    // The first `max` FIC760x capture devices whose node is matchPath or
    // whose device path, from "\\?\USB" on, contains it (any case; empty
    // matches all), in node order. The number of records, or -1 when there
    // is no video device class.
    static int getFic760xDevice(DShow_UsbCamera_Device_t *out, int max, const QString &matchPath);

    int prepareFic760xDevice() override;
    int getDeviceVersion(unsigned *version) override;
    int getUsbDescFromFlash(unsigned char **descriptor, int &length, unsigned *flashAddress,
                            unsigned index) override;
    int getOpaqueDataFromFlash(unsigned offset, unsigned char *buffer, unsigned length) override;
    int checkFic760xDevice() override;
    int startUpgradeThread(unsigned char *image, int length) override;
    // Once the worker has set its final state this also joins its thread,
    // which has nothing left to do but return.
    bool isUpgrading() override;
    bool isUpgradeSucceed() override;
    float getUpgradeProgress() override;

private:
    // What the worker thread works on; the library writes `progress`.
    struct WorkerBlock
    {
        FicMoniker *moniker = nullptr;
        FicFilter *filter = nullptr;
        unsigned nodeIndex = 0;
        const unsigned char *image = nullptr;
        int length = 0;
        alignas(std::atomic_ref<float>::required_alignment) float progress = 0.0f;
        // 0 prepared, 1 flashing, 3 succeeded, 4 failed.
        std::atomic<int> state{0};
    };

    static void upgradeThreadProc(WorkerBlock *block);
    void joinWorker();

    FicMoniker *m_moniker = nullptr;
    FicFilter *m_filter = nullptr;
    unsigned m_nodeIndex = 0;
    // The handles prepareFic760xDevice found, released with the driver.
    VXUpgHandleOwner m_ownHandles;
    WorkerBlock m_worker;
    std::thread m_thread;
};
