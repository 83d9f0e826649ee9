#pragma once

// The power-on position of a motorised camera: the framing it turns to when
// switched on. Setting it tells the camera to keep its present position and
// takes a thumbnail; clearing it tells the camera to drop it and removes the
// thumbnail. The program keeps only the thumbnail's path in the registry
// record: a path means the device has a power-on position.
//
// An empty device key means the controlled device. GUI thread only.

#include "app/code/model/device/DeviceCtrlTypes.h"

#include <QObject>
#include <QSet>
#include <QString>

class PowerOnPosManage : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kFolderName = "powerOnPosConfigImgs";
    // Wireless cameras over the network need at least this firmware.
    static constexpr const char *kMinVersion = "2.0.7";

    // Made on the first call, on the GUI thread; then follows the AV device
    // manager's screenshots and the device-control facade's reports.
    static PowerOnPosManage *getInstance();

    // The folder of the thumbnails, without a trailing separator.
    QString folder() const { return folder_; }
    // The thumbnail's file name, without extension.
    static QString screenshotFileName(const QString &deviceKey);

    bool supportsPowerOnPos(const QString &deviceKey) const;
    void setPowerOnPos(const QString &deviceKey);
    // On the device and locally.
    void clearPowerOnPos(const QString &deviceKey);
    void clearPowerOnPosLocal(const QString &deviceKey);
    void captureScreenshot(const QString &deviceKey);
    // Empty when none is stored or the device is unknown.
    QString getPowerOnPosScreenshotPath(const QString &deviceKey) const;
    bool hasPowerOnPos(const QString &deviceKey) const;

    // The devices (their own keys) whose thumbnail was asked for and has
    // not arrived.
    QSet<QString> waitingDevices() const { return waiting_; }

public slots:
    void onScreenshotSaved(unsigned cameraIndex, bool success, const QString &filePath);
    void onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart);
    void onPowerOnDefaultPosModeChanged(const QString &deviceKey, DefaultPosMode mode);

signals:
    void sigPowerOnPosChanged(QString deviceKey);

private:
    PowerOnPosManage() = default;
    void initialize();

    QString folder_;
    QSet<QString> waiting_;
};
