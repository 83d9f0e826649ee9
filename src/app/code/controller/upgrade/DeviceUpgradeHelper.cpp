/*
 * Runs the device side of one firmware upgrade at a time. initHandleWithID picks the device and
 * its HID control, onUpgradeBtnClicked asks the upgrade manager to start, and createUpgController
 * wires the chosen controller so that its HID commands go out through onHidCmdSendReq and the
 * device's replies come back through onHidDataArrival as start, end and version acknowledgements.
 * When the controller announces a restart, the device's removal and re-arrival are matched against
 * the held device, the device is opened again and the controller is told. hasDevice_,
 * isForceMode_, isWaitingRestart_ and isWaitingArrival_ carry the session's state, and
 * finishUpgradeSession clears them all and reports the result.
 */
#include "DeviceUpgradeHelper.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdUpgrade.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>

namespace {

using namespace VXHidCmdHelper;

// Status byte of an accepted start or end command; any other value there ends the session as
// failed.
constexpr std::uint8_t kAccepted = kResultSuccess;

// A reply as the parsers take it: never longer than the bytes that arrived.
struct Reply
{
    // Size is the least of the given length, the bytes actually held and 0xFFFF, so a length of 64
    // over a 30-byte buffer gives 30 and the parsers never read past the data.
    Reply(const QByteArray &data, size_t length)
        : bytes(reinterpret_cast<const std::uint8_t *>(data.constData()))
        , size(std::uint16_t(std::min<size_t>({length, size_t(data.size()), 0xFFFF})))
    {
    }

    // The head with the chip-type bits of the module byte cleared, or with
    // them kept; no head when fewer than four bytes arrived.
    bool headIs(const VXHidCmdV2Head &head, bool masked) const
    {
        // The head is the first four bytes; each of bytes 0 to 3 becomes one part of the compared
        // head.
        if (size < 4)
            return false;
        // Masking with 0x1F keeps the low five bits, so a module byte of 0xA3 compares as 0x03.
        const std::uint8_t module = masked ? std::uint8_t(bytes[1] & 0x1F) : bytes[1];
        return VXHidCmdV2Head(bytes[0], module, bytes[2], bytes[3]) == head;
    }

    const std::uint8_t *bytes;
    std::uint16_t size;
};

// Lower-case hexadecimal without a prefix, for the logs: 221 becomes dd.
QString hex(unsigned value)
{
    return QString::number(value, 16);
}

} // namespace

DeviceUpgradeHelper *DeviceUpgradeHelper::getInstance()
{
    // A function-local static built once; its connections are made by initialize, which is handed
    // to twoPhaseInit rather than run in the constructor.
    static DeviceUpgradeHelper instance;
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

void DeviceUpgradeHelper::resetForTests()
{
    DeviceUpgradeHelper *helper = getInstance();
    // Idle is neither success nor failure, so no result is reported; the flags are cleared and the
    // upgrade manager is told the upgrade is done.
    helper->finishUpgradeSession(UpgradeStatus::Idle);
    // finishUpgradeSession never lets go of the HID control, so it is dropped here.
    helper->hidCtrlCur_.reset();
}

DeviceUpgradeHelper::DeviceUpgradeHelper()
    : QObject(nullptr)
{
}

DeviceUpgradeHelper::~DeviceUpgradeHelper()
{
    // Drops every connection from this object's signals before the state is cleared.
    disconnect();
    hidCtrlCur_.reset();
    hasDevice_ = false;
    isForceMode_ = false;
    isWaitingRestart_ = false;
    isWaitingArrival_ = false;
}

void DeviceUpgradeHelper::initialize()
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // The USB device manager emits from its task queue: queued, so that these
    // run from this thread's event loop in the order they were emitted.
    connect(usb, &UsbDeviceManager::deviceAddedSig, this, &DeviceUpgradeHelper::onNewDeviceArrival,
            Qt::QueuedConnection);
    connect(usb, &UsbDeviceManager::deviceRemovedSig, this, &DeviceUpgradeHelper::onDeviceRemoved,
            Qt::QueuedConnection);
    connect(usb, &UsbDeviceManager::hidDataRecvSig, this, &DeviceUpgradeHelper::onHidDataArrival,
            Qt::QueuedConnection);

    VXDeviceUpgradeManager *manager = VXDeviceUpgradeManager::getInstance();
    // A failed download ends the session as failed.
    connect(manager, &VXDeviceUpgradeManager::sigDownloadFailed, this,
            [this] { finishUpgradeSession(UpgradeStatus::InFailed); });
    // Dropping this reference lets the HID control go once no other owner holds it; the logged
    // count shows how many still do.
    connect(manager, &VXDeviceUpgradeManager::sigControlReleaseComplete, this, [this] {
        qDebug() << "hidCtrl ptr reference count:" << hidCtrlCur_.use_count();
        hidCtrlCur_.reset();
    });

    HidConfigManage *hidConfig = HidConfigManage::getInstance();
    connect(hidConfig, &HidConfigManage::sigStartUpgradeFirmware, this,
            [this](const QString &, const VXDeviceLocalInfo &localInfo) { onUpgradeBtnClicked(localInfo); });
    // The second run finds nothing held and only repeats the end to the
    // upgrade manager.
    connect(hidConfig, &HidConfigManage::sigCancelUpgradeFirmware, this, [this](const QString &) {
        finishUpgradeSession(UpgradeStatus::Idle);
        finishUpgradeSession(UpgradeStatus::Idle);
    });
}

