/*
 * Mirrors the controlled camera into a JSON snapshot and two lists of card rows for the device
 * page. The constructor wires the registry and facade signals. onControlledDeviceChanged loads the
 * whole snapshot, and each later signal writes one key, filtered by the snapshot's device key or
 * by the registry's controlled key. Every deviceInfoChanged emission is connected to
 * onDeviceInfoChanged, which copies snapshot values into the rows, so a patch reaches the card
 * with no further call. The rows are kept twice: as plain ListItemData, for copying and as the
 * template for the next refill, and as JSON objects with icon URLs and a v-prefixed firmware value
 * for the views.
 */
#include "DeviceInfoVM.h"

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/view_model/account/NotifyingSetter.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonValue>
#include <QStringList>

namespace {

// Must equal the context named in each QT_TRANSLATE_NOOP mark below, or the lookup misses the
// entries those marks register.
const char *const kContext = "TAVROSTUDIO";

// Resource paths start with a colon, and setDeviceInfoOptions prepends qrc, which gives
// qrc:res2/data/image/icon/live/icon_line_edit.svg for the views.
const QString kEditIcon = QStringLiteral(":res2/data/image/icon/live/icon_line_edit.svg");
const QString kCopyIcon = QStringLiteral(":res2/data/image/icon/copy/blue.svg");

VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

QString translated(const char *key)
{
    return QCoreApplication::translate(kContext, key);
}

// The type's own rename capability, or the device's report that it can be
// renamed.
bool canRename(DeviceType type, bool supportRename)
{
    return DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_RENAME) || supportRename;
}

} // namespace

DeviceInfoVM::DeviceInfoVM(QObject *parent)
    : QObject(parent)
{
    initInfoOptions();

    VideoDeviceManage *devices = &registry();
    DeviceControlManage *control = DeviceControlManage::getInstance();
    LanguageManagerV2 *language = LanguageManagerV2::getInstance();
    // Registry signals carry a device key, and each handler below checks it against the snapshot
    // or the controlled device before writing.
    connect(devices, &VideoDeviceManage::controlledDeviceChanged, this, &DeviceInfoVM::onControlledDeviceChanged);
    connect(devices, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this,
            &DeviceInfoVM::onDeviceConnectedTypeChanged);
    connect(devices, &VideoDeviceManage::sigDeviceConnectedStaChanged, this,
            &DeviceInfoVM::onDeviceConnectedStaChanged);
    connect(devices, &VideoDeviceManage::sigDeviceSnChanged, this, &DeviceInfoVM::onDeviceSnChanged);
    connect(devices, &VideoDeviceManage::sigConnWifiChanged, this, &DeviceInfoVM::onConnWifiChanged);
    // Connected before the initial load below, so the first snapshot already fills the row values;
    // from here on every patch or full load refreshes the rows.
    connect(this, &DeviceInfoVM::deviceInfoChanged, this, &DeviceInfoVM::onDeviceInfoChanged);
    connect(devices, &VideoDeviceManage::sigFirewareVersionChanged, this, &DeviceInfoVM::onFirewareVersionChanged);
    connect(devices, &VideoDeviceManage::sigMajorVerChanged, this, &DeviceInfoVM::onMajorVerChanged);
    connect(devices, &VideoDeviceManage::sigNewestFirewareVerChanged, this,
            &DeviceInfoVM::onNewestFirewareVerChanged);
    connect(devices, &VideoDeviceManage::sigIsNeedUpdateFirewareChanged, this,
            &DeviceInfoVM::onIsNeedUpdateFirewareChanged);
    connect(devices, &VideoDeviceManage::sigSdCardInfoChanged, this, &DeviceInfoVM::onSdCardInfoChanged);
    connect(devices, &VideoDeviceManage::sigDeviceCtrlConfigChanged, this, &DeviceInfoVM::onDeviceCtrlConfigChanged);
    connect(devices, &VideoDeviceManage::sigCustomDeviceNameChanged, this, &DeviceInfoVM::onCustomDeviceNameChanged);
    connect(devices, &VideoDeviceManage::sigSupportRenameChanged, this, &DeviceInfoVM::onSupportRenameChanged);
    connect(devices, &VideoDeviceManage::sigDeviceBatteryLevelChanged, this,
            &DeviceInfoVM::onDeviceBatteryLevelChanged);
    connect(devices, &VideoDeviceManage::sigDeviceIsChargingChanged, this, &DeviceInfoVM::onDeviceIsChargingChanged);
    connect(devices, &VideoDeviceManage::sigDeviceMacAddressChanged, this, &DeviceInfoVM::onDeviceMacAddressChanged);
    connect(devices, &VideoDeviceManage::sigDeviceIsUsbInsertedChanged, this,
            &DeviceInfoVM::onDeviceIsUsbInsertedChanged);
    connect(control, &DeviceControlManage::sigSdFormatted, this, &DeviceInfoVM::onSdFormatted);
    // The dialog's loading flag follows the request: it is true only while the request is
    // Requesting and is cleared by whatever final state onSdFormatted stores.
    connect(this, &DeviceInfoVM::sdFormatReqStaChanged, this,
            [this](RequestSta sta) { setIsSdFormatDlgLoading(sta == RequestSta::Requesting); });
    // First the texts read on demand (the button text, the display name),
    // then, connected below, the row labels.
    connect(language, &LanguageManagerV2::languageChanged, this, &DeviceInfoVM::deviceInfoChanged);

    // Loads the device controlled right now; with none, the snapshot and rows stay empty until
    // controlledDeviceChanged fires.
    onControlledDeviceChanged(devices->getControlledDevice());

    connect(language, &LanguageManagerV2::languageChanged, this, &DeviceInfoVM::retranslateOptions);
    connect(control, &DeviceControlManage::sigShowResetFactoryResult, this, &DeviceInfoVM::onShowResetFactoryResult);
}

