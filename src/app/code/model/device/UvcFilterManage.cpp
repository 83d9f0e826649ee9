/*
 * Keeps the UVC image parameters of USB and network cameras in step with the device registry.
 * Values arrive in two ways. Asynchronous controls send requests whose replies return through the
 * device managers' uvcParamRecvSig into onUsbUvcParamRecv or onNetUvcParamRecv. Synchronous USB
 * reads run on taskRunner_ and hand their results back through the Mailbox, so
 * sigUvcParamsMapLoaded and sigUvcParamChanged are always emitted on the manager's thread. Writes
 * go through the asynchronous setters; when a USB user change is read back, the matching chip lock
 * is set through UvcExtConfigManage or a registry hook. Sonix cameras get a debounced capture
 * reopen after a change, driven by one single-shot timer per device key.
 */
#include "UvcFilterManage.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/UvcExtConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbUvcAsyncCtrl.h"
#include "frameworks/qt/device/usb_device/UvcAsyncCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace {

// These are the only two values of getState for which createUvcAsyncCtrl builds a network control.
constexpr int kNetDeviceStateConnected = 3;
constexpr int kNetDeviceStateVerified = 6;
// These are the debounce delays before a Sonix reopen: one after a parameter commit and a longer
// one after a reset. Each new commit restarts the wait.
constexpr int kSonixParamReopenMs = 300;
constexpr int kSonixResetReopenMs = 800;

// The control each key drives, indexed by key.
constexpr std::array<UvcKind, 18> kKeyKinds = {
    UvcKind::Brightness,     // Brightness
    UvcKind::Contrast,       // Contrast
    UvcKind::Exposure,       // EV
    UvcKind::Gain,           // Gain
    UvcKind::Sharpness,      // Sharpness
    UvcKind::Saturation,     // Saturation
    UvcKind::Hue,            // Hue
    UvcKind::WhiteBalance,   // WhiteBalance
    UvcKind::BacklightCompensation, // BacklightContrast
    UvcKind::PowerLineFrequency,    // PowerLineFrequency
    UvcKind::Zoom,           // Zoom
    UvcKind::Focus,          // Focus
    UvcKind::Roll,           // Roll
    UvcKind::Gamma,          // Gamma
    UvcKind::ColorEnable,    // ColorEnable
    UvcKind::Pan,            // Pan
    UvcKind::Tilt,           // Tilt
    UvcKind::Iris,           // Iris
};

// The order of an asynchronous full load; its first twelve keys are also
// the twelve reads of a synchronous one, in the same order.
constexpr std::array<FilterParamKey, 18> kLoadOrder = {
    FilterParamKey::Brightness, FilterParamKey::Contrast,   FilterParamKey::Gain,
    FilterParamKey::EV,         FilterParamKey::Sharpness,  FilterParamKey::Saturation,
    FilterParamKey::Hue,        FilterParamKey::WhiteBalance, FilterParamKey::BacklightContrast,
    FilterParamKey::PowerLineFrequency, FilterParamKey::Zoom, FilterParamKey::Focus,
    FilterParamKey::Gamma,      FilterParamKey::ColorEnable, FilterParamKey::Pan,
    FilterParamKey::Tilt,       FilterParamKey::Roll,       FilterParamKey::Iris,
};
// The synchronous load reads kLoadOrder[0..11], Brightness through Focus. Gamma, ColorEnable, Pan,
// Tilt, Roll and Iris are loaded only by the asynchronous path.
constexpr std::size_t kSyncLoadCount = 12;

// The key of each image-parameter id of the network protocol, by id.
constexpr std::array<FilterParamKey, 13> kNetImageParamKeys = {
    FilterParamKey::Invalid,
    FilterParamKey::Brightness,   // 1
    FilterParamKey::Contrast,     // 2
    FilterParamKey::Hue,          // 3
    FilterParamKey::Saturation,   // 4
    FilterParamKey::Sharpness,    // 5
    FilterParamKey::WhiteBalance, // 6 mode
    FilterParamKey::WhiteBalance, // 7 value
    FilterParamKey::BacklightContrast, // 8
    FilterParamKey::Gain,         // 9
    FilterParamKey::PowerLineFrequency, // 10
    FilterParamKey::EV,           // 11 mode
    FilterParamKey::EV,           // 12 value
};

