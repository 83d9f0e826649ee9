/*
 * Holds the central model of cameras, remote-control receivers, scenes, output settings and
 * per-device view settings. The constructor registers meta-types and makes sure the config
 * directory exists. It then runs the alpha-upgrade check, reloads scenes, reads the setting file
 * and lists present USB devices before connecting to the USB device manager. Output fields are
 * guarded by outputMutex_ because the converter's provider reads them from other threads. Device
 * lists, scenes and devicesMap_ are used without a lock. Output setters persist through
 * saveOutputSettingToFile, which rereads the file, sets one key and rewrites the devicesMap block.
 */
#include "VXModelManager.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/HotkeyManager.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/VXItemListModel.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/tool/RemakeableInstance.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace {

// Set at the end of construction and cleared first in the destructor. existingInstance therefore
// returns null before construction finishes and after destruction starts, and it never creates an
// object.
std::atomic<VXModelManager *> g_liveInstance{nullptr};

// The type stored in every remote-control receiver record and sent with its signals.
// getProductName maps it to "REMOTE".
constexpr std::uint32_t kRemoteType = 219;

} // namespace

// --- singleton and seams

VXModelManager *VXModelManager::getInstance()
{
    return remakeable::get<VXModelManager>([] { return new VXModelManager; });
}

void VXModelManager::resetForTests()
{
    remakeable::drop<VXModelManager>();
}

VXModelManager *VXModelManager::existingInstance()
{
    return g_liveInstance.load(std::memory_order_acquire);
}

VXModelManager::FirmwareUpgradeLink &VXModelManager::firmwareUpgradeLink()
{
    // A function-local static, so the link exists before any instance and is not tied to one.
    // setFirmwareUpgradeLink replaces it as a whole.
    static FirmwareUpgradeLink link;
    return link;
}

void VXModelManager::setFirmwareUpgradeLink(FirmwareUpgradeLink link)
{
    firmwareUpgradeLink() = std::move(link);
}

VXDeviceLocalInfo VXModelManager::makeLocalInfo(const QString &version, const QString &deviceKey)
{
    VXDeviceLocalInfo info;
    // Both version fields get the same text, and sn receives the device key, not the bare serial
    // number.
    info.version = version;
    info.displayVersion = version;
    info.sn = deviceKey;
    return info;
}

void VXModelManager::setSceneActiveQuery(std::function<bool()> query)
{
    sceneActiveQuery_ = std::move(query);
}

bool VXModelManager::isSceneActive() const
{
    // With no query installed the scene counts as inactive, so settings changes go through.
    return sceneActiveQuery_ && sceneActiveQuery_();
}

void VXModelManager::onApplicationQuit() {}

HotkeyManager *VXModelManager::getHotkeyManager()
{
    return HotkeyManager::getInstance();
}

