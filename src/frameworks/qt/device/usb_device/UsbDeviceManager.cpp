/*
 * Keeps the process-wide lists of cameras, microphones and remote-control receivers. A worker
 * thread rebuilds them with one full pass per batch of refresh requests, covering USB devices,
 * then microphones, then remotes, then the Sonix listing. Requests come from device events,
 * media-input changes and initialize. One recursive mutex guards every list, control cache and
 * index counter, while controls are opened and closed outside it so that their worker joins never
 * run under the lock. Changes are announced by signals handed to queueTask. Each callback given to
 * the HID, UVC, microphone and protocol layers passes the shared callback gate, which the
 * destructor closes before it stops the worker, withdraws the services and releases the controls.
 */
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/RemoteInterpretRegistry.h"
#include "frameworks/qt/device/usb_device/RemoteLongFsm.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/UsbUvcAsyncCtrl.h"
#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV1Base.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/qt/device/usb_device/VXUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/SimpleTimedMutexLocker.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QCameraDevice>
#include <QDateTime>
#include <QDebug>
#include <QMetaType>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

using DeviceLocker = SimpleTimedMutexLocker<QRecursiveMutex>;

// A kind-1 device is listed when it has a video node; a missing HID or
// microphone path is only reported.
bool isInfoOk(const VXUsbDevice &device)
{
    if (device.hidPath.empty() || device.uvcPath.empty() || device.micPath.empty())
        qCritical() << "isInfoOk device info=" << device.toString().c_str();
    return !device.uvcPath.empty();
}

QString qText(const std::string &text)
{
    return QString::fromStdString(text);
}

// A camera and a microphone of one USB device: same ids and serial number.
template <typename A, typename B>
bool sameUsbIdentity(const A &a, const B &b)
{
    // Cameras and microphones use the same field names, so one template serves lookups in both
    // directions.
    return a.vendorId == b.vendorId && a.productId == b.productId && a.serialNumber == b.serialNumber;
}

// Queued once per process, however many cameras fail while the system
// keeps them closed.
std::atomic<bool> kCameraAccessWarned{false};

// Creations that take at least this many milliseconds are logged as slow; the same value is the
// threshold of the slow-call guards.
constexpr qint64 kSlowCreateMs = 100;

// What the UVC message handler and the roll functions are given in place of
// the manager: every call asks the manager's gate first, so a batch that
// started before teardown keeps a valid object and finds the gate closed.
class GatedDeviceLookup final : public UsbUvcDeviceLookup
{
public:
    GatedDeviceLookup(std::shared_ptr<UsbCallbackGate> gate, UsbUvcDeviceLookup *target)
        : gate_(std::move(gate)), target_(target)
    {
    }

    // With the gate closed this answers -1, the same result the manager gives for an unknown
    // index.
    int getDeviceByIndex(std::uint32_t index, VXUsbDevice &out) override
    {
        if (const auto pass = gate_->enter())
            return target_->getDeviceByIndex(index, out);
        return -1;
    }

    std::shared_ptr<UsbUvcCtrl> getUsbUvcCtrl(const VXUsbDevice &device, long *hr) override
    {
        // With the gate closed the target is not called, so hr keeps whatever the caller stored in
        // it.
        if (const auto pass = gate_->enter())
            return target_->getUsbUvcCtrl(device, hr);
        return nullptr;
    }

private:
    // Shared with the manager's lambdas, so the gate stays valid for as long as this lookup is
    // held, even after the manager is destroyed.
    const std::shared_ptr<UsbCallbackGate> gate_;
    UsbUvcDeviceLookup *const target_;
};

// Pairs of camera id and formats from the media layer; the default source that
// getSupportVideoParam reads through videoInputSource_.
UsbDeviceManager::VideoInputList systemVideoInputs()
{
    UsbDeviceManager::VideoInputList inputs;
    for (const QCameraDevice &camera : QMediaDevices::videoInputs())
        inputs.append({QString::fromUtf8(camera.id()), camera.videoFormats()});
    return inputs;
}

// Removes the services the manager installed into the USB access layer.
void withdrawServices()
{
    // Empties every hook that points at the manager; used both in the destructor and when
    // construction fails.
    UsbUvcMsgHandler::getInstance().setCallback({});
    UsbUvcMsgHandler::getInstance().setDeviceLookup(nullptr);
    setUsbRollDeviceLookup(nullptr);
    VXHidCmdHelper::setProtocolVerQuery({});
}

} // namespace

// Maps the USB layer's log levels onto Qt logging: 1 is info, 2 warning, 3 critical, and any other
// value debug.
void usbPrintFunc(LogLevel level, const std::string &text)
{
    const QString line = QString::fromStdString(text);
    switch (level) {
    case 1:
        qInfo().noquote() << line;
        break;
    case 2:
        qWarning().noquote() << line;
        break;
    case 3:
        qCritical().noquote() << line;
        break;
    default:
        qDebug().noquote() << line;
        break;
    }
}

UsbDeviceManager *UsbDeviceManager::getInstance()
{
    // A QObject created with no parent belongs to the thread that makes the first call.
    static UsbDeviceManager instance;
    return &instance;
}

UsbDeviceManager::UsbDeviceManager()
    : LineTaskObjet(nullptr)
{
    // Built before the manager finishes, so both outlive it at exit: HID
    // workers and a pass may still call them while the manager tears down.
    RemoteLongFsm::getInstance();
    RemoteInterpretRegistry::instance();

    setUsbPrintFunc(UsbPrintFunc(&usbPrintFunc));

    // Given to every HID control the manager creates. The lambda holds its own copy of the gate
    // pointer, so the check still works after the manager is gone.
    hidDataCallback_ = [gate = callbackGate_, this](std::uint16_t vid, std::uint16_t pid, std::string sn,
                                                    const std::uint8_t *data, std::uint64_t length) {
        if (const auto pass = gate->enter())
            onHidDataRecv(vid, pid, std::move(sn), data, length);
    };

    // Registered so these types can travel through queued signals; UvcKind is registered under the
    // name UvcMsgKind.
    qRegisterMetaType<VXUsbDevice>("VXUsbDevice");
    qRegisterMetaType<UvcKind>("UvcMsgKind");
    qRegisterMetaType<UVCParameter>("UVCParameter");
    qRegisterMetaType<UvcParamSource>("UvcParamSource");

    videoInputSource_ = &systemVideoInputs;

    UsbUvcMsgHandler::getInstance().setCallback(
        [gate = callbackGate_, this](const VXUsbDevice &device, UvcKind kind, UVCParameter param,
                                     UvcParamSource source) {
            if (const auto pass = gate->enter())
                onUvcParamRecv(device, kind, param, source);
        });
    // The message handler and the roll functions are both given this one gated object.
    const auto lookup = std::make_shared<GatedDeviceLookup>(callbackGate_, this);
    UsbUvcMsgHandler::getInstance().setDeviceLookup(lookup);
    setUsbRollDeviceLookup(lookup);
    // Answers version 0 once the gate is closed.
    VXHidCmdHelper::setProtocolVerQuery([gate = callbackGate_, this](std::uint16_t vid, std::uint16_t pid) {
        if (const auto pass = gate->enter())
            return static_cast<std::uint16_t>(getHidProtocolVer(vid, pid));
        return std::uint16_t(0);
    });

    // Kept joinable: teardown waits for a pass in progress.
    try {
        refreshThread_ = std::thread([this] { refreshThreadFunc(); });
    } catch (...) {
        // The construction fails; nothing may keep calling into it.
        callbackGate_->close();
        withdrawServices();
        // A static local whose construction throws is not marked built, so a later getInstance
        // call tries again.
        throw;
    }

    // A media change only queues a refresh request; the worker thread does the enumeration.
    connect(&videoDevices_, &QMediaDevices::videoInputsChanged, this, &UsbDeviceManager::onVideoInputsChanged);
    connect(&audioDevices_, &QMediaDevices::audioInputsChanged, this, &UsbDeviceManager::onAudioInputsChanged);

    sonixInit();
}

