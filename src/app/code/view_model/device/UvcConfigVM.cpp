/*
 * Builds the QML data for the controlled camera's image pages: grouped slider records for the
 * effect, exposure, colour, advanced and focus parameters, filter cards, the active filter, zoom,
 * anti-flicker and extension locks. A change of controlled camera or of language rebuilds
 * everything from the registry's stored parameters. It then replays each parameter through
 * onUvcParamChanged, the same path live reports take, so the derived flags come out alike either
 * way. Reports are accepted only for the controlled camera and patch single records in place. User
 * changes go to the filter manager or the device-control facade, and most displayed state changes
 * when the camera reports back rather than when it is asked.
 */
#include "UvcConfigVM.h"

#include "FilterParamsModel.h"

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/usbDevice/UsbHelperManage.h"

#include <QDebug>

#include <cmath>
#include <optional>

namespace {

using Key = FilterParamKey;

// Record building and lookup share this field: recordIndex finds records by the name stored under
// it.
const QLatin1String kKeyField("key");
const QLatin1String kIsAutoField("isAuto");

// Compared against the device type in both colorKeys and advanceKeys; the two functions must agree
// so that the two parameters are neither listed twice nor lost.
constexpr int kAdvancedAmongColourType = 0x116;

// This order is the slider order in both the effect records and the filter params model.
QList<Key> effectKeys()
{
    return {Key::EV, Key::Gain, Key::WhiteBalance, Key::Brightness, Key::Contrast, Key::Hue, Key::Saturation};
}

QList<Key> exposureKeys()
{
    return {Key::EV, Key::Gain};
}

QList<Key> colorKeys(DeviceType type)
{
    QList<Key> keys{Key::WhiteBalance, Key::Brightness, Key::Contrast, Key::Hue, Key::Saturation};
    // This model has no advanced section: its two advanced parameters join
    // the colour ones.
    if (type == DeviceType(kAdvancedAmongColourType))
        keys << Key::Sharpness << Key::BacklightContrast;
    return keys;
}

// Returns empty for the type whose advanced parameters moved to the colour group, so each
// parameter appears in only one of the two groups.
QList<Key> advanceKeys(DeviceType type)
{
    if (type == DeviceType(kAdvancedAmongColourType))
        return {};
    // The wireless models have two advanced parameters and no focus section.
    if (VideoDeviceManage::isWirelessDevice(type))
        return {Key::Sharpness, Key::BacklightContrast};
    return {Key::Sharpness};
}

QList<Key> focusKeys(DeviceType type)
{
    if (VideoDeviceManage::isWirelessDevice(type))
        return {};
    return {Key::Focus};
}

QString translated(const char *key)
{
    return LanguageManagerV2::getInstance()->translate(key);
}

// The translation key of a parameter's label on the image pages.
const char *labelKey(Key key)
{
    // Sharpness alone uses a different translation key; all other parameters use their display
    // text.
    if (key == Key::Sharpness)
        return "Clearity";
    return filterParamKeyDisplayText(key);
}

QVariantList whiteBalanceStops()
{
    // Gradient stops for the white-balance slider, with positions rising from 0 to 1.
    const struct
    {
        double position;
        const char *color;
    } stops[] = {
        {0, "#7DCBFF"}, {0.2404, "#B9EFFF"}, {0.5034, "#EDFFED"}, {0.7618, "#F4E3B9"}, {1, "#FF9781"},
    };
    QVariantList list;
    for (const auto &stop : stops)
        list.append(QVariantMap{{QStringLiteral("position"), stop.position},
                                {QStringLiteral("color"), QString::fromLatin1(stop.color)}});
    return list;
}

// Keys become plain ints, which is what each group's key list holds and what onUvcParamChanged
// searches with.
QVariantList keyNumbers(const QList<Key> &keys)
{
    QVariantList list;
    for (Key key : keys)
        list.append(int(key));
    return list;
}

// The record of `name` in the list; -1 when none has it.
qsizetype recordIndex(const QVariantList &records, const QString &name)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Returns the first record whose kKeyField value equals the name.
        if (records.at(i).toMap().value(kKeyField).toString() == name)
            return i;
    }
    return -1;
}

std::optional<VideoDeviceInfo> controlledCamera()
{
    // The empty key is used here to read the controlled camera.
    return VideoDeviceManage::getInstance()->getVideoDeviceByKey(QString());
}

} // namespace