// The parameters that a single synchronous read serves.
bool isSingleReadKey(FilterParamKey key)
{
    // Any other key makes loadSingleUvcParamByUsbDevice return without reading or emitting.
    switch (key) {
    case FilterParamKey::Brightness:
    case FilterParamKey::Sharpness:
    case FilterParamKey::Saturation:
    case FilterParamKey::Zoom:
    case FilterParamKey::Focus:
        return true;
    default:
        return false;
    }
}

// The keys whose automatic mode a reset restores.
bool isAutoOnReset(FilterParamKey key)
{
    // For these three keys a reset always writes the default with automatic on, whatever the
    // stored value.
    return key == FilterParamKey::EV || key == FilterParamKey::WhiteBalance || key == FilterParamKey::Focus;
}

// The synchronous full load's trace counters, shared by every request.
std::atomic<int> g_loadSequence{0};
// Used only in trace logs. Each synchronous full load raises the in-flight count once and lowers
// it exactly once, either on abort or after its reads.
std::atomic<int> g_loadsInFlight{0};

QDebug info()
{
    return qInfo().noquote().nospace();
}

// Names the pool thread for one task and gives it its pool name back on
// every way out.
class ThreadNameScope
{
public:
    // Being a scoped object, the name is restored on an early return as well as at the end of the
    // task.
    explicit ThreadNameScope(const char *name) { setCurrentThreadName(name); }
    ~ThreadNameScope() { setCurrentThreadName("[Qt][ThreadPool]"); }
    ThreadNameScope(const ThreadNameScope &) = delete;
    ThreadNameScope &operator=(const ThreadNameScope &) = delete;
};

// Found is the only result that sets the control; the other three tell why a task stops.
enum class CameraLookup { Found, NoDevice, DeviceChanged, NoControl };

// The UVC control of the USB camera at the index, provided that camera still
// has the caller's key: after a re-enumeration the index may name another
// camera, whose values must not be stored as the caller's.
CameraLookup findUsbCamera(unsigned int index, const QString &deviceKey, std::shared_ptr<UsbUvcCtrl> &ctrl)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    // Failure at this point means the index is no longer enumerated.
    if (usb->getDeviceByIndex(index, device) != 0)
        return CameraLookup::NoDevice;
    // Rebuilds the key from the device's current vendor id, product id, serial and realProductId,
    // and requires it to equal the caller's key.
    if (VideoDeviceManage::generateDeviceKey(device.vendorId, device.productId,
                                             QString::fromStdString(device.serialNumber), device.realProductId)
        != deviceKey)
        return CameraLookup::DeviceChanged;
    ctrl = usb->getUsbUvcCtrl(device);
    // The device matched the key, but the manager gave it no UVC control.
    return ctrl ? CameraLookup::Found : CameraLookup::NoControl;
}

UVCParameter readUvcParam(UsbUvcCtrl &ctrl, FilterParamKey key)
{
    const UvcKind kind = UvcFilterManage::filterParamKeyToUvcKind(key);
    // Maps the key to its UvcKind and calls the matching synchronous getter from
    // vx::usb::kUvcGetters, indexed by that kind.
    return (ctrl.*vx::usb::kUvcGetters[std::size_t(kind)])();
}

} // namespace

// Where the pool's tasks hand their results to the manager's thread. Closed
// before the manager goes, so a task that ends later posts nothing.
class UvcFilterManage::Mailbox
{
public:
    // Holds a raw pointer to its owner; the manager's destructor clears it through close.
    explicit Mailbox(UvcFilterManage *owner)
        : owner_(owner)
    {
    }

    void post(std::function<void(UvcFilterManage &)> delivery)
    {
        // Checking owner_ and queuing the call under the same lock keeps close from running in
        // between.
        std::lock_guard lock(mutex_);
        if (!owner_)
            return;
        // A queued call: Qt discards it if the manager is gone before it runs.
        QMetaObject::invokeMethod(
            owner_, [owner = owner_, delivery = std::move(delivery)] { delivery(*owner); }, Qt::QueuedConnection);
    }

    // After this, post drops every delivery. Tasks that already hold the shared Mailbox keep it
    // alive but cannot reach the manager.
    void close()
    {
        std::lock_guard lock(mutex_);
        owner_ = nullptr;
    }

private:
    std::mutex mutex_;
    UvcFilterManage *owner_;
};

