#pragma once

// The colour-grading channel of a camera's USB serial interface: 3D look-up
// tables, simple HSL settings, the LUT switch and the HSL query, sent as
// control frames of module 4 over a UsbUartCtrl that runs in a thread of
// its own. open, close and the sends run on the owner's thread.

#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>

class UsbLut3dCdcCtrl : public QObject
{
    Q_OBJECT
public:
    static constexpr std::uint8_t kLutCmd = 0x24; // type 1, module 4
    static constexpr std::uint8_t kLutModule = 4;
    static constexpr std::uint8_t kCmdSimpleHslSet = 0;
    static constexpr std::uint8_t kCmdSimpleHslGet = 1;
    static constexpr std::uint8_t kCmdCubeSet = 4;
    static constexpr std::uint8_t kCmdLutSwitch = 6;
    // 9 x 9 x 9 entries of 6 bytes.
    static constexpr int kCubeSize = 4374;
    static constexpr int kSimpleHslSize = 36;
    static constexpr qint32 kBaudRate = 115200;
    // The longest close waits for the serial thread, each step.
    static constexpr int kCloseWaitMs = 3000;

    explicit UsbLut3dCdcCtrl(QObject *parent = nullptr);
    ~UsbLut3dCdcCtrl() override;

    // The result arrives as sigOpenResult.
    void open(const VXUsbDevice &device);
    // Closes the link and stops its thread; nothing happens when closed.
    void close();
    bool isOpen() const { return isOpen_; }

    // The frame size queued for writing, or -1.
    int sendLutCtrlData(std::uint8_t cmd, const QByteArray &data);
    int sendCubeSet(const QByteArray &cube);
    int sendSimpleHslSet(const QByteArray &block);
    int sendSimpleHslGet();
    int sendLutSwitch(std::uint8_t value);

signals:
    void sigOpenResult(bool sta);
    void sigSimpleHslRecv(const QByteArray &data);

public slots:
    void onCmdRecv(ULINK_HEADER_T_CTRL header, const QByteArray &data);

private:
    QString portKey_;
    std::shared_ptr<UsbUartCtrl> link_;
    QPointer<QThread> thread_;
    bool isOpen_ = false;
    // Tells the signals of an earlier link, still on their way, from the current one's.
    quint64 generation_ = 0;
};