void DeviceUpgradeHelper::setControllerFactory(ControllerFactory factory)
{
    controllerFactory_ = std::move(factory);
}

// Built from curDevice_ even when no device is held, so after a session it names the last
// upgrading device.
QString DeviceUpgradeHelper::curDeviceKey() const
{
    return VideoDeviceManage::generateDeviceKey(curDevice_.vendorId, curDevice_.productId,
                                                QString::fromStdString(curDevice_.serialNumber),
                                                curDevice_.realProductId);
}

const VXUsbDevice *DeviceUpgradeHelper::getCurDevice() const
{
    return hasDevice_ ? &curDevice_ : nullptr;
}

hid_device *DeviceUpgradeHelper::getHidHandle() const
{
    return hidCtrlCur_ ? hidCtrlCur_->getHandle() : nullptr;
}

// --- opening and starting ---------------------------------------------------

bool DeviceUpgradeHelper::initHandleWithID(QString deviceKey, bool forceMode)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    const QList<VXUsbDevice> devices = usb->getVxUsbDevices();
    // Set before the search, so force mode follows the argument even when nothing is found.
    isForceMode_ = forceMode;

    if (forceMode) {
        for (const VXUsbDevice &device : devices) {
            if (!SupportDeviceConfig::isUpgradeFailedDevice(device.productId))
                continue;
            // Only the product id is checked here, and the HID control is not replaced, so
            // hidCtrlCur_ keeps whatever it held.
            curDevice_ = device;
            hasDevice_ = true;
            qInfo().noquote() << "Force upgrade mode - Found FIC760X device, PID:" << hex(device.productId);
            return true;
        }
        qWarning() << "Force upgrade mode - No FIC760X device found";
        return false;
    }

    for (const VXUsbDevice &device : devices) {
        // The key is rebuilt for each listed device from vendor id, product id, serial number and
        // real product id, the same way curDeviceKey builds it.
        const QString key = VideoDeviceManage::generateDeviceKey(
            device.vendorId, device.productId, QString::fromStdString(device.serialNumber), device.realProductId);
        if (key != deviceKey)
            continue;
        // The HID control comes from the USB device manager and replaces any held before.
        hidCtrlCur_ = usb->getUsbHidCtrl(device);
        curDevice_ = device;
        hasDevice_ = true;
        qInfo().noquote() << "Device found by key:" << key << ", PID:" << hex(device.productId)
                          << ", SN:" << QString::fromStdString(device.serialNumber);
        return true;
    }
    qWarning() << "Device not found with key:" << deviceKey;
    return false;
}

void DeviceUpgradeHelper::onUpgradeBtnClicked(const VXDeviceLocalInfo &localInfo)
{
    // Without a device taken by initHandleWithID the click is ignored and the manager is not told
    // to start.
    if (!hasDevice_)
        return;
    VXDeviceUpgradeManager *manager = VXDeviceUpgradeManager::getInstance();
    // Tells the manager an upgrade has begun before starting it; finishUpgradeSession later sends
    // the matching false.
    manager->onUpgradeStartOrDone(true);
    // A device in its upgrade-failed form upgrades as the model it really is.
    const int type = SupportDeviceConfig::isUpgradeFailedDevice(curDevice_.productId) ? curDevice_.realProductId
                                                                                       : curDevice_.productId;
    qInfo() << "deviceType:" << type;
    manager->startDeviceUpgrade(DeviceType(type), localInfo);
}