UvcFilterManage *UvcFilterManage::getInstance()
{
    // There is one manager for the process, created on first use.
    static UvcFilterManage instance;
    return &instance;
}

// mailbox_ is a shared_ptr so that pool tasks can hold the Mailbox independently of the manager's
// lifetime.
UvcFilterManage::UvcFilterManage()
    : mailbox_(std::make_shared<Mailbox>(this))
{
    // Registration lets these types travel as arguments of the queued connections and queued
    // invocations used below.
    qRegisterMetaType<UvcKind>("UvcKind");
    qRegisterMetaType<UVCParameter>("UVCParameter");
    qRegisterMetaType<UvcParamSource>("UvcParamSource");
    qRegisterMetaType<FilterParamKey>("FilterParamKey");
    qRegisterMetaType<FilterParam>("FilterParam");
    qRegisterMetaType<FilterKey>("FilterKey");
    qRegisterMetaType<QHash<FilterParamKey, FilterParam>>("QHash<FilterParamKey,FilterParam>");
    qRegisterMetaType<QMap<DeviceType, QList<Filter>>>("QMap<DeviceType,QList<Filter>>");

    // The device managers report from their own threads.
    connect(UsbDeviceManager::getInstance(), &UsbDeviceManager::uvcParamRecvSig, this,
            &UvcFilterManage::onUsbUvcParamRecv, Qt::QueuedConnection);
    // Network replies are queued the same way as USB replies, so both handlers run on the
    // manager's thread.
    connect(NetDeviceManager::getInstance(), &NetDeviceManager::uvcParamRecvSig, this,
            &UvcFilterManage::onNetUvcParamRecv, Qt::QueuedConnection);

    // The asynchronous full load requests all 18 keys in this order.
    uvcParamKeys_.assign(kLoadOrder.begin(), kLoadOrder.end());

    // Before any camera is registered: the registry hands each new record
    // its type's presets from this map.
    loadAllTypeFilters();
}

UvcFilterManage::~UvcFilterManage()
{
    // Closing first means no task finishing after this point posts to a destroyed manager.
    mailbox_->close();
}

// --- the key table -----------------------------------------------------------

FilterParamKey UvcFilterManage::uvcKindToFilterParamKey(UvcKind kind)
{
    // Does a linear search in which the table index is the key's value. For example,
    // UvcKind::Exposure sits at index 2, giving FilterParamKey(2), listed as EV. A kind that is
    // not in the table gives Invalid.
    for (std::size_t key = 0; key < kKeyKinds.size(); ++key) {
        if (kKeyKinds[key] == kind)
            return FilterParamKey(key);
    }
    return FilterParamKey::Invalid;
}

UvcKind UvcFilterManage::filterParamKeyToUvcKind(FilterParamKey key)
{
    const auto n = std::size_t(key);
    // A key whose value is below 0 or at least 18 maps to UvcKind::None, which callers treat as
    // "no control".
    return int(key) >= 0 && n < kKeyKinds.size() ? kKeyKinds[n] : UvcKind::None;
}

FilterParamKey UvcFilterManage::netImageParamToFilterParamKey(int id)
{
    // Id 0 and out-of-range ids give Invalid. Ids 6 and 7 both give WhiteBalance, and ids 11 and
    // 12 both give EV, so the mode and value reports of one control share a key.
    return id >= 0 && std::size_t(id) < kNetImageParamKeys.size() ? kNetImageParamKeys[std::size_t(id)]
                                                                  : FilterParamKey::Invalid;
}

// --- controllers -----------------------------------------------------------------

std::shared_ptr<UvcAsyncCtrl> UvcFilterManage::createUvcAsyncCtrl(const QString & /*deviceKey*/,
                                                                  ConnectedType connectedType, unsigned int index)
{
    // Only USB and WiFi connections get a control; any other type returns an empty pointer.
    switch (connectedType) {
    case ConnectedType::USB_CONNECTED: {
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        VXUsbDevice device;
        if (usb->getDeviceByIndex(index, device) != 0)
            return {};
        return usb->getUvcAsyncCtrl(device);
    }
    case ConnectedType::WIFI_CONNECTED: {
        NetDeviceManager *net = NetDeviceManager::getInstance();
        const std::shared_ptr<VXNetDevice> device = net->getNetDevice(index);
        if (!device)
            return {};
        const int state = device->getState();
        // In any other state, the network device is asked to connect and no control is returned.
        if (state == kNetDeviceStateConnected || state == kNetDeviceStateVerified)
            return net->createNetUvcAsyncCtrl(device);
        // The request is dropped; the load that follows the connection
        // brings the values.
        device->connectManually();
        return {};
    }
    default:
        return {};
    }
}