// --- properties

void DeviceInfoVM::setDeviceInfo(const QJsonObject &deviceInfo)
{
    deviceInfo_ = deviceInfo;
    normalizeNewestVersion(deviceInfo_);
    // The announcement also runs onDeviceInfoChanged, so the rows pick up the new values.
    emit deviceInfoChanged();
}

QString DeviceInfoVM::displayDeviceName() const
{
    return registry().getDeviceDisplayName(deviceInfo_.value(QLatin1String("deviceKey")).toString());
}

void DeviceInfoVM::setIsCharging(bool value)
{
    setNotifying(this, isCharging_, value, &DeviceInfoVM::isChargingChanged);
}

void DeviceInfoVM::setBatteryLevel(uchar value)
{
    setNotifying(this, batteryLevel_, value, &DeviceInfoVM::batteryLevelChanged);
}

void DeviceInfoVM::setSdFormatReqSta(RequestSta value)
{
    setNotifying(this, sdFormatReqSta_, value, &DeviceInfoVM::sdFormatReqStaChanged);
}

void DeviceInfoVM::setIsSdFormatDlgLoading(bool value)
{
    setNotifying(this, isSdFormatDlgLoading_, value, &DeviceInfoVM::isSdFormatDlgLoadingChanged);
}

void DeviceInfoVM::setIsSdFormatDlgOpen(bool value)
{
    setNotifying(this, isSdFormatDlgOpen_, value, &DeviceInfoVM::isSdFormatDlgOpenChanged);
}

void DeviceInfoVM::setIsWirelessDevice(bool value)
{
    setNotifying(this, isWirelessDevice_, value, &DeviceInfoVM::isWirelessDeviceChanged);
}

void DeviceInfoVM::setCanEditDeviceName(bool value)
{
    setNotifying(this, canEditDeviceName_, value, &DeviceInfoVM::canEditDeviceNameChanged);
}

void DeviceInfoVM::setIsHdrFpsLimited(bool value)
{
    setNotifying(this, isHdrFpsLimited_, value, &DeviceInfoVM::isHdrFpsLimitedChanged);
}

void DeviceInfoVM::setSupportsTrackEverything(bool value)
{
    setNotifying(this, supportsTrackEverything_, value, &DeviceInfoVM::supportsTrackEverythingChanged);
}

void DeviceInfoVM::setSupportsRollAxis(bool value)
{
    setNotifying(this, supportsRollAxis_, value, &DeviceInfoVM::supportsRollAxisChanged);
}

void DeviceInfoVM::setSupportsStabilization(bool value)
{
    setNotifying(this, supportsStabilization_, value, &DeviceInfoVM::supportsStabilizationChanged);
}