UvcConfigVM::UvcConfigVM(QObject *parent)
    : QObject(parent)
    , m_filterParamsModel(new FilterParamsModel(this))
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    DeviceControlManage *control = DeviceControlManage::getInstance();
    connect(registry, &VideoDeviceManage::controlledDeviceChanged, this, &UvcConfigVM::onControlledDeviceChanged);
    connect(filters, &UvcFilterManage::sigCurrentFilterChanged, this, &UvcConfigVM::onCurrentFilterChanged);
    connect(filters, &UvcFilterManage::sigUvcParamChanged, this, &UvcConfigVM::onUvcParamChanged);
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &UvcConfigVM::retranslateOptions);
    connect(control, &DeviceControlManage::sigUvcExtLockStatusLoaded, this, &UvcConfigVM::onUvcExtLockStatusLoaded);
    connect(control, &DeviceControlManage::sigUvcExtExposureLockChanged, this,
            &UvcConfigVM::onUvcExtExposureLockChanged);
    connect(control, &DeviceControlManage::sigUvcExtWhiteBalanceLockChanged, this,
            &UvcConfigVM::onUvcExtWhiteBalanceLockChanged);
    connect(control, &DeviceControlManage::sigUvcExtFocusLockChanged, this, &UvcConfigVM::onUvcExtFocusLockChanged);
    connect(control, &DeviceControlManage::sigPowerLineModeChanged, this, &UvcConfigVM::onPowerLineModeChanged);

    // Builds the pages once for whichever camera is already controlled; the second argument is
    // left to its declared default.
    onControlledDeviceChanged(registry->getControlledDevice());
}

UvcConfigVM::~UvcConfigVM() = default;

// --- records ----------------------------------------------------------------

double UvcConfigVM::zoomFactor(int zoomValue)
{
    // std::round takes halves away from zero: 155 is 1.6.
    return std::round(zoomValue / 10.0) / 10.0;
}

QVariantMap UvcConfigVM::transferUvcParam(FilterParamKey key, const FilterParam &param)
{
    // Base fields come first; the switch below then adds or overrides fields for each parameter.
    QVariantMap record{
        {QStringLiteral("id"), int(key)},
        {kKeyField, filterParamKeyName(key)},
        {QStringLiteral("label"), translated(labelKey(key))},
        {kIsAutoField, param.getIsAuto()},
        {QStringLiteral("max"), param.getMax()},
        {QStringLiteral("min"), param.getMin()},
        {QStringLiteral("val"), param.getVal()},
        {QStringLiteral("isShowAuto"), param.getIsShowAuto()},
        {QStringLiteral("unit"), QString()},
    };
    switch (key) {
    case Key::EV:
        record.insert(QStringLiteral("unit"), QStringLiteral("EV"));
        record.insert(QStringLiteral("bottomSpacing"), 12);
        break;
    case Key::Gain:
        // A compact row under EV, automatic while EV is.
        record.insert(QStringLiteral("isShowAuto"), false);
        record.insert(QStringLiteral("hideLabel"), false);
        record.insert(QStringLiteral("compactMode"), true);
        record.insert(QStringLiteral("followAutoFrom"), QStringLiteral("EV"));
        break;
    case Key::WhiteBalance:
        record.insert(QStringLiteral("unit"), QStringLiteral("K"));
        record.insert(QStringLiteral("gradientStops"), whiteBalanceStops());
        break;
    case Key::Contrast:
    // These four share the reversed gradient, while Hue and Focus get a flat one instead.
    case Key::Sharpness:
    case Key::Saturation:
    case Key::BacklightContrast:
        record.insert(QStringLiteral("reverseGradient"), true);
        break;
    case Key::Hue:
        record.insert(QStringLiteral("flatGradient"), true);
        break;
    case Key::Focus:
        record.insert(QStringLiteral("flatGradient"), true);
        record.insert(QStringLiteral("leftText"), translated("Far"));
        record.insert(QStringLiteral("rightText"), translated("Near"));
        record.insert(QStringLiteral("showValueEditor"), false);
        break;
    default:
        break;
    }
    return record;
}

bool UvcConfigVM::firstIsAuto(const QVariantList &records)
{
    // With no records the answer is true, and a first record that lacks isAuto also counts as
    // automatic.
    if (records.isEmpty())
        return true;
    const QVariantMap first = records.first().toMap();
    return first.value(kIsAutoField, true).toBool();
}

