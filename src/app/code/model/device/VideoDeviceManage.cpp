/*
 * Keeps the application's registry of video devices: a list of VideoDeviceInfo records under
 * m_listMutex, the controlled device, a display order and a wireless list. The USB and network
 * device managers feed it, and so does a JSON file read at start. getInstance builds the singleton
 * in two phases. initialize starts a network scan, loads the saved list, creates two debouncers,
 * then connects the managers' signals and the registry's own. Update methods change one record
 * under the list lock through editDevice and emit a signal outside it. Several of those signals
 * queue a debounced rewrite of the JSON file, and controlled-device changes are queued and
 * debounced too.
 */
#include "VideoDeviceManage.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/usbDevice/UsbHelperManage.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QScopeGuard>
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

#include <algorithm>
#include <atomic>

namespace {

// Interval of both debouncers, the one for the list save and the one for the controlled device, in
// milliseconds.
constexpr int kDebounceMs = 500;
// Passed as the threshold to the VXStageTimer that wraps each addVideoDevice call.
constexpr qint64 kAddDeviceThresholdMs = 200;
// VXNetDevice state that loadDeviceListFromJson takes as an established connection; a found
// network device in any other state is asked to connect instead.
constexpr int kNetDeviceStateVerified = 6;

// Published only as the last step of initialize and cleared by the destructor, so existingInstance
// sees null before start-up has finished and after destruction. The release store pairs with the
// acquire load, so a reader on another thread sees a fully connected object.
std::atomic<VideoDeviceManage *> g_liveInstance{nullptr};

// Log stream without automatic quotes or spaces, so the log lines below set their own separators.
QDebug info()
{
    return qInfo().noquote().nospace();
}

// Online needs both a Connected status and some connection type; sortDevicesByConnectionSta splits
// the list on this test.
bool isOnline(const VideoDeviceInfo &device)
{
    return device.getConnectedSta() == ConnectedSta::Connected
           && device.getConnectedType() != ConnectedType::NOT_CONNECTED;
}

// Unsupported records are skipped by loadDeviceListFromJson, and setProductInfoFromUsbDevice
// leaves a record untouched when the generated type fails this test.
bool isSupportedType(DeviceType type)
{
    return type != static_cast<DeviceType>(0xFFFF) && SupportDeviceConfig::findSupportDevice(type) != nullptr;
}

// The main firmware version, the newest version and the major version, all
// empty without a configuration.
struct FirmwareVersions
{
    // Reads the three strings at the indices FirmwareConfig defines. Without a config they stay
    // null, which sameText treats like empty.
    explicit FirmwareVersions(const std::optional<FirmwareConfig> &config)
    {
        if (!config)
            return;
        main = config->getVersion(FirmwareConfig::kFirmwareVersionIndex);
        newest = config->getVersion(FirmwareConfig::kNewestVersionIndex);
        major = config->getMajorVer();
    }
    QString main;
    QString newest;
    QString major;
};

// Lets updateDeviceFirmwareConfig emit nothing when a missing config is followed by one whose
// version strings are empty.
bool sameText(const QString &a, const QString &b)
{
    // A null and an empty text count as the same.
    return (a.isEmpty() && b.isEmpty()) || a == b;
}

} // namespace

// --- life cycle ---------------------------------------------------------

VideoDeviceManage *VideoDeviceManage::getInstance()
{
    // Constructed on the first call and destroyed at program exit, when the destructor clears
    // g_liveInstance.
    static VideoDeviceManage instance;
    // The handlers and hooks that initialisation reaches may call getInstance
    // again.
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

// Never constructs or initialises anything, unlike getInstance. It returns null until initialize
// has finished and after destruction, so a caller can probe for the registry without starting it.
VideoDeviceManage *VideoDeviceManage::existingInstance()
{
    return g_liveInstance.load(std::memory_order_acquire);
}

VideoDeviceManage::VideoDeviceManage()
{
    registerVideoDeviceMetaTypes();
    // Registers these types by name with Qt's meta-type system, which queued signals carrying them
    // need.
    qRegisterMetaType<SnType>("SnType");
    qRegisterMetaType<ConnWifiResultType>("ConnWifiResultType");
    // Fixed table from SD-record resolution id to frame size, read both ways by
    // findSdRecordResolution and getSdRecordResolutionSize. For example, id 2 is 1920x1080 and
    // 1920x1080 gives back id 2.
    m_sdRecordResolutions = {
        {0, QSize(3840, 2160)}, {1, QSize(2560, 1440)}, {2, QSize(1920, 1080)},
        {3, QSize(1280, 720)},  {4, QSize(864, 486)},   {5, QSize(640, 360)},
    };
}

VideoDeviceManage::~VideoDeviceManage()
{
    g_liveInstance.store(nullptr, std::memory_order_release);
}

// The saved list is loaded before any signal is connected. The debouncers exist before
// connectDeviceManagers adopts devices that are already present, because each adoption may queue a
// controlled-device request that needs m_controlledDebouncer. Publishing the instance comes last,
// so existingInstance never returns a half-started registry.
void VideoDeviceManage::initialize()
{
    NetDeviceManager::getInstance()->beginScanNetDevice();
    readSavedList();
    makeDebouncers();
    connectDeviceManagers();
    connectOwnSignals();
    g_liveInstance.store(this, std::memory_order_release);
}

// Brings the live singleton back to the state of a fresh start: queued work, debouncers,
// self-connections and every held list and flag are dropped. It then repeats the five start steps
// of initialize. g_liveInstance is not touched and keeps pointing at this object.
void VideoDeviceManage::resetForTests()
{
    // What the previous user queued or connected to the registry itself is
    // dropped with it: queued calls, waiting saves and controlled-device
    // requests, and the registry's own reactions, which loading must not
    // trigger (they are not connected yet when the first start loads).
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_savePending = false;
    // Created with flush-on-destroy off, so deleting them discards any save or controlled-device
    // change still waiting for the previous user; makeDebouncers below creates fresh ones.
    delete m_saveDebouncer.data();
    delete m_controlledDebouncer.data();
    // Removes every connection from the registry's signals to its own slots and lambdas, the ones
    // connectOwnSignals makes, so they are not doubled when it runs again below.
    disconnect(this, nullptr, this, nullptr);
    {
        std::lock_guard lock(m_listMutex);
        m_devices.clear();
        m_deviceOrder.clear();
    }
    {
        std::lock_guard lock(m_controlledMutex);
        m_controlledDevice = {QString(), 0};
    }
    {
        QWriteLocker lock(&m_wirelessLock);
        m_wirelessDevices.clear();
    }
    {
        std::lock_guard lock(m_fileMutex);
        // The next save checks the file again, as the first save after a start does.
        m_savedListChecked = false;
        m_savedListWritable = true;
    }

    // A test may have cut the registry off from the device managers: they
    // are connected again as the start connects them, once each.
    disconnect(UsbDeviceManager::getInstance(), nullptr, this, nullptr);
    disconnect(NetDeviceManager::getInstance(), nullptr, this, nullptr);
    disconnect(UvcFilterManage::getInstance(), nullptr, this, nullptr);

    NetDeviceManager::getInstance()->beginScanNetDevice();
    readSavedList();
    makeDebouncers();
    connectDeviceManagers();
    connectOwnSignals();
}

// Creates the config directory when it is missing and fixes m_savedListPath, which every later
// save writes to. A failed mkpath is only logged, and the load below still runs.
void VideoDeviceManage::readSavedList()
{
    const QString configPath = FileStoreManager::getConfigPath();
    QDir configDir(configPath);
    if (!configDir.exists()) {
        if (configDir.mkpath(QStringLiteral(".")))
            qDebug() << "Directory created successfully!";
        else
            qDebug() << "Failed to create directory!";
    }
    m_savedListPath = QDir(configPath).filePath(QStringLiteral("wiressDeviceListConfig.json"));
    loadDeviceListFromJson(m_savedListPath);
}

void VideoDeviceManage::makeDebouncers()
{
    // Their actions would run on a half-destroyed registry: quit flushes
    // the save before the registry goes.
    auto *saveDebouncer = new Debouncer(kDebounceMs, this);
    saveDebouncer->setFlushOnDestroy(false);
    m_saveDebouncer = saveDebouncer;
    auto *controlledDebouncer = new Debouncer(kDebounceMs, this);
    controlledDebouncer->setFlushOnDestroy(false);
    m_controlledDebouncer = controlledDebouncer;
}

// The arrival and removal signals use Qt's default connection, which is direct on the same thread
// and queued across threads. HID data is always queued onto the registry's thread.
void VideoDeviceManage::connectDeviceManagers()
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::hidDataRecvSig, this, &VideoDeviceManage::receiveDataSync, Qt::QueuedConnection);
    connect(usb, &UsbDeviceManager::deviceAddedSig, this, &VideoDeviceManage::onUsbDeviceAdded);
    // Both removal signals reach one handler; the last argument is true for deviceRemovedSig and
    // false for deviceRemovedManuallySig.
    connect(usb, &UsbDeviceManager::deviceRemovedSig, this,
            [this](ushort vid, ushort pid, const QString &sn, uint index, ushort realProductId) {
                onUsbDeviceRemoved(vid, pid, sn, index, realProductId, true);
            });
    connect(usb, &UsbDeviceManager::deviceRemovedManuallySig, this,
            [this](ushort vid, ushort pid, const QString &sn, uint index, ushort realProductId) {
                onUsbDeviceRemoved(vid, pid, sn, index, realProductId, false);
            });
    connect(usb, &UsbDeviceManager::excludedDeviceAddedSig, this, &VideoDeviceManage::onExcludedUsbDeviceAdded);

    NetDeviceManager *net = NetDeviceManager::getInstance();
    connect(net, &NetDeviceManager::deviceAddedSig, this, &VideoDeviceManage::onNetDeviceAdded);
    connect(net, &NetDeviceManager::deviceRemovedSig, this, &VideoDeviceManage::onNetDeviceRemoved);
    // Devices the managers found earlier are adopted only after the arrival signals are connected,
    // so one arriving between the two steps is still seen, at worst twice.
    adoptListedDevices();

    UvcFilterManage *filters = UvcFilterManage::getInstance();
    connect(filters, &UvcFilterManage::sigAllTypeFiltersLoaded, this, &VideoDeviceManage::onAllTypeFiltersLoaded);
    connect(filters, &UvcFilterManage::sigUvcParamsMapLoaded, this, &VideoDeviceManage::onUvcParamsLoaded);
    connect(filters, &UvcFilterManage::sigUvcParamChanged, this, &VideoDeviceManage::onUvcParamChanged);
}