void DeviceInfoVM::setSupportsGestureYes(bool value)
{
    setNotifying(this, supportsGestureYes_, value, &DeviceInfoVM::supportsGestureYesChanged);
}

// --- invokables

QJsonObject DeviceInfoVM::getInfoByKey(const QString &deviceKey) const
{
    // An empty key would name the controlled device to the registry.
    if (deviceKey.isEmpty())
        return {};
    const std::optional<VideoDeviceInfo> device = registry().getVideoDeviceByKey(deviceKey);
    if (!device)
        return {};
    QJsonObject info = device->toUiJson();
    normalizeNewestVersion(info);
    return info;
}

bool DeviceInfoVM::copyDeviceInfo()
{
    QString text;
    // Built from the plain rows, not the JSON ones, so the firmware value goes out without the v
    // prefix the card shows; the call always reports true.
    for (const ListItemData &row : std::as_const(deviceInfoOptions_))
        text += row.label() + QLatin1Char(':') + row.children() + QLatin1Char('\n');
    text += QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    return true;
}

void DeviceInfoVM::changeDeviceMode(const QString &deviceKey, int deviceMode)
{
    // The view passes the enum's numeric value, which is cast as given.
    DeviceControlManage::getInstance()->sendSetDeviceMode(deviceKey, static_cast<DeviceMode>(deviceMode));
}

void DeviceInfoVM::formatSdCard(const QString &deviceKey)
{
    // Set before sending so the loading flag is on before any reply can arrive; onSdFormatted
    // later stores the device's final state.
    setSdFormatReqSta(RequestSta::Requesting);
    DeviceControlManage::getInstance()->sendSetSdcardFormat(deviceKey);
}

QString DeviceInfoVM::withVersionPrefix(const QString &version)
{
    // Empty parts are kept so the separators survive the join: "1.0//2.1" becomes "v1.0//v2.1",
    // and an empty string stays empty. Parts that already start with v are left alone, so
    // normalising twice changes nothing.
    QStringList parts = version.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (QString &part : parts) {
        if (!part.isEmpty() && !part.startsWith(QLatin1Char('v')))
            part.prepend(QLatin1Char('v'));
    }
    return parts.join(QLatin1Char('/'));
}

// --- the controlled device and the rows

void DeviceInfoVM::retranslateOptions()
{
    // Reloads the controlled device in full, which rebuilds the rows with labels in the new
    // language.
    onControlledDeviceChanged(registry().getControlledDevice());
}

void DeviceInfoVM::onControlledDeviceChanged(DeviceKeyIndexPair, DeviceKeyIndexPair)
{
    // Without a controlled device, the previous snapshot, rows and flags are left as they were.
    const std::optional<VideoDeviceInfo> device = registry().getControlledVideoDevice();
    if (!device)
        return;
    // A full replacement: keys patched earlier, such as batteryReported or deviceCtrlConfig, are
    // gone unless toUiJson carries them.
    deviceInfo_ = device->toUiJson();
    normalizeNewestVersion(deviceInfo_);
    // This refill still uses the previous device's row set; initInfoOptions below replaces it for
    // the new type.
    emit deviceInfoChanged();

    // Both handlers below filter on the controlled key, which this key is, so their filters pass.
    const QString deviceKey = device->getDeviceKey();
    // A level the device never reported stays out of the snapshot's
    // reported state, so the battery gauge shows nothing rather than 0 %.
    if (device->getBatteryReported())
        onDeviceBatteryLevelChanged(deviceKey, uchar(device->getBatteryLevel()));
    else
        setBatteryLevel(0);
    onDeviceIsChargingChanged(deviceKey, device->getIsCharging());

    const DeviceType type = device->getDeviceType();
    // Rebuilds the rows for the new type, adding the MAC row only for wireless types, and refills
    // their values.
    initInfoOptions(type);

    const DeviceCapabilityConfig &capabilities = DeviceCapabilityConfig::getInstance();
    // The flags the views test come from the type's capability table; only the rename flag also
    // weighs the device's own report.
    setIsWirelessDevice(VideoDeviceManage::isWirelessDevice(type));
    setCanEditDeviceName(canRename(type, device->getSupportRename()));
    setIsHdrFpsLimited(capabilities.hasCapability(type, CAP_HDR_FPS_LIMITED));
    setSupportsTrackEverything(capabilities.hasCapability(type, CAP_TRACK_EVERYTHING));
    setSupportsRollAxis(capabilities.hasCapability(type, CAP_ROLL_AXIS));
    setSupportsStabilization(capabilities.hasCapability(type, CAP_STABILIZATION));
    setSupportsGestureYes(capabilities.hasCapability(type, CAP_GESTURE_YES));
}