UsbDeviceManager::~UsbDeviceManager()
{
    // Nothing is queued from here on, and once the callbacks in flight have
    // returned, no callback or service handed out reaches the manager again.
    tearingDown_ = true;
    callbackGate_->close();
    qInfo() << "[UsbDeviceManager] teardown begins";

    // The notifier goes before the event source it watches, so no notification arrives while the
    // source is being reset.
    deviceEventNotifier_.reset();
    deviceEvents_.reset();

    {
        std::lock_guard<std::mutex> lock(refreshMutex_);
        // With refreshRunning_ false, reqRefreshDevices refuses new requests. The worker then
        // leaves at its next check, whether it is waiting or in the middle of a pass.
        refreshRunning_ = false;
        refreshRequests_.clear();
        refreshCond_.notify_all();
    }
    // Waits for a pass in progress to end; that pass still takes mutex_ and updates the lists.
    if (refreshThread_.joinable())
        refreshThread_.join();

    withdrawServices();

    // The controls close their devices (HID workers join) outside the lock.
    QMap<VXUsbDevice, std::shared_ptr<UsbHidCtrl>> hidCtrls;
    QMap<VXUsbDevice, std::shared_ptr<UsbUvcCtrl>> uvcCtrls;
    QMap<VXMicDevice, std::shared_ptr<UsbMicCtrl>> micCtrls;
    QMap<VXRemoteDevice, std::shared_ptr<UsbHidCtrl>> remoteHidCtrls;
    {
        DeviceLocker locker(&mutex_, __FILE__, "~UsbDeviceManager", __LINE__);
        // Swapping under the lock empties the members at once, so no lookup can hand out a control
        // that is about to close.
        hidCtrls.swap(hidCtrls_);
        uvcCtrls.swap(uvcCtrls_);
        micCtrls.swap(micCtrls_);
        remoteHidCtrls.swap(remoteHidCtrls_);
    }
    // Clearing the local maps releases the manager's references: remote controls first, then
    // microphones, UVC and HID. A control closes here only when these maps hold its last
    // reference.
    remoteHidCtrls.clear();
    micCtrls.clear();
    uvcCtrls.clear();
    hidCtrls.clear();

    // The Sonix layer and the platform environment are shut down after all control maps are
    // released.
    sonixUnInit();
    UsbDeviceHelper::uninitEnv();
}

bool UsbDeviceManager::initialize(const QList<UsbSupportDevice> &devices)
{
    {
        DeviceLocker locker(&mutex_, __FILE__, "initialize", __LINE__);
        for (const UsbSupportDevice &row : devices) {
            // A row already present is kept as it is, so a repeated initialize only adds rows.
            if (!supportDevices_.contains(row))
                supportDevices_.insert(row);
        }
    }

    // A failed platform setup is only logged; initialize still goes on and returns true.
    if (!UsbDeviceHelper::initEnv()) {
        qCritical() << "[UsbDeviceManager] UsbDeviceHelper::initEnv failed, "
                       "设备枚举与 UVC 能力可能整体不可用，详见上方 [CamDiag] 日志";
    }

    RemoteLongFsm *fsm = RemoteLongFsm::getInstance();
    fsm->initialize();
    // UniqueConnection keeps a repeated initialize from delivering each long press and repeat
    // twice.
    connect(fsm, &RemoteLongFsm::remoteLongSig, this, &UsbDeviceManager::onRemoteLong,
            Qt::UniqueConnection);
    connect(fsm, &RemoteLongFsm::remoteRepeatSig, this, &UsbDeviceManager::onRemoteRepeat,
            Qt::UniqueConnection);

    // Queues the first full pass; it is refused and returns false only if the worker has already
    // stopped.
    reqRefreshDevices();
    return true;
}

void UsbDeviceManager::forgetSupportDevicesForTests()
{
    DeviceLocker locker(&mutex_, __FILE__, "forgetSupportDevicesForTests", __LINE__);
    supportDevices_.clear();
}

void UsbDeviceManager::setUpgradeStateQueries(std::function<bool()> upgradeMode,
                                              std::function<bool()> waitingRestart)
{
    DeviceLocker locker(&mutex_, __FILE__, "setUpgradeStateQueries", __LINE__);
    upgradeModeQuery_ = std::move(upgradeMode);
    waitingRestartQuery_ = std::move(waitingRestart);
}

bool UsbDeviceManager::isUpgradeMode()
{
    // Each query is copied under the lock and called outside it, so a slow query or one that calls
    // back into the manager does not hold mutex_. An unset query counts as false.
    std::function<bool()> query;
    {
        DeviceLocker locker(&mutex_, __FILE__, "isUpgradeMode", __LINE__);
        query = upgradeModeQuery_;
    }
    return query && query();
}

bool UsbDeviceManager::isWaitingRestart()
{
    std::function<bool()> query;
    {
        DeviceLocker locker(&mutex_, __FILE__, "isWaitingRestart", __LINE__);
        query = waitingRestartQuery_;
    }
    return query && query();
}

UsbSupportSet UsbDeviceManager::supportSnapshot()
{
    DeviceLocker locker(&mutex_, __FILE__, "supportSnapshot", __LINE__);
    // A copy, so a pass can read the support table without holding the lock.
    return supportDevices_;
}

void UsbDeviceManager::onDeviceEvents()
{
    // Reset during teardown; a late notification then does nothing.
    if (!deviceEvents_)
        return;
    // Drains every queued event. Each USB change queues one refresh request, and requests beyond
    // the pending limit are dropped.
    while (const std::optional<UsbDeviceEvent> event = deviceEvents_->receive()) {
        if (!isUsbDeviceChangeEvent(*event))
            continue;
        qInfo() << "[UsbDeviceManager] device event, action:" << event->action.c_str()
                << ", subsystem:" << event->subsystem.c_str() << ", name:" << event->sysname.c_str();
        reqRefreshDevices();
    }
}

void UsbDeviceManager::onVideoInputsChanged()
{
    VXStageTimer timer("UsbDeviceManager::onVideoInputsChanged", 200);
    qInfo() << "[UsbDeviceManager] videoInputsChanged, request refresh devices";
    reqRefreshDevices();
    timer.stage("reqRefreshDevices");
    // Emitted once the request is queued, not once the pass that it asks for has run.
    emit videoInputsRefreshed();
    timer.stage("emit videoInputsRefreshed");
}

void UsbDeviceManager::onAudioInputsChanged()
{
    qInfo() << "[UsbDeviceManager] audioInputsChanged, request refresh devices";
    reqRefreshDevices();
}

bool UsbDeviceManager::reqRefreshDevices()
{
    std::lock_guard<std::mutex> lock(refreshMutex_);
    // Returns false when the worker has stopped or kMaxPendingRefreshRequests requests are already
    // waiting. Otherwise it stores the request and wakes the worker.
    if (!refreshRunning_)
        return false;
    // Wall-clock milliseconds, used only in the worker's msReq log line.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (refreshRequests_.size() >= kMaxPendingRefreshRequests) {
        qDebug() << "队列已满，任务添加失败";
        return false;
    }
    refreshRequests_.push_back(now);
    refreshCond_.notify_one();
    return true;
}