BaseDeviceUpgradeController *DeviceUpgradeHelper::createUpgController(DeviceType type)
{
    // A set factory takes precedence over the upgrade table, so tests can supply their own
    // controllers.
    BaseDeviceUpgradeController *controller =
        controllerFactory_ ? controllerFactory_(type) : SupportDeviceConfig::createUpgController(type);
    if (!controller) {
        qCritical() << "createUpgController failed, type:" << int(type);
        return nullptr;
    }
    // Chip starts and the device's return after restart flow from helper to controller; progress,
    // state changes, HID commands and the restart wait flow back.
    connect(this, &DeviceUpgradeHelper::sigStartUpgradeIC, controller, &BaseDeviceUpgradeController::startUpgradeIC);
    connect(this, &DeviceUpgradeHelper::sigUpgradeDeviceRestart, controller,
            &BaseDeviceUpgradeController::onDeviceRestartComplete);
    connect(controller, &BaseDeviceUpgradeController::sigProgressUpdate, this, &DeviceUpgradeHelper::onUpgProgressChg);
    connect(controller, &BaseDeviceUpgradeController::sigUpgradeStatusChanged, this,
            &DeviceUpgradeHelper::onUpgStaChg);
    connect(controller, &BaseDeviceUpgradeController::sigSendHidCmd, this, &DeviceUpgradeHelper::onHidCmdSendReq);
    connect(controller, &BaseDeviceUpgradeController::sigWaitingRestart, this, [this] {
        // Marks that the device is expected to disappear, so onDeviceRemoved treats its removal as
        // the restart rather than a failure.
        isWaitingRestart_ = true;
        VXDeviceUpgradeManager::getInstance()->setWaitingRestart(true);
    });
    return controller;
}

// --- commands and acknowledgements ------------------------------------------

void DeviceUpgradeHelper::onHidCmdSendReq(QByteArray recvData, int length)
{
    if (!hidCtrlCur_) {
        qDebug() << "hid handle is null!";
        return;
    }
    qDebug() << "hid handle send data!";
    // The written size stays within the buffer: a length of 100 over 64 bytes writes 64, and a
    // negative length writes nothing.
    const int size = std::clamp(length, 0, int(recvData.size()));
    hidCtrlCur_->write(recvData.constData(), unsigned(size));
}

void DeviceUpgradeHelper::onHidDataArrival(ushort vid, ushort pid, QString sn, QByteArray data, size_t length)
{
    // No HID control means no upgrade is talking to a device, so every report is dropped.
    if (!hidCtrlCur_)
        return;
    // Only the upgrading device may move its upgrade on.
    if (!hasDevice_ || vid != curDevice_.vendorId || pid != curDevice_.productId
        || sn.compare(QString::fromStdString(curDevice_.serialNumber), Qt::CaseInsensitive) != 0) {
        qDebug().noquote() << "HID data of another device during the upgrade ignored, vid:" << hex(vid)
                           << ", pid:" << hex(pid) << ", sn:" << sn;
        return;
    }
    // The decoders are tried in order and the first that recognises the reply ends the search, so
    // a reply is acted on at most once.
    if (onCmdStartAck(data, length, pid != kNoPauseProductId))
        return;
    if (onCmdEndAck(data, length))
        return;
    onCmdVerUpdAck(data, length);
}