QString UvcConfigVM::controlledCameraKey()
{
    return VideoDeviceManage::getInstance()->getControlledDeviceKey();
}

// --- rebuild ----------------------------------------------------------------

void UvcConfigVM::retranslateOptions()
{
    // A language change redoes the full rebuild because the labels are translated inside each
    // record.
    onControlledDeviceChanged(VideoDeviceManage::getInstance()->getControlledDevice());
}

void UvcConfigVM::onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice, DeviceKeyIndexPair)
{
    const std::optional<VideoDeviceInfo> device =
        VideoDeviceManage::getInstance()->getVideoDeviceByKey(controlledDevice.first);
    // An unknown controlled camera leaves all previous data as it was.
    if (!device)
        return;
    const QString deviceKey = device->getDeviceKey();
    const DeviceType type = device->getDeviceType();
    // One copy of the stored parameters feeds every group; a parameter missing from it yields a
    // record built from a default-constructed FilterParam.
    const QHash<FilterParamKey, FilterParam> params = device->getUvcParams();

    rebuildFilterGroupData(device->getFilters());

    rebuildGroup(m_effect, effectKeys(), params);
    // The model gets one row built from each effect key alone, in effectKeys order, while the
    // values live in the records.
    QList<FilterParam> modelRows;
    for (Key key : effectKeys())
        modelRows.append(FilterParam(key));
    m_filterParamsModel->setFilterParams(modelRows);

    rebuildGroup(m_exposure, exposureKeys(), params);
    rebuildGroup(m_color, colorKeys(type), params);

    // Both flags are set and signalled unconditionally here; the replay below signals them again
    // only when a value differs.
    m_antiFlickerEnabled = params.value(Key::EV).getIsAuto();
    emit antiFlickerEnabledChanged();
    m_whiteBalanceAuto = params.value(Key::WhiteBalance).getIsAuto();
    emit whiteBalanceAutoChanged();

    rebuildGroup(m_advance, advanceKeys(type), params);
    rebuildGroup(m_focus, focusKeys(type), params);

    // Zoom reads 0 when the camera has no stored zoom parameter.
    storeZoom(params);
    rebuildLocks(deviceKey);
    setActiveFilterKey(filterKeyName(device->getCurrentFilter()));
    // The capability is computed on each read, so this signal only prompts QML to read again for
    // the new camera.
    emit hasAntiFlickerAutoCapabilityChanged();

    // As if the camera had just reported each: the anti-flicker text, the
    // automatic flags and the Gain rule follow.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        onUvcParamChanged(deviceKey, it.key(), it.value());
}

void UvcConfigVM::rebuildGroup(Group &group, const QList<FilterParamKey> &keys,
                               const QHash<FilterParamKey, FilterParam> &params)
{
    // Keys are replaced and signalled before the records, so a view that reacts to the key change
    // still sees the previous records until the records signal.
    group.keys = keyNumbers(keys);
    emit(this->*group.keysChanged)();
    QVariantList records;
    for (Key key : keys)
        records.append(transferUvcParam(key, params.value(key)));
    group.records = records;
    emit(this->*group.recordsChanged)();
}

void UvcConfigVM::rebuildFilterGroupData(const QList<Filter> &filters)
{
    QVariantList cards;
    for (const Filter &filter : filters) {
        // The custom filter's card has no bottom tag and an icon size of 20 instead of 80.
        const bool custom = filter.key == FilterKey::Custom;
        cards.append(QVariantMap{
            {QStringLiteral("buttonKey"), filter.filterName},
            {QStringLiteral("bgImageSource"), filter.filterIconPath()},
            {QStringLiteral("bottomTagText"), custom ? QString() : filter.filterName},
            {QStringLiteral("topRightTagText"), QString()},
            {QStringLiteral("iconSize"), custom ? 20 : 80},
        });
    }
    m_filterGroupData = cards;
    emit filterGroupDataChanged();
}

void UvcConfigVM::rebuildLocks(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        // Without a device, support is reset to false and signalled even if it already was false.
        m_supportsUvcExtLock = false;
        emit supportsUvcExtLockChanged();
        return;
    }
    const bool supported = DeviceCapabilityConfig::getInstance().hasCapability(device->getDeviceType(), UVC_EXT_LOCK);
    // Signals only on a real change of support.
    if (supported != m_supportsUvcExtLock) {
        m_supportsUvcExtLock = supported;
        emit supportsUvcExtLockChanged();
    }
    if (!supported)
        return;
    bool exposure = false;
    bool whiteBalance = false;
    bool focus = false;
    // The lock flags are stored only when the query reports success; otherwise the previous flags
    // stay.
    if (DeviceControlManage::getInstance()->sendGetUvcExtLockStatus(deviceKey, exposure, whiteBalance, focus))
        storeLocks(exposure, whiteBalance, focus);
}

