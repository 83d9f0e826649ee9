#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/RemoteInterpretRegistry.h"
#include "frameworks/qt/device/usb_device/RemoteLongFsm.h"
#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"
#include "frameworks/qt/device/usb_device/VXUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/SimpleTimedMutexLocker.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaType>
#include <QSocketNotifier>

#include <algorithm>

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

} // namespace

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

    hidDataCallback_ = [gate = callbackGate_, this](std::uint16_t vid, std::uint16_t pid, std::string sn,
                                                    const std::uint8_t *data, std::uint64_t length) {
        if (const auto pass = gate->enter())
            onHidDataRecv(vid, pid, std::move(sn), data, length);
    };

    qRegisterMetaType<VXUsbDevice>("VXUsbDevice");
    qRegisterMetaType<UvcKind>("UvcMsgKind");
    qRegisterMetaType<UVCParameter>("UVCParameter");
    qRegisterMetaType<UvcParamSource>("UvcParamSource");

    UsbUvcMsgHandler::getInstance().setCallback(
        [gate = callbackGate_, this](const VXUsbDevice &device, UvcKind kind, UVCParameter param,
                                     UvcParamSource source) {
            if (const auto pass = gate->enter())
                onUvcParamRecv(device, kind, param, source);
        });

    // Kept joinable: teardown waits for a pass in progress.
    try {
        refreshThread_ = std::thread([this] { refreshThreadFunc(); });
    } catch (...) {
        // The construction fails; the handler must not keep calling into it.
        callbackGate_->close();
        UsbUvcMsgHandler::getInstance().setCallback({});
        throw;
    }

    connect(&videoDevices_, &QMediaDevices::videoInputsChanged, this, &UsbDeviceManager::onVideoInputsChanged);
    connect(&audioDevices_, &QMediaDevices::audioInputsChanged, this, &UsbDeviceManager::onAudioInputsChanged);

    sonixInit();
}

UsbDeviceManager::~UsbDeviceManager()
{
    qInfo() << "[UsbDeviceManager] teardown begins";
    // Nothing is queued from here on, and once the callbacks in flight have
    // returned, no callback handed out reaches the manager again.
    tearingDown_ = true;
    callbackGate_->close();

    deviceEventNotifier_.reset();
    deviceEvents_.reset();

    {
        std::lock_guard<std::mutex> lock(refreshMutex_);
        refreshRunning_ = false;
        refreshRequests_.clear();
        refreshCond_.notify_all();
    }
    if (refreshThread_.joinable())
        refreshThread_.join();

    UsbUvcMsgHandler::getInstance().setCallback({});

    // The controls close their devices (HID workers join) outside the lock.
    QMap<VXUsbDevice, std::shared_ptr<UsbHidCtrl>> hidCtrls;
    QMap<VXUsbDevice, std::shared_ptr<UsbUvcCtrl>> uvcCtrls;
    QMap<VXMicDevice, std::shared_ptr<UsbMicCtrl>> micCtrls;
    QMap<VXRemoteDevice, std::shared_ptr<UsbHidCtrl>> remoteHidCtrls;
    {
        DeviceLocker locker(&mutex_, __FILE__, "~UsbDeviceManager", __LINE__);
        hidCtrls.swap(hidCtrls_);
        uvcCtrls.swap(uvcCtrls_);
        micCtrls.swap(micCtrls_);
        remoteHidCtrls.swap(remoteHidCtrls_);
    }
    remoteHidCtrls.clear();
    micCtrls.clear();
    uvcCtrls.clear();
    hidCtrls.clear();

    sonixUnInit();
    UsbDeviceHelper::uninitEnv();
}

bool UsbDeviceManager::initialize(const QList<UsbSupportDevice> &devices)
{
    {
        DeviceLocker locker(&mutex_, __FILE__, "initialize", __LINE__);
        for (const UsbSupportDevice &row : devices) {
            if (!supportDevices_.contains(row))
                supportDevices_.insert(row);
        }
    }

    if (!UsbDeviceHelper::initEnv()) {
        qCritical() << "[UsbDeviceManager] UsbDeviceHelper::initEnv failed, "
                       "设备枚举与 UVC 能力可能整体不可用，详见上方 [CamDiag] 日志";
    }

    RemoteLongFsm *fsm = RemoteLongFsm::getInstance();
    fsm->initialize();
    connect(fsm, &RemoteLongFsm::remoteLongSig, this, &UsbDeviceManager::onRemoteLong,
            Qt::UniqueConnection);
    connect(fsm, &RemoteLongFsm::remoteRepeatSig, this, &UsbDeviceManager::onRemoteRepeat,
            Qt::UniqueConnection);

    reqRefreshDevices();
    return true;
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
    return supportDevices_;
}

