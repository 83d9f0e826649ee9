#pragma once

// The link to a device's USB serial (CDC) interface. It finds the serial port
// of a given USB device by vendor id, product id and serial number, opens it
// and carries low-speed frames over it: control frames with a
// ULINK_HEADER_T_CTRL header and bulk data frames.
//
// The owner moves the object into a worker thread of its own. The port, the
// receive buffer and every signal belong to that thread; the send functions,
// createResource and destroyResource may be called from any thread, as they
// only build bytes and queue work.

#include "frameworks/qt/device/net_device/ulink/lib_ulink_header.h"
#include "frameworks/qt/device/usb_device/UsbUartFrameParser.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

Q_DECLARE_METATYPE(ULINK_HEADER_T_CTRL)

// One serial port of the system as the link looks for it.
struct UsbUartPortInfo
{
    // What QSerialPort opens: a port name or its device path.
    QString portName;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString serialNumber;
};

// Lists the serial ports of the system.
using UsbUartPortLocator = std::function<QList<UsbUartPortInfo>()>;

class UsbUartCtrl : public QObject
{
    Q_OBJECT
public:
    UsbUartCtrl(const VXUsbDevice &device, qint32 baudRate, QObject *parent = nullptr);
    ~UsbUartCtrl() override;

    // Opens the device's port in the worker thread; the result arrives as resCreateSig.
    void createResource();
    // Closes the port in the worker thread.
    void destroyResource();
    // True when no port exists and no close asked for is still to run.
    bool isPortReleased() const;

    // The frame size queued for writing, or -1.
    int sendCtrlData(ULINK_HEADER_T_CTRL header, const QByteArray &data);
    // 0 for empty data, else the frame size queued for writing, or -1.
    int sendBatchData(const QByteArray &data);
    // Called in the worker thread with 1 for every bulk acknowledgement.
    void setBatchAckCallback(std::function<void(std::uint8_t)> callback);

    // The UART upgrade commands (module 9).
    int sendStartUpgradeDevice();
    int sendStartUpgradeTarget(std::uint8_t control);
    // -1 when the name has more than 255 UTF-8 bytes.
    int sendStartUpgradePartition(std::uint8_t control, std::uint32_t value, const QString &name);
    int sendPartitionData(std::uint8_t control, std::uint8_t partition, const QByteArray &data);
    int sendEndUpgradeTarget(std::uint8_t control);
    int sendEndUpgradeDevice();

    // A port belongs to the device when the device has no serial number, or
    // when the port's serial number, "_" read as " ", equals it ignoring case.
    static bool portSerialMatches(const std::string &deviceSerial, const QString &portSerial);
    // Replaces the system's port list (an empty function restores it).
    static void setPortLocator(UsbUartPortLocator locator);
    static QList<UsbUartPortInfo> availablePorts();
    // Whether the device behind an open port's handle has gone (its tty hung up).
    static bool isHungUp(qintptr handle);

signals:
    void cmdRecvSig(ULINK_HEADER_T_CTRL header, const QByteArray &data);
    void resCreateSig(bool sta);
    void dataWriteRetSig(int err);
    void portBrokenSig();

public slots:
    void onDataReady();
    void onPortError(QSerialPort::SerialPortError error);
    void createResourceTruly();
    void destroyResourceTruly();

private:
    int writeData(const QByteArray &body);
    void writeFrame(const QByteArray &frame);
    void handleFrame(const UsbUartFrame &frame);
    void releasePort();

    const VXUsbDevice device_;
    const qint32 baudRate_;
    QSerialPort *serialPort_ = nullptr;
    UsbUartFrameParser parser_;

    std::mutex callbackMutex_;
    std::function<void(std::uint8_t)> batchAckCallback_;

    // What other threads may ask about the port.
    std::atomic<bool> hasPort_{false};
    std::atomic<int> pendingDestroys_{0};
};