// Replays the arrival handlers for each device the managers already list, turning the std::string
// fields into QString as the signals carry them.
void VideoDeviceManage::adoptListedDevices()
{
    for (const VXUsbDevice &device : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
        onUsbDeviceAdded(device.vendorId, device.productId, QString::fromStdString(device.serialNumber), device.index,
                         QString::fromStdString(device.product), device.realProductId);
    }
    // The name is what the manager's arrival signal carries as the id.
    for (const std::shared_ptr<VXNetDevice> &device : NetDeviceManager::getInstance()->getNetDevices())
        onNetDeviceAdded(device->deviceModel, device->deviceName, device->index);
}

// Wires the registry's signals to its own reactions. A connection change starts device control and
// UVC parameter loading, several record changes queue a save of the list, and an index change
// moves the controlled device along with it.
void VideoDeviceManage::connectOwnSignals()
{
    connect(this, &VideoDeviceManage::sigDeviceConnectedStaChanged, this,
            &VideoDeviceManage::onDeviceConnectedStaChanged);
    // A new record goes to onDeviceUpdated as an update from a default-constructed record.
    connect(this, &VideoDeviceManage::deviceAdded, this, [this](const VideoDeviceInfo &device) {
        onDeviceUpdated(device.getDeviceKey(), device, VideoDeviceInfo());
    });
    connect(this, &VideoDeviceManage::deviceUpdated, this, &VideoDeviceManage::onDeviceUpdated);
    connect(this, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this,
            [this](const QString &deviceKey, ConnectedType type, ConnectedSta sta, uint index) {
                // Only a change to Connected starts device control and the UVC parameter load;
                // every type change, connecting or not, is saved.
                if (sta == ConnectedSta::Connected) {
                    if (const auto &initDeviceCtrl = deviceRegistryHooks().initDeviceCtrl)
                        initDeviceCtrl(deviceKey, type, index);
                    UvcFilterManage::getInstance()->loadUvcParamsByUsbAsyncCtrl(deviceKey, type, index);
                }
                info() << "saveWiressDeviceListToJson triggered by sigDeviceConnectedTypeChanged, deviceKey:"
                       << deviceKey;
                saveWiressDeviceListToJson(m_savedListPath);
            });
    connect(this, &VideoDeviceManage::sigDevicePresetPosListChanged, this, [this](const QString &deviceKey) {
        info() << "saveWiressDeviceListToJson triggered by sigDevicePresetPosListChanged, deviceKey:" << deviceKey;
        saveWiressDeviceListToJson(m_savedListPath);
    });
    connect(this, &VideoDeviceManage::sigDeviceCtrlConfigChanged, this, [this](const QString &deviceKey) {
        info() << "saveWiressDeviceListToJson triggered by sigDeviceCtrlConfigChanged, deviceKey:" << deviceKey;
        saveWiressDeviceListToJson(m_savedListPath);
    });
    connect(this, &VideoDeviceManage::sigCustomDeviceNameChanged, this, [this](const QString &deviceKey) {
        info() << "saveWiressDeviceListToJson triggered by sigCustomDeviceNameChanged, deviceKey:" << deviceKey;
        saveWiressDeviceListToJson(m_savedListPath);
    });
    connect(this, &VideoDeviceManage::sigDeviceIndexUpdated, this, [this](const QString &deviceKey, uint index) {
        // A request still waiting read its index before this change: it
        // would make the camera controlled under an index it no longer has,
        // and, being the last, it replaces whatever comes before it.
        const QString followedKey = m_pendingControlledKey ? *m_pendingControlledKey : getControlledDeviceKey();
        // An index change of any other device leaves the controlled device as it is.
        if (deviceKey == followedKey)
            setControlledDevice({followedKey, index});
    });
    connect(this, &VideoDeviceManage::sigConnWifiChanged, this, [](const QString &deviceKey) {
        info() << "sigConnWifiChanged,refreshIsSameNetAsComputer";
        // Without a registered hook the Wi-Fi change is only logged.
        if (const auto &refresh = deviceRegistryHooks().refreshIsSameNetAsComputer)
            refresh(deviceKey);
    });
}