void UvcConfigVM::setActiveFilterKey(const QString &name)
{
    if (name == m_activeFilterKey)
        return;
    m_activeFilterKey = name;
    emit activeFilterKeyChanged();
}

void UvcConfigVM::storeZoom(const QHash<FilterParamKey, FilterParam> &params)
{
    const auto zoom = params.constFind(Key::Zoom);
    // An absent zoom gives 0.0; a present one goes through zoomFactor, so a value of 100 shows as
    // 1.
    m_zoomFilterValue = zoom == params.cend() ? 0.0 : zoomFactor(zoom->getVal());
    emit zoomFilterValueChanged();
}

void UvcConfigVM::storeLocks(bool exposureLock, bool whiteBalanceLock, bool focusLock)
{
    // Each lock is compared on its own, so only the flags that changed emit.
    storeLock(m_exposureLock, exposureLock, &UvcConfigVM::exposureLockChanged);
    storeLock(m_whiteBalanceLock, whiteBalanceLock, &UvcConfigVM::whiteBalanceLockChanged);
    storeLock(m_focusLock, focusLock, &UvcConfigVM::focusLockChanged);
}

void UvcConfigVM::storeLock(bool &lock, bool value, void (UvcConfigVM::*changed)())
{
    if (lock == value)
        return;
    lock = value;
    emit(this->*changed)();
}

// --- reports ----------------------------------------------------------------

void UvcConfigVM::onUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    // Reports for any camera other than the controlled one, or for a key the registry no longer
    // knows, are dropped.
    if (deviceKey != controlledCameraKey() || !registry->getVideoDeviceByKey(deviceKey))
        return;

    const QString name = filterParamKeyName(filterParamKey);
    // A parameter can sit in more than one group, as EV does in effect and exposure, so each such
    // group gets its record replaced and signals.
    for (Group *group : {&m_effect, &m_advance, &m_focus, &m_exposure, &m_color}) {
        if (!group->keys.contains(int(filterParamKey)))
            continue;
        const qsizetype index = recordIndex(group->records, name);
        // A group that lists the key but has no record by that name is skipped; no record is
        // added.
        if (index < 0)
            continue;
        group->records[index] = transferUvcParam(filterParamKey, filterParam);
        emit(this->*group->recordsChanged)();
    }

    const bool isAuto = filterParam.getIsAuto();
    switch (filterParamKey) {
    case Key::PowerLineFrequency:
        // The shown anti-flicker name follows the reported frequency value, whatever the auto-mode
        // flag is.
        m_activeAntiFlicker = powerLineFrequencyName(filterParam.getVal());
        emit activeAntiFlickerChanged();
        break;
    case Key::Zoom:
        m_zoomFilterValue = zoomFactor(filterParam.getVal());
        emit zoomFilterValueChanged();
        break;
    case Key::WhiteBalance:
        if (isAuto != m_whiteBalanceAuto) {
            m_whiteBalanceAuto = isAuto;
            qInfo().noquote() << "[UvcConfigVM] whiteBalanceAuto ->" << isAuto;
            emit whiteBalanceAutoChanged();
        }
        break;
    case Key::EV: {
        // The anti-flicker flag mirrors EV's automatic flag: an automatic EV enables it.
        if (isAuto != m_antiFlickerEnabled) {
            m_antiFlickerEnabled = isAuto;
            emit antiFlickerEnabledChanged();
        }
        if (isAuto)
            break;
        // A manual exposure takes the gain out of automatic: the camera is
        // told its current gain again, as a manual value.
        const std::optional<VideoDeviceInfo> device = registry->getVideoDeviceByKey(deviceKey);
        QHash<FilterParamKey, FilterParam> params;
        if (device)
            params = device->getUvcParams();
        const auto gain = params.constFind(Key::Gain);
        if (gain == params.cend()) {
            // Writing a made-up gain would change the picture.
            qInfo().noquote() << "[UvcConfigVM] manual EV, gain not reported yet, deviceKey:" << deviceKey;
            break;
        }
        UvcFilterManage::getInstance()->changeUvcParam(deviceKey, Key::Gain, gain->getVal(), false);
        break;
    }
    default:
        break;
    }
}