VXModelManager::VXModelManager()
    : QObject(nullptr)
{
    // Registered before any signal carrying these types is connected or emitted further down.
    registerVXDeviceSettingMetaTypes();
    qRegisterMetaType<VXDeviceScene>();
    qRegisterMetaType<DeviceType>();

    const QString configPath = FileStoreManager::getConfigPath();
    if (!QDir(configPath).exists()) {
        if (QDir().mkpath(configPath))
            qDebug() << "Directory created successfully!";
        else
            qDebug() << "Failed to create directory!";
    }
    // Concatenated without a separator, so the config path must already end in one.
    settingFilePath_ = configPath + QStringLiteral("settingViewConfig.json");

    // Order matters here. updateDeviceStatus, reached from initDeviceList, does nothing while
    // scenesMap_ is empty, so scenes must be loaded first.
    checkAlphaUpgrade();
    reloadScenes();
    loadSettingData();
    initDeviceList();

    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // Queued, so a list change reported inside the USB manager's own call reaches this object
    // later, through its event loop.
    connect(usb, &UsbDeviceManager::deviceListChanged, this, &VXModelManager::checkDevicesConnect,
            Qt::QueuedConnection);
    connect(usb, &UsbDeviceManager::remoteAddedSig, this, &VXModelManager::onRemoteAdded);
    connect(usb, &UsbDeviceManager::remoteRemovedSig, this, &VXModelManager::onRemoteRemoved);
    // Saving scenes runs as the handler of sigSaveDataToFile; emitting that signal is how a save
    // is requested.
    connect(this, &VXModelManager::sigSaveDataToFile, this, &VXModelManager::saveScenes);
    // Never given a parent: it lives as long as this object.
    itemListModel_ = new VXItemListModel();
    // Optional hook: versions are refreshed on JSON info updates only when the link carries a
    // subscriber.
    if (const auto &subscribe = firmwareUpgradeLink().subscribeJsonInfoUpdated)
        subscribe(this, [this] { refreshVersions(); });

    // The provider copies the indexes and path under outputMutex_, the same lock the setters and
    // loadSettingData take. The converter thus gets a consistent set from its own thread.
    UIToAVConverter::getInstance()->setOutputSettingsProvider([this] {
        QMutexLocker locker(&outputMutex_);
        UIToAVConverter::OutputSettings settings;
        settings.outputCapabilIndex = outputCapabilIndex_;
        settings.outputRateIndex = outputRateIndex_;
        settings.outputChannelIndex = outputChannelIndex_;
        settings.outputFormIndex = outputFormIndex_;
        settings.recordTimeIndex = recordTimeIndex_;
        settings.outputPath = outputPath_;
        return settings;
    });
    // This release store pairs with the acquire load in existingInstance. A thread that sees the
    // pointer also sees the finished construction.
    g_liveInstance.store(this, std::memory_order_release);
}

VXModelManager::~VXModelManager()
{
    // Cleared before anything else is torn down. The provider is then emptied, so the converter
    // stops calling into this object and uses default settings.
    g_liveInstance.store(nullptr, std::memory_order_release);
    // The converter outlives this object: it was made during its construction.
    UIToAVConverter::getInstance()->setOutputSettingsProvider({});
    delete itemListModel_.data();
}

// --- device keys, types and names

QString VXModelManager::makeDeviceKey(ushort vid, ushort pid, const QString &sn)
{
    // The product id comes first. Example: vid 10, pid 192 and serial "AB" give "192_10_AB".
    return QStringLiteral("%1_%2_%3").arg(pid).arg(vid).arg(sn);
}

quint16 VXModelManager::productIdFromKey(const QString &key)
{
    // Reads the part before the first underscore; a non-numeric part gives 0. Example: "192_10_AB"
    // gives 192.
    return static_cast<quint16>(key.split(QLatin1Char('_')).value(0).toInt());
}

DeviceType VXModelManager::knownDeviceType(quint16 realProductId)
{
    // Only the listed ids pass through as their own type. Any other id, including the receiver
    // type 219, gives 0xFFFF.
    switch (realProductId) {
    case 155:
    case 165:
    case 192:
    case 198:
    case 199:
    case 200:
    case 230:
        return static_cast<DeviceType>(realProductId);
    default:
        return static_cast<DeviceType>(0xFFFF);
    }
}

QString VXModelManager::getProductName(int type)
{
    // Names exist only for the listed types. Any other value, including 0xFFFF, gives an empty
    // string.
    switch (type) {
    case 192: return QStringLiteral("TAVRO ORBI");
    case 199: return QStringLiteral("TAVRO Zeff");
    case 200: return QStringLiteral("TAVRO Zeff+");
    case 155: return QStringLiteral("W520");
    case 165: return QStringLiteral("Z27T4K");
    case 230: return QStringLiteral("W310");
    case 219: return QStringLiteral("REMOTE");
    default: return {};
    }
}

namespace {

DeviceType typeOfRecord(const VXDeviceSetting &record)
{
    // A record without a reported product id takes its type unfiltered from the key's product id.
    // Other records go through knownDeviceType.
    if (record.realProductId == 0)
        return static_cast<DeviceType>(VXModelManager::productIdFromKey(record.serialNumber));
    return VXModelManager::knownDeviceType(record.realProductId);
}

} // namespace