// --- keys and types ------------------------------------------------------

QString VideoDeviceManage::generateDeviceKey(quint16 vid, quint16 pid, QString serialNumber, quint16 realProductId)
{
    // A device without a serial number uses its real product id in place of one, keeping two such
    // units of the same model apart. For example, vid 1234, pid 5678, an empty serial and real
    // product id 42 give "5678_1234_42"; with real product id 0 the key is "5678_1234_". The pid
    // comes first in the key.
    if (serialNumber.isEmpty() && realProductId != 0)
        serialNumber = QString::number(realProductId);
    return QString::number(pid) + QLatin1Char('_') + QString::number(vid) + QLatin1Char('_') + serialNumber;
}

bool VideoDeviceManage::isWirelessDevice(const DeviceType &type)
{
    // Two fixed type values count as wireless. For them loadDeviceInfo and
    // setProductInfoFromUsbDevice use the product name as device name instead of the type's
    // generic product name.
    return type == static_cast<DeviceType>(0xDD) || type == static_cast<DeviceType>(0x126);
}

std::shared_ptr<VXUsbDevice> VideoDeviceManage::getUsbDeviceByDeviceKey(const QString &deviceKey)
{
    // A registered hook replaces the search through the USB manager, both during loading and for
    // every later lookup by key.
    if (const auto &hook = deviceRegistryHooks().usbDeviceByDeviceKey)
        return hook(deviceKey);
    return findUsbDeviceByDeviceKey(deviceKey);
}

// Scans a copy of the manager's list and compares each entry's key, built with generateDeviceKey,
// against deviceKey. The match is copied into a new shared_ptr, and a miss returns an empty
// pointer and is logged with the list length.
std::shared_ptr<VXUsbDevice> VideoDeviceManage::findUsbDeviceByDeviceKey(const QString &deviceKey)
{
    const QList<VXUsbDevice> devices = UsbDeviceManager::getInstance()->getVxUsbDevices();
    for (const VXUsbDevice &device : devices) {
        if (generateDeviceKey(device.vendorId, device.productId, QString::fromStdString(device.serialNumber),
                              device.realProductId)
            == deviceKey)
            return std::make_shared<VXUsbDevice>(device);
    }
    info() << "not find device:" << deviceKey << " | getVxUsbDevices,devicesList.length:" << devices.size();
    return {};
}

// --- records -------------------------------------------------------------

void VideoDeviceManage::addVideoDevice(const VideoDeviceInfo &added)
{
    // Inserts a record, or replaces the one with the same key, emitting deviceAdded or
    // deviceUpdated. Afterwards it makes sure some connected device is controlled. Only a new
    // record triggers the firmware-config query and the station-network query through the hooks.
    VXStageTimer timer("VideoDeviceManage::addVideoDevice", kAddDeviceThresholdMs);
    VideoDeviceInfo device = added;
    // A record arrives without presets: it takes those of its type's family.
    if (device.getFilters().isEmpty()) {
        // presetProductId gives the product id whose presets this type shares, and that id is read
        // back as a DeviceType to look the presets up.
        const DeviceType presetType = static_cast<DeviceType>(presetProductId(device.getDeviceType()));
        device.setFilters(UvcFilterManage::getInstance()->presetsOfType(presetType));
    }
    const QString deviceKey = device.getDeviceKey();
    // The check and the replacement take the lock separately. If the record vanished in between,
    // old stays empty, nothing is emitted and nothing is appended.
    if (getVideoDeviceByKey(deviceKey)) {
        std::optional<VideoDeviceInfo> old;
        {
            std::lock_guard lock(m_listMutex);
            for (VideoDeviceInfo &stored : m_devices) {
                if (stored.getDeviceKey() == deviceKey) {
                    old = stored;
                    stored = device;
                    break;
                }
            }
        }
        if (old)
            emit deviceUpdated(deviceKey, device, *old);
        timer.stage("updateVideoDeviceByKey");
    } else {
        {
            std::lock_guard lock(m_listMutex);
            // New records go to the end until sortDevicesByConnectionSta reorders the list.
            m_devices.append(device);
        }
        // Emitted outside the lock: handlers may call back into the registry, and m_listMutex is
        // not recursive.
        emit deviceAdded(device);
        timer.stage("emit deviceAdded");
        if (const auto &query = deviceRegistryHooks().getFirmwareConfigFromServers)
            query(device.getDeviceType(), false);
        timer.stage("getFirmwareConfigFromServers");
        if (const auto &query = deviceRegistryHooks().sendGetStaNetInfo)
            query(deviceKey);
        timer.stage("sendGetStaNetInfo");
    }
    info() << "refreshControlledVideoDevice";
    // Runs for added and updated records alike, so a record that has just become connected can
    // take over when the controlled device is not connected.
    refreshControlledVideoDevice();
    timer.stage("refreshControlledVideoDevice");
}

// Runs edit on the first record with the key while holding m_listMutex, so edit must not call any
// method that takes that lock. Returns false when no record matches, and edit then never runs.
bool VideoDeviceManage::editDevice(const QString &deviceKey, const std::function<void(VideoDeviceInfo &)> &edit)
{
    std::lock_guard lock(m_listMutex);
    for (VideoDeviceInfo &device : m_devices) {
        if (device.getDeviceKey() == deviceKey) {
            edit(device);
            return true;
        }
    }
    return false;
}

// --- lookups ---------------------------------------------------------------

std::optional<VideoDeviceInfo> VideoDeviceManage::getVideoDeviceByKey(const QString &deviceKey)
{
    // An empty key means the controlled device; when no device is controlled either, the result is
    // empty.
    const QString key = deviceKey.isEmpty() ? getControlledDeviceKey() : deviceKey;
    if (key.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_listMutex);
    for (const VideoDeviceInfo &device : std::as_const(m_devices)) {
        if (device.getDeviceKey() == key)
            return device;
    }
    return std::nullopt;
}

// Returns the first match in list order.
std::optional<VideoDeviceInfo> VideoDeviceManage::getVideoDeviceByIndex(int index)
{
    std::lock_guard lock(m_listMutex);
    for (const VideoDeviceInfo &device : std::as_const(m_devices)) {
        if (device.getDeviceIndex() == index)
            return device;
    }
    return std::nullopt;
}

std::optional<VideoDeviceInfo> VideoDeviceManage::getVideoDeviceByProductName(const QString &productName)
{
    std::lock_guard lock(m_listMutex);
    for (const VideoDeviceInfo &device : std::as_const(m_devices)) {
        if (device.getProductName() == productName)
            return device;
    }
    return std::nullopt;
}

QList<VideoDeviceInfo> VideoDeviceManage::getVideoDeviceList()
{
    std::lock_guard lock(m_listMutex);
    return m_devices;
}

// Selects records with any connection type other than NOT_CONNECTED, whatever their live status,
// so records still in status Init are included.
QList<VideoDeviceInfo> VideoDeviceManage::getConnectedVideoDevices()
{
    QList<VideoDeviceInfo> result;
    std::lock_guard lock(m_listMutex);
    for (const VideoDeviceInfo &device : std::as_const(m_devices)) {
        if (device.getConnectedType() != ConnectedType::NOT_CONNECTED)
            result.append(device);
    }
    return result;
}