void DeviceInfoVM::initInfoOptions(std::optional<DeviceType> type)
{
    // The constructor calls this without a type, which leaves the rows empty until a device is
    // loaded.
    if (!type)
        return;
    const std::optional<VideoDeviceInfo> controlled = registry().getControlledVideoDevice();
    // The edit icon marks the name row as renamable; the device's report is read from the
    // registry's record of the controlled device.
    const QString nameIcon = canRename(*type, controlled && controlled->getSupportRename()) ? kEditIcon : QString();

    QList<ListItemData> rows;
    // Each row is keyed by the snapshot field it shows, and onDeviceInfoChanged fills in its
    // value.
    const auto row = [&rows](const char *key, const QString &label, const QString &icon) {
        rows.append(ListItemData(QString::fromLatin1(key), label, QString(), QString(), icon, QString()));
    };
    row("deviceName", translated(QT_TRANSLATE_NOOP("TAVROSTUDIO", "DeviceName")), nameIcon);
    row("packageSn", translated(QT_TRANSLATE_NOOP("TAVROSTUDIO", "SeriesNo")), kCopyIcon);
    // PID is shown as is in every language.
    row("pid", QStringLiteral("PID"), QString());
    if (VideoDeviceManage::isWirelessDevice(*type))
        row("macAddress", translated(QT_TRANSLATE_NOOP("TAVROSTUDIO", "MACAddress")), QString());
    row("firmwareVersion", translated(QT_TRANSLATE_NOOP("TAVROSTUDIO", "Firmware")), QString());
    // Stored first because onDeviceInfoChanged copies deviceInfoOptions_ as its template, so the
    // views see the new rows twice: first as built here, then with their values.
    setDeviceInfoOptions(rows);
    onDeviceInfoChanged();
}

void DeviceInfoVM::onDeviceInfoChanged()
{
    qInfo().noquote() << "[DeviceInfoVM] onDeviceInfoChanged called";
    const std::optional<VideoDeviceInfo> controlled = registry().getControlledVideoDevice();
    // Works on a copy and republishes it, so deviceInfoOptions_ is replaced in one step.
    QList<ListItemData> rows = deviceInfoOptions_;
    for (ListItemData &row : rows) {
        // A missing field, or one that is not a JSON string, gives an empty value.
        QString text = deviceInfo_.value(row.key()).toString();
        if (row.key() == QLatin1String("deviceName")) {
            // The registry's alias, which a rename updates before the
            // snapshot hears of it.
            if (controlled && !controlled->getCustomDeviceName().isEmpty())
                text = controlled->getCustomDeviceName();
        } else if (row.key() == QLatin1String("firmwareVersion")) {
            const QString majorVer = deviceInfo_.value(QLatin1String("majorVer")).toString();
            if (!majorVer.isEmpty())
                text = majorVer;
            // The row gets the Upgrade button text only while the flag is true, and a missing flag
            // counts as false.
            const bool needsUpdate = deviceInfo_.value(QLatin1String("isNeedUpdateFireware")).toBool(false);
            row.setBtnText(needsUpdate ? translated(QT_TRANSLATE_NOOP("TAVROSTUDIO", "Upgrade")) : QString());
        }
        row.setChildren(text);
    }
    setDeviceInfoOptions(rows);
}

void DeviceInfoVM::setDeviceInfoOptions(const QList<ListItemData> &options)
{
    deviceInfoOptions_ = options;
    emit deviceInfoOptionsChanged();

    // The views' form of the rows: each row's JSON plus an icon URL, and for the firmware row the
    // v-prefixed value.
    QList<QJsonObject> objects;
    objects.reserve(options.size());
    for (const ListItemData &row : options) {
        QJsonObject object = row.toJson();
        object.insert(QLatin1String("icon"), QStringLiteral("qrc") + row.icon());
        // Shown with the prefix; copied without it.
        if (row.key() == QLatin1String("firmwareVersion"))
            object.insert(QLatin1String("children"), withVersionPrefix(row.children()));
        objects.append(object);
    }
    setInfoOptions(objects);
}