void UsbDeviceManager::onDeviceEvents()
{
    if (!deviceEvents_)
        return;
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
    if (!refreshRunning_)
        return false;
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
    for (VXUsbDevice device : found) {
        switch (supportKind(support, device.vendorId, device.productId)) {
        case 1: {
            ++count;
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
            if (isUpgradeMode())
                break;
            // The device itself is not listed: what its chip family's
            // enumerator finds stands in for it.
            if (const std::shared_ptr<VXUpgDeviceEnum> upgEnum =
                    createUpgDeviceEnum(device.vendorId, device.productId)) {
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
    qInfo().noquote().nospace() << "[耗时] UsbDeviceManager::enumerateUsbDevices | 逐设备累计（" << count
                                << " 台）applyHidPath=" << hidMs << "ms applyMicPath=" << micMs
                                << "ms isInfoOk=" << checkMs << "ms";
}

void UsbDeviceManager::maintainExcludedUsbDevices(QList<VXUsbDevice> &excluded)
{
    DeviceLocker locker(&mutex_, __FILE__, "maintainExcludedUsbDevices", __LINE__);
    QList<VXUsbDevice> detached;
    for (const VXUsbDevice &device : std::as_const(excludedUsbDevices_)) {
        if (!excluded.contains(device))
            detached.append(device);
    }
    qDebug() << "excludedUsbDevices_ length:" << excludedUsbDevices_.size()
             << " detachedDevices length:" << detached.size();

    for (const VXUsbDevice &device : std::as_const(detached)) {
        excludedUsbDevices_.removeOne(device);
        qInfo() << "Excluded usb device detached: " << device.toString().c_str();
        queueTask([this, device] {
            const QString sn = qText(device.serialNumber);
            qInfo() << "emit excludedDeviceRemovedSig vid:" << device.vendorId << ", pid:" << device.productId
                    << ", sn:" << sn;
            emit excludedDeviceRemovedSig(device.vendorId, device.productId, sn);
        });
    }
    for (const VXUsbDevice &device : std::as_const(excluded)) {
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
            if (const auto hid = hidCtrls_.find(device); hid != hidCtrls_.end()) {
                retiredHid.append(hid.value());
                hidCtrls_.erase(hid);
            }
            if (const auto uvc = uvcCtrls_.find(device); uvc != uvcCtrls_.end()) {
                retiredUvc.append(uvc.value());
                uvcCtrls_.erase(uvc);
            }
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

        for (VXUsbDevice &device : normal) {
            if (usbDevices_.contains(device))
                continue;
            changed = true;
            // A camera and its own microphone share one index.
            const auto mic = std::find_if(micDevices_.cbegin(), micDevices_.cend(), [&device](const VXMicDevice &m) {
                return m.vendorId == device.vendorId && m.productId == device.productId &&
                       m.serialNumber == device.serialNumber;
            });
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

        if (changed)
            queueTask([this] { emit deviceListChanged(); });
        std::sort(usbDevices_.begin(), usbDevices_.end(),
                  [](const VXUsbDevice &a, const VXUsbDevice &b) { return a.index < b.index; });
    }
    retiredUvc.clear();
    retiredHid.clear();
}

void UsbDeviceManager::refreshMicDevices() {}

void UsbDeviceManager::refreshRemoteDevices() {}

void UsbDeviceManager::refreshSonixDevices() {}

void UsbDeviceManager::onHidDataRecv(std::uint16_t, std::uint16_t, std::string, const std::uint8_t *,
                                     std::uint64_t)
{
}

void UsbDeviceManager::onRemoteLong(ushort, ushort, QString, int) {}

void UsbDeviceManager::onRemoteRepeat(ushort, ushort, QString, int) {}

void UsbDeviceManager::onUvcParamRecv(const VXUsbDevice &device, UvcKind kind, UVCParameter param,
                                      UvcParamSource source)
{
    qDebug() << "VXUsbDevice:" << device.index << ", UvcMsgKind:" << static_cast<int>(kind)
             << ", UVCParameter:" << param.val << param.flags << ", source:" << static_cast<int>(source);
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
    return [gate = callbackGate_, this](unsigned index, bool muted, float volScalar, float volDb) {
        if (const auto pass = gate->enter())
            onMicStaChanged(index, muted, volScalar, volDb);
    };
}

template <typename Record, typename Announce>
void UsbDeviceManager::setManualMark(QList<Record> &list, std::uint32_t index, bool removed, const char *what,
                                     Announce announce)
{
    const auto record = std::find_if(list.begin(), list.end(), [index](const Record &r) { return r.index == index; });
    if (record == list.end())
        return;
    qDebug() << what << index;
    record->manuallyRemoved = removed;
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
    if (tearingDown_.load())
        return;
    addTask(std::move(task));
}