// Orders records with status Connected by their position in m_deviceOrder, then Connected ones
// missing from it, then the rest. The stable sort keeps list order inside each group. For example,
// order [B, A], with A and B Connected, C Connected but not in the order and D Init, gives B, A,
// C, D.
QList<VideoDeviceInfo> VideoDeviceManage::getSortedConnectedVideoDevices()
{
    QList<VideoDeviceInfo> devices = getConnectedVideoDevices();
    QStringList order;
    {
        std::lock_guard lock(m_listMutex);
        order = m_deviceOrder;
    }
    // Without an order nothing is sorted, and records with status Connected are not moved forward
    // either.
    if (order.isEmpty())
        return devices;
    std::stable_sort(devices.begin(), devices.end(), [&order](const VideoDeviceInfo &a, const VideoDeviceInfo &b) {
        const bool aConnected = a.getConnectedSta() == ConnectedSta::Connected;
        const bool bConnected = b.getConnectedSta() == ConnectedSta::Connected;
        if (aConnected != bConnected)
            return aConnected;
        if (!aConnected)
            return false;
        const qsizetype p = order.indexOf(a.getDeviceKey());
        const qsizetype q = order.indexOf(b.getDeviceKey());
        // A key missing from the order never sorts ahead of another Connected record, and two
        // missing keys compare equal.
        if (p == -1)
            return false;
        if (q == -1)
            return true;
        return p < q;
    });
    return devices;
}

QList<VideoDeviceInfo> VideoDeviceManage::getInConfigWirelessVideoDevices()
{
    QList<VideoDeviceInfo> result;
    std::lock_guard lock(m_listMutex);
    for (const VideoDeviceInfo &device : std::as_const(m_devices)) {
        if (device.getIsInConfigWireless())
            result.append(device);
    }
    return result;
}

// Guarded by m_wirelessLock, a read-write lock separate from m_listMutex.
QList<VideoDeviceInfo> VideoDeviceManage::getWirelessDeviceList()
{
    QReadLocker lock(&m_wirelessLock);
    return m_wirelessDevices;
}

// The key is empty until a device has been made controlled.
DeviceKeyIndexPair VideoDeviceManage::getControlledDevice()
{
    std::lock_guard lock(m_controlledMutex);
    return m_controlledDevice;
}

QString VideoDeviceManage::getControlledDeviceKey()
{
    std::lock_guard lock(m_controlledMutex);
    return m_controlledDevice.first;
}

std::optional<VideoDeviceInfo> VideoDeviceManage::getControlledVideoDevice()
{
    const QString key = getControlledDeviceKey();
    if (key.isEmpty())
        return std::nullopt;
    return getVideoDeviceByKey(key);
}

// Returns 0 when no device is controlled or its record is gone.
int VideoDeviceManage::getControlledDeviceGradingFilter()
{
    const std::optional<VideoDeviceInfo> device = getControlledVideoDevice();
    return device ? device->getGradingFilter() : 0;
}

std::optional<ConnectedType> VideoDeviceManage::getConnectedType(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
    if (!device)
        return std::nullopt;
    return device->getConnectedType();
}

QString VideoDeviceManage::getDeviceDisplayName(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
    if (!device)
        return {};
    // A user-given custom name takes precedence over the device name.
    return device->getCustomDeviceName().isEmpty() ? device->getDeviceName() : device->getCustomDeviceName();
}

// True only when the host's Wi-Fi name is known and the device's configuring info holds a saved
// entry for it. For example, a host on "Office" with netInfoMap {"Office": saved} gives true. With
// no hook, an empty name, no entry or an unsaved entry the result is false.
bool VideoDeviceManage::isDeviceNetConfigured(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
    if (!device)
        return false;
    const auto &hostWifiName = deviceRegistryHooks().hostWifiName;
    const QString ssid = hostWifiName ? hostWifiName() : QString();
    if (ssid.isEmpty())
        return false;
    const ConfiguringNetInfo netInfo = device->getConfiguringNetInfo();
    const auto entry = netInfo.netInfoMap.constFind(ssid);
    return entry != netInfo.netInfoMap.constEnd() && entry->isSaved;
}

// Reverse lookup by a linear scan of the table; a size it lacks, such as 1000x1000, gives nullopt.
std::optional<quint8> VideoDeviceManage::findSdRecordResolution(int width, int height) const
{
    for (auto it = m_sdRecordResolutions.cbegin(); it != m_sdRecordResolutions.cend(); ++it) {
        if (it.value() == QSize(width, height))
            return it.key();
    }
    return std::nullopt;
}

// An id not in the table, such as 9, gives 0x0.
QSize VideoDeviceManage::getSdRecordResolutionSize(quint8 resolutionId) const
{
    return m_sdRecordResolutions.value(resolutionId, QSize(0, 0));
}

// Passes on the manager's result unchanged; loadDeviceListFromJson logs -2 as a scan already
// running and -1 as a host without network.
int VideoDeviceManage::scanNetDevice()
{
    return NetDeviceManager::getInstance()->beginScanNetDevice();
}

// --- controlled device and order -------------------------------------------

void VideoDeviceManage::setControlledDevice(const DeviceKeyIndexPair &device)
{
    // Callable from any thread. The request is posted to the registry's thread, which records the
    // pending key and hands realSetControlledDevice to the debouncer. If the debouncer is gone by
    // then, the request is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, device] {
            if (!m_controlledDebouncer)
                return;
            // Read by the sigDeviceIndexUpdated reaction while the request waits, and cleared just
            // before the change is applied.
            m_pendingControlledKey = device.first;
            m_controlledDebouncer->call([this, device] {
                m_pendingControlledKey.reset();
                realSetControlledDevice(device);
            });
        },
        Qt::QueuedConnection);
}

// The same key and index change nothing and emit nothing. The swap happens under
// m_controlledMutex, and the signal goes out afterwards with both the new and the old pair.
void VideoDeviceManage::realSetControlledDevice(const DeviceKeyIndexPair &device)
{
    DeviceKeyIndexPair old;
    {
        std::lock_guard lock(m_controlledMutex);
        old = m_controlledDevice;
        if (old.first == device.first && old.second == device.second)
            return;
        m_controlledDevice = device;
    }
    info() << "EMIT controlledDeviceChanged.controlledDeviceKey:" << device.first
           << "| controlledDeviceIndex:" << device.second << "| old controlledDeviceKey:" << old.first
           << "| old controlledDeviceIndex:" << old.second;
    emit controlledDeviceChanged(device, old);
}

// Keeps the controlled device while its status is Connected. Otherwise it picks the first record
// with a connection type whose status is Connected, and failing that the first record with a
// connection type at all. With no such record, the controlled key stays as it is, even when its
// record is gone.
void VideoDeviceManage::refreshControlledVideoDevice()
{
    const QString controlledKey = getControlledDeviceKey();
    if (const std::optional<VideoDeviceInfo> controlled = getVideoDeviceByKey(controlledKey);
        controlled && controlled->getConnectedSta() == ConnectedSta::Connected)
        return;
    const QList<VideoDeviceInfo> configured = getConnectedVideoDevices();
    for (const VideoDeviceInfo &device : configured) {
        if (device.getConnectedSta() == ConnectedSta::Connected) {
            info() << "setControlledDevice,FindConnectedDevice,deviceKey:" << device.getDeviceKey()
                   << " | deviceIndex:" << device.getDeviceIndex();
            // Goes through the debounced setter, so the change takes effect only after this method
            // has returned.
            setControlledDevice({device.getDeviceKey(), quint32(device.getDeviceIndex())});
            return;
        }
    }
    if (!configured.isEmpty()) {
        const VideoDeviceInfo &first = configured.constFirst();
        info() << "setControlledDevice,not FindConnectedDevice,set firstConfiguredDevice. deviceKey:"
               << first.getDeviceKey() << " | deviceIndex:" << first.getDeviceIndex();
        setControlledDevice({first.getDeviceKey(), quint32(first.getDeviceIndex())});
    }
}