DeviceType VXModelManager::getDeviceType(const QString &key) const
{
    // The device list is searched first, then only the current scene's devices. Remote receivers
    // are not searched. A key found in neither gives 0xFFFF.
    for (const VXDeviceSetting &record : deviceList_) {
        if (record.serialNumber == key)
            return typeOfRecord(record);
    }
    const auto scene = scenesMap_.constFind(currentScene_);
    if (scene != scenesMap_.cend()) {
        for (const VXDeviceSetting &record : scene->deviceList) {
            if (record.serialNumber == key)
                return typeOfRecord(record);
        }
    }
    return static_cast<DeviceType>(0xFFFF);
}

void VXModelManager::fillDeviceSetting(const VXUsbDevice &device, int position, VXDeviceSetting &out)
{
    // Reset first, so fields not set here get their defaults instead of keeping the previous
    // contents of out.
    out = VXDeviceSetting();
    out.index = static_cast<int>(device.index);
    out.manufacturer = QString::fromStdString(device.manufacturer);
    out.product = QString::fromStdString(device.product);
    out.productId = device.productId;
    out.vendorId = device.vendorId;
    out.serialNumber = makeDeviceKey(device.vendorId, device.productId, QString::fromStdString(device.serialNumber));
    // Position is 0-based and order is 1-based: the third device listed gets order 3.
    out.order = position + 1;
    out.isOnline = true;
    // The type comes from the key's leading part, which is the device's product id.
    out.type = productIdFromKey(out.serialNumber);
    out.realProductId = device.realProductId;
}

void VXModelManager::fillRemoteSetting(const VXRemoteDevice &remote, int order, VXDeviceSetting &out)
{
    out = VXDeviceSetting();
    out.index = static_cast<int>(remote.index);
    out.vendorId = remote.vendorId;
    out.productId = remote.productId;
    // The HID path takes the serial number's place in the key.
    out.serialNumber = makeDeviceKey(remote.vendorId, remote.productId, QString::fromStdString(remote.hidPath));
    out.product = QStringLiteral("Remote");
    out.order = order;
    out.isOnline = true;
    out.type = kRemoteType;
}

// --- devices

void VXModelManager::initDeviceList()
{
    const QList<VXUsbDevice> devices = UsbDeviceManager::getInstance()->getVxUsbDevices();
    for (int position = 0; position < devices.size(); ++position) {
        const VXUsbDevice &device = devices.at(position);
        VXDeviceSetting setting;
        fillDeviceSetting(device, position, setting);
        deviceList_.append(setting);
        // Four slots; later cameras are listed without one.
        if (setting.order <= 4) {
            deviceSettingMap_.insert(setting.order, setting);
            // Sent only for devices that got a slot. It carries both the key and the raw serial
            // number.
            emit sigDeviceSettingListChanged(setting.serialNumber, true, setting.productId, setting.vendorId,
                                             QString::fromStdString(device.serialNumber), setting.product,
                                             setting.realProductId);
        }
    }
    // Scene records are refreshed only when a camera is present. Receivers found at startup are
    // then added through the same handler as live announcements.
    if (!devices.isEmpty())
        updateDeviceStatus();

    for (const VXRemoteDevice &remote : UsbDeviceManager::getInstance()->getVxRemoteDevices())
        onRemoteAdded(remote.vendorId, remote.productId, QString::fromStdString(remote.hidPath), remote.index);
}

void VXModelManager::checkDevicesConnect() {}

VXDeviceSetting *VXModelManager::findDeviceSetting(const QString &key)
{
    // Cameras are searched before receivers. The returned pointer points into the lists
    // themselves, so it goes stale once either list changes.
    for (VXDeviceSetting &record : deviceList_) {
        if (record.serialNumber == key)
            return &record;
    }
    for (auto &remote : remoteList_) {
        if (remote.second.serialNumber == key)
            return &remote.second;
    }
    return nullptr;
}