void UvcFilterManage::requestUvcParamByAsyncCtrl(const std::shared_ptr<UvcAsyncCtrl> &ctrl, FilterParamKey key)
{
    // The getter's return value is ignored. The value itself arrives later through
    // uvcParamRecvSig.
    const UvcKind kind = filterParamKeyToUvcKind(key);
    if (!ctrl || kind == UvcKind::None)
        return;
    (void)((*ctrl).*vx::usb::kUvcAsyncGetters[std::size_t(kind)])();
}

// --- loading -------------------------------------------------------------------------

void UvcFilterManage::loadUvcParamsByUsbAsyncCtrl(const QString &deviceKey, ConnectedType connectedType,
                                                  unsigned int index)
{
    // Handles both connection types, as createUvcAsyncCtrl does, and sends one request per key in
    // uvcParamKeys_.
    const std::shared_ptr<UvcAsyncCtrl> ctrl = createUvcAsyncCtrl(deviceKey, connectedType, index);
    if (!ctrl)
        return;
    qDebug() << "loadUvcParamsByUsbAsyncCtrl";
    for (const FilterParamKey key : uvcParamKeys_)
        requestUvcParamByAsyncCtrl(ctrl, key);
}

void UvcFilterManage::loadUvcParamsByUsbDevice(const QString &deviceKey, unsigned int index)
{
    // Both counters are raised on the calling thread before the task is queued.
    const int seq = ++g_loadSequence;
    const int inflight = ++g_loadsInFlight;
    info() << "[UvcLoadTrace] #" << seq << " start, inflight:" << inflight << ", deviceKey:" << deviceKey;

    // The task captures copies of the index and key and the shared Mailbox, never this, so it
    // never touches the manager from the pool thread.
    taskRunner_.addTask([index, seq, deviceKey, mailbox = mailbox_] {
        ThreadNameScope threadName("[DEVICE][UVC filter load]");
        QElapsedTimer stopwatch;
        stopwatch.start();

        std::shared_ptr<UsbUvcCtrl> ctrl;
        const char *abort = nullptr;
        // The lookup runs on the pool thread, so a camera replaced between the request and the
        // task is caught here.
        switch (findUsbCamera(index, deviceKey, ctrl)) {
        case CameraLookup::Found:
            break;
        case CameraLookup::NoDevice:
            abort = "abort(no device)";
            break;
        case CameraLookup::DeviceChanged:
            abort = "abort(device changed)";
            break;
        case CameraLookup::NoControl:
            abort = "abort(no uvcCtrl)";
            break;
        }
        // An aborted load emits nothing, so the registry keeps whatever values it already had for
        // that request.
        if (abort) {
            --g_loadsInFlight;
            info() << "[UvcLoadTrace] #" << seq << ' ' << abort;
            return;
        }

        // What a read gives is stored as it is: a control the camera lacks
        // comes back all zeros.
        QHash<FilterParamKey, FilterParam> params;
        // Performs twelve blocking reads on one control; every key is inserted even if its read
        // returns zeros.
        for (std::size_t i = 0; i < kSyncLoadCount; ++i) {
            const FilterParamKey key = kLoadOrder[i];
            const UVCParameter param = readUvcParam(*ctrl, key);
            params.insert(key, FilterParam(key, param));
            if (key == FilterParamKey::BacklightContrast)
                qDebug().noquote() << "BacklightContrast uvcparam.bcParam max:" << param.max
                                   << "| bcParam min:" << param.min << "| bcParam val:" << param.val;
        }

        // The count is lowered before posting, so "inflight left" counts only loads that are still
        // reading.
        const int left = --g_loadsInFlight;
        info() << "[UvcLoadTrace] #" << seq << " done in " << stopwatch.elapsed() << " ms"
               << ", inflight left:" << left
               << ", brightness val:" << params.value(FilterParamKey::Brightness).getVal()
               << ", saturation val:" << params.value(FilterParamKey::Saturation).getVal();

        // The parameter map is copied into the delivery; the signal fires on the manager's thread.
        mailbox->post([seq, deviceKey, params](UvcFilterManage &manager) {
            info() << "[UvcLoadTrace] #" << seq << " commit";
            emit manager.sigUvcParamsMapLoaded(deviceKey, params);
        });
    });
    qDebug() << "end loadUvcParamsByDevice";
}