void DeviceInfoVM::setInfoOptions(const QList<QJsonObject> &options)
{
    infoOptions_ = options;
    emit infoOptionsChanged();
}

void DeviceInfoVM::normalizeNewestVersion(QJsonObject &object)
{
    // Only an existing key is rewritten, so "2.0.1" becomes "v2.0.1", and an absent key is not
    // added.
    const auto newest = object.find(QLatin1String("newestVersion"));
    if (newest != object.end())
        *newest = withVersionPrefix(newest->toString());
}

// --- device state

bool DeviceInfoVM::isSnapshotDevice(const QString &deviceKey) const
{
    // Matches against the snapshot's own key, so signals for a device not yet loaded are dropped;
    // before any load the snapshot key is empty and only an empty key matches.
    return deviceInfo_.value(QLatin1String("deviceKey")).toString() == deviceKey;
}

bool DeviceInfoVM::isControlledDevice(const QString &deviceKey)
{
    // Compares with the registry's controlled key, which may already name a device the snapshot
    // has not loaded.
    return registry().getControlledDeviceKey() == deviceKey;
}

void DeviceInfoVM::patchDeviceInfo(const QString &key, const QJsonValue &value)
{
    deviceInfo_.insert(key, value);
    emit deviceInfoChanged();
}

void DeviceInfoVM::onShowResetFactoryResult(bool isSuccessed, bool isRestart)
{
    // Relays the facade's factory-reset result to the page's dialog unchanged.
    emit sigShowResetResultDlg(isSuccessed, isRestart);
}

void DeviceInfoVM::onDeviceSnChanged(QString deviceKey, QString sn, SnType type)
{
    if (!isSnapshotDevice(deviceKey))
        return;
    // Only the two known serial kinds are stored; any other kind still announces and leaves the
    // snapshot as it was.
    if (type == SnType::PackageSn)
        deviceInfo_.insert(QLatin1String("packageSn"), sn);
    else if (type == SnType::DeviceSn)
        deviceInfo_.insert(QLatin1String("deviceSn"), sn);
    emit deviceInfoChanged();
}

void DeviceInfoVM::onDeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta, uint)
{
    // Enums go into the JSON as ints.
    if (isSnapshotDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("connectedType"), int(type));
}

void DeviceInfoVM::onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType, uint)
{
    if (isSnapshotDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("connectedSta"), int(sta));
}

void DeviceInfoVM::onConnWifiChanged(QString deviceKey, std::optional<WirelessNetworkInfo> wifiInfo)
{
    // A null network record is ignored, which keeps the last one stored.
    if (isSnapshotDevice(deviceKey) && wifiInfo)
        patchDeviceInfo(QStringLiteral("connWifiInfo"), wifiInfo->toJson());
}

void DeviceInfoVM::onFirewareVersionChanged(QString deviceKey, QString newFirewareVer)
{
    // The firmware row shows this value only while majorVer is empty.
    if (isSnapshotDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("firmwareVersion"), newFirewareVer);
}

void DeviceInfoVM::onMajorVerChanged(QString deviceKey, QString newMajorVer)
{
    if (isSnapshotDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("majorVer"), newMajorVer);
}

void DeviceInfoVM::onNewestFirewareVerChanged(QString deviceKey, QString newVer)
{
    if (isSnapshotDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("newestVersion"), newVer);
}

void DeviceInfoVM::onIsNeedUpdateFirewareChanged(QString deviceKey, bool isNeedUpdate)
{
    // Drives the Upgrade button text on the firmware row.
    if (isSnapshotDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("isNeedUpdateFireware"), isNeedUpdate);
}

void DeviceInfoVM::onSdCardInfoChanged(QString deviceKey, std::optional<SDCardInfo> sdCardInfo)
{
    // A null card record is ignored, which keeps the last one stored.
    if (isSnapshotDevice(deviceKey) && sdCardInfo)
        patchDeviceInfo(QStringLiteral("sdCardInfo"), sdCardInfo->toJson());
}