void UsbDeviceManager::refreshThreadFunc()
{
    setCurrentThreadName("[USB][refreshThreadFunc]");
    for (;;) {
        std::deque<qint64> batch;
        {
            std::unique_lock<std::mutex> lock(refreshMutex_);
            refreshCond_.wait(lock, [this] { return !refreshRequests_.empty() || !refreshRunning_; });
            if (!refreshRunning_) {
                qInfo() << "refreshThreadFunc exiting.";
                return;
            }
            // Every waiting request becomes one batch, so ten requests made during a pass cost one
            // more pass, not ten. The swap leaves the queue empty for new requests while the pass
            // runs unlocked.
            batch.swap(refreshRequests_);
        }
        qDebug() << "msCur:" << QDateTime::currentMSecsSinceEpoch();
        if (!batch.empty()) {
            onRefreshDevices();
            for (const qint64 request : batch)
                qDebug() << "msReq:" << request;
        }
        // Teardown during the pass: the thread ends without waiting again.
        std::lock_guard<std::mutex> lock(refreshMutex_);
        if (!refreshRunning_)
            return;
    }
}

void UsbDeviceManager::onRefreshDevices()
{
    VXStageTimer timer("UsbDeviceManager::onRefreshDevices", 200);
    // Cameras are handled before microphones. A camera and its microphone that appear together
    // therefore give the camera a new index first, and the microphone then takes it over.
    refreshUsbDevices();
    timer.stage("refreshUsbDevices");
    refreshMicDevices();
    timer.stage("refreshMicDevices");
    refreshRemoteDevices();
    timer.stage("refreshRemoteDevices");
    refreshSonixDevices();
    timer.stage("refreshSonixDevices");
}

void UsbDeviceManager::refreshUsbDevices()
{
    VXStageTimer timer("UsbDeviceManager::refreshUsbDevices", 200);
    QList<VXUsbDevice> normal;
    QList<VXUsbDevice> excluded;
    enumerateUsbDevices(normal, excluded);
    timer.stage("enumerateUsbDevices");
    // Excluded devices are handled first, so their attach and detach signals are queued ahead of
    // those of normal devices.
    maintainExcludedUsbDevices(excluded);
    timer.stage("maintainExcludedUsbDevices");
    maintainNormalUsbDevices(normal);
    timer.stage("maintainNormalUsbDevices");
}

void UsbDeviceManager::enumerateUsbDevices(QList<VXUsbDevice> &normal, QList<VXUsbDevice> &excluded)
{
    VXStageTimer timer("UsbDeviceManager::enumerateUsbDevices", 200);
    // The table is filled once, but a request made before initialize may
    // run while it is filled: the pass works on its own copy.
    const UsbSupportSet support = supportSnapshot();
    // Both filters judge each vendor and product id only by the snapshot taken above.
    const std::unordered_set<VXUsbDevice> found = UsbDeviceHelper::getUsbDeviceSet(
        [&support](std::uint16_t vid, std::uint16_t pid) { return enumFilterSupported(support, vid, pid); },
        [&support](std::uint16_t vid, std::uint16_t pid) { return enumFilterUvcKind(support, vid, pid); });
    timer.stage("getUsbDeviceSet");
    sortEnumeratedDevices(found, support, normal, excluded);
    timer.stage("perDeviceSteps");
}

void UsbDeviceManager::sortEnumeratedDevices(const std::unordered_set<VXUsbDevice> &found,
                                             const UsbSupportSet &support, QList<VXUsbDevice> &normal,
                                             QList<VXUsbDevice> &excluded)
{
    int count = 0;
    qint64 hidMs = 0;
    qint64 micMs = 0;
    qint64 checkMs = 0;
    VXElapsedTimer step;
    // Taken by value: the HID and microphone paths are filled into this copy, not into the set.
    for (VXUsbDevice device : found) {
        // Kind 1 is listed if it has a video path. Kind 2 is replaced by what its chip family's
        // enumerator finds. Kind 4 goes to the excluded list. Any other kind is dropped.
        switch (supportKind(support, device.vendorId, device.productId)) {
        case 1: {
            ++count;
            // Only a device whose support row has HID gets a HID path looked up.
            if (supportHasHid(support, device.vendorId, device.productId)) {
                step.start();
                UsbDeviceHelper::applyHidPath(device);
                hidMs += step.elapsed();
            }
            step.start();
            UsbDeviceHelper::applyMicPath(device);
            micMs += step.elapsed();
            step.start();
            const bool ok = isInfoOk(device);
            checkMs += step.elapsed();
            if (ok) {
                qDebug() << "curDevice on normal:" << device.toString().c_str();
                normal.append(device);
            } else {
                qCritical() << "USB device error: " << device.toString().c_str();
            }
            break;
        }
        case 2: {
            qDebug() << "curDevice on upgrade:" << device.toString().c_str();
            // While an upgrade runs, neither the device nor its replacements enter this pass;
            // maintainNormalUsbDevices decides which records already listed stay.
            if (isUpgradeMode())
                break;
            // The device itself is not listed: what its chip family's
            // enumerator finds stands in for it.
            if (const std::shared_ptr<VXUpgDeviceEnum> upgEnum =
                    createUpgDeviceEnum(device.vendorId, device.productId)) {
                // The enumerator's records carry their own ids and realProductId and are handled
                // as normal devices from here on.
                for (const VXUsbDevice &upgDevice : upgEnum->enumDevices(support))
                    normal.append(upgDevice);
            }
            break;
        }
        case 4:
            qDebug() << "curDevice on exclude:" << device.toString().c_str();
            excluded.append(device);
            break;
        default:
            break;
        }
    }
    // One summary per pass: the number of kind-1 devices and the time spent in each of their
    // steps.
    qInfo().noquote().nospace() << "[耗时] UsbDeviceManager::enumerateUsbDevices | 逐设备累计（" << count
                                << " 台）applyHidPath=" << hidMs << "ms applyMicPath=" << micMs
                                << "ms isInfoOk=" << checkMs << "ms";
}

void UsbDeviceManager::maintainExcludedUsbDevices(QList<VXUsbDevice> &excluded)
{
    DeviceLocker locker(&mutex_, __FILE__, "maintainExcludedUsbDevices", __LINE__);
    QList<VXUsbDevice> detached;
    // A device kept from earlier passes but not found in this one counts as detached.
    for (const VXUsbDevice &device : std::as_const(excludedUsbDevices_)) {
        if (!excluded.contains(device))
            detached.append(device);
    }
    qDebug() << "excludedUsbDevices_ length:" << excludedUsbDevices_.size()
             << " detachedDevices length:" << detached.size();

    for (const VXUsbDevice &device : std::as_const(detached)) {
        // The list changes now and the signal is emitted later, so a listener that reads the list
        // on that signal already sees it without the device.
        excludedUsbDevices_.removeOne(device);
        qInfo() << "Excluded usb device detached: " << device.toString().c_str();
        // The task holds its own copy of the device, since the loop variable is gone by the time
        // the task runs.
        queueTask([this, device] {
            const QString sn = qText(device.serialNumber);
            qInfo() << "emit excludedDeviceRemovedSig vid:" << device.vendorId << ", pid:" << device.productId
                    << ", sn:" << sn;
            emit excludedDeviceRemovedSig(device.vendorId, device.productId, sn);
        });
    }
    for (const VXUsbDevice &device : std::as_const(excluded)) {
        // Checked against the list as it grows, so a device found twice in one pass is attached
        // and announced once.
        if (excludedUsbDevices_.contains(device))
            continue;
        excludedUsbDevices_.append(device);
        qInfo() << "Excluded usb device attached: " << device.toString().c_str();
        queueTask([this, device] {
            const QString sn = qText(device.serialNumber);
            qInfo() << "emit excludedDeviceAddedSig vid:" << device.vendorId << ", pid:" << device.productId
                    << ", sn:" << sn;
            emit excludedDeviceAddedSig(device.vendorId, device.productId, sn);
        });
    }
}