bool VXModelManager::isDeviceConnected(const QString &key) const
{
    // Asks the USB device manager on every call rather than reading deviceList_, so the answer
    // reflects the bus as it is now.
    const QList<VXUsbDevice> devices = UsbDeviceManager::getInstance()->getVxUsbDevices();
    return std::any_of(devices.cbegin(), devices.cend(), [&key](const VXUsbDevice &device) {
        return makeDeviceKey(device.vendorId, device.productId, QString::fromStdString(device.serialNumber)) == key;
    });
}

void VXModelManager::updateDeviceSettingOrder(const QList<QString> &keys)
{
    // The map is rebuilt from scratch. An empty key is skipped without using a slot, while a key
    // missing from deviceList_ uses a slot but leaves it empty. Example: "a", "", "x", "b" with x
    // unknown puts a at 1 and b at 3.
    deviceSettingMap_.clear();
    int slot = 1;
    for (const QString &key : keys) {
        qDebug() << "updateDeviceSettingOrder key:" << key;
        if (key.isEmpty())
            continue;
        for (const VXDeviceSetting &record : deviceList_) {
            if (record.serialNumber == key) {
                VXDeviceSetting copy = record;
                copy.order = slot;
                deviceSettingMap_.insert(slot, copy);
            }
        }
        ++slot;
    }
    emit sigDeviceSettingMapChanged(deviceSettingMap_);
}

void VXModelManager::updateDeviceStatus()
{
    // With no scenes there is nothing to mark and no signal is sent.
    if (scenesMap_.isEmpty())
        return;
    for (auto scene = scenesMap_.begin(); scene != scenesMap_.end(); ++scene) {
        for (VXDeviceSetting &record : scene->deviceList) {
            const QList<VXUsbDevice> devices = UsbDeviceManager::getInstance()->getVxUsbDevices();
            bool found = false;
            for (const VXUsbDevice &device : devices) {
                // A record found on the bus gets fresh identity fields. A record not found keeps
                // its fields and is only marked offline.
                if (record.serialNumber
                    != makeDeviceKey(device.vendorId, device.productId, QString::fromStdString(device.serialNumber)))
                    continue;
                found = true;
                record.index = static_cast<int>(device.index);
                record.manufacturer = QString::fromStdString(device.manufacturer);
                record.product = QString::fromStdString(device.product);
                record.productId = device.productId;
                record.vendorId = device.vendorId;
                record.serialNumber =
                    makeDeviceKey(device.vendorId, device.productId, QString::fromStdString(device.serialNumber));
                record.type = productIdFromKey(record.serialNumber);
            }
            record.isOnline = found;
            emit sigUpdateStatus(record.serialNumber, found);
        }
        qDebug() << "deviceList added or delete for mainPage";
        // One signal per scene, sent after all of that scene's records have been updated.
        emit sigSceneDeviceListChanged(scene.key(), scene->deviceList);
    }
}

// --- remote-control receivers

void VXModelManager::onRemoteAdded(ushort vid, ushort pid, QString sn, uint index)
{
    // The receivers present at construction are listed from the USB device
    // manager's list, and their announcements may still be on their way.
    for (const auto &remote : std::as_const(remoteList_)) {
        // Receivers are told apart only by the USB manager's index, so an index already listed is
        // ignored.
        if (remote.first == static_cast<int>(index))
            return;
    }
    VXRemoteDevice remote(vid, pid, sn.toStdString(), 0);
    remote.index = index;
    VXDeviceSetting setting;
    // The order is the list size after appending, so the first receiver gets 1.
    fillRemoteSetting(remote, remoteList_.size() + 1, setting);
    remoteList_.append({static_cast<int>(index), setting});
    emit sigRemoteDevicesChanged(remoteList_.size());
    emit sigRemoteDeviceAdded(setting.serialNumber, QString(), sn, setting.product,
                              static_cast<DeviceType>(kRemoteType));
}

