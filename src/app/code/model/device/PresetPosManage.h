#pragma once

// The preset positions of a camera: framings the user stores and recalls.
// A camera with motors keeps per preset its motor angles and UVC zoom; a
// camera without motors that frames digitally keeps virtual presets (soft
// zoom, crop rectangle, capture format and hardware zoom of its AV record).
// Every preset has a thumbnail taken when it was stored.
//
// The presets live in the registry record; every change hands the record's
// whole list back to the registry, which saves the device list. The motor
// replies and the screenshots arrive separately, in either order, and each
// fills its part of the preset, creating it when it is still missing. A
// reply or screenshot without a preset key belongs to the preset stored last
// on that device.
//
// An empty device key means the controlled device. GUI thread only.

#include "app/code/DeviceType.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

#include <QHash>
#include <QObject>
#include <QString>

class PresetPosManage : public QObject
{
    Q_OBJECT

public:
    // Presets are added while a device holds at most this many.
    static constexpr int kHighestPresetIndex = 7;
    static constexpr const char *kFolderName = "presetPosConfigImgs";

    // Made on the first call, on the GUI thread; then takes the AV device
    // manager's screenshots.
    static PresetPosManage *getInstance();
    // Forgets the preset keys stored last, as a fresh process's manager
    // knows none.
    void resetForTests();

    // Whether the type frames digitally instead of with motors.
    static bool isVirtualPresetDevice(DeviceType type);

    // The folder of the thumbnails, without a trailing separator.
    QString folder() const { return folder_; }
    // The thumbnail's file name, without extension.
    static QString screenshotFileName(const QString &deviceKey, const QString &presetPosKey);

    bool canAddPresetPos(const QString &deviceKey);
    // Store the present framing as a new preset keyed by the local time.
    void addPresetPos(const QString &deviceKey);
    void addVirtualPresetPos(const QString &deviceKey);
    // Store the present framing under the key, adding the preset when
    // missing, and take its thumbnail.
    void updatePresetPos(const QString &deviceKey, const QString &presetPosKey);
    void updateVirtualPresetPos(const QString &deviceKey, const QString &presetPosKey);
    void applyPresetPos(const QString &deviceKey, const QString &presetPosKey);
    void applyVirtualPresetPos(const QString &deviceKey, const QString &presetPosKey);
    void deletePresetPos(const QString &deviceKey, const QString &presetPosKey);
    // One reported motor angle (1 yaw, 2 pitch, 3 roll).
    void updateMotorPosOfPresetPos(const QString &deviceKey, const QString &presetPosKey, MotorType motorType,
                                   float position);
    void updatePresetImgConfig(unsigned cameraIndex, const QString &presetPosKey, const QString &filePath);

    // The preset key stored last on the device (its own key), empty when none.
    QString pendingPresetKey(const QString &deviceKey) const { return pendingPresetKeys_.value(deviceKey); }

public slots:
    void onScreenshotSaved(unsigned cameraIndex, bool success, const QString &filePath);

private:
    PresetPosManage();
    void initialize();
    void captureScreenshot(unsigned cameraIndex, const QString &deviceKey, const QString &presetPosKey);

    QString folder_;
    // By the device's own key; never cleared.
    QHash<QString, QString> pendingPresetKeys_;
};