void UsbDeviceManager::maintainNormalUsbDevices(QList<VXUsbDevice> &normal)
{
    // Released after the lock: closing a device joins its worker.
    QList<std::shared_ptr<UsbHidCtrl>> retiredHid;
    QList<std::shared_ptr<UsbUvcCtrl>> retiredUvc;
    {
        DeviceLocker locker(&mutex_, __FILE__, "maintainNormalUsbDevices", __LINE__);
        bool changed = false;
        QList<VXUsbDevice> detached;
        for (const VXUsbDevice &device : std::as_const(usbDevices_)) {
            if (normal.contains(device))
                continue;
            // A camera that an upgrade put into upgrade mode is skipped by the
            // enumeration; it stays until the upgrade waits for its restart.
            if (supportKind(supportDevices_, device.vendorId, device.productId) == 2 && isUpgradeMode() &&
                !isWaitingRestart())
                continue;
            changed = true;
            detached.append(device);
        }
        qDebug() << "usbDevices length:" << usbDevices_.size() << " detachedDevices length:" << detached.size();

        for (const VXUsbDevice &device : std::as_const(detached)) {
            // Controls are moved into the retired lists rather than released here, so they close
            // after the lock is left at the end of the block.
            if (const auto hid = hidCtrls_.find(device); hid != hidCtrls_.end()) {
                retiredHid.append(hid.value());
                hidCtrls_.erase(hid);
            }
            if (const auto uvc = uvcCtrls_.find(device); uvc != uvcCtrls_.end()) {
                retiredUvc.append(uvc.value());
                uvcCtrls_.erase(uvc);
            }
            // Cached formats are keyed by index and are dropped together with the device.
            videoParamCache_.remove(device.index);
            usbDevices_.removeOne(device);
            qInfo() << "Normal usb device detached: " << device.toString().c_str();
            UsbUvcMsgHandler::getInstance().removeDevice(device);
            queueTask([this, device] {
                const QString sn = qText(device.serialNumber);
                qInfo() << "emit deviceRemovedSig vid:" << device.vendorId << ", pid:" << device.productId
                        << ", sn:" << sn << ", index:" << device.index << ", product:" << qText(device.product)
                        << ", realProductId:" << device.realProductId;
                emit deviceRemovedSig(device.vendorId, device.productId, sn, device.index, device.realProductId);
            });
        }

        // Non-const so the assigned index is written into this record before it is copied into
        // usbDevices_.
        for (VXUsbDevice &device : normal) {
            if (usbDevices_.contains(device))
                continue;
            changed = true;
            // A camera and its own microphone share one index.
            const auto mic = std::find_if(micDevices_.cbegin(), micDevices_.cend(),
                                          [&device](const VXMicDevice &m) { return sameUsbIdentity(m, device); });
            // nextIndex_ feeds cameras, microphones and remotes alike, so indices differ across
            // all three lists except for a camera and its microphone. Example: if the camera's
            // microphone is already listed with index 5, the camera gets 5. Otherwise the camera
            // takes nextIndex_ and the microphone takes it over in refreshMicDevices.
            device.index = mic != micDevices_.cend() ? mic->index : nextIndex_++;
            usbDevices_.append(device);
            qInfo() << "Normal usb device attached: " << device.toString().c_str();
            queueTask([this, device] {
                const QString sn = qText(device.serialNumber);
                const QString product = qText(device.product);
                qInfo() << "emit deviceAddedSig vid:" << device.vendorId << ", pid:" << device.productId
                        << ", sn:" << sn << ", index:" << device.index << ", product:" << product
                        << ", realProductId:" << device.realProductId;
                emit deviceAddedSig(device.vendorId, device.productId, sn, device.index, product,
                                    device.realProductId);
            });
        }

        // One deviceListChanged per pass that changed anything, queued after the individual attach
        // and detach signals.
        if (changed)
            queueTask([this] { emit deviceListChanged(); });
        // Kept sorted by index, so getVxUsbDevices returns devices in index order.
        std::sort(usbDevices_.begin(), usbDevices_.end(),
                  [](const VXUsbDevice &a, const VXUsbDevice &b) { return a.index < b.index; });
    }
    // Released outside the lock: UVC controls first, then HID. Each closes only if nobody else
    // still holds it.
    retiredUvc.clear();
    retiredHid.clear();
}

void UsbDeviceManager::refreshMicDevices()
{
    VXStageTimer timer("UsbDeviceManager::refreshMicDevices", 100);
    const std::unordered_set<VXMicDevice> found = UsbDeviceHelper::getMicDeviceSet();
    timer.stage("getMicDeviceSet");

    // Released after the lock: closing a control joins its watcher.
    QList<std::shared_ptr<UsbMicCtrl>> retired;
    {
        DeviceLocker locker(&mutex_, __FILE__, "refreshMicDevices", __LINE__);
        bool changed = false;
        // Taken by value so the index can be set before the record is listed.
        for (VXMicDevice mic : found) {
            if (micDevices_.contains(mic))
                continue;
            changed = true;
            // A camera and its own microphone share one index.
            const auto camera = std::find_if(usbDevices_.cbegin(), usbDevices_.cend(),
                                             [&mic](const VXUsbDevice &d) { return sameUsbIdentity(d, mic); });
            // A microphone with a zero vendor or product id is not taken as a USB device and
            // always gets a new index.
            mic.index = mic.vendorId != 0 && mic.productId != 0 && camera != usbDevices_.cend() ? camera->index
                                                                                                 : nextIndex_++;
            micDevices_.append(mic);
            // flag is 0 for a microphone whose ids are in the support table and 1 for any other.
            const uint flag = supportContains(supportDevices_, mic.vendorId, mic.productId) ? 0 : 1;
            qInfo() << "micAddedSig:" << mic.toString().c_str();
            queueTask([this, mic, flag] {
                emit micAddedSig(mic.vendorId, mic.productId, qText(mic.serialNumber), mic.index, flag);
            });
        }

        QList<VXMicDevice> gone;
        for (const VXMicDevice &mic : std::as_const(micDevices_)) {
            if (found.find(mic) == found.end())
                gone.append(mic);
        }
        // Removal mirrors the camera side: the control moves to retired, the record leaves the
        // list and the signal is queued.
        for (const VXMicDevice &mic : std::as_const(gone)) {
            changed = true;
            if (const auto ctrl = micCtrls_.find(mic); ctrl != micCtrls_.end()) {
                retired.append(ctrl.value());
                micCtrls_.erase(ctrl);
            }
            micDevices_.removeOne(mic);
            const uint flag = supportContains(supportDevices_, mic.vendorId, mic.productId) ? 0 : 1;
            qInfo() << "micRemovedSig:" << mic.toString().c_str();
            queueTask([this, mic, flag] {
                emit micRemovedSig(mic.vendorId, mic.productId, qText(mic.serialNumber), mic.index, flag);
            });
        }

        if (changed)
            queueTask([this] { emit micDeviceListChanged(); });
        std::sort(micDevices_.begin(), micDevices_.end(),
                  [](const VXMicDevice &a, const VXMicDevice &b) { return a.index < b.index; });
        // exchange makes firstMicEnumDone fire once, after the first pass, even if that pass found
        // no microphone.
        if (!firstMicEnumDone_.exchange(true))
            queueTask([this] { emit firstMicEnumDone(); });
    }
    timer.stage("locked maintain");
    retired.clear();
    timer.stage("destroy retired mic ctrls（锁外）");
}

