/*
 * Finds and opens the serial port of a USB device, then frames outgoing control and bulk messages
 * and parses incoming ones. The public entry points only build bytes and queue work onto the
 * object's own thread with QMetaObject::invokeMethod, so createResourceTruly, writeFrame and
 * releasePort touch serialPort_ and parser_ from that thread. Outgoing bodies get a length, a
 * header and an xor4 nibble in sendCtrlData or sendBatchData, then start and end codes in
 * writeData. Incoming bytes go through parser_ into handleFrame, which either calls the bulk
 * acknowledgement callback or emits cmdRecvSig. hasPort_ and pendingDestroys_ let other threads
 * ask whether the port is gone.
 */
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"

#include "frameworks/qt/device/usb_device/UsbUartChecksum.h"

#include <QDebug>
#include <QMetaObject>
#include <QSerialPortInfo>

#include <cerrno>
#include <system_error>

namespace {

constexpr std::uint8_t kUpgradeCmd = 0x29; // type 1, module 9
constexpr std::uint8_t kBulkCmd = 0x3F;    // type 1, module 31
// This is the largest value the 16-bit length field can hold, and that length counts the header as
// well as the payload.
constexpr int kMaxBody = 0xFFFF;

// Qt's text, and the system's for the errno of the open when Qt's does not
// hold it already: "Permission denied" for a port of group dialout.
QString openFailureText(const QSerialPort &port, int error)
{
    QString text = port.errorString();
    if (error) {
        const QString system = QString::fromStdString(std::generic_category().message(error));
        if (!text.contains(system, Qt::CaseInsensitive))
            text += QStringLiteral(" (%1)").arg(system);
    }
    return text;
}

// The locator is shared by every UsbUartCtrl in the process, and setPortLocator and availablePorts
// touch it only while holding this mutex.
std::mutex &locatorMutex()
{
    static std::mutex mutex;
    return mutex;
}

UsbUartPortLocator &locator()
{
    static UsbUartPortLocator instance;
    return instance;
}

QList<UsbUartPortInfo> systemPorts()
{
    QList<UsbUartPortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        UsbUartPortInfo port;
        port.portName = info.systemLocation();
        // A port without USB ids reports 0, which matches a device only if the device's ids are 0
        // too.
        port.vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
        port.productId = info.hasProductIdentifier() ? info.productIdentifier() : 0;
        port.serialNumber = info.serialNumber();
        ports.append(port);
    }
    return ports;
}

const std::uint8_t *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const std::uint8_t *>(data.constData());
}

ULINK_HEADER_T_CTRL upgradeHeader(std::uint8_t id)
{
    // The header is zero-initialised, so group and flags are 0. The id is the upgrade step, from 0
    // for start device to 5 for end device.
    ULINK_HEADER_T_CTRL header{};
    header.cmd = kUpgradeCmd;
    header.id = id;
    return header;
}

} // namespace

UsbUartCtrl::UsbUartCtrl(const VXUsbDevice &device, qint32 baudRate, QObject *parent)
    : QObject(parent), device_(device), baudRate_(baudRate)
{
    // Registering the type lets cmdRecvSig carry the header across threads over queued
    // connections.
    qRegisterMetaType<ULINK_HEADER_T_CTRL>("ULINK_HEADER_T_CTRL");
}

UsbUartCtrl::~UsbUartCtrl() = default;

void UsbUartCtrl::createResource()
{
    // The call is queued rather than made directly, so the open runs in the object's thread even
    // when it is called from another thread.
    QMetaObject::invokeMethod(this, &UsbUartCtrl::createResourceTruly, Qt::QueuedConnection);
}

void UsbUartCtrl::destroyResource()
{
    qDebug() << "destroyResource";
    // The counter is raised before the close is queued, so isPortReleased reads false from this
    // moment until the queued close has run.
    pendingDestroys_.fetch_add(1);
    QMetaObject::invokeMethod(
        this,
        [this] {
            destroyResourceTruly();
            pendingDestroys_.fetch_sub(1);
        },
        Qt::QueuedConnection);
}

bool UsbUartCtrl::isPortReleased() const
{
    return !hasPort_.load() && pendingDestroys_.load() == 0;
}