void UvcFilterManage::loadSingleUvcParamByUsbDevice(const QString &deviceKey, unsigned int index,
                                                    FilterParamKey key)
{
    taskRunner_.addTask([index, key, deviceKey, mailbox = mailbox_] {
        ThreadNameScope threadName("[DEVICE][UVC single filter load]");
        std::shared_ptr<UsbUvcCtrl> ctrl;
        // A replaced camera or an unsupported key ends the task with no signal.
        if (findUsbCamera(index, deviceKey, ctrl) != CameraLookup::Found || !isSingleReadKey(key))
            return;
        const FilterParam param(key, readUvcParam(*ctrl, key));
        mailbox->post([deviceKey, key, param](UvcFilterManage &manager) {
            emit manager.sigUvcParamChanged(deviceKey, key, param);
        });
    });
}

void UvcFilterManage::loadSingleUvcParamByNetAsyncCtrl(const QString &deviceKey, unsigned int index,
                                                       FilterParamKey key)
{
    // The value returns through onNetUvcParamRecv, not through this call.
    const std::shared_ptr<UvcAsyncCtrl> ctrl = createUvcAsyncCtrl(deviceKey, ConnectedType::WIFI_CONNECTED, index);
    if (!ctrl)
        return;
    requestUvcParamByAsyncCtrl(ctrl, key);
}

// --- writing -------------------------------------------------------------------------

void UvcFilterManage::changeUvcParam(const QString &deviceKey, FilterParamKey key, long value, bool isAuto)
{
    // The write uses the index and connection type stored in the registry record for the key.
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    info() << "changeUvcParam.deviceKey:" << device->getDeviceKey();
    setUvcParamsByUsbAsyncCtrl(device->getDeviceKey(), uint(device->getDeviceIndex()), device->getConnectedType(), key,
                               value, isAuto);
}

void UvcFilterManage::setUvcParamsByUsbAsyncCtrl(const QString &deviceKey, unsigned int index,
                                                 ConnectedType connectedType, FilterParamKey key, long value,
                                                 bool isAuto)
{
    const std::shared_ptr<UvcAsyncCtrl> ctrl = createUvcAsyncCtrl(deviceKey, connectedType, index);
    if (!ctrl)
        return;
    // The read-back of this write then tells a user's change.
    if (const auto usbCtrl = std::dynamic_pointer_cast<UsbUvcAsyncCtrl>(ctrl))
        usbCtrl->source = UvcParamSource::UserModify;
    qDebug().noquote() << "setUvcParamsByUsbAsyncCtrl,uvcKey" << int(key) << "| value:" << value
                       << "| isAuto:" << isAuto;
    // A key with no UvcKind stops here without sending a write, after the source has already been
    // marked.
    const UvcKind kind = filterParamKeyToUvcKind(key);
    if (kind == UvcKind::None)
        return;
    (void)((*ctrl).*vx::usb::kUvcAsyncSetters[std::size_t(kind)])(std::int32_t(value), isAuto);
}

// --- results ---------------------------------------------------------------------------