void UsbDeviceManager::refreshRemoteDevices()
{
    // Works in three phases: a diff under the lock, opening of new receivers with no lock, then
    // listing of the opened ones under the lock.
    const UsbSupportSet support = supportSnapshot();
    QList<VXRemoteDevice> current;
    for (const UsbSupportDevice &row : support) {
        if (row.kind != UsbSupportKind::Remote)
            continue;
        // A remote row without a usage page is skipped, with an error logged on every pass.
        const std::uint16_t usagePage = supportUsagePage(support, row.vendorId, row.productId);
        if (usagePage == 0) {
            qCritical() << "usagePage not set, vid=" << row.vendorId << ", pid=" << row.productId;
            continue;
        }
        for (const VXRemoteDevice &remote : enumRemoteHidDevices(row.vendorId, row.productId, usagePage))
            current.append(remote);
    }

    // Controls closed when these lists go, outside the lock.
    QList<std::shared_ptr<UsbHidCtrl>> retired;
    QList<QPair<VXRemoteDevice, std::shared_ptr<UsbHidCtrl>>> opened;
    QList<VXRemoteDevice> added;
    QList<VXRemoteDevice> removed;
    {
        DeviceLocker locker(&mutex_, __FILE__, "refreshRemoteDevices", __LINE__);
        for (const VXRemoteDevice &remote : std::as_const(current)) {
            // Checking added as well keeps a receiver listed by two support rows from being opened
            // twice.
            if (!remoteDevices_.contains(remote) && !added.contains(remote))
                added.append(remote);
        }
        for (const VXRemoteDevice &remote : std::as_const(remoteDevices_)) {
            if (!current.contains(remote))
                removed.append(remote);
        }
        // Removed receivers leave the list and the control map at once, and their controls close
        // when retired goes out of scope.
        for (const VXRemoteDevice &remote : std::as_const(removed)) {
            remoteDevices_.removeOne(remote);
            if (const auto ctrl = remoteHidCtrls_.find(remote); ctrl != remoteHidCtrls_.end()) {
                retired.append(ctrl.value());
                remoteHidCtrls_.erase(ctrl);
            }
        }
    }

    // A receiver that does not open is not listed; the next pass tries again.
    for (const VXRemoteDevice &remote : std::as_const(added)) {
        // Opened with no lock held. The control reports through hidDataCallback_, so its reports
        // pass the gate.
        std::shared_ptr<UsbHidCtrl> ctrl(UsbHidCtrl::createOne(
            remote.vendorId, remote.productId, remote.hidPath, remote.usagePage,
            createRecvFsm(supportHidVersion(support, remote.vendorId, remote.productId)), hidDataCallback_,
            false));
        if (ctrl)
            opened.append({remote, std::move(ctrl)});
    }

    QList<VXRemoteDevice> announced;
    {
        DeviceLocker locker(&mutex_, __FILE__, "refreshRemoteDevices", __LINE__);
        for (auto &[remote, ctrl] : opened) {
            // A receiver that is already listed keeps its existing control, and the new one closes
            // when opened goes out of scope.
            if (remoteDevices_.contains(remote))
                continue;
            VXRemoteDevice listed = remote;
            // Every attach takes a fresh index, so a receiver that is unplugged and plugged in
            // again gets a new one.
            listed.index = nextIndex_++;
            remoteDevices_.append(listed);
            // A control left in the map under the same key is retired and replaced.
            if (const auto old = remoteHidCtrls_.find(listed); old != remoteHidCtrls_.end()) {
                retired.append(old.value());
                remoteHidCtrls_.erase(old);
            }
            remoteHidCtrls_.insert(listed, std::move(ctrl));
            announced.append(listed);
        }
    }

    for (const VXRemoteDevice &remote : std::as_const(announced)) {
        queueTask([this, remote] {
            emit remoteAddedSig(remote.vendorId, remote.productId, qText(remote.hidPath), remote.index);
        });
    }
    for (const VXRemoteDevice &remote : std::as_const(removed)) {
        // The receiver's HID path is the serial number that the long-press machine and
        // isRemoteOnline match on, so its held keys are dropped here.
        RemoteLongFsm::getInstance()->onRemoteDel(remote.vendorId, remote.productId, qText(remote.hidPath));
        queueTask([this, remote] {
            emit remoteRemovedSig(remote.vendorId, remote.productId, qText(remote.hidPath), remote.index);
        });
    }
}

void UsbDeviceManager::refreshSonixDevices()
{
    std::unordered_map<std::string, SonixCamInfo> found;
    // A failed listing empties the table instead of keeping the previous one.
    if (enumSonixCameras(found) != 0)
        found.clear();
    DeviceLocker locker(&mutex_, __FILE__, "refreshSonixDevices", __LINE__);
    // Replaced as a whole under the lock, since getSonixCameraCtrl reads it from other threads.
    sonixItems_.clear();
    for (auto &[key, info] : found)
        sonixItems_.insert(key, std::move(info));
}

void UsbDeviceManager::onHidDataRecv(std::uint16_t vid, std::uint16_t pid, std::string sn, const std::uint8_t *data,
                                     std::uint64_t length)
{
    const QString serial = qText(sn);
    // The queued signal runs after this call returns, so the bytes are copied into a QByteArray
    // now; null data gives an empty array.
    const QByteArray bytes =
        data ? QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(length)) : QByteArray();
    // A new interpreter for every report. A receiver without an interpreter skips key decoding but
    // still gets hidDataRecvSig.
    if (const std::unique_ptr<RemoteInterpret> interpret = RemoteInterpretRegistry::instance().createInterpret(vid, pid)) {
        KeyType key = KeyNone;
        ValType val = ValType(0);
        // Clamped so that a length over 32 bits still fits the interpreter's parameter.
        const auto size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
        // A report from a receiver with an interpreter that is not a key event returns here, so no
        // hidDataRecvSig is queued for it.
        if (interpret->interpret(bytes.constData(), size, key, val) < 0)
            return;
        qDebug() << "keyType=" << int(key) << ",valType=" << int(val);
        // A receiver that is no longer listed, or is marked as manually removed, gets no
        // remoteEventSig, but its keys still feed the long-press machine.
        if (isRemoteOnline(vid, pid, serial)) {
            queueTask([this, vid, pid, serial, key, val] {
                emit remoteEventSig(vid, pid, serial, int(key), int(val));
            });
        } else {
            qDebug() << "Remote removed, vid:" << vid << "pid:" << pid << "sn:" << serial;
        }
        // Runs on the HID reader thread; the machine's own mutex serialises it with its timer
        // ticks.
        RemoteLongFsm::getInstance()->remoteEventTrigger(vid, pid, serial, key, val);
    }
    qDebug() << "onHidDataRecv vid:" << vid << ", pid:" << pid << ", sn:" << serial << ", length:" << length;
    queueTask([this, vid, pid, serial, bytes] {
        emit hidDataRecvSig(vid, pid, serial, bytes, static_cast<size_t>(bytes.size()));
    });
}