// Replaces the order that getSortedConnectedVideoDevices uses; keys missing from it sort after the
// listed ones.
void VideoDeviceManage::setDeviceOrder(const QStringList &order)
{
    std::lock_guard lock(m_listMutex);
    m_deviceOrder = order;
}

// Reorders the stored list itself, online records first, each half keeping its previous order, and
// reports both halves. For example, [A offline, B online, C offline, D online] becomes [B, D, A,
// C].
void VideoDeviceManage::sortDevicesByConnectionSta()
{
    QList<VideoDeviceInfo> online;
    QList<VideoDeviceInfo> offline;
    {
        std::lock_guard lock(m_listMutex);
        if (m_devices.isEmpty()) {
            qDebug() << "No devices to reorder";
            return;
        }
        qInfo() << "sort" << m_devices.size() << "devices by connection status";
        for (const VideoDeviceInfo &device : std::as_const(m_devices))
            (isOnline(device) ? online : offline).append(device);
        m_devices = online + offline;
        info() << "Device sort completed.Online size:" << online.size() << "| Offline size:" << offline.size();
    }
    info() << "Q_EMIT sigVideoDevicesSorted";
    // Emitted after the lock is released, with copies of both halves.
    emit sigVideoDevicesSorted(online, offline);
}

// --- saved device list --------------------------------------------------------

VideoDeviceInfo VideoDeviceManage::loadDeviceInfo(const QJsonObject &object)
{
    // Builds a record from one saved JSON object and resets its live state to status Init, not
    // saved and not USB-inserted. The connection type from the file is kept, and the device name
    // is derived again from the type.
    VideoDeviceInfo device;
    device.fromJson(object);

    // A record with no serial number but a real product id, whose saved key has an empty or
    // missing serial part, gets the key generateDeviceKey builds now. That way it matches the key
    // of the same device once it is plugged in. For example, "5678_1234_" with real product id 42
    // becomes "5678_1234_42", while "5678_1234_99" stays as it is.
    if (device.getDeviceSn().isEmpty() && device.getRealProductId() != 0) {
        const QString oldKey = device.getDeviceKey();
        const QStringList parts = oldKey.split(QLatin1Char('_'), Qt::KeepEmptyParts);
        if (parts.size() >= 2 && (parts.size() < 3 || parts.at(2).isEmpty())) {
            bool pidOk = false;
            bool vidOk = false;
            const ushort pid = parts.at(0).toUShort(&pidOk, 10);
            const ushort vid = parts.at(1).toUShort(&vidOk, 10);
            // A key whose first two parts are not decimal 16-bit numbers is left unchanged.
            if (pidOk && vidOk) {
                const QString newKey = generateDeviceKey(vid, pid, QString(), device.getRealProductId());
                qInfo().noquote() << "loadDeviceInfo: regenerate deviceKey from" << oldKey << "to" << newKey;
                device.setDeviceKey(newKey);
            }
        }
    }

    device.setDeviceName(isWirelessDevice(device.getDeviceType())
                             ? device.getProductName()
                             : VideoDeviceInfo::productNameForType(device.getDeviceType()));
    device.setConnectedSta(ConnectedSta::Init);
    device.setIsSaved(false);
    device.setIsUsbInserted(false);
    return device;
}

// Reads the saved list under m_fileMutex and turns each member into a record. The record's product
// info is refreshed from a plugged-in USB device, its live state is probed by connection type, and
// it is added through addVideoDevice. The JSON member names are not used: each record's key comes
// from its own content.
void VideoDeviceManage::loadDeviceListFromJson(const QString &filePath)
{
    QJsonDocument document;
    {
        std::lock_guard lock(m_fileMutex);
        document = FileStoreManager::readJsonDocumentFromFile(filePath);
    }
    // A missing, unreadable or non-object file leaves the list empty. The file itself is not
    // touched here; the first save decides whether it is set aside.
    if (document.isNull() || !document.isObject()) {
        qWarning() << "Failed to load or parse JSON document.";
        return;
    }

    const QJsonObject root = document.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        VideoDeviceInfo device = loadDeviceInfo(it.value().toObject());
        // Runs before the type check, so a record whose saved type is unsupported is still kept
        // when the plugged-in USB device yields a supported type.
        setProductInfoFromUsbDevice(device);
        const QString deviceKey = device.getDeviceKey();
        if (!isSupportedType(device.getDeviceType())) {
            // Later members still load; this one is gone from the file at the
            // next write.
            qWarning().noquote() << "loadDeviceListFromJson, skipping a device of an unsupported type, deviceKey:"
                                 << deviceKey;
            continue;
        }
        info() << "loadDeviceListFromJson, deviceKey:" << deviceKey
               << "| connectedType:" << int(device.getConnectedType());

        switch (device.getConnectedType()) {
        case ConnectedType::USB_CONNECTED: {
            // A plugged-in device with this key gives the record its current index and the
            // Connected status. Without one the record stays Init and not inserted. The
            // function-usage query is sent either way.
            if (const std::shared_ptr<VXUsbDevice> usb = getUsbDeviceByDeviceKey(deviceKey)) {
                device.setDeviceIndex(int(usb->index));
                device.setIsUsbInserted(true);
                device.setConnectedSta(ConnectedSta::Connected);
            }
            if (const auto &query = deviceRegistryHooks().sendGetDeviceFuncUsageSta)
                query(deviceKey);
            break;
        }
        case ConnectedType::WIFI_CONNECTED: {
            // Looked up by product name and serial number through a hook; without the hook the
            // device counts as not found.
            const auto &lookup = deviceRegistryHooks().getNetDeviceByProductName;
            const std::shared_ptr<VXNetDevice> net
                = lookup ? lookup(device.getProductName(), device.getDeviceSn()) : nullptr;
            if (net) {
                device.setDeviceIndex(int(net->index));
                device.setIsSaved(true);
                if (net->getState() == kNetDeviceStateVerified) {
                    qInfo() << "updateConnStaByProductName Tcp Connected! To updateDeviceConnectedSta";
                    device.setConnectedSta(ConnectedSta::Connected);
                } else {
                    qInfo() << "updateConnStaByProductName Tcp Not Connected! To Connect Tcp";
                    // The record is still added with status Init while the device is asked to
                    // connect.
                    net->connectManually();
                }
            } else {
                qInfo() << "App Start.No network devices detected yet.to scanNetDevice";
                // The result is only logged; the record is added with status Init whatever the
                // scan returns.
                switch (NetDeviceManager::getInstance()->beginScanNetDevice()) {
                case -2:
                    qInfo() << "loadDeviceListFromJson to scanNetDevice error.IsScanning";
                    break;
                case -1:
                    qInfo() << "loadDeviceListFromJson to scanNetDevice error.Host None Net";
                    break;
                default:
                    qInfo() << "loadDeviceListFromJson to scanNetDevice started";
                    break;
                }
            }
            break;
        }
        default:
            break;
        }

        // Goes through addVideoDevice like any arrival, so the record also takes its family's
        // presets and may become the controlled device.
        addVideoDevice(device);
        if (isWirelessDevice(device.getDeviceType()))
            emit wirelessDeviceAdded(device);
        const QList<PresetPosConfig> presets = device.getPresetPosConfig();
        info() << "EMIT sigDevicePresetPosListChanged,deviceKey:" << deviceKey
               << "| newPresetPosConfig.size:" << presets.size();
        // Announced for every loaded record, even with an empty preset list.
        emit sigDevicePresetPosListChanged(deviceKey, presets);
    }
}