void VXModelManager::onRemoteRemoved(ushort, ushort, QString, uint index)
{
    // Only the first entry with the index is removed. The count signal goes out even when nothing
    // matched.
    for (int i = 0; i < remoteList_.size(); ++i) {
        if (remoteList_.at(i).first != static_cast<int>(index))
            continue;
        emit sigRemoteDeviceRemoved(remoteList_.at(i).second.serialNumber, static_cast<DeviceType>(kRemoteType));
        remoteList_.removeAt(i);
        break;
    }
    emit sigRemoteDevicesChanged(remoteList_.size());
}

void VXModelManager::removeAllRemoteDevices()
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // Entries are taken from the back. Each is dropped from the USB device manager before its
    // removal is signalled, and a final count of 0 follows.
    while (!remoteList_.isEmpty()) {
        const auto remote = remoteList_.takeLast();
        usb->removeRemoteByIndex(static_cast<std::uint32_t>(remote.first));
        emit sigRemoteDeviceRemoved(remote.second.serialNumber, static_cast<DeviceType>(kRemoteType));
    }
    emit sigRemoteDevicesChanged(0);
}

void VXModelManager::onWhiteBoardScanComplete(int devIndex, bool isSucceed)
{
    emit sigWhiteBoardScanComplete(static_cast<uint>(devIndex), isSucceed);
}

// --- output settings

void VXModelManager::setOutputField(int &field, int value, const QString &key)
{
    {
        // The lock covers only the assignment. The file write runs outside it, so the converter's
        // provider never waits on disk access.
        QMutexLocker locker(&outputMutex_);
        field = value;
    }
    saveOutputSettingToFile(key, QString::number(value));
}

void VXModelManager::setOutputCapabilIndex(int index)
{
    // The view hears of the choice even while a scene is active; only storing and saving are
    // skipped then.
    emit sigUpdateCapabilToView(index);
    if (!isSceneActive())
        setOutputField(outputCapabilIndex_, index, QStringLiteral("outputCapabilIndex"));
}

void VXModelManager::updateCapabilToSetting(int index)
{
    emit sigUpdateCapabilToSetting(index);
}

void VXModelManager::updateMode(int mode)
{
    qDebug() << "VXModelManager updateMode" << mode;
    {
        QMutexLocker locker(&outputMutex_);
        outputModeIndex_ = mode;
    }
    // Any nonzero mode counts as true.
    emit sigOutputModeChange(mode != 0);
    saveOutputSettingToFile(QStringLiteral("outputModeIndex"), QString::number(mode));
}

void VXModelManager::setOutputChannelIndex(int index)
{
    setOutputField(outputChannelIndex_, index, QStringLiteral("outputChannelIndex"));
}

void VXModelManager::setOutputRateIndex(int index)
{
    setOutputField(outputRateIndex_, index, QStringLiteral("outputRateIndex"));
}

void VXModelManager::setOutputFormIndex(int index)
{
    setOutputField(outputFormIndex_, index, QStringLiteral("outputFormIndex"));
}

void VXModelManager::setOutputPath(const QString &path)
{
    {
        QMutexLocker locker(&outputMutex_);
        outputPath_ = path;
    }
    saveOutputSettingToFile(QStringLiteral("outputPath"), path);
    emit sigUpdateRecordPath(path);
}

void VXModelManager::setRecordTime(int index, int minute)
{
    {
        QMutexLocker locker(&outputMutex_);
        recordTimeIndex_ = index;
        recordTimeMinutes_ = minute;
    }
    emit sigRecordTimeChanged(minute);
}

int VXModelManager::getOutputCapabilIndex() const
{
    return lockedOutput(outputCapabilIndex_);
}

int VXModelManager::getOutputModeIndex() const
{
    return lockedOutput(outputModeIndex_);
}

int VXModelManager::getOutputChannelIndex() const
{
    return lockedOutput(outputChannelIndex_);
}

int VXModelManager::getOutputRateIndex() const
{
    return lockedOutput(outputRateIndex_);
}