void UvcConfigVM::onCurrentFilterChanged(QString deviceKey, FilterKey currentFilter)
{
    if (deviceKey != controlledCameraKey())
        return;
    setActiveFilterKey(filterKeyName(currentFilter));
}

void UvcConfigVM::onUvcExtLockStatusLoaded(QString deviceKey, bool exposureLock, bool whiteBalanceLock, bool focusLock)
{
    if (deviceKey != controlledCameraKey())
        return;
    storeLocks(exposureLock, whiteBalanceLock, focusLock);
}

void UvcConfigVM::onUvcExtExposureLockChanged(QString deviceKey, bool locked)
{
    if (deviceKey == controlledCameraKey())
        storeLock(m_exposureLock, locked, &UvcConfigVM::exposureLockChanged);
}

void UvcConfigVM::onUvcExtWhiteBalanceLockChanged(QString deviceKey, bool locked)
{
    if (deviceKey == controlledCameraKey())
        storeLock(m_whiteBalanceLock, locked, &UvcConfigVM::whiteBalanceLockChanged);
}

void UvcConfigVM::onUvcExtFocusLockChanged(QString deviceKey, bool locked)
{
    if (deviceKey == controlledCameraKey())
        storeLock(m_focusLock, locked, &UvcConfigVM::focusLockChanged);
}

void UvcConfigVM::onPowerLineModeChanged(QString deviceKey, bool isAutoMode)
{
    // Duplicate reports return early, so the log line marks only real changes.
    if (deviceKey != controlledCameraKey() || isAutoMode == m_antiFlickerAutoMode)
        return;
    m_antiFlickerAutoMode = isAutoMode;
    emit antiFlickerAutoModeChanged();
    qInfo().noquote() << "[UvcConfigVM] onPowerLineModeChanged from device:" << isAutoMode;
}

// --- the user's changes ---------------------------------------------------------------

void UvcConfigVM::changeUvcParam(const QString &key, long value, bool isAuto)
{
    // Without a controlled camera the change is dropped; otherwise the name is turned back into a
    // parameter key before it is sent.
    const std::optional<VideoDeviceInfo> device = controlledCamera();
    if (!device)
        return;
    // No range check: the camera answers with what it took.
    UvcFilterManage::getInstance()->changeUvcParam(device->getDeviceKey(), filterParamKeyFromName(key), value, isAuto);
}

void UvcConfigVM::commitSonixParam(const QString &key)
{
    const std::optional<VideoDeviceInfo> device = controlledCamera();
    if (!device)
        return;
    // Only the parameter's name reaches this call; the filter manager decides what is committed.
    UvcFilterManage::getInstance()->commitSonixParam(device->getDeviceKey(), filterParamKeyFromName(key));
}

void UvcConfigVM::changeActiveFilterKey(const QString &key)
{
    qDebug() << "key:" << key;
    const std::optional<VideoDeviceInfo> device = controlledCamera();
    if (!device)
        return;
    const QString deviceKey = device->getDeviceKey();
    const FilterKey filter = filterKeyFromName(key);
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    // The current filter is set before it is applied; activeFilterKey is not set here and changes
    // only through onCurrentFilterChanged.
    filters->changeCurrentFilter(deviceKey, filter);
    filters->applyFilter(deviceKey, filter);
}

void UvcConfigVM::changeActiveAntiFlicker(const QString &list)
{
    const std::optional<VideoDeviceInfo> device = controlledCamera();
    if (!device)
        return;
    // The name is turned into a frequency value; the shown name changes only when
    // PowerLineFrequency is reported back.
    UvcFilterManage::getInstance()->changeUvcParam(device->getDeviceKey(), Key::PowerLineFrequency,
                                                   powerLineFrequencyFromName(list), false);
}

void UvcConfigVM::writeActiveAntiFlicker(const QString &deviceKey)
{
    // Nothing is written before a frequency has been reported, and a name that converts to 0 is
    // not written either, since 0 is what the emulated auto mode writes.
    if (m_activeAntiFlicker.isEmpty())
        return;
    const int frequency = powerLineFrequencyFromName(m_activeAntiFlicker);
    if (frequency != 0)
        UvcFilterManage::getInstance()->changeUvcParam(deviceKey, Key::PowerLineFrequency, frequency, false);
}