// Marks a save as pending, then posts the request to the registry's thread, where the debouncer
// takes it. Each write stores the whole list, so many changes within kDebounceMs can end in one
// write.
void VideoDeviceManage::saveWiressDeviceListToJson(const QString &filePath)
{
    // Set before the post, so flushPendingSave still sees a request that never left the event
    // queue.
    m_savePending = true;
    QMetaObject::invokeMethod(
        this,
        [this, filePath] {
            if (m_saveDebouncer)
                m_saveDebouncer->call([this, filePath] { onSaveWiressDeviceListToJson(filePath); });
        },
        Qt::QueuedConnection);
}

// Writes only records with a connection type; records with NOT_CONNECTED are left out and are
// therefore gone after the next start.
void VideoDeviceManage::onSaveWiressDeviceListToJson(const QString &filePath)
{
    // Cleared first: a change made while this writes asks again.
    m_savePending = false;
    info() << "onSaveWiressDeviceListToJson, filePath:" << filePath;
    QJsonObject root;
    for (const VideoDeviceInfo &device : getConnectedVideoDevices()) {
        info() << "onSaveWiressDeviceListToJson, deviceKey:" << device.getDeviceKey()
               << "| connectedType:" << int(device.getConnectedType());
        // Keyed by device key; addVideoDevice replaces records by key, so each key appears once.
        root.insert(device.getDeviceKey(), device.toJson());
    }

    // The first-save check runs under the file lock too, so two concurrent saves cannot both set
    // the file aside.
    std::lock_guard lock(m_fileMutex);
    if (!m_savedListChecked) {
        // A list that could not be read at start is kept aside, not
        // overwritten: the devices it remembers stay recoverable.
        m_savedListChecked = true;
        m_savedListWritable = FileStoreManager::setAsideUnreadableJsonFile(filePath);
    }
    // Once an unreadable file could not be set aside, every later save of this run is skipped,
    // until resetForTests clears the flags.
    if (!m_savedListWritable)
        return;
    FileStoreManager::writeJsonDocumentToFile(filePath, QJsonDocument(root));
}

// Meant for shutdown. It first runs a save still held by the debouncer, then writes directly if a
// request never reached it. If the flushed save ran, it already cleared m_savePending, so the file
// is not written twice.
void VideoDeviceManage::flushPendingSave()
{
    qInfo() << "flushPendingSave, force save pending device list";
    if (m_saveDebouncer)
        m_saveDebouncer->flush();
    // A request still queued for the registry's thread never reaches the
    // debouncer once the event loop has ended.
    if (m_savePending)
        onSaveWiressDeviceListToJson(m_savedListPath);
}

// --- state updates --------------------------------------------------------------

void VideoDeviceManage::updateCustomDeviceName(const QString &deviceKey, const QString &name)
{
    // Emitted even when no record has the key, and the saving reaction then rewrites the unchanged
    // list.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setCustomDeviceName(name); });
    emit sigCustomDeviceNameChanged(deviceKey, name);
}

void VideoDeviceManage::updateDeviceBatteryLevel(const QString &deviceKey, uchar level)
{
    // Emits only for a known key, but also when the level equals the stored one.
    if (editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setBatteryLevel(level); }))
        emit sigDeviceBatteryLevelChanged(deviceKey, level);
}

void VideoDeviceManage::updateDeviceConfiguringNetInfo(const QString &deviceKey, const ConfiguringNetInfo &info)
{
    if (editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setConfiguringNetInfo(info); })) {
        qInfo() << "Q_EMIT sigDeviceConfiguringNetInfoChanged";
        emit sigDeviceConfiguringNetInfoChanged(deviceKey, info);
    }
}

void VideoDeviceManage::updateDeviceConnWifiInfo(const QString &deviceKey,
                                                 const std::optional<WirelessNetworkInfo> &info)
{
    // Emits even for an unknown key, and the reaction then refreshes the same-network flag through
    // a hook.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setConnWifiInfo(info); });
    emit sigConnWifiChanged(deviceKey, info);
}

// Emits only on a real change of status. Type and index are read under the same lock as the
// change, so the signal describes one consistent record.
void VideoDeviceManage::updateDeviceConnectedSta(const QString &deviceKey, ConnectedSta sta)
{
    bool changed = false;
    ConnectedType type = ConnectedType::NOT_CONNECTED;
    int index = 0;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        if (d.getConnectedSta() == sta)
            return;
        d.setConnectedSta(sta);
        type = d.getConnectedType();
        index = d.getDeviceIndex();
        changed = true;
    });
    if (!changed)
        return;
    info() << "EMIT sigDeviceConnectedStaChanged,deviceKey:" << deviceKey << "| connectedSta:" << int(sta)
           << "| connectedType:" << int(type) << "| deviceIndex:" << index;
    emit sigDeviceConnectedStaChanged(deviceKey, sta, type, uint(index));
}

// Sets the connection type, and also the index when it is non-zero; index 0 keeps the stored one.
// It then aligns the status with the new type and announces any index change. If the type is
// already the same, nothing changes, even when the index differs.
void VideoDeviceManage::updateDeviceConnectedType(const QString &deviceKey, ConnectedType type, quint32 index,
                                                  bool byUser)
{
    // After the type's own announcements: the listeners see the camera gone
    // from the list first.
    const auto announceRemoval = qScopeGuard([&] {
        // Runs on every return, including the early one when the type is unchanged, so a user's
        // disconnect of a known record is always announced as a removal.
        if (byUser && type == ConnectedType::NOT_CONNECTED && getVideoDeviceByKey(deviceKey))
            emit deviceRemoved(deviceKey);
    });
    bool changed = false;
    bool indexChanged = false;
    QString productName;
    bool usbInserted = false;
    ConnectedSta sta = ConnectedSta::Init;
    int storedIndex = 0;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        if (d.getConnectedType() == type)
            return;
        changed = true;
        d.setConnectedType(type);
        productName = d.getProductName();
        usbInserted = d.getIsUsbInserted();
        sta = d.getConnectedSta();
        if (index != 0) {
            d.setDeviceIndex(int(index));
            indexChanged = true;
        }
        storedIndex = d.getDeviceIndex();
    });
    if (!changed)
        return;

    info() << "EMIT sigDeviceConnectedTypeChanged,deviceKey:" << deviceKey << "| connectedType:" << int(type)
           << "| deviceConnectedSta:" << int(sta) << "| deviceIndex:" << storedIndex;
    // Carries the status from before the type change; the status updates below follow it.
    emit sigDeviceConnectedTypeChanged(deviceKey, type, sta, uint(storedIndex));

    switch (type) {
    case ConnectedType::NOT_CONNECTED:
        // Losing the connection resets the status to Init.
        updateDeviceConnectedSta(deviceKey, ConnectedSta::Init);
        break;
    case ConnectedType::USB_CONNECTED:
        // The USB status follows insertion: inserted but not Connected becomes Connected,
        // Connected but not inserted falls back to Init, and matching pairs are left alone.
        if (usbInserted != (sta == ConnectedSta::Connected))
            updateDeviceConnectedSta(deviceKey, usbInserted ? ConnectedSta::Connected : ConnectedSta::Init);
        break;
    case ConnectedType::WIFI_CONNECTED:
        // For Wi-Fi a hook works out the status from the product name captured under the lock.
        if (const auto &update = deviceRegistryHooks().updateConnStaByProductName)
            update(productName);
        break;
    // A user disconnect leaves the status as it is.
    case ConnectedType::USER_DISCONNECTED:
        break;
    }

    // Sent after the status updates. The sigDeviceIndexUpdated reaction may then move the
    // controlled device to the new index.
    if (indexChanged) {
        info() << "EMIT sigDeviceIndexUpdated,deviceKey:" << deviceKey << "| deviceIndex:" << index;
        emit sigDeviceIndexUpdated(deviceKey, index);
    }
}

