#pragma once

// The media side of switching the controlled camera, until the preview's
// view model takes it over: the camera gets its live AV record, a capture
// format when it has none yet, becomes the controlled camera, and its
// picture is selected when it is connected.

#include "app/code/model/device/VideoDeviceInfo.h"

#include <QList>
#include <QObject>
#include <QSize>

#include <functional>

class ControlledCameraSwitch : public QObject
{
    Q_OBJECT

public:
    struct CaptureFormat
    {
        QSize size;
        float maxFps = 0.0f;
    };
    // The formats a USB camera offers; the USB device manager's by default.
    using FormatLookup = std::function<QList<CaptureFormat>(uint camIndex)>;

    explicit ControlledCameraSwitch(QObject *parent = nullptr);

    void setFormatLookup(FormatLookup lookup);

    // The largest format up to 1920 x 1080 that reaches 30 fps, else the
    // largest; an invalid size when there is none.
    static CaptureFormat chooseFormat(const QList<CaptureFormat> &formats);

public slots:
    void onControlledDeviceChanged(DeviceKeyIndexPair device, DeviceKeyIndexPair oldDevice);

private:
    FormatLookup formatLookup_;
};