void UvcConfigVM::setAntiFlickerAutoMode(bool autoMode)
{
    // A value equal to the current mode returns at once, so repeated toggles send nothing.
    if (autoMode == m_antiFlickerAutoMode)
        return;
    const std::optional<VideoDeviceInfo> device = controlledCamera();
    if (!device)
        return;
    const QString deviceKey = device->getDeviceKey();
    // The type comes from the USB helper for this key, not from the registry's device type.
    const DeviceType type = UsbHelperManage::getInstance()->generateDeviceType(deviceKey);
    if (DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_ANTI_FLICKER_AUTO)) {
        // The camera switches itself; the property follows its report.
        DeviceControlManage::getInstance()->sendSetPowerLineMode(deviceKey, autoMode);
        // Leaving auto mode also writes the last reported manual frequency again.
        if (!autoMode)
            writeActiveAntiFlicker(deviceKey);
    } else {
        // Without the camera-side switch, auto mode is emulated by writing frequency 0, and the
        // property is set here directly.
        if (autoMode)
            UvcFilterManage::getInstance()->changeUvcParam(deviceKey, Key::PowerLineFrequency, 0, false);
        else
            writeActiveAntiFlicker(deviceKey);
        m_antiFlickerAutoMode = autoMode;
        emit antiFlickerAutoModeChanged();
    }
    qInfo().noquote() << "[UvcConfigVM] setAntiFlickerAutoMode:" << autoMode;
}

bool UvcConfigVM::hasAntiFlickerAutoCapability() const
{
    const std::optional<VideoDeviceInfo> device = controlledCamera();
    if (!device) {
        qInfo().noquote() << "[UvcConfigVM] hasAntiFlickerAutoCapability: device not found, return false";
        return false;
    }
    const QString deviceKey = device->getDeviceKey();
    const DeviceType type = UsbHelperManage::getInstance()->generateDeviceType(deviceKey);
    const bool result = DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_ANTI_FLICKER_AUTO);
    qInfo().noquote() << "[UvcConfigVM] hasAntiFlickerAutoCapability:"
                      << "deviceKey:" << deviceKey << "| deviceType:" << int(type) << "| hasCapability:" << result;
    return result;
}

QVariant UvcConfigVM::getParamByKeyFromList(int keyId)
{
    qDebug() << "getParamByKeyFromList keyId:" << keyId;
    const QString name = filterParamKeyName(FilterParamKey(keyId));
    // Only the effect, advanced and focus groups are searched, in that order; a key held only by
    // the colour or exposure group gives an invalid QVariant.
    for (const Group *group : {&m_effect, &m_advance, &m_focus}) {
        if (!group->keys.contains(keyId))
            continue;
        if (group == &m_effect)
            qDebug() << "getParamByKeyFromList itemKey:" << name;
        const qsizetype index = recordIndex(group->records, name);
        if (index >= 0)
            return group->records.at(index);
    }
    return QVariant();
}

// --- setters ----------------------------------------------------------------

void UvcConfigVM::setExposureLock(bool locked)
{
    // Only a differing value is sent; the property itself changes when the camera's lock report
    // comes back.
    if (locked != m_exposureLock)
        DeviceControlManage::getInstance()->sendSetExposureLock(controlledCameraKey(), locked);
}

void UvcConfigVM::setWhiteBalanceLock(bool locked)
{
    if (locked != m_whiteBalanceLock)
        DeviceControlManage::getInstance()->sendSetWhiteBalanceLock(controlledCameraKey(), locked);
}

void UvcConfigVM::setFocusLock(bool locked)
{
    if (locked != m_focusLock)
        DeviceControlManage::getInstance()->sendSetFocusLock(controlledCameraKey(), locked);
}

void UvcConfigVM::setZoomFilterValue(double value)
{
    // Only what the view shows: nothing reaches the camera.
    m_zoomFilterValue = value;
    // Emits even when the value is unchanged, and a later zoom report from the camera overwrites
    // it.
    emit zoomFilterValueChanged();
}

void UvcConfigVM::setExposureSectionOpen(bool open)
{
    // An unchanged value returns without a signal.
    if (open == m_exposureSectionOpen)
        return;
    m_exposureSectionOpen = open;
    emit exposureSectionOpenChanged();
}