int VXModelManager::getOutputFormIndex() const
{
    return lockedOutput(outputFormIndex_);
}

QString VXModelManager::getOutputPath() const
{
    return lockedOutput(outputPath_);
}

int VXModelManager::getRecordTime() const
{
    return lockedOutput(recordTimeMinutes_);
}

// --- the setting file

namespace {

const QString kInvalidDocument = QStringLiteral("Failed to load or parse JSON document.");

} // namespace

void VXModelManager::loadSettingData()
{
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(settingFilePath_);
    // An unreadable file leaves every output field and devicesMap_ unchanged and clears the
    // agreement text, and the signals below still go out. A readable but empty object changes
    // nothing.
    if (document.isNull() || !document.isObject()) {
        qWarning().noquote() << kInvalidDocument;
        agreeText_.clear();
    } else if (const QJsonObject root = document.object(); !root.isEmpty()) {
        {
            QMutexLocker locker(&outputMutex_);
            const std::pair<const char *, int *> indexes[] = {
                {"outputCapabilIndex", &outputCapabilIndex_}, {"outputModeIndex", &outputModeIndex_},
                {"outputChannelIndex", &outputChannelIndex_}, {"outputRateIndex", &outputRateIndex_},
                {"outputFormIndex", &outputFormIndex_},
            };
            // Stored as decimal text; anything else reads as 0.
            for (const auto &[key, member] : indexes) {
                if (root.contains(QLatin1String(key)))
                    *member = root.value(QLatin1String(key)).toString().toInt();
            }
            // Read without checking for the key, so a missing key empties the path, which the
            // check below then replaces.
            outputPath_ = root.value(QLatin1String("outputPath")).toString();
        }
        if (root.contains(QLatin1String("isAgree")))
            agreeText_ = root.value(QLatin1String("isAgree")).toString();

        // Cleared only when the file has content, then refilled. Entries that are not objects are
        // logged and skipped.
        devicesMap_.clear();
        const QJsonValue devices = root.value(QLatin1String("devicesMap"));
        if (devices.isObject()) {
            const QJsonObject members = devices.toObject();
            for (auto member = members.begin(); member != members.end(); ++member) {
                if (!member.value().isObject()) {
                    qWarning() << "[SceneConfig] Invalid device entry:" << member.key();
                    continue;
                }
                VXDeviceViewConfig config;
                config.fromJson(member.value().toObject());
                devicesMap_.insert(member.key(), config);
            }
        }
    }
    emit sigAgreeFlag();

    int capability = 0;
    int mode = 0;
    {
        QMutexLocker locker(&outputMutex_);
        const QFileInfo folder(outputPath_);
        // Only for this run: the file keeps what the user chose.
        if (outputPath_.isEmpty() || !folder.exists() || !folder.isDir())
            outputPath_ = FileStoreManager::getMoviePath();
        // Copied under the lock so that the signals can be emitted outside it.
        capability = outputCapabilIndex_;
        mode = outputModeIndex_;
    }
    emit sigUpdateCapabilToView(capability);
    emit sigUpdateCapabilToSetting(capability);
    emit sigOutputModeChange(mode != 0);
}

void VXModelManager::saveOutputSettingToFile(const QString &key, const QVariant &value)
{
    // Read-modify-write: other keys in the file survive. devicesMap, however, is always rewritten
    // from memory, and entries with an empty key are left out.
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(settingFilePath_);
    QJsonObject root;
    if (document.isNull() || !document.isObject())
        qWarning().noquote() << kInvalidDocument;
    else
        root = document.object();

    // fromVariant keeps the value's type. Indexes arrive as text from QString::number, which is
    // the form loadSettingData's toString().toInt() expects.
    root.insert(key, QJsonValue::fromVariant(value));
    QJsonObject devices;
    for (auto entry = devicesMap_.cbegin(); entry != devicesMap_.cend(); ++entry) {
        if (!entry.key().isEmpty())
            devices.insert(entry.key(), entry.value().toJson());
    }
    root.insert(QLatin1String("devicesMap"), devices);

    // A file that could not be read is kept aside, never replaced.
    if (!FileStoreManager::setAsideUnreadableJsonFile(settingFilePath_))
        return;
    FileStoreManager::writeJsonDocumentToFile(settingFilePath_, QJsonDocument(root));
}