bool DeviceUpgradeHelper::onCmdStartAck(QByteArray data, size_t length, bool pauseHid)
{
    const Reply reply(data, length);
    std::uint8_t status = 0;
    LibDeviceType_e chip = MainIC;
    bool recognised = false;
    // A start reply carries no chip, so chip stays MainIC; a trigger reply names the chip. The
    // parsers return 0 when the reply decodes.
    if (reply.headIs(CMD_SET_UPGRADE_START_VAL, true))
        recognised = hidCmdParseSetUpgradeStart(reply.bytes, reply.size, status) == 0;
    else if (reply.headIs(CMD_SET_UPGRADE_TRIGGER_VAL, true))
        recognised = hidCmdParseSetUpgradeTrigger(reply.bytes, reply.size, chip, status) == 0;
    if (!recognised) {
        qDebug() << "start upgrade parse error or not need hid cmd!";
        return false;
    }
    // A refused start still counts as handled, so the other decoders do not see it.
    if (status != kAccepted) {
        qCritical() << "start upgrade error!";
        finishUpgradeSession(UpgradeStatus::InFailed);
        return true;
    }
    qInfo() << "Device Upg: Ack start cmd";
    if (pauseHid) {
        // Before the signal: a chip driver it starts must not compete with
        // the worker for the device's input.
        qInfo() << "[HID_RACE_FIX] pauseHid=true, calling setPause(true) BEFORE sigStartUpgradeIC";
        if (hidCtrlCur_)
            hidCtrlCur_->setPause(true);
        qInfo() << "[HID_RACE_FIX] HID read thread paused, safe to start hid_write";
    } else {
        qWarning() << "[HID_RACE_FIX] pauseHid=false, HID read thread NOT paused";
    }
    // The controller receives the chip as an upgrade IC type, MainIC when the reply named none.
    emit sigStartUpgradeIC(UpgradeICType(chip));
    return true;
}

bool DeviceUpgradeHelper::onCmdEndAck(QByteArray data, size_t length)
{
    const Reply reply(data, length);
    std::uint8_t status = 0;
    LibDeviceType_e chip = MainIC;
    bool recognised = false;
    // An end reply names the chip that finished; a finish reply names none, leaving MainIC, which
    // marks the whole device as done.
    if (reply.headIs(CMD_SET_UPGRADE_END_VAL, true))
        recognised = hidCmdParseSetUpgradeEnd(reply.bytes, reply.size, chip, status) == 0;
    else if (reply.headIs(CMD_SET_UPGRADE_FINISH_VAL, true))
        recognised = hidCmdParseSetUpgradeFinish(reply.bytes, reply.size, status) == 0;
    if (!recognised) {
        qDebug() << "end upgrade parse error or not need hid cmd!";
        return false;
    }
    if (status != kAccepted) {
        qCritical() << "end upgrade error!";
        finishUpgradeSession(UpgradeStatus::InFailed);
    } else if (chip != MainIC) {
        qInfo().noquote() << "主控" + QString::number(chip) + "升级完成";
    } else {
        qInfo() << "整机升级完成！";
        qInfo() << "listenUpgrade succeed!";
        // Reports success to the HID configuration manager and clears the session.
        finishUpgradeSession(UpgradeStatus::Succeeded);
    }
    return true;
}

bool DeviceUpgradeHelper::onCmdVerUpdAck(QByteArray data, size_t length)
{
    const Reply reply(data, length);
    std::uint8_t status = 0;
    // Here the module byte is compared whole, chip bits included.
    if (!reply.headIs(CMD_SET_DEVICE_VER_UPD_VAL, false)
        || hidCmdParseSetDeviceVerUpd(reply.bytes, reply.size, status) != 0) {
        qDebug() << "end upgrade parse error or not need hid cmd!";
        return false;
    }
    // The status is passed on whatever its value; the upgrade manager decides what it means.
    VXDeviceUpgradeManager::getInstance()->onDeviceVerUpdAck(status);
    return true;
}

void DeviceUpgradeHelper::restartHIDThread(bool isStop)
{
    // Without a HID control there is no worker to pause or resume.
    if (!hidCtrlCur_) {
        qDebug() << "hidCtrlCur_ is null";
        return;
    }
    qDebug() << "hidCtrlCur_ set pause";
    hidCtrlCur_->setPause(isStop);
}

// --- the device's restart ---------------------------------------------------