void UvcFilterManage::onUsbUvcParamRecv(unsigned int index, UvcKind kind, UVCParameter param,
                                        UvcParamSource source)
{
    // Replies identify the camera only by index, so the registry record at that index decides the
    // key. A record of the wrong connection type is ignored.
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByIndex(int(index));
    if (!device) {
        info() << "onUsbUvcParamRecv.Not Find Device!";
        return;
    }
    if (device->getConnectedType() != ConnectedType::USB_CONNECTED) {
        info() << "onUsbUvcParamRecv.Not USB_CONNECTED!";
        return;
    }
    const QString deviceKey = device->getDeviceKey();
    const FilterParamKey key = uvcKindToFilterParamKey(kind);
    info() << "onUvcParamRecv，deviceKey:" << deviceKey << "| index:" << index << "| uvcKey:" << int(key)
           << "| val:" << param.val << "| range:" << param.max << ' ' << param.min << "| flags:" << param.flags
           << "| def:" << param.def << "| source:" << int(source);
    info() << "onUsbUvcParamRecv,finally param max:" << param.max << "| min:" << param.min;

    const FilterParam filterParam(key, param);
    // Emitted for every reply, whatever its source; only a user-made change goes on to set a lock.
    emit sigUvcParamChanged(deviceKey, key, filterParam);

    if (source != UvcParamSource::UserModify)
        return;
    // Manual exposure, white balance or focus locks the camera's own
    // automatic; back to automatic unlocks it.
    info() << "onUsbUvcParamRecv,UserModify,to sendSetLock";
    // A manual setting locks and automatic unlocks. For example, a user's manual exposure read
    // back with isAuto false gives lock true.
    const bool lock = !filterParam.getIsAuto();
    // With the capability, the chip lock is written synchronously on this thread for EV,
    // WhiteBalance and Focus only. Without it, the registry hook, if set, receives every key with
    // the raw value.
    if (DeviceCapabilityConfig::getInstance().hasCapability(device->getDeviceType(), UVC_EXT_LOCK)) {
        const uint deviceIndex = uint(device->getDeviceIndex());
        info() << "onUsbUvcParamRecv,UVC_EXT_LOCK,uvcKey:" << int(key) << "| lock:" << lock
               << "| deviceIndex:" << deviceIndex;
        UvcExtConfigManage *ext = UvcExtConfigManage::getInstance();
        switch (key) {
        case FilterParamKey::EV:
            ext->setExposureLock(deviceIndex, lock);
            break;
        case FilterParamKey::WhiteBalance:
            ext->setWhiteBalanceLock(deviceIndex, lock);
            break;
        case FilterParamKey::Focus:
            ext->setFocusLock(deviceIndex, lock);
            break;
        default:
            break;
        }
    } else if (const auto &sendSetLock = deviceRegistryHooks().sendSetLock) {
        sendSetLock(deviceKey, key, lock, param.val);
    }
}

void UvcFilterManage::onNetUvcParamRecv(unsigned int index, UvcKind kind, UVCParameter param,
                                        UvcParamSource /*source*/)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByIndex(int(index));
    if (!device) {
        info() << "onNetUvcParamRecv.Not Find Device";
        return;
    }
    if (device->getConnectedType() != ConnectedType::WIFI_CONNECTED) {
        info() << "onNetUvcParamRecv.Not WIFI_CONNECTED!";
        return;
    }
    const QString deviceKey = device->getDeviceKey();
    const FilterParamKey key = uvcKindToFilterParamKey(kind);
    info() << "onNetUvcParamRecv:" << deviceKey << "| index:" << index << "| uvcKey:" << int(key)
           << "| val:" << param.val << "| range:" << param.max << ' ' << param.min << "| flags:" << param.flags
           << "| def:" << param.def;
    // A network camera reports the mode and the value of white balance and
    // exposure apart; each report changes only its own half.
    const bool isMode = param.result == 1;
    info() << "onNetUvcParamRecv,isMode:" << isMode << "| flags:" << param.flags;

    FilterParam filterParam;
    // Merges into a copy of the stored parameter, so a report keeps the half it does not carry.
    const QHash<FilterParamKey, FilterParam> stored = device->getUvcParams();
    if (const auto found = stored.constFind(key); found != stored.cend()) {
        filterParam = found.value();
        UVCParameter merged = filterParam.getUvcParameter();
        // A mode report replaces only result and flags; a value report replaces the range, val,
        // def, step and progress. For example, a value report of 5000 on a stored white balance
        // keeps its flags and takes val 5000.
        if (isMode) {
            merged.result = param.result;
            merged.flags = param.flags;
        } else {
            merged.min = param.min;
            merged.max = param.max;
            merged.val = param.val;
            merged.def = param.def;
            merged.step = param.step;
            merged.progress = param.progress;
        }
        filterParam.setUvcParameter(merged);
    } else {
        // Without a stored entry, the report is used as it stands, including the half it did not
        // set.
        filterParam = FilterParam(key, param);
    }
    // The automatic state is refreshed from the merged flags before it is logged and emitted.
    filterParam.syncAutoFromFlags();
    info() << "onUvcParamRecv,finally filterParam getFlags:" << filterParam.getFlags()
           << "| getIsAuto:" << filterParam.getIsAuto() << "| getVal:" << filterParam.getVal()
           << "| getMax:" << filterParam.getMax() << "| getMin:" << filterParam.getMin();
    emit sigUvcParamChanged(deviceKey, key, filterParam);
}