void VideoDeviceManage::updateDeviceCtrlConfig(const QString &deviceKey, const std::optional<DeviceCtrlConfig> &config)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setDeviceCtrlConfig(config); });
    // Emitted even for an unknown key; the reaction queues a save.
    emit sigDeviceCtrlConfigChanged(deviceKey, config);
}

void VideoDeviceManage::updateDeviceCurrentFilter(const QString &deviceKey, FilterKey filter)
{
    // Emitted even when no record has the key.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setCurrentFilter(filter); });
    // The preset's listeners follow the UVC filter manager.
    emit UvcFilterManage::getInstance()->sigCurrentFilterChanged(deviceKey, filter);
}

// Compares the three version strings before and after, and emits one signal for each string that
// changed. For example, main going from "1.0" to "1.1" with the others unchanged emits only
// sigFirewareVersionChanged. An unknown key counts as having had no config, so each non-empty
// string of the new config is announced.
void VideoDeviceManage::updateDeviceFirmwareConfig(const QString &deviceKey,
                                                   const std::optional<FirmwareConfig> &config)
{
    std::optional<FirmwareVersions> old;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        // The old versions are read under the list lock, before the config is replaced.
        old.emplace(d.getFirmwareConfig());
        d.setFirmwareConfig(config);
    });
    const FirmwareVersions before = old.value_or(FirmwareVersions(std::nullopt));
    emit sigFirewareConfigChanged(deviceKey, config);

    const FirmwareVersions after(config);
    if (!sameText(before.main, after.main))
        emit sigFirewareVersionChanged(deviceKey, after.main);
    if (!sameText(before.newest, after.newest))
        emit sigNewestFirewareVerChanged(deviceKey, after.newest);
    if (!sameText(before.major, after.major))
        emit sigMajorVerChanged(deviceKey, after.major);
}

void VideoDeviceManage::updateDeviceGradingFilter(const QString &deviceKey, int filter)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setGradingFilter(filter); });
    // Saved directly, without a change signal of its own.
    saveWiressDeviceListToJson(m_savedListPath);
}

// Changes the first record with that product name; with no match, nothing is emitted.
void VideoDeviceManage::updateDeviceIndexByProductName(const QString &productName, quint32 index)
{
    QString deviceKey;
    bool found = false;
    {
        std::lock_guard lock(m_listMutex);
        for (VideoDeviceInfo &device : m_devices) {
            if (device.getProductName() == productName) {
                device.setDeviceIndex(int(index));
                deviceKey = device.getDeviceKey();
                found = true;
                break;
            }
        }
    }
    if (found)
        emit sigDeviceIndexUpdated(deviceKey, index);
}

void VideoDeviceManage::updateDeviceIsCharging(const QString &deviceKey, bool isCharging)
{
    if (editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setIsCharging(isCharging); }))
        emit sigDeviceIsChargingChanged(deviceKey, isCharging);
}

// The flag and the configuring status change together: entering sets configNetSta to 1 and leaving
// sets it to 2. A repeated value changes nothing and emits nothing.
void VideoDeviceManage::updateDeviceIsInConfigWireless(const QString &deviceKey, bool value)
{
    bool changed = false;
    ConfiguringNetInfo netInfo;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        if (d.getIsInConfigWireless() == value)
            return;
        qInfo() << "updateDeviceIsInConfigWireless" << value;
        d.setIsInConfigWireless(value);
        netInfo = d.getConfiguringNetInfo();
        netInfo.configNetSta = value ? 1 : 2;
        d.setConfiguringNetInfo(netInfo);
        changed = true;
    });
    if (changed)
        emit sigDeviceConfiguringNetInfoChanged(deviceKey, netInfo);
}

void VideoDeviceManage::updateDeviceIsNeedUpdateFireware(const QString &deviceKey, bool value)
{
    bool changed = false;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        // Compared before the setter, which runs either way; only a real change is announced.
        changed = d.getIsNeedUpdateFireware() != value;
        d.setIsNeedUpdateFireware(value);
    });
    if (changed)
        emit sigIsNeedUpdateFirewareChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceIsRistUsed(const QString &deviceKey, bool value)
{
    // Emits for every known key, whether or not the value changed; an unknown key is only logged.
    const bool found = editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        if (d.getIsRistUsed() != value)
            d.setIsRistUsed(value);
    });
    if (!found) {
        qWarning().noquote() << "Can not find deviceKey = " << deviceKey;
        return;
    }
    info() << "EMIT sigDeviceIsRistUsedChanged,deviceKey:" << deviceKey << "| isUsed:" << value;
    emit sigDeviceIsRistUsedChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceIsSameNetAsComputer(const QString &deviceKey, bool value)
{
    bool changed = false;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        changed = d.getIsSameNetAsComputer() != value;
        d.setIsSameNetAsComputer(value);
    });
    if (!changed)
        return;
    info() << "EMIT sigDeviceIsSameNetAsComputerChanged,deviceKey:" << deviceKey << "| newIsSame:" << value;
    emit sigDeviceIsSameNetAsComputerChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceIsSavedByDeviceKey(const QString &deviceKey, bool value)
{
    bool changed = false;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        changed = d.getIsSaved() != value;
        d.setIsSaved(value);
    });
    if (!changed)
        return;
    info() << "EMIT sigDeviceIsSavedChanged,deviceKey && newIsSaved:" << deviceKey << "| newIsSaved:" << value;
    emit sigDeviceIsSavedChanged(deviceKey, value);
}