void DeviceInfoVM::onSdFormatted(QString deviceKey, RequestSta sta)
{
    if (!isSnapshotDevice(deviceKey))
        return;
    // The reply's state also clears the loading flag unless it is still Requesting, and the dialog
    // closes whatever the outcome.
    setSdFormatReqSta(sta);
    setIsSdFormatDlgOpen(false);
}

void DeviceInfoVM::onCustomDeviceNameChanged(QString deviceKey, QString name)
{
    // The name row itself reads the registry's alias, so this key does not change what the card
    // shows.
    if (isControlledDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("customDeviceName"), name);
}

void DeviceInfoVM::onDeviceBatteryLevelChanged(QString deviceKey, uchar val)
{
    if (!isControlledDevice(deviceKey))
        return;
    setBatteryLevel(val);
    deviceInfo_.insert(QLatin1String("batteryLevel"), int(val));
    // Later levels reach the views with the next announcement; the first one
    // is announced, or the gauge would stay hidden until something else
    // changed.
    const bool firstReport = !deviceInfo_.value(QLatin1String("batteryReported")).toBool();
    deviceInfo_.insert(QLatin1String("batteryReported"), true);
    if (firstReport)
        emit deviceInfoChanged();
}

void DeviceInfoVM::onDeviceIsChargingChanged(QString deviceKey, bool isCharging)
{
    if (!isControlledDevice(deviceKey))
        return;
    setIsCharging(isCharging);
    // Written without announcing; the isCharging property set above is what announces the change.
    deviceInfo_.insert(QLatin1String("isCharging"), isCharging);
}

void DeviceInfoVM::onDeviceMacAddressChanged(QString deviceKey, QString macAddress)
{
    if (isControlledDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("macAddress"), macAddress);
}

void DeviceInfoVM::onDeviceIsUsbInsertedChanged(QString deviceKey, bool isInserted)
{
    // The page form's number, which the views compare with 1.
    if (isControlledDevice(deviceKey))
        patchDeviceInfo(QStringLiteral("isUsbInserted"), isInserted ? 1 : 0);
}

void DeviceInfoVM::onSupportRenameChanged(QString deviceKey, bool support)
{
    if (!isControlledDevice(deviceKey))
        return;
    const std::optional<VideoDeviceInfo> controlled = registry().getControlledVideoDevice();
    if (!controlled)
        return;
    const DeviceType type = controlled->getDeviceType();
    // The flag uses the new report, while the rebuilt name row reads the registry's record to
    // decide on the edit icon.
    setCanEditDeviceName(canRename(type, support));
    initInfoOptions(type);
}

void DeviceInfoVM::onDeviceCtrlConfigChanged(QString deviceKey, std::optional<DeviceCtrlConfig> config)
{
    qInfo().noquote() << "[DeviceInfoVM] onDeviceCtrlConfigChanged: deviceKey=" + deviceKey;
    if (!config) {
        qInfo().noquote() << "[DeviceInfoVM] onDeviceCtrlConfigChanged: ignored, config is null";
        return;
    }
    // Unlike the other handlers, this one checks both keys: the controlled key first, then whether
    // the snapshot matches it.
    const QString controlledKey = registry().getControlledDeviceKey();
    if (deviceKey != controlledKey) {
        qInfo().noquote() << "[DeviceInfoVM] onDeviceCtrlConfigChanged: ignored, controlledDeviceKey=" + controlledKey;
        return;
    }
    // The snapshot may still belong to another device or to none; reloading the registry's record
    // first puts the config on the controlled device's snapshot.
    if (!isSnapshotDevice(deviceKey)) {
        qInfo().noquote() << "[DeviceInfoVM] onDeviceCtrlConfigChanged: deviceInfo_ not ready, reloading";
        if (const std::optional<VideoDeviceInfo> controlled = registry().getControlledVideoDevice())
            deviceInfo_ = controlled->toUiJson();
    }
    deviceInfo_.insert(QLatin1String("deviceCtrlConfig"), config->toJson());
    qInfo().noquote() << "[DeviceInfoVM] onDeviceCtrlConfigChanged: emitting deviceInfoChanged signal";
    // Also refills the rows, as every snapshot announcement does.
    emit deviceInfoChanged();
    qInfo().noquote() << "[DeviceInfoVM] onDeviceCtrlConfigChanged: deviceInfoChanged signal emitted";
}