void UsbDeviceManager::onRemoteLong(ushort vid, ushort pid, QString sn, int key)
{
    // The long-press machine knows nothing of manual removal; this check drops long presses and
    // repeats of such receivers.
    if (!isRemoteOnline(vid, pid, sn)) {
        qDebug() << "Remote removed, vid:" << vid << "pid:" << pid << "sn:" << sn;
        return;
    }
    queueTask([this, vid, pid, sn, key] { emit remoteLongSig(vid, pid, sn, key); });
}

void UsbDeviceManager::onRemoteRepeat(ushort vid, ushort pid, QString sn, int key)
{
    if (!isRemoteOnline(vid, pid, sn)) {
        qDebug() << "Remote removed, vid:" << vid << "pid:" << pid << "sn:" << sn;
        return;
    }
    queueTask([this, vid, pid, sn, key] { emit remoteRepeatSig(vid, pid, sn, key); });
}

bool UsbDeviceManager::isRemoteOnline(ushort vid, ushort pid, QString sn)
{
    // sn carries the receiver's HID path, converted once before the lock is taken.
    const std::string path = sn.toStdString();
    DeviceLocker locker(&mutex_, __FILE__, "isRemoteOnline", __LINE__);
    const auto remote = std::find_if(remoteDevices_.cbegin(), remoteDevices_.cend(), [&](const VXRemoteDevice &r) {
        return r.vendorId == vid && r.productId == pid && r.hidPath == path;
    });
    return remote != remoteDevices_.cend() && !remote->manuallyRemoved;
}

std::shared_ptr<VXHidCmdRecvFsm> UsbDeviceManager::createRecvFsm(ushort hidProtocolVersion)
{
    // Any version other than 1 or 2 gives no receive machine.
    switch (hidProtocolVersion) {
    case 1:
        return std::make_shared<VXHidCmdV1RecvFsm>();
    case 2:
        return std::make_shared<VXHidCmdV2RecvFsm>();
    default:
        return nullptr;
    }
}

// --- lookups

namespace {
// The first record of `list` that `match` accepts, copied into `out`.
template <typename Record, typename Match>
int findFirst(const QList<Record> &list, Record &out, Match match)
{
    // Returns 0 on a match and -1 otherwise, with out left untouched.
    const auto found = std::find_if(list.cbegin(), list.cend(), match);
    if (found == list.cend())
        return -1;
    out = *found;
    return 0;
}

} // namespace

QList<VXUsbDevice> UsbDeviceManager::getVxUsbDevices()
{
    DeviceLocker locker(&mutex_, __FILE__, "getVxUsbDevices", __LINE__);
    return usbDevices_;
}

QList<VXMicDevice> UsbDeviceManager::getVxMicDevices()
{
    DeviceLocker locker(&mutex_, __FILE__, "getVxMicDevices", __LINE__);
    return micDevices_;
}

QList<VXRemoteDevice> UsbDeviceManager::getVxRemoteDevices()
{
    DeviceLocker locker(&mutex_, __FILE__, "getVxRemoteDevices", __LINE__);
    return remoteDevices_;
}

QList<VXMicDevice> UsbDeviceManager::getCommonMicDevices()
{
    QMutexLocker locker(&mutex_);
    QList<VXMicDevice> common;
    for (const VXMicDevice &mic : std::as_const(micDevices_)) {
        // Microphones whose ids are not in the support table.
        if (!supportContains(supportDevices_, mic.vendorId, mic.productId))
            common.append(mic);
    }
    return common;
}

int UsbDeviceManager::getDeviceByIndex(std::uint32_t index, VXUsbDevice &out)
{
    DeviceLocker locker(&mutex_, __FILE__, "getDeviceByIndex", __LINE__);
    return findFirst(usbDevices_, out, [index](const VXUsbDevice &d) { return d.index == index; });
}

int UsbDeviceManager::getMicDeviceByIndex(std::uint32_t index, VXMicDevice &out)
{
    DeviceLocker locker(&mutex_, __FILE__, "getMicDeviceByIndex", __LINE__);
    return findFirst(micDevices_, out, [index](const VXMicDevice &m) { return m.index == index; });
}

int UsbDeviceManager::getRemoteDeviceByIndex(std::uint32_t index, VXRemoteDevice &out)
{
    DeviceLocker locker(&mutex_, __FILE__, "getRemoteDeviceByIndex", __LINE__);
    return findFirst(remoteDevices_, out, [index](const VXRemoteDevice &r) { return r.index == index; });
}

int UsbDeviceManager::getMicDeviceByUsb(const VXUsbDevice &device, VXMicDevice &out)
{
    DeviceLocker locker(&mutex_, __FILE__, "getMicDeviceByUsb", __LINE__);
    return findFirst(micDevices_, out, [&device](const VXMicDevice &m) { return sameUsbIdentity(m, device); });
}

int UsbDeviceManager::getUsbDeviceByMic(const VXMicDevice &mic, VXUsbDevice &out)
{
    // A microphone that is not on USB has no device.
    if (mic.vendorId == 0 || mic.productId == 0)
        return -1;
    DeviceLocker locker(&mutex_, __FILE__, "getUsbDeviceByMic", __LINE__);
    return findFirst(usbDevices_, out, [&mic](const VXUsbDevice &d) { return sameUsbIdentity(d, mic); });
}

ushort UsbDeviceManager::getHidProtocolVer(ushort vid, ushort pid)
{
    DeviceLocker locker(&mutex_, __FILE__, "getHidProtocolVer", __LINE__);
    return supportHidVersion(supportDevices_, vid, pid);
}

// --- per-device controls

template <typename Key, typename Ctrl>
std::shared_ptr<Ctrl> UsbDeviceManager::cachedCtrl(const QMap<Key, std::shared_ptr<Ctrl>> &cache, const Key &key,
                                                   const char *site)
{
    DeviceLocker locker(&mutex_, __FILE__, site, __LINE__);
    // A key with no control gives a null pointer.
    return cache.value(key);
}

template <typename Key, typename Ctrl, typename Warn>
std::shared_ptr<Ctrl> UsbDeviceManager::publishCtrl(QMap<Key, std::shared_ptr<Ctrl>> &cache, const QList<Key> &listed,
                                                    const Key &key, std::shared_ptr<Ctrl> made, const char *site,
                                                    Warn warnUncached)
{
    // Declared before the locker, so a control that loses is released after
    // the lock is left.
    std::shared_ptr<Ctrl> spare;
    DeviceLocker locker(&mutex_, __FILE__, site, __LINE__);
    // Another caller published a control for the same key while this one was being made. The
    // cached control wins, and the new one is released once the lock is left.
    if (const auto cached = cache.constFind(key); cached != cache.cend()) {
        spare = std::move(made);
        return cached.value();
    }
    // The device left its list while the control was being made. The control goes to the caller
    // uncached and closes when the caller lets go of it.
    if (!listed.contains(key)) {
        warnUncached();
        return made;
    }
    cache.insert(key, made);
    return made;
}

std::shared_ptr<UsbHidCtrl> UsbDeviceManager::getRemoteHidCtrl(const VXRemoteDevice &remote)
{
    return cachedCtrl(remoteHidCtrls_, remote, "getRemoteHidCtrl");
}

