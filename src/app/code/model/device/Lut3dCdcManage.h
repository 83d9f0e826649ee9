#pragma once

// The program's one colour-grading serial channel to a camera: 3D look-up
// tables, simple HSL settings, the HSL query and the LUT mode. A firmware
// upgrade needs the camera's serial interface to itself, so the channel is
// closed when an upgrade starts and cannot be opened until it ends. Lives
// on the GUI thread; the channel's link runs on a thread of its own.

#include "frameworks/qt/device/usb_device/UsbLut3dCdcCtrl.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <QByteArray>
#include <QObject>

class Lut3dCdcManage : public QObject
{
    Q_OBJECT

public:
    static Lut3dCdcManage *getInstance();

    // The result arrives as sigOpenResult: at once when refused during an
    // upgrade or when this camera's channel is open already; opening another
    // camera closes the current channel first.
    void open(const VXUsbDevice &device);
    void close();
    bool isOpen() const;

    // Each returns the size of the frame queued, or -1 when the length is
    // wrong or the channel is not open.
    int sendCubeSet(const QByteArray &cube);
    int sendSimpleHslSet(const QByteArray &hsl);
    // The camera's answer arrives as sigSimpleHslRecv.
    int sendSimpleHslGet();
    int sendLutModeSet(uchar mode);

signals:
    void sigOpenResult(bool sta);
    void sigSimpleHslRecv(QByteArray data);

public slots:
    // The firmware upgrade's start (true) and end (false).
    void onUpgradeStartOrDone(bool isStart);

private:
    Lut3dCdcManage();

    UsbLut3dCdcCtrl ctrl_;
    bool isUpgrading_ = false;
};