// Returns nullopt when either the device or the key is missing, and otherwise a copy of the stored
// parameter.
std::optional<FilterParam> UvcFilterManage::getDeviceUvcParam(const QString &deviceKey, FilterParamKey key)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return std::nullopt;
    const QHash<FilterParamKey, FilterParam> params = device->getUvcParams();
    const auto found = params.constFind(key);
    if (found == params.cend())
        return std::nullopt;
    return found.value();
}

// --- reset and the Sonix reopen ----------------------------------------------------------

void UvcFilterManage::resetUvcParams(const QString &deviceKey)
{
    // Each stored parameter is written back to its default through changeUvcParam. Brightness at
    // 60 with default 50 is written as 50 in manual mode, while 50 with default 50 in manual mode
    // is skipped. The writes are asynchronous; their read-backs arrive later.
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    const std::optional<VideoDeviceInfo> device = registry->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const QHash<FilterParamKey, FilterParam> params = device->getUvcParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const UVCParameter reading = it.value().getUvcParameter();
        if (isAutoOnReset(it.key()))
            changeUvcParam(deviceKey, it.key(), reading.def, true);
        else if (reading.val != reading.def || it.value().getIsAuto())
            changeUvcParam(deviceKey, it.key(), reading.def, false);
    }
    // Once the reset writes are sent, the record's current filter is set to Custom.
    registry->updateDeviceCurrentFilter(device->getDeviceKey(), FilterKey::Custom);
}

// recordKey must not be null; it is written only when the function returns true.
bool UvcFilterManage::isSonixCamera(const QString &deviceKey, QString *recordKey)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device || !SupportDeviceConfig::isSupportSonixDevice(device->getDeviceType()))
        return false;
    *recordKey = device->getDeviceKey();
    return true;
}

void UvcFilterManage::commitSonixParam(const QString &deviceKey, const FilterParamKey &key)
{
    QString recordKey;
    if (!isSonixCamera(deviceKey, &recordKey))
        return;
    info() << "commitSonixParam: (re)start reopen debounce for Sonix device, deviceKey:" << deviceKey
           << " uvcKey:" << int(key);
    // Each call restarts the same device's timer, so a burst of changes leads to a single reopen.
    scheduleSonixReopen(deviceKey, kSonixParamReopenMs);
}

void UvcFilterManage::commitSonixReset(const QString &deviceKey)
{
    QString recordKey;
    if (!isSonixCamera(deviceKey, &recordKey))
        return;
    info() << "commitSonixReset: start reopen debounce after factory reset, deviceKey:" << recordKey;
    scheduleSonixReopen(recordKey, kSonixResetReopenMs);
}

// Keeps one timer per device key, owned by this and reused. Three changes 100 ms apart give one
// reopen 300 ms after the last change.
void UvcFilterManage::scheduleSonixReopen(const QString &deviceKey, int milliseconds)
{
    if (QTimer *timer = sonixReopenTimers_.value(deviceKey)) {
        timer->start(milliseconds);
        return;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // The lambda copies deviceKey, so the timer reopens the key it was created for.
    connect(timer, &QTimer::timeout, this, [this, deviceKey] { reopenSonixCapture(deviceKey); });
    sonixReopenTimers_.insert(deviceKey, timer);
    timer->start(milliseconds);
}

void UvcFilterManage::reopenSonixCapture(const QString &deviceKey)
{
    // Both hooks are optional. Without the lookup, or with no AV record, the reopen is only
    // logged.
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();
    const std::shared_ptr<AvDeviceInfo> avDevice =
        hooks.getAvDeviceInfoByDeviceKey ? hooks.getAvDeviceInfoByDeviceKey(deviceKey) : nullptr;
    if (!avDevice) {
        qWarning().noquote().nospace() << "scheduleSonixReopen: getAvDeviceInfo failed, deviceKey:" << deviceKey;
        return;
    }
    const uint cameraIndex = avDevice->getCameraIndex();
    info() << "scheduleSonixReopen: debounce elapsed, force reopen for Sonix device persistence, deviceKey:"
           << deviceKey << " camIndex:" << cameraIndex;
    // The capturer is reopened by its camera index, not by device key.
    if (hooks.forceReopenVideoCapturer)
        hooks.forceReopenVideoCapturer(cameraIndex);
}