std::shared_ptr<UsbHidCtrl> UsbDeviceManager::getUsbHidCtrl(const VXUsbDevice &device)
{
    const std::uint16_t vid = device.vendorId;
    const std::uint16_t pid = device.productId;
    {
        DeviceLocker locker(&mutex_, __FILE__, "getUsbHidCtrl", __LINE__);
        // A device whose support row has no HID gets no control and no attempt.
        if (!supportHasHid(supportDevices_, vid, pid))
            return nullptr;
    }
    VXSlowCallGuard guard("UsbDeviceManager::getUsbHidCtrl", kSlowCreateMs);
    VXElapsedTimer total;
    total.start();
    // Up to kHidOpenAttempts creations. Each round checks the cache first, since another thread
    // may have published a control in the meantime.
    for (int tries = 0;;) {
        std::uint16_t usagePage = 0;
        std::uint16_t version = 0;
        {
            DeviceLocker locker(&mutex_, __FILE__, "getUsbHidCtrl", __LINE__);
            if (auto cached = hidCtrls_.value(device))
                return cached;
            usagePage = supportUsagePage(supportDevices_, vid, pid);
            if (usagePage == 0) {
                qCritical() << "usagePage not set, vid=" << vid << ", pid=" << pid;
                return nullptr;
            }
            version = supportHidVersion(supportDevices_, vid, pid);
        }

        VXElapsedTimer create;
        create.start();
        std::shared_ptr<UsbHidCtrl> made(UsbHidCtrl::createOne(vid, pid, device.serialNumber, usagePage,
                                                               createRecvFsm(version), hidDataCallback_, true));
        if (const qint64 ms = create.elapsed(); ms >= kSlowCreateMs) {
            qWarning().noquote().nospace()
                << "[耗时] UsbDeviceManager::getUsbHidCtrl | createOne(hid_enumerate/hid_open, 锁外) => " << ms
                << "ms, vid=" << vid << " pid=" << pid << " index=" << device.index;
        }
        if (made) {
            // publishCtrl settles races with other callers and with detachment under the lock.
            return publishCtrl(hidCtrls_, usbDevices_, device, std::move(made), "getUsbHidCtrl", [vid, pid] {
                qWarning() << "getUsbHidCtrl: device detached during createOne, not cached, vid=" << vid
                           << ", pid=" << pid;
            });
        }

        qCritical() << "getUsbHidCtrl, " << "curThread=" << QThread::currentThreadId() << ", " << "nullptr"
                    << ", tryCnt=" << tries << ", elapsed=" << total.elapsed() << "ms";
        if (++tries >= kHidOpenAttempts) {
            qCritical() << "getUsbHidCtrl, " << "curThread=" << QThread::currentThreadId() << ", "
                        << "return nullptr" << ", 重试 " << tries << " 次共耗时 " << total.elapsed() << "ms";
            return nullptr;
        }
    }
}

std::shared_ptr<UsbUvcCtrl> UsbDeviceManager::getUsbUvcCtrl(const VXUsbDevice &device, long *hr)
{
    VXSlowCallGuard guard("UsbDeviceManager::getUsbUvcCtrl", kSlowCreateMs);
    // hr reads 0 for a cached control and otherwise the code that createOne reported.
    if (hr)
        *hr = 0;
    if (auto cached = cachedCtrl(uvcCtrls_, device, "getUsbUvcCtrl"))
        return cached;

    VXElapsedTimer create;
    create.start();
    std::int32_t code = 0;
    std::shared_ptr<UsbUvcCtrl> made = UsbUvcCtrl::createOne(device, &code);
    if (hr)
        *hr = code;
    if (const qint64 ms = create.elapsed(); ms >= kSlowCreateMs) {
        qWarning().noquote().nospace() << "[耗时] UsbDeviceManager::getUsbUvcCtrl | createOne(MFCreateDeviceSource, 锁外) => "
                                       << ms << "ms, vid=" << device.vendorId << " pid=" << device.productId
                                       << " index=" << device.index;
    }
    if (made) {
        const std::uint16_t vid = device.vendorId;
        const std::uint16_t pid = device.productId;
        return publishCtrl(uvcCtrls_, usbDevices_, device, std::move(made), "getUsbUvcCtrl", [vid, pid] {
            qWarning() << "getUsbUvcCtrl: device detached during createOne, not cached, vid=" << vid
                       << ", pid=" << pid;
        });
    }
    // Only when the diagnosis verdict is 1, and only the first time in the process. It is posted
    // straight to this object's thread rather than through queueTask.
    if (getCamDiagVerdict() == 1 && !kCameraAccessWarned.exchange(true))
        QMetaObject::invokeMethod(this, [this] { emit sigCameraAccessDisabled(); }, Qt::QueuedConnection);
    return nullptr;
}

std::shared_ptr<UsbMicCtrl> UsbDeviceManager::getUsbMicCtrl(const VXMicDevice &mic)
{
    VXSlowCallGuard guard("UsbDeviceManager::getUsbMicCtrl", kSlowCreateMs);
    // A microphone with index 0 gets no control.
    if (mic.index == 0)
        return nullptr;
    if (auto cached = cachedCtrl(micCtrls_, mic, "getUsbMicCtrl"))
        return cached;

    VXElapsedTimer create;
    create.start();
    std::unique_ptr<UsbMicCtrl> made = createMicCtrl(mic);
    if (const qint64 ms = create.elapsed(); ms >= kSlowCreateMs) {
        qWarning().noquote().nospace() << "[耗时] UsbDeviceManager::getUsbMicCtrl | 构造 mic ctrl（锁外） => " << ms
                                       << "ms, micIndex=" << mic.index;
    }
    // A control that is made but not ready is dropped here and never cached.
    if (!made || !made->isReady())
        return nullptr;
    const uint index = mic.index;
    return publishCtrl(micCtrls_, micDevices_, mic, std::shared_ptr<UsbMicCtrl>(std::move(made)), "getUsbMicCtrl",
                       [index] { qWarning() << "getUsbMicCtrl: mic removed during create, not cached, micIndex=" << index; });
}

void UsbDeviceManager::resetSonixListingForTests()
{
    DeviceLocker locker(&mutex_, __FILE__, "resetSonixListingForTests", __LINE__);
    sonixItems_.clear();
    lastSonixEnumMs_.reset();
}

std::shared_ptr<SonixCameraCtrl> UsbDeviceManager::getSonixCameraCtrl(const VXUsbDevice &device)
{
    const std::uint16_t vid = device.vendorId;
    const std::uint16_t pid = device.productId;
    const std::string key = sonixItemKeyOf(device.uvcPath);
    bool upgradeMode = false;
    bool refresh = false;
    {
        DeviceLocker locker(&mutex_, __FILE__, "getSonixCameraCtrl", __LINE__);
        if (!supportIsSonix(supportDevices_, vid, pid))
            return nullptr;
        upgradeMode = supportIsUpgrade(supportDevices_, vid, pid);
        // A camera missing from the table triggers a fresh Sonix listing at most once per
        // kSonixRefreshIntervalMs across all callers; a miss inside that interval just fails
        // below.
        if (!sonixItems_.contains(key)) {
            const qint64 now = vx::clock::nowMs();
            if (!lastSonixEnumMs_ || now - *lastSonixEnumMs_ >= kSonixRefreshIntervalMs) {
                // Stamped before the listing runs, so other callers within the same interval do
                // not list again.
                lastSonixEnumMs_ = now;
                refresh = true;
            }
        }
    }
    // Runs without the lock, since refreshSonixDevices takes it itself.
    if (refresh)
        refreshSonixDevices();

    SonixCamInfo info;
    {
        DeviceLocker locker(&mutex_, __FILE__, "getSonixCameraCtrl", __LINE__);
        const auto found = sonixItems_.constFind(key);
        if (found == sonixItems_.cend()) {
            QStringList keys;
            for (const std::string &listed : sonixItems_.keys())
                keys.append(qText(listed));
            qWarning().noquote().nospace() << "[Sonix] 查不到设备 vid=" << vid << " pid=" << pid
                                           << " | 查询 itemKey=" << qText(key) << " | 已枚举 " << sonixItems_.size()
                                           << " 个: " << keys.join(" , ");
            return nullptr;
        }
        // Copied so that createOne can run after the lock is left.
        info = found.value();
    }
    VXSlowCallGuard guard("UsbDeviceManager::getSonixCameraCtrl createOne（锁外）", kSlowCreateMs);
    // A new control on each call; Sonix controls are not cached.
    return std::shared_ptr<SonixCameraCtrl>(info.createOne(upgradeMode));
}