bool UsbUartCtrl::portSerialMatches(const std::string &deviceSerial, const QString &portSerial)
{
    // A device without a serial number accepts any port whose ids match, so the first such port
    // that opens is used.
    if (deviceSerial.empty())
        return true;
    QString normalised = portSerial;
    // For example, the port serial "ab_12" becomes "ab 12" and matches the device serial "AB 12".
    normalised.replace(QLatin1Char('_'), QLatin1Char(' '));
    return normalised.toLower() == QString::fromStdString(deviceSerial).toLower();
}

void UsbUartCtrl::setPortLocator(UsbUartPortLocator portLocator)
{
    std::lock_guard<std::mutex> lock(locatorMutex());
    locator() = std::move(portLocator);
}

QList<UsbUartPortInfo> UsbUartCtrl::availablePorts()
{
    UsbUartPortLocator current;
    {
        std::lock_guard<std::mutex> lock(locatorMutex());
        // The locator is copied under the lock and called outside it, so a slow locator does not
        // hold the lock, and a locator that calls setPortLocator does not deadlock.
        current = locator();
    }
    return current ? current() : systemPorts();
}

void UsbUartCtrl::createResourceTruly()
{
    // A port that is already open is kept and reported as success, so a repeated create does not
    // reopen it.
    if (serialPort_) {
        if (serialPort_->isOpen()) {
            emit resCreateSig(true);
            return;
        }
        // A port that broke stays allocated until it is released; a new
        // request opens the device afresh.
        releasePort();
    }
    const QString deviceSerial = QString::fromStdString(device_.serialNumber);
    // Ports are tried in list order. One whose ids or serial do not match, or that fails to open,
    // is skipped and the next one is tried.
    for (const UsbUartPortInfo &info : availablePorts()) {
        if (info.vendorId != device_.vendorId || info.productId != device_.productId)
            continue;
        qDebug().noquote().nospace() << "deviceSn:" << deviceSerial << ", info.serialNumber():" << info.serialNumber;
        if (!portSerialMatches(device_.serialNumber, info.serialNumber))
            continue;
        auto *port = new QSerialPort(this);
        port->setPortName(info.portName);
        port->setBaudRate(baudRate_, QSerialPort::AllDirections);
        port->setDataBits(QSerialPort::Data8);
        port->setStopBits(QSerialPort::OneStop);
        port->setParity(QSerialPort::NoParity);
        // errno is cleared first so that a value left over from earlier calls is not reported as
        // the cause. openFailureText adds the system text only when errno is nonzero.
        errno = 0;
        if (!port->open(QIODevice::ReadWrite)) {
            const int error = errno;
            qCritical().noquote() << "QSerialPort open err" << info.portName << openFailureText(*port, error);
            delete port;
            continue;
        }
        // Clearing discards whatever the driver buffered before this open, so none of it reaches
        // the parser.
        port->clear(QSerialPort::AllDirections);
        // Both connections are queued, so the slots may run after the port was released. That is
        // why onDataReady and onPortError check serialPort_ before using it.
        connect(port, &QSerialPort::readyRead, this, &UsbUartCtrl::onDataReady, Qt::QueuedConnection);
        connect(port, &QSerialPort::errorOccurred, this, &UsbUartCtrl::onPortError, Qt::QueuedConnection);
        serialPort_ = port;
        // The new port starts with an empty receive buffer, so leftover bytes from a former port
        // are not joined to its frames.
        parser_.clear();
        // The flag is set only after serialPort_ is assigned, so other threads see true only once
        // a port is open.
        hasPort_.store(true);
        emit resCreateSig(true);
        return;
    }
    qCritical() << "resCreateSig err";
    // This is reached when no port matched, or when every matching port failed to open.
    emit resCreateSig(false);
}

void UsbUartCtrl::destroyResourceTruly()
{
    qDebug() << "destroyResourceTruly";
    if (serialPort_) {
        qDebug() << "Close QSerialPort";
        // releasePort dereferences serialPort_, so it is called only when a port exists.
        releasePort();
    }
}

void UsbUartCtrl::releasePort()
{
    // Every connection is dropped before close, so nothing the port emits while closing reaches
    // the slots here.
    serialPort_->disconnect();
    serialPort_->close();
    delete serialPort_;
    // Nulling the pointer lets the slots, writeFrame and a later create see that no port exists.
    serialPort_ = nullptr;
    parser_.clear();
    hasPort_.store(false);
}