// --- per-device view settings

void VXModelManager::updateViewConfig(const QString &key, const std::function<void(VXDeviceViewConfig &)> &change)
{
    // While a scene is active the change is dropped, not deferred.
    if (isSceneActive())
        return;
    // operator[] creates a default config for an unknown key before the change is applied.
    change(devicesMap_[key]);
    // The save rewrites devicesMap from memory, which persists this change. It also stores the key
    // testFlag as true.
    saveOutputSettingToFile(QStringLiteral("testFlag"), true);
}

void VXModelManager::updateHorizontalFlip(const QString &key, bool flag)
{
    updateViewConfig(key, [flag](VXDeviceViewConfig &config) { config.setHorizontalFlip(flag); });
}

void VXModelManager::updateVerticalFlip(const QString &key, bool flag)
{
    updateViewConfig(key, [flag](VXDeviceViewConfig &config) { config.setVerticalFlip(flag); });
}

void VXModelManager::updateRotationType(const QString &key, int value)
{
    updateViewConfig(key, [value](VXDeviceViewConfig &config) { config.setRotationType(value); });
}

void VXModelManager::updateScalingFactor(const QString &key, double factor)
{
    updateViewConfig(key, [factor](VXDeviceViewConfig &config) { config.setScalingFactor(factor); });
}

bool VXModelManager::getHorizontalFlip(const QString &key) const
{
    // An unknown key reads as no flip, rotation 0 and defaultScalingFactor_, and no entry is
    // added.
    const auto entry = devicesMap_.constFind(key);
    return entry != devicesMap_.cend() && entry->getHorizontalFlip();
}

bool VXModelManager::getVerticalFlip(const QString &key) const
{
    const auto entry = devicesMap_.constFind(key);
    return entry != devicesMap_.cend() && entry->getVerticalFlip();
}

int VXModelManager::getRotationType(const QString &key) const
{
    const auto entry = devicesMap_.constFind(key);
    return entry != devicesMap_.cend() ? entry->getRotationType() : 0;
}

double VXModelManager::getScalingFactor(const QString &key) const
{
    const auto entry = devicesMap_.constFind(key);
    return entry != devicesMap_.cend() ? entry->getScalingFactor() : defaultScalingFactor_;
}

// --- the application configuration's switches

bool VXModelManager::isReleaseMode() const
{
    // These are direct forwards to the application configuration; nothing is cached here.
    return AppConfig::getInstance()->ReleaseMode();
}

bool VXModelManager::isUpdateRoot() const
{
    return AppConfig::getInstance()->isUpdateRoot();
}

bool VXModelManager::isObsFpsCheck() const
{
    return AppConfig::getInstance()->obsFPSCheck();
}

int VXModelManager::getFfmpegLogLevel() const
{
    return AppConfig::getInstance()->ffmpegLogLevel();
}

int VXModelManager::getLanguageType() const
{
    return AppConfig::getInstance()->LanguageType();
}

bool VXModelManager::getGuideFlag() const
{
    return AppConfig::getInstance()->GuideFlag();
}

void VXModelManager::setGuideFlag(bool flag)
{
    AppConfig::getInstance()->setGuideFlag(flag);
}

void VXModelManager::setLanguageType(int type)
{
    AppConfig::getInstance()->setLanguageType(type);
}

void VXModelManager::checkAlphaUpgrade()
{
    // Release builds skip the whole check, including the signal.
    if (AppConfig::getInstance()->ReleaseMode())
        return;
    // The test-server switch is used only when the link provides one. The signal goes out either
    // way.
    if (const auto &useTestServer = firmwareUpgradeLink().useTestServer)
        useTestServer();
    emit sigAlphaUpgrade();
}