QList<QCameraFormat> UsbDeviceManager::getSupportVideoParam(uint index)
{
    VXSlowCallGuard guard("UsbDeviceManager::getSupportVideoParam", 60);
    VXUsbDevice device;
    VideoInputSource source;
    {
        DeviceLocker locker(&mutex_, __FILE__, "getSupportVideoParam", __LINE__);
        // An unknown index gives an empty list, and a cached result is returned without asking the
        // media layer.
        if (findFirst(usbDevices_, device, [index](const VXUsbDevice &d) { return d.index == index; }) != 0)
            return {};
        if (const auto cached = videoParamCache_.constFind(index); cached != videoParamCache_.cend())
            return cached.value();
        source = videoInputSource_;
    }
    // A device without a video path cannot match any input.
    if (device.uvcPath.empty())
        return {};

    VXElapsedTimer query;
    query.start();
    // The media query runs with no lock held; an empty source gives no inputs.
    const VideoInputList inputs = source ? source() : VideoInputList();
    qInfo().noquote().nospace()
        << "[耗时] UsbDeviceManager::getSupportVideoParam | QMediaDevices::videoInputs()（缓存未命中，锁外，index="
        << index << "） => " << query.elapsed() << "ms";

    const QString path = qText(device.uvcPath);
    // An input matches when its id equals the device's video path.
    const auto camera = std::find_if(inputs.cbegin(), inputs.cend(), [&path](const auto &input) { return input.first == path; });
    if (camera == inputs.cend())
        return {};
    // Only a match is cached, so a device not yet seen by the media layer is queried again next
    // time.
    DeviceLocker locker(&mutex_, __FILE__, "getSupportVideoParam", __LINE__);
    videoParamCache_.insert(index, camera->second);
    return camera->second;
}

QString UsbDeviceManager::getCorePath(const VXUsbDevice &device)
{
    long hr = 0;
    // Goes through getUsbUvcCtrl, so it may create and cache a UVC control.
    const std::shared_ptr<UsbUvcCtrl> ctrl = getUsbUvcCtrl(device, &hr);
    if (!ctrl) {
        qCritical().noquote() << QString::asprintf(
            "[UvcCtrl] getCorePath failed: create uvc ctrl failed, hr=0x%08X, vid=%u pid=%u sn=%s",
            static_cast<unsigned>(static_cast<std::uint32_t>(hr)), unsigned(device.vendorId),
            unsigned(device.productId), device.serialNumber.c_str());
        return {};
    }
    const std::string link = ctrl->symbolicLink();
    if (link.empty())
        return {};
    // The link is read as UTF-8 into a QString and widened for symbolicLinkCore.
    const std::wstring wide = qText(link).toStdWString();
    return QString::fromStdWString(symbolicLinkCore(wide.c_str()));
}

std::shared_ptr<UsbUvcAsyncCtrl> UsbDeviceManager::getUvcAsyncCtrl(const VXUsbDevice &device)
{
    // A new asynchronous control on every call, bound to the process-wide message handler.
    return std::make_shared<UsbUvcAsyncCtrl>(device, &UsbUvcMsgHandler::getInstance());
}

void UsbDeviceManager::onUvcParamRecv(const VXUsbDevice &device, UvcKind kind, UVCParameter param,
                                      UvcParamSource source)
{
    qDebug() << "VXUsbDevice:" << device.index << ", UvcMsgKind:" << static_cast<int>(kind)
             << ", UVCParameter:" << param.val << param.flags << ", source:" << static_cast<int>(source);
    // Only the device's index travels in the signal.
    queueTask([this, device, kind, param, source] { emit uvcParamRecvSig(device.index, kind, param, source); });
}

void UsbDeviceManager::onMicStaChanged(uint index, bool muted, float volScalar, float volDb)
{
    queueTask([this, index, muted, volScalar, volDb] {
        qInfo() << "micStaChanged, index:" << index << ", muted:" << muted << ", volScalar:" << volScalar
                << ", volDb:" << volDb;
        emit micStaChanged(index, muted, volScalar, volDb);
    });
}

MicStateCallback UsbDeviceManager::micStateCallback()
{
    // Given to microphone controls; like the other callbacks it checks the gate, so a call after
    // teardown begins does nothing.
    return [gate = callbackGate_, this](unsigned index, bool muted, float volScalar, float volDb) {
        if (const auto pass = gate->enter())
            onMicStaChanged(index, muted, volScalar, volDb);
    };
}

template <typename Record, typename Announce>
void UsbDeviceManager::setManualMark(QList<Record> &list, std::uint32_t index, bool removed, const char *what,
                                     Announce announce)
{
    // Only the first record with the index is marked, and an unknown index does nothing.
    const auto record = std::find_if(list.begin(), list.end(), [index](const Record &r) { return r.index == index; });
    if (record == list.end())
        return;
    qDebug() << what << index;
    // Only the mark changes and the record stays listed; isRemoteOnline treats a marked receiver
    // as offline.
    record->manuallyRemoved = removed;
    // The announcement gets a copy of the record as marked, so later changes to the list do not
    // affect it.
    queueTask([announce, copy = *record] { announce(copy); });
}

void UsbDeviceManager::addDeviceByIndex(std::uint32_t index)
{
    DeviceLocker locker(&mutex_, __FILE__, "addDeviceByIndex", __LINE__);
    setManualMark(usbDevices_, index, false, "addDeviceByIndex:", [this](const VXUsbDevice &d) {
        emit deviceAddedManuallySig(d.vendorId, d.productId, qText(d.serialNumber), d.index);
    });
}

void UsbDeviceManager::removeDeviceByIndex(std::uint32_t index)
{
    DeviceLocker locker(&mutex_, __FILE__, "removeDeviceByIndex", __LINE__);
    setManualMark(usbDevices_, index, true, "removeDeviceByIndex:", [this](const VXUsbDevice &d) {
        emit deviceRemovedManuallySig(d.vendorId, d.productId, qText(d.serialNumber), d.index, d.realProductId);
    });
}

void UsbDeviceManager::addRemoteByIndex(std::uint32_t index)
{
    DeviceLocker locker(&mutex_, __FILE__, "addRemoteByIndex", __LINE__);
    setManualMark(remoteDevices_, index, false, "addRemoteByIndex:", [this](const VXRemoteDevice &r) {
        emit remoteAddedManuallySig(r.vendorId, r.productId, qText(r.hidPath), r.index);
    });
}

void UsbDeviceManager::removeRemoteByIndex(std::uint32_t index)
{
    DeviceLocker locker(&mutex_, __FILE__, "removeRemoteByIndex", __LINE__);
    setManualMark(remoteDevices_, index, true, "removeRemoteByIndex:", [this](const VXRemoteDevice &r) {
        emit remoteRemovedManuallySig(r.vendorId, r.productId, qText(r.hidPath), r.index);
    });
}

void UsbDeviceManager::queueTask(std::function<void()> task)
{
    // Once teardown has begun, tasks are dropped, so no signal is queued against a manager that is
    // being destroyed.
    if (tearingDown_.load())
        return;
    addTask(std::move(task));
}