// Only the first record with the product name is considered. If it already holds the value, later
// records with the same name are not looked at.
void VideoDeviceManage::updateDeviceIsSavedByProductName(const QString &productName, bool value)
{
    QString deviceKey;
    bool changed = false;
    {
        std::lock_guard lock(m_listMutex);
        for (VideoDeviceInfo &device : m_devices) {
            if (device.getProductName() != productName)
                continue;
            if (device.getIsSaved() != value) {
                device.setIsSaved(value);
                deviceKey = device.getDeviceKey();
                changed = true;
            }
            break;
        }
    }
    if (!changed)
        return;
    info() << "EMIT sigDeviceIsSavedChanged,deviceKey :" << deviceKey << "| newIsSaved:" << value;
    emit sigDeviceIsSavedChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceIsUsbInserted(const QString &deviceKey, bool value)
{
    // Emits for every known key, even when the flag already had that value.
    if (!editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setIsUsbInserted(value); }))
        return;
    info() << "EMIT sigDeviceIsUsbInsertedChanged,deviceKey:" << deviceKey << "| newIsUsbInserted:" << value;
    emit sigDeviceIsUsbInsertedChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceIsUsed(const QString &deviceKey, bool value)
{
    bool changed = false;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        changed = d.getIsUsed() != value;
        d.setIsUsed(value);
    });
    if (!changed)
        return;
    info() << "EMIT sigDeviceIsUsedChanged,deviceKey :" << deviceKey << "| isUsed:" << value;
    emit sigDeviceIsUsedChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceIsUvcUsed(const QString &deviceKey, bool value)
{
    // Emits for every known key, whether or not the value changed; an unknown key is only logged.
    const bool found = editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        if (d.getIsUvcUsed() != value)
            d.setIsUvcUsed(value);
    });
    if (!found) {
        qWarning().noquote() << "Can not find deviceKey = " << deviceKey;
        return;
    }
    info() << "EMIT sigDeviceIsUvcUsedChanged,deviceKey :" << deviceKey << "| isUsed:" << value;
    emit sigDeviceIsUvcUsedChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceMacAddress(const QString &deviceKey, const QString &address)
{
    bool changed = false;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        // Compared before the setter, so an identical address emits nothing.
        changed = d.getMacAddress() != address;
        d.setMacAddress(address);
    });
    if (changed)
        emit sigDeviceMacAddressChanged(deviceKey, address);
}

void VideoDeviceManage::updateDeviceMicInfo(const QString &deviceKey, const std::optional<DeviceMicInfo> &info)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setDeviceMicInfo(info); });
    // Emitted whether or not a record with the key exists.
    emit sigDeviceMicInfoChanged(deviceKey, info);
}

void VideoDeviceManage::updateDevicePowerOnPosScreenshotPath(const QString &deviceKey, const QString &path)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setPowerOnPosScreenshotPath(path); });
    info() << "saveWiressDeviceListToJson triggered by updateDevicePowerOnPosScreenshotPath, deviceKey:" << deviceKey;
    // Saved directly, without a change signal of its own.
    saveWiressDeviceListToJson(m_savedListPath);
}

void VideoDeviceManage::updateDevicePresetPosConfig(const QString &deviceKey, const QList<PresetPosConfig> &list)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setPresetPosConfig(list); });
    // The signal also queues a save through the reaction connectOwnSignals sets up.
    emit sigDevicePresetPosListChanged(deviceKey, list);
}

void VideoDeviceManage::updateDevicePullParam(const QString &deviceKey, const QList<PushPullParam> &list)
{
    bool changed = false;
    // The setter's return value says whether the list differed, and only then is the change
    // announced.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { changed = d.setPullParams(list); });
    if (changed)
        emit sigDevicePullParamChanged(deviceKey, list);
}

void VideoDeviceManage::setDeviceReleaseNotes(const QString &deviceKey, const QMap<QString, QString> &notes)
{
    // Stored without any signal or save.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setReleaseNotes(notes); });
}

void VideoDeviceManage::updateDeviceSdCardInfo(const QString &deviceKey, const std::optional<SDCardInfo> &info)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setSdCardInfo(info); });
    emit sigSdCardInfoChanged(deviceKey, info);
}

void VideoDeviceManage::updateDeviceSdCardRecordInfo(const QString &deviceKey,
                                                     const std::optional<SDCardRecordInfo> &info)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setSdCardRecordInfo(info); });
    emit sigSdCardRecordInfoChanged(deviceKey, info);
}

void VideoDeviceManage::updateDeviceSn(const QString &deviceKey, const QString &sn, SnType type)
{
    // SnType values other than these two change nothing but are still announced. The record's key
    // is not rebuilt from the new serial.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        if (type == SnType::PackageSn)
            d.setPackageSn(sn);
        else if (type == SnType::DeviceSn)
            d.setDeviceSn(sn);
    });
    emit sigDeviceSnChanged(deviceKey, sn, type);
}

void VideoDeviceManage::updateDeviceSupportRename(const QString &deviceKey, bool value)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setSupportRename(value); });
    emit sigSupportRenameChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceSupportWbFineTune(const QString &deviceKey, bool value)
{
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setSupportWbFineTune(value); });
    emit sigSupportWbFineTuneChanged(deviceKey, value);
}

void VideoDeviceManage::updateDeviceUvcParams(const QString &deviceKey, const QHash<FilterParamKey, FilterParam> &params)
{
    // Stored without any signal or save.
    editDevice(deviceKey, [&](VideoDeviceInfo &d) { d.setUvcParams(params); });
}

// Replaces the whole record stored under the key. Returns false and emits nothing when the key is
// unknown.
bool VideoDeviceManage::updateVideoDeviceByKey(const QString &deviceKey, const VideoDeviceInfo &device)
{
    std::optional<VideoDeviceInfo> old;
    editDevice(deviceKey, [&](VideoDeviceInfo &d) {
        old = d;
        d = device;
    });
    if (!old)
        return false;
    emit deviceUpdated(deviceKey, device, *old);
    return true;
}

// The record takes type, product id, product name, device name and image from the plugged-in USB
// device with its key, but only when there is one and its generated type is supported. Otherwise
// the record is left unchanged.
void VideoDeviceManage::setProductInfoFromUsbDevice(VideoDeviceInfo &device)
{
    const std::shared_ptr<VXUsbDevice> usb = getUsbDeviceByDeviceKey(device.getDeviceKey());
    if (!usb)
        return;
    const DeviceType type = UsbHelperManage::getInstance()->generateDeviceType(device.getDeviceKey());
    if (!isSupportedType(type))
        return;
    const QString product = QString::fromStdString(usb->product);
    device.setDeviceType(type);
    device.setProductId(usb->productId);
    device.setProductName(product);
    device.setDeviceName(isWirelessDevice(type) ? product : VideoDeviceInfo::productNameForType(type));
    device.setDeviceImgUrl(QStringLiteral("qrc") + VideoDeviceInfo::deviceImageForType(type));
}

// Sets the index, and the type when one is given, then derives the status from the live sources
// for USB and Wi-Fi; other types keep their status. Unlike loading, a USB record that is not found
// is set back to Init and marked not inserted.
void VideoDeviceManage::updateDeviceStatus(VideoDeviceInfo &device, quint16 index, std::optional<ConnectedType> type)
{
    device.setDeviceIndex(index);
    if (type)
        device.setConnectedType(*type);
    switch (device.getConnectedType()) {
    case ConnectedType::USB_CONNECTED: {
        const bool found = getUsbDeviceByDeviceKey(device.getDeviceKey()) != nullptr;
        device.setConnectedSta(found ? ConnectedSta::Connected : ConnectedSta::Init);
        device.setIsUsbInserted(found);
        break;
    }
    case ConnectedType::WIFI_CONNECTED: {
        const auto &lookup = deviceRegistryHooks().generateConnStaByProductName;
        // Without the hook, or with no answer from it, status and saved flag keep their previous
        // values.
        if (const std::optional<ConnectedSta> sta = lookup ? lookup(device.getProductName()) : std::nullopt) {
            device.setConnectedSta(*sta);
            device.setIsSaved(true);
        }
        break;
    }
    default:
        break;
    }
}