int UsbUartCtrl::sendCtrlData(ULINK_HEADER_T_CTRL header, const QByteArray &data)
{
    // The length field counts the whole body built below (length bytes, header bytes, check byte
    // and payload) but not the start and end codes.
    const qsizetype length = data.size() + qsizetype(ULINK_LS_CTRL_HEAD_LEN);
    if (length > kMaxBody) {
        qCritical() << "sendCtrlData payload too long:" << data.size();
        return -1;
    }
    QByteArray body;
    body.reserve(length);
    // The length is sent little-endian: a length of 300 goes out as 0x2C, 0x01.
    body.append(char(length & 0xFF));
    body.append(char((length >> 8) & 0xFF));
    body.append(char(header.cmd));
    body.append(char(header.group));
    body.append(char(header.id));
    // The check nibble is computed with the nibble itself cleared.
    body.append(char(header.flags & ~ULINK_FLAGS_CHECK_MASK));
    std::uint8_t check = 0;
    // The xor4 covers the six bytes built so far, the length included, with the check nibble still
    // cleared.
    if (vx::uart::xor4(bytesOf(body), 6, &check) != 0) {
        qCritical() << "xor4 error";
        return -1;
    }
    // xor4 yields a value from 0 to 15, so it fits into the nibble cleared above.
    body[5] = char(std::uint8_t(body.at(5)) | check);
    std::uint8_t payloadCheck = 0;
    // An empty payload keeps check byte 0. The uint16 cast cannot wrap because the length was
    // checked against kMaxBody.
    if (!data.isEmpty() && vx::uart::xor8(bytesOf(data), std::uint16_t(data.size()), &payloadCheck) != 0) {
        qCritical() << "xor8 error";
        return -1;
    }
    body.append(char(payloadCheck));
    body.append(data);
    return writeData(body);
}

int UsbUartCtrl::sendBatchData(const QByteArray &data)
{
    if (data.isEmpty())
        return 0;
    const qsizetype length = data.size() + qsizetype(ULINK_LS_DATA_HEAD_LEN);
    if (length > kMaxBody) {
        qCritical() << "sendBatchData data too long:" << data.size();
        return -1;
    }
    QByteArray body;
    body.reserve(length);
    body.append(char(length & 0xFF));
    body.append(char((length >> 8) & 0xFF));
    body.append(char(kBulkCmd));
    // The fourth byte of the bulk header holds only the check, so it is 0 while xor4 runs and is
    // then replaced whole.
    body.append(char(0));
    std::uint8_t check = 0;
    if (vx::uart::xor4(bytesOf(body), 4, &check) != 0) {
        qCritical() << "EcpFile::WriteData xor4 error";
        return -1;
    }
    body[3] = char(check);
    std::uint8_t dataCheck = 0;
    if (vx::uart::xor8(bytesOf(data), std::uint16_t(data.size()), &dataCheck) != 0) {
        qCritical() << "xor8 error";
        return -1;
    }
    body.append(char(dataCheck));
    body.append(data);
    return writeData(body);
}

void UsbUartCtrl::setBatchAckCallback(std::function<void(std::uint8_t)> callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex_);
    // A lock is needed because the callback may be set from any thread and is read by handleFrame
    // in the worker thread.
    batchAckCallback_ = std::move(callback);
}

int UsbUartCtrl::sendStartUpgradeDevice()
{
    // The upgrade steps differ only in the header id, from 0 to 5, and in their payload.
    return sendCtrlData(upgradeHeader(0), {});
}

int UsbUartCtrl::sendStartUpgradeTarget(std::uint8_t control)
{
    return sendCtrlData(upgradeHeader(1), QByteArray(1, char(control)));
}

int UsbUartCtrl::sendStartUpgradePartition(std::uint8_t control, std::uint32_t value, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.size() > 0xFF) {
        qCritical() << "sendStartUpgradePartition name too long:" << utf8.size();
        return -1;
    }
    QByteArray payload;
    payload.append(char(control));
    // value goes out little-endian: 0x12345678 is sent as 0x78, 0x56, 0x34, 0x12.
    for (int shift = 0; shift < 32; shift += 8)
        payload.append(char((value >> shift) & 0xFF));
    // A single length byte precedes the name, which is where the 255-byte limit comes from.
    payload.append(char(utf8.size()));
    payload.append(utf8);
    return sendCtrlData(upgradeHeader(2), payload);
}