void DeviceUpgradeHelper::onDeviceRemoved(ushort, ushort pid, QString sn, uint, ushort)
{
    // Removals outside a session are ignored.
    if (!hasDevice_) {
        qInfo() << "app is not upgradable status";
        return;
    }
    qInfo() << "device remove on upgrade";
    const QString curSn = QString::fromStdString(curDevice_.serialNumber);
    // In force mode the removed device must have the held product id and an empty serial number;
    // otherwise the product id and the serial number, ignoring case, must both match.
    const bool mine = isForceMode_ ? (pid == curDevice_.productId && sn.isEmpty())
                                   : (pid == curDevice_.productId && sn.compare(curSn, Qt::CaseInsensitive) == 0);
    if (!mine)
        return;
    // A removal the controller did not announce ends the session as failed.
    if (!isWaitingRestart_) {
        finishUpgradeSession(UpgradeStatus::InFailed);
        return;
    }
    // The removal was the announced restart, so the session now waits for the device to come back.
    isWaitingRestart_ = false;
    isWaitingArrival_ = true;
}

QString DeviceUpgradeHelper::describeArrival(ushort vid, ushort pid, const QString &sn) const
{
    return QString::fromStdString(curDevice_.toString()) + QStringLiteral(", insertDevice vid:") + QString::number(vid)
           + QStringLiteral(", pid:") + QString::number(pid) + QStringLiteral(", sn:") + sn;
}

void DeviceUpgradeHelper::onNewDeviceArrival(ushort vid, ushort pid, QString sn, uint, QString, ushort realProductId)
{
    if (!hasDevice_) {
        qInfo() << "app is not upgradable status";
        return;
    }
    const QString details = describeArrival(vid, pid, sn);
    qInfo().noquote() << "device insert on upgrade, recv, curDevice:" << details;
    // Arrivals before the announced restart's removal are only logged.
    if (!isWaitingArrival_) {
        qInfo().noquote() << "device insert on upgrade, not wait, curDevice:" << details;
        return;
    }
    const QString curSn = QString::fromStdString(curDevice_.serialNumber);
    // A device opened in its upgrade-failed form comes back as its real model.
    const bool mine = isForceMode_ ? pid == curDevice_.realProductId
                                   : (pid == curDevice_.productId || sn.compare(curSn, Qt::CaseInsensitive) == 0);
    if (!mine) {
        qInfo().noquote() << "device insert on upgrade, not my, curDevice:" << details;
        return;
    }
    qInfo().noquote() << "device insert on upgrade, after restart, vid:" << vid << ", pid:" << pid << ", sn:" << sn;
    // Cleared before reopening so that a second arrival is not taken as another restart.
    isWaitingArrival_ = false;
    // Reopened outside force mode by the key the device now reports, which refreshes curDevice_
    // and the HID control and clears isForceMode_ for the rest of the session.
    initHandleWithID(VideoDeviceManage::generateDeviceKey(vid, pid, sn, realProductId), false);
    // Reaches the controller's onDeviceRestartComplete through the connection createUpgController
    // made.
    emit sigUpgradeDeviceRestart();
}

// --- progress and the end ---------------------------------------------------

void DeviceUpgradeHelper::onUpgProgressChg(int progress)
{
    // The key of the held or last held device; the progress is forwarded unchanged.
    const QString key = curDeviceKey();
    qDebug().noquote() << "receive upgrade progress:" << progress << " | deviceKey:" << key;
    emit HidConfigManage::getInstance()->sigUpgradeProgressChanged(key, progress);
}

void DeviceUpgradeHelper::onUpgStaChg(UpgradeState state)
{
    // Only the two final states end the session; any other state is ignored here.
    if (state == UpgradeFailed)
        finishUpgradeSession(UpgradeStatus::InFailed);
    else if (state == UpgradeSucceeded)
        finishUpgradeSession(UpgradeStatus::Succeeded);
}

void DeviceUpgradeHelper::finishUpgradeSession(UpgradeStatus status)
{
    qInfo() << "finish upgrade session, final status:" << int(status) << "| hasSession:" << hasDevice_;
    // Only success or failure of a held device is reported; Idle, or a call after the session
    // already ended, reports nothing.
    if (hasDevice_ && (status == UpgradeStatus::Succeeded || status == UpgradeStatus::InFailed))
        emit HidConfigManage::getInstance()->sigUpgradeStatusChanged(curDeviceKey(), status);
    hasDevice_ = false;
    isForceMode_ = false;
    isWaitingRestart_ = false;
    isWaitingArrival_ = false;
    // The upgrade manager is told the upgrade is done on every call, even with no device held; the
    // HID control stays held until the manager's release signal.
    VXDeviceUpgradeManager::getInstance()->onUpgradeStartOrDone(false);
}
