/*
 * Opens a UsbUartCtrl for one device, moves it to a new QThread and asks it to create its port;
 * the outcome comes back as sigOpenResult. A generation counter goes up on every open and close,
 * so slots connected to an earlier link ignore its late signals. close works in order: it
 * disconnects, destroys the resource, waits a bounded time for the port, then stops the thread.
 * Sends check the length of cube and HSL blocks before framing them under the LUT command with the
 * command id.
 */
#include "frameworks/qt/device/usb_device/UsbLut3dCdcCtrl.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/UsbUartFrameParser.h"

#include <QDeadlineTimer>
#include <QDebug>

UsbLut3dCdcCtrl::UsbLut3dCdcCtrl(QObject *parent) : QObject(parent)
{
}

UsbLut3dCdcCtrl::~UsbLut3dCdcCtrl()
{
    close();
}

void UsbLut3dCdcCtrl::open(const VXUsbDevice &device)
{
    const QString key = QStringLiteral("%1_%2_%3")
                            .arg(device.vendorId)
                            .arg(device.productId)
                            .arg(QString::fromStdString(device.serialNumber));
    // isOpen_ turns true only after a successful resCreateSig. An open still pending on the same
    // key is therefore closed and started again.
    if (link_ && portKey_ == key && isOpen_) {
        qInfo().noquote() << "[UsbLut3dCdcCtrl] already open:" << key;
        emit sigOpenResult(true);
        return;
    }
    close();
    portKey_ = key;
    link_ = std::make_shared<UsbUartCtrl>(device, kBaudRate);
    const quint64 generation = ++generation_;

    // With this object as context, these lambdas run on the owner's thread when the link emits
    // from its own. isOpen_ is then only touched there.
    connect(link_.get(), &UsbUartCtrl::resCreateSig, this, [this, generation](bool sta) {
        if (generation != generation_)
            return;
        qInfo() << "[UsbLut3dCdcCtrl] open result:" << sta;
        isOpen_ = sta;
        emit sigOpenResult(sta);
    });
    connect(link_.get(), &UsbUartCtrl::portBrokenSig, this, [this, generation] {
        if (generation != generation_)
            return;
        qCritical().noquote() << "[UsbLut3dCdcCtrl] port broken (device unplugged?):" << portKey_;
        isOpen_ = false;
        emit sigOpenResult(false);
    });
    connect(link_.get(), &UsbUartCtrl::cmdRecvSig, this,
            [this, generation](ULINK_HEADER_T_CTRL header, const QByteArray &data) {
                if (generation == generation_)
                    onCmdRecv(header, data);
            });

    // The thread deletes itself once finished. thread_ is a QPointer, so it reads null after that.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("[USB][Lut3dCdc]"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Emitted in the new thread; Qt names it after the object.
    connect(thread, &QThread::started, thread, [] { installThreadSignalStack(); }, Qt::DirectConnection);
    link_->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    thread_ = thread;
    link_->createResource();
}

void UsbLut3dCdcCtrl::close()
{
    // The generation goes up first, so signals of the old link that are already queued are dropped
    // before the disconnect.
    ++generation_;
    if (link_) {
        link_->disconnect();
        link_->destroyResource();
        // The flag is an atomic of the link's; the wait is bounded so that a
        // port stuck in the system cannot hang the owner's thread.
        const QDeadlineTimer deadline(kCloseWaitMs);
        // Polls every 1 ms for up to kCloseWaitMs; the thread wait below takes up to the same
        // again, so close can block about 6 s.
        while (!link_->isPortReleased() && !deadline.hasExpired())
            QThread::msleep(1);
        if (!link_->isPortReleased())
            qCritical().noquote() << "[UsbLut3dCdcCtrl] port not released in time:" << portKey_;
    }
    if (thread_) {
        thread_->quit();
        if (!thread_->wait(QDeadlineTimer(kCloseWaitMs))) {
            qCritical().noquote() << "[UsbLut3dCdcCtrl] serial thread did not stop in time:" << portKey_;
            // The link must not die while its thread still runs it: the
            // thread keeps it until the thread object itself goes.
            connect(thread_, &QThread::finished, thread_, [keep = link_] { Q_UNUSED(keep); });
        }
        thread_ = nullptr;
    }
    // The link is freed here only if the thread stopped; otherwise the lambda above still holds a
    // reference to it.
    link_.reset();
    isOpen_ = false;
    portKey_.clear();
}

int UsbLut3dCdcCtrl::sendLutCtrlData(std::uint8_t cmd, const QByteArray &data)
{
    // Also refuses between open and a successful result, and after the port broke.
    if (!link_ || !isOpen_) {
        qCritical() << "[UsbLut3dCdcCtrl] not open, drop cmd:" << int(cmd);
        return -1;
    }
    qInfo() << "[UsbLut3dCdcCtrl] send cmd:" << int(cmd) << "dataLen:" << data.size();
    ULINK_HEADER_T_CTRL header{};
    // group stays 0 from the value-initialised header.
    header.cmd = kLutCmd;
    header.id = cmd;
    return link_->sendCtrlData(header, data);
}

// A device echoing the largest frame must not be refused by our own parser.
static_assert(UsbLut3dCdcCtrl::kCubeSize + qsizetype(ULINK_LS_CTRL_HEAD_LEN) <= UsbUartFrameParser::kMaxBodyLength);

int UsbLut3dCdcCtrl::sendCubeSet(const QByteArray &cube)
{
    if (cube.size() != kCubeSize) {
        qCritical() << "[UsbLut3dCdcCtrl] cube set, invalid len:" << cube.size();
        return -1;
    }
    return sendLutCtrlData(kCmdCubeSet, cube);
}

int UsbLut3dCdcCtrl::sendSimpleHslSet(const QByteArray &block)
{
    const qsizetype size = block.size();
    // Accepts exactly 36 bytes, or more when size - 1 is a multiple of 6. For example, 37 and 43
    // pass but 38 fails.
    const bool valid = size == kSimpleHslSize || (size > kSimpleHslSize && (size - 1) % 6 == 0);
    if (!valid) {
        qCritical() << "[UsbLut3dCdcCtrl] simple hsl set, invalid len:" << size;
        return -1;
    }
    return sendLutCtrlData(kCmdSimpleHslSet, block);
}

int UsbLut3dCdcCtrl::sendSimpleHslGet()
{
    return sendLutCtrlData(kCmdSimpleHslGet, {});
}

int UsbLut3dCdcCtrl::sendLutSwitch(std::uint8_t value)
{
    return sendLutCtrlData(kCmdLutSwitch, QByteArray(1, char(value)));
}

void UsbLut3dCdcCtrl::onCmdRecv(ULINK_HEADER_T_CTRL header, const QByteArray &data)
{
    // Only replies of module 4 in group 0 are handled; every other frame is ignored.
    if ((header.cmd & ULINK_MODULE_MASK) != kLutModule || header.group != 0)
        return;
    switch (header.id) {
    case kCmdSimpleHslSet:
    case kCmdLutSwitch:
        qInfo() << "[UsbLut3dCdcCtrl] cmd:" << int(header.id)
                << "status:" << (data.isEmpty() ? 255 : int(std::uint8_t(data.at(0))));
        break;
    case kCmdSimpleHslGet:
        // A query reply needs more than 6 bytes to be passed on.
        if (data.size() > 6)
            emit sigSimpleHslRecv(data);
        else
            qCritical() << "[UsbLut3dCdcCtrl] simple hsl recv, invalid len:" << data.size();
        break;
    default:
        break;
    }
}