int UsbUartCtrl::sendPartitionData(std::uint8_t control, std::uint8_t partition, const QByteArray &data)
{
    QByteArray payload;
    payload.reserve(data.size() + 2);
    payload.append(char(control));
    payload.append(char(partition));
    payload.append(data);
    return sendCtrlData(upgradeHeader(3), payload);
}

int UsbUartCtrl::sendEndUpgradeTarget(std::uint8_t control)
{
    return sendCtrlData(upgradeHeader(4), QByteArray(1, char(control)));
}

int UsbUartCtrl::sendEndUpgradeDevice()
{
    return sendCtrlData(upgradeHeader(5), {});
}

int UsbUartCtrl::writeData(const QByteArray &body)
{
    QByteArray frame;
    frame.reserve(body.size() + 4);
    frame.append(char(ULINK_LS_START_CODE_1));
    frame.append(char(ULINK_LS_START_CODE_2));
    frame.append(body);
    frame.append(char(ULINK_LS_END_CODE_1));
    frame.append(char(ULINK_LS_END_CODE_2));
    // frame is captured by value, so the queued call owns its bytes. The return value only says
    // the frame was queued; dataWriteRetSig reports later whether it was written.
    QMetaObject::invokeMethod(this, [this, frame] { writeFrame(frame); }, Qt::QueuedConnection);
    return int(frame.size());
}

void UsbUartCtrl::writeFrame(const QByteArray &frame)
{
    // The port may have broken or been released between queuing and this call, so its state is
    // checked at write time.
    if (!serialPort_ || !serialPort_->isOpen()) {
        qCritical() << "serialPort_ not open";
        emit dataWriteRetSig(-1);
        return;
    }
    const qint64 written = serialPort_->write(frame);
    if (written != frame.size()) {
        qCritical().nospace() << "write size error:" << written << " packet size:" << frame.size();
        emit dataWriteRetSig(-1);
        return;
    }
    // A failed flush is reported like a short write, with -1.
    if (!serialPort_->flush()) {
        qCritical() << "PortWrite flush error";
        emit dataWriteRetSig(-1);
        return;
    }
    emit dataWriteRetSig(int(frame.size()));
}

void UsbUartCtrl::onDataReady()
{
    if (!serialPort_ || !serialPort_->isOpen())
        return;
    const QByteArray bytes = serialPort_->readAll();
    // The parser keeps a partial frame between calls, so a frame split across two reads is still
    // delivered whole.
    for (const UsbUartFrame &frame : parser_.push(bytes))
        handleFrame(frame);
}

void UsbUartCtrl::handleFrame(const UsbUartFrame &frame)
{
    if (frame.bulk) {
        // The callback is copied under the lock and called without it, so it may call
        // setBatchAckCallback without deadlocking.
        std::function<void(std::uint8_t)> callback;
        {
            std::lock_guard<std::mutex> lock(callbackMutex_);
            callback = batchAckCallback_;
        }
        if (callback)
            callback(1);
        return;
    }
    qDebug().noquote().nospace() << "recv data, cmd:" << int(frame.header.id) << " data:" << frame.data.toHex(' ');
    emit cmdRecvSig(frame.header, frame.data);
}

void UsbUartCtrl::onPortError(QSerialPort::SerialPortError error)
{
    // A device that goes away hangs its tty up. Reads then end without data
    // and may be reported as read errors, over and over, rather than as the
    // loss of the device: such an error counts as the loss when the port
    // is found hung up.
    const bool lost = error == QSerialPort::ResourceError
                      || (error == QSerialPort::ReadError && serialPort_ && isHungUp(serialPort_->handle()));
    // Other errors, such as a timeout, leave the port as it is.
    if (!lost)
        return;
    if (!serialPort_) {
        qCritical() << "serialPort_ is nullptr.";
        return;
    }
    // A port that is already closed has been reported once, so repeated read errors emit
    // portBrokenSig only once per loss.
    if (!serialPort_->isOpen())
        return;
    qWarning().noquote() << "serial port lost:" << serialPort_->portName();
    // The port is closed but not released: serialPort_ and hasPort_ stay set, writes fail with -1,
    // and the next create releases the port and opens the device afresh.
    serialPort_->close();
    emit portBrokenSig();
}
