/*
 * Holds the device page's option lists and status flags for whichever camera the registry marks as
 * controlled, and forwards setting changes to the control facade, the HID manager or the registry.
 * The option lists hold ListItemConfig objects that this view model creates and parents to itself.
 * Each list replacement goes through replaceList, which emits the change and then schedules
 * deletion of dropped items that no other list still holds. Metering and focus options are
 * filtered views over catalogues, narrowed per model through ModelDefaultConfig.
 * onControlledDeviceChanged rebinds everything to a device at construction, on a device change and
 * after a language change. Per-device maps throttle the power and weak-network warnings and are
 * cleared when a device stops being connected.
 */
#include "PtzDeviceOptVM.h"
#include "PtzDeviceOptSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/device/VXHidConfig.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/ModelDefaultConfig.h"
#include "app/code/model/device/PowerOnPosManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"

#include <QDebug>
#include <QSet>
#include <QTimer>

using namespace ptz_opt;

namespace {

// Label keys of the option lists, all of the context "TAVROSTUDIO".
const char *const kManual = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Manual");
// QT_TRANSLATE_NOOP only marks a key for extraction and yields the key itself. The translation
// happens later, when buildItems or onSetDeviceAliasResult calls translated(), which is why
// retranslateOptions must rebuild the lists.
const char *const kTracking = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Tracking");
const char *const kPortraitTracking = QT_TRANSLATE_NOOP("TAVROSTUDIO", "PortraitTracking");
const char *const kTrackingEverything = QT_TRANSLATE_NOOP("TAVROSTUDIO", "TrackingEverything");
const char *const kPrivacy = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Privacy");
const char *const kAverage = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Average");
const char *const kCentral = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Central");
const char *const kSpot = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Spot");
const char *const kFaceFocus = QT_TRANSLATE_NOOP("TAVROSTUDIO", "FaceFocus");
const char *const kCustomFocus = QT_TRANSLATE_NOOP("TAVROSTUDIO", "CustomFocus");
const char *const kCenterFocus = QT_TRANSLATE_NOOP("TAVROSTUDIO", "CenterFocus");
const char *const kMin10s = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min10s");
const char *const kMin1 = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min1");
const char *const kMin15 = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min15");
const char *const kMin30 = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min30");
const char *const kMin60 = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min60");
const char *const kMin120 = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min120");
const char *const kNever = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Never");
const char *const kLiveMode = QT_TRANSLATE_NOOP("TAVROSTUDIO", "LiveMode");
const char *const kNoiseReductionMode = QT_TRANSLATE_NOOP("TAVROSTUDIO", "NoiseReductionMode");
const char *const kOrigin = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Origin");
const char *const kShowWifiSignalInfo = QT_TRANSLATE_NOOP("TAVROSTUDIO", "ShowWifiSignalInfo");
const char *const kStartSdRecording = QT_TRANSLATE_NOOP("TAVROSTUDIO", "StartSdRecording");
const char *const kNone = QT_TRANSLATE_NOOP("TAVROSTUDIO", "None");
const char *const kDeviceNameSaveFailed = QT_TRANSLATE_NOOP("TAVROSTUDIO", "DeviceNameSaveFailed");

// Models with their own camera-mode, audio-mode and privacy lists.
constexpr DeviceType kPortraitTrackingModel = DeviceType(0x116);
// Looked up with int(type) in initPrivacyTimeOptionsForDevice. The portrait-tracking model's type
// is also in this set, so it gets the short privacy list as well.
const QSet<int> kShortPrivacyModels{0xC0, 0x102, 0x116, 0x118};
// Cameras with a fill light that may want more power than they get.
const QSet<int> kElectricToastModels{0xEF, 0x125, 0x129, 0x12D};
// Cameras whose reported light state drives the fill-light display.
const QSet<int> kFillLightStateModels{0xEF, 0x129, 0x12D};

// buildItems always makes new objects, so two lists built separately from the same rows never
// compare equal, and every rebuild through replaceList emits a change.
bool sameItems(const PtzDeviceOptVM::OptionList &a, const PtzDeviceOptVM::OptionList &b)
{
    // QList's == compares the pointers: length and identity.
    return a == b;
}

// Only the Connected state counts; both warnings check it before showing.
bool isConnected(const VideoDeviceInfo &device)
{
    return device.getConnectedSta() == ConnectedSta::Connected;
}

} // namespace

// Brightness limits per fill-light colour-temperature index, read by fillLightBrightnessRange. An
// index outside this table gets kDefaultFillLightBrightnessRange instead.
const std::unordered_map<std::uint8_t, std::pair<int, int>> PtzDeviceOptVM::kFillLightBrightnessRanges{
    {0, {55, 100}}, {1, {55, 100}}, {2, {65, 100}}, {3, {20, 255}}, {4, {20, 255}}, {5, {20, 255}},
};

// The handlers are connected before the first binding at the end, so nothing reported after that
// binding is missed.
PtzDeviceOptVM::PtzDeviceOptVM(QObject *parent)
    : QObject(parent)
{
    qInfo() << "[PtzDeviceOptVM] Constructor called";
    // -1 marks an intent as unknown until a control config reports a mode.
    // onControlledDeviceChanged and onDeviceCtrlConfigChanged compare against it and emit only
    // when it differs.
    focusModeIntent_ = -1;
    meterModeIntent_ = -1;

    VideoDeviceManage *devices = registry();
    DeviceControlManage *control = facade();
    connect(devices, &VideoDeviceManage::controlledDeviceChanged, this, &PtzDeviceOptVM::onControlledDeviceChanged);
    connect(devices, &VideoDeviceManage::sigDevicePresetPosListChanged, this,
            &PtzDeviceOptVM::onDevicePresetPosListChanged);
    connect(devices, &VideoDeviceManage::sigDeviceMicInfoChanged, this, &PtzDeviceOptVM::onDeviceMicInfoChanged);
    connect(PowerOnPosManage::getInstance(), &PowerOnPosManage::sigPowerOnPosChanged, this,
            &PtzDeviceOptVM::onPowerOnPosChanged);
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &PtzDeviceOptVM::retranslateOptions);
    connect(control, &DeviceControlManage::sigSetDeviceAliasResult, this, &PtzDeviceOptVM::onSetDeviceAliasResult);
    connect(devices, &VideoDeviceManage::sigSupportWbFineTuneChanged, this,
            &PtzDeviceOptVM::onSupportWbFineTuneChanged);
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigRemoteAppliedPresetPos, this,
            &PtzDeviceOptVM::onRemoteAppliedPresetPos);
    connect(HidConfigManage::getInstance(), &HidConfigManage::sigElectricSupplyStaChanged, this,
            &PtzDeviceOptVM::onElectricSupplyStaChanged);
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigWirelessLinkDegraded, this,
            &PtzDeviceOptVM::onWirelessLinkDegraded);
    connect(devices, &VideoDeviceManage::sigDeviceConnectedStaChanged, this,
            &PtzDeviceOptVM::onDeviceConnectedStaChanged);
    connect(control, &DeviceControlManage::sigObjectTrackReport, this, &PtzDeviceOptVM::onObjectTrackReport);
    // Single-shot: once started, it fires once after kOmniTrackingLostTimeoutMs and ends tracking
    // in onOmniTrackingTimeout. resetOmniState stops it.
    omniTrackingTimer_ = new QTimer(this);
    omniTrackingTimer_->setSingleShot(true);
    omniTrackingTimer_->setInterval(kOmniTrackingLostTimeoutMs);
    connect(omniTrackingTimer_, &QTimer::timeout, this, &PtzDeviceOptVM::onOmniTrackingTimeout);
    connect(devices, &VideoDeviceManage::sigDeviceCtrlConfigChanged, this, &PtzDeviceOptVM::onDeviceCtrlConfigChanged);
    connect(devices, &VideoDeviceManage::sigFirewareVersionChanged, this, &PtzDeviceOptVM::onFirewareVersionChanged);

    // The privacy delays depend on the model: the first binding builds them.
    initDeviceModeOptions();
    // The catalogues must exist before the binding below, because that binding narrows the shown
    // metering and focus lists by filtering these catalogues per model.
    initMeterModeItems();
    initFocusModeItems();
    initMusicModeOptions();
    initDenoiseModeOptions();
    initAutoPowerOffTimeOptions();
    initBrightnessOptions();
    initLedBrightnessCascadingOptions();
    initSingleClickOptionsOfPower();
    initFillLightColorTempOptions(false);
    initFillLightAmbientColorOptions(false);
    initZ27tLightColorOptions();

    // Binds the current controlled device, passing an empty previous pair. Without a device the
    // handler only logs, and the generic lists stay.
    onControlledDeviceChanged(devices->getControlledDevice(), {});
}

PtzDeviceOptVM::~PtzDeviceOptVM() = default;

// --- class constants ---------------------------------------------------------

std::pair<int, int> PtzDeviceOptVM::fillLightBrightnessRange(std::uint8_t colorTemp)
{
    // For example, colour temperature 2 gives {65, 100} and 3 gives {20, 255}. 6 is not in the
    // table, so it gets the default range.
    const auto it = kFillLightBrightnessRanges.find(colorTemp);
    return it == kFillLightBrightnessRanges.end() ? kDefaultFillLightBrightnessRange : it->second;
}

bool PtzDeviceOptVM::isNewLightFirmware(const QString &version)
{
    // An empty version is never new. Otherwise only a version that compares strictly above
    // kNewLightFirmwareVersion counts, so an equal version does not.
    return !version.isEmpty() && compareDottedVersion(version, QString::fromLatin1(kNewLightFirmwareVersion)) > 0;
}

// --- setters -----------------------------------------------------------------

// `!=` decides, so JSON objects compare by value and a float NaN always
// counts as a change.
template <typename T, typename Arg>
void PtzDeviceOptVM::assign(T &field, const T &value, void (PtzDeviceOptVM::*changed)(Arg))
{
    if (!(field != value))
        return;
    field = value;
    // The signal carries the stored field after the write, so a receiver that reads the property
    // gets the same value.
    emit(this->*changed)(field);
}

// Like the other OptionList setters below, this goes through replaceList. Items of the old list
// that no list still holds are deleted on a later event loop pass, so a caller must not keep them
// beyond that.
void PtzDeviceOptVM::setDeviceModeOptions(const OptionList &value)
{
    replaceList(deviceModeOptions_, value, &PtzDeviceOptVM::deviceModeOptionsChanged);
}

void PtzDeviceOptVM::setMeterModeOptions(const OptionList &value)
{
    replaceList(meterModeOptions_, value, &PtzDeviceOptVM::meterModeOptionsChanged);
}

void PtzDeviceOptVM::setFocusModeOptions(const OptionList &value)
{
    replaceList(focusModeOptions_, value, &PtzDeviceOptVM::focusModeOptionsChanged);
}

void PtzDeviceOptVM::setPrivacyTimeOptions(const OptionList &value)
{
    replaceList(privacyTimeOptions_, value, &PtzDeviceOptVM::privacyTimeOptionsChanged);
}

void PtzDeviceOptVM::setMusicModeOptions(const OptionList &value)
{
    replaceList(musicModeOptions_, value, &PtzDeviceOptVM::musicModeOptionsChanged);
}

void PtzDeviceOptVM::setDenoiseModeOptions(const OptionList &value)
{
    replaceList(denoiseModeOptions_, value, &PtzDeviceOptVM::denoiseModeOptionsChanged);
}

void PtzDeviceOptVM::setAutoPowerOffTimeOptions(const OptionList &value)
{
    replaceList(autoPowerOffTimeOptions_, value, &PtzDeviceOptVM::autoPowerOffTimeOptionsChanged);
}

void PtzDeviceOptVM::setBrightnessOptions(const OptionList &value)
{
    replaceList(brightnessOptions_, value, &PtzDeviceOptVM::brightnessOptionsChanged);
}

void PtzDeviceOptVM::setSingleClickOptionsOfPower(const OptionList &value)
{
    replaceList(singleClickOptionsOfPower_, value, &PtzDeviceOptVM::singleClickOptionsOfPowerChanged);
}

// These options are JSON objects, not owned items, so a plain value compare through assign is
// enough and nothing is released.
void PtzDeviceOptVM::setLedBrightnessCascadingOptions(const QList<QJsonObject> &value)
{
    assign(ledBrightnessCascadingOptions_, value, &PtzDeviceOptVM::ledBrightnessCascadingOptionsChanged);
}

void PtzDeviceOptVM::setFillLightColorTempOptions(const OptionList &value)
{
    replaceList(fillLightColorTempOptions_, value, &PtzDeviceOptVM::fillLightColorTempOptionsChanged);
}

void PtzDeviceOptVM::setFillLightAmbientColorOptions(const OptionList &value)
{
    replaceList(fillLightAmbientColorOptions_, value, &PtzDeviceOptVM::fillLightAmbientColorOptionsChanged);
}

void PtzDeviceOptVM::setLedIndicatorColorOptions(const OptionList &value)
{
    replaceList(ledIndicatorColorOptions_, value, &PtzDeviceOptVM::ledIndicatorColorOptionsChanged);
}

void PtzDeviceOptVM::setZ27tLightColorOptions(const OptionList &value)
{
    replaceList(z27tLightColorOptions_, value, &PtzDeviceOptVM::z27tLightColorOptionsChanged);
}

void PtzDeviceOptVM::setFillLightShowAmbientColors(bool value)
{
    assign(fillLightShowAmbientColors_, value, &PtzDeviceOptVM::fillLightShowAmbientColorsChanged);
}

void PtzDeviceOptVM::setFillLightHighlightedMode(int value)
{
    assign(fillLightHighlightedMode_, value, &PtzDeviceOptVM::fillLightHighlightedModeChanged);
}

void PtzDeviceOptVM::setFillLightBreathingActive(bool value)
{
    assign(fillLightBreathingActive_, value, &PtzDeviceOptVM::fillLightBreathingActiveChanged);
}

void PtzDeviceOptVM::setOmniTrackingActive(bool value)
{
    assign(omniTrackingActive_, value, &PtzDeviceOptVM::omniTrackingActiveChanged);
}

void PtzDeviceOptVM::setOmniTrackingLost(bool value)
{
    assign(omniTrackingLost_, value, &PtzDeviceOptVM::omniTrackingLostChanged);
}

void PtzDeviceOptVM::setOmniSelectionActive(bool value)
{
    assign(omniSelectionActive_, value, &PtzDeviceOptVM::omniSelectionActiveChanged);
}

// The gain bounds are fed only by onDeviceMicInfoChanged, for the controlled device.
void PtzDeviceOptVM::setWirelessGainMin(float value)
{
    assign(wirelessGainMin_, value, &PtzDeviceOptVM::wirelessGainMinChanged);
}

void PtzDeviceOptVM::setWirelessGainMax(float value)
{
    assign(wirelessGainMax_, value, &PtzDeviceOptVM::wirelessGainMaxChanged);
}

// An empty string clears the shown error; onSetDeviceAliasResult sets the translated failure text.
void PtzDeviceOptVM::setDeviceNameError(const QString &value)
{
    assign(deviceNameError_, value, &PtzDeviceOptVM::deviceNameErrorChanged);
}

// --- item lifetime -----------------------------------------------------------

void PtzDeviceOptVM::replaceList(OptionList &held, const OptionList &value,
                                 void (PtzDeviceOptVM::*changed)(OptionList))
{
    // The same length with the same pointers in the same order means there is nothing to emit and
    // nothing to free.
    if (sameItems(held, value))
        return;
    // The old list is set aside so receivers see the new one first. Only then are dropped items
    // released, and by that time isHeld already finds the new list in this field.
    const OptionList dropped = std::exchange(held, value);
    emit(this->*changed)(held);
    // An item that is in both the old and the new list, or in any other list or catalogue,
    // survives.
    releaseUnheld(dropped);
}

void PtzDeviceOptVM::replaceCatalogue(OptionList &catalogue, const OptionList &fresh, OptionList &filtered,
                                      void (PtzDeviceOptVM::*changed)(OptionList))
{
    // The catalogue is swapped before the filtered list is rebuilt, so the old filtered items are
    // no longer held by any catalogue. replaceList can then release them.
    const OptionList dropped = std::exchange(catalogue, fresh);
    // The modes currently shown are read back from the items' values, so the per-model filter
    // survives a rebuild. An empty filtered list, as at construction, stays empty.
    QSet<FocusMode> shown;
    for (const ListItemConfig *item : std::as_const(filtered))
        shown.insert(FocusMode(std::uint8_t(item->value().toInt())));
    // The list keeps its values and order with the new catalogue's items.
    replaceList(filtered, filterCatalogue(catalogue, shown), changed);
    // Old catalogue items are released only after the filtered list has moved to the new items, so
    // receivers never see a list of deleted objects.
    releaseUnheld(dropped);
}

bool PtzDeviceOptVM::isHeld(const ListItemConfig *item) const
{
    // The search covers every option list and both catalogues. ledBrightnessCascadingOptions_
    // holds no items and is not searched.
    for (const OptionList *list :
         {&deviceModeOptions_, &meterModeOptions_, &focusModeOptions_, &privacyTimeOptions_, &musicModeOptions_,
          &denoiseModeOptions_, &autoPowerOffTimeOptions_, &brightnessOptions_, &singleClickOptionsOfPower_,
          &fillLightColorTempOptions_, &fillLightAmbientColorOptions_, &ledIndicatorColorOptions_,
          &z27tLightColorOptions_, &meterModeItems_, &focusModeItems_}) {
        if (list->contains(item))
            return true;
    }
    return false;
}

void PtzDeviceOptVM::releaseUnheld(const OptionList &dropped)
{
    // Only items of our own go; QML may still read them until the event
    // loop runs again.
    for (ListItemConfig *item : dropped) {
        // Null entries and items with another parent are skipped, so items this view model did not
        // create are never deleted here.
        if (item && item->parent() == this && !isHeld(item))
            item->deleteLater();
    }
}

// Each row becomes a new item parented to this view model and labelled with the key translated at
// build time. releaseUnheld relies on that parent.
PtzDeviceOptVM::OptionList PtzDeviceOptVM::buildItems(std::initializer_list<std::pair<int, const char *>> rows)
{
    OptionList items;
    for (const auto &[value, key] : rows)
        items.append(new ListItemConfig(value, translated(key), this));
    return items;
}

// Keeps catalogue order, not set order. For example, modes {0, 3} over the meter catalogue {3, 0,
// 4, 1, 2} give Average (3) and then Central (0). The returned pointers are the catalogue's own
// items, shared between both lists.
PtzDeviceOptVM::OptionList PtzDeviceOptVM::filterCatalogue(const OptionList &catalogue, const QSet<FocusMode> &modes)
{
    OptionList items;
    for (ListItemConfig *item : catalogue) {
        if (modes.contains(FocusMode(std::uint8_t(item->value().toInt()))))
            items.append(item);
    }
    return items;
}

// --- option lists ------------------------------------------------------------

void PtzDeviceOptVM::initDeviceModeOptions()
{
    setDeviceModeOptions(buildItems({{0, kManual}, {1, kTracking}, {2, kPrivacy}}));
}

void PtzDeviceOptVM::initDeviceModeOptionsForDevice(DeviceType type)
{
    // Every model other than kPortraitTrackingModel gets the generic three-entry list.
    if (type != kPortraitTrackingModel) {
        initDeviceModeOptions();
        return;
    }
    // The portrait-tracking model gets a fourth entry whose value is kTrackEverythingPlaceholder,
    // placed between tracking and privacy.
    setDeviceModeOptions(buildItems(
        {{0, kManual}, {1, kPortraitTracking}, {kTrackEverythingPlaceholder, kTrackingEverything}, {2, kPrivacy}}));
}

void PtzDeviceOptVM::initMeterModeItems()
{
    // This catalogue holds every metering mode; meterModeOptions_ shows the part of it that the
    // model offers.
    replaceCatalogue(meterModeItems_,
                     buildItems({{3, kAverage}, {0, kCentral}, {4, kSpot}, {1, kFaceFocus}, {2, kCustomFocus}}),
                     meterModeOptions_, &PtzDeviceOptVM::meterModeOptionsChanged);
}

void PtzDeviceOptVM::initFocusModeItems()
{
    replaceCatalogue(focusModeItems_, buildItems({{0, kCenterFocus}, {1, kFaceFocus}, {2, kCustomFocus}}),
                     focusModeOptions_, &PtzDeviceOptVM::focusModeOptionsChanged);
}

void PtzDeviceOptVM::updateMeterModeOptionsForDevice(DeviceType type)
{
    // ModelDefaultConfig gives the modes the model offers. An empty set gives an empty list.
    setMeterModeOptions(filterCatalogue(meterModeItems_, ModelDefaultConfig::getInstance().meterModes(type)));
}

void PtzDeviceOptVM::updateFocusModeOptionsForDevice(DeviceType type)
{
    setFocusModeOptions(filterCatalogue(focusModeItems_, ModelDefaultConfig::getInstance().focusModes(type)));
}

void PtzDeviceOptVM::initPrivacyTimeOptions()
{
    // The values pair with the labels: 900 with Min15 and 0 with Never.
    setPrivacyTimeOptions(buildItems({{900, kMin15}, {1800, kMin30}, {3600, kMin60}, {0, kNever}}));
}

void PtzDeviceOptVM::initPrivacyTimeOptionsForDevice(DeviceType type)
{
    // Models in kShortPrivacyModels get Min10s and Min1 in place of the Min30 and Min60 entries.
    if (!kShortPrivacyModels.contains(int(type))) {
        initPrivacyTimeOptions();
        return;
    }
    setPrivacyTimeOptions(buildItems({{10, kMin10s}, {60, kMin1}, {900, kMin15}, {0, kNever}}));
}

void PtzDeviceOptVM::initMusicModeOptions()
{
    setMusicModeOptions(buildItems({{2, kLiveMode}, {1, kNoiseReductionMode}, {3, kOrigin}}));
}

void PtzDeviceOptVM::initMusicModeOptionsForDevice(DeviceType type)
{
    if (type != kPortraitTrackingModel) {
        initMusicModeOptions();
        return;
    }
    // The portrait-tracking model offers only two modes, Origin first, and no LiveMode.
    setMusicModeOptions(buildItems({{3, kOrigin}, {1, kNoiseReductionMode}}));
}

void PtzDeviceOptVM::initDenoiseModeOptions()
{
    setDenoiseModeOptions(buildItems({{4, kNoiseReductionMode}, {3, kOrigin}}));
}

void PtzDeviceOptVM::initAutoPowerOffTimeOptions()
{
    setAutoPowerOffTimeOptions(
        buildItems({{7200, kMin120}, {3600, kMin60}, {1800, kMin30}, {900, kMin15}, {0, kNever}}));
}

void PtzDeviceOptVM::initBrightnessOptions()
{
    // These labels are keys as well, so even "100%" and "OFF" go through translation.
    setBrightnessOptions(buildItems({{100, QT_TRANSLATE_NOOP("TAVROSTUDIO", "100%")},
                                     {80, QT_TRANSLATE_NOOP("TAVROSTUDIO", "80%")},
                                     {60, QT_TRANSLATE_NOOP("TAVROSTUDIO", "60%")},
                                     {40, QT_TRANSLATE_NOOP("TAVROSTUDIO", "40%")},
                                     {20, QT_TRANSLATE_NOOP("TAVROSTUDIO", "20%")},
                                     {0, QT_TRANSLATE_NOOP("TAVROSTUDIO", "OFF")}}));
}

void PtzDeviceOptVM::initSingleClickOptionsOfPower()
{
    setSingleClickOptionsOfPower(buildItems({{2, kShowWifiSignalInfo}, {1, kStartSdRecording}, {0, kNone}}));
}

// Rebuilds every list so its labels are translated afresh, then reruns the device binding to
// narrow the lists again. The privacy list falls back to the generic one first.
void PtzDeviceOptVM::retranslateOptions()
{
    qInfo() << "[PtzDeviceOptVM] retranslateOptions";
    initDeviceModeOptions();
    initMeterModeItems();
    initFocusModeItems();
    initPrivacyTimeOptions();
    initMusicModeOptions();
    initDenoiseModeOptions();
    initAutoPowerOffTimeOptions();
    initBrightnessOptions();
    initLedBrightnessCascadingOptions();
    initSingleClickOptionsOfPower();
    initFillLightColorTempOptions(false);
    initFillLightAmbientColorOptions(false);
    initZ27tLightColorOptions();
    // Without a controlled device, the binding returns early and the generic lists remain.
    onControlledDeviceChanged(registry()->getControlledDevice(), {});
}

// --- the controlled device ---------------------------------------------------

bool PtzDeviceOptVM::isControlled(const QString &deviceKey) const
{
    // Read anew on each call, so every handler checks against the device that is controlled at
    // that moment.
    return deviceKey == registry()->getControlledDeviceKey();
}

// Used for the signals that take no argument; assign serves the signals that carry the value.
void PtzDeviceOptVM::setFlag(bool &flag, bool value, void (PtzDeviceOptVM::*changed)())
{
    if (flag == value)
        return;
    flag = value;
    emit(this->*changed)();
}

void PtzDeviceOptVM::resetOmniState()
{
    // The timer is stopped first, so a pending loss timeout cannot end tracking after the reset.
    omniTrackingTimer_->stop();
    setOmniTrackingActive(false);
    setOmniTrackingLost(false);
    setOmniSelectionActive(false);
}

// The previous pair is ignored. Each step reads only the new device: its capability flags, the
// preset grid, the model-specific lists, the mic bounds, the fill-light options and the mode
// intents.
void PtzDeviceOptVM::onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice, DeviceKeyIndexPair)
{
    // A key the registry no longer knows leaves every list and flag as it was.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(controlledDevice.first);
    if (!device) {
        qInfo().noquote() << "[PtzDeviceOptVM] onControlledDeviceChanged: no device for key" << controlledDevice.first;
        return;
    }
    const QString deviceKey = device->getDeviceKey();
    const DeviceType type = device->getDeviceType();
    qInfo().noquote() << "[PtzDeviceOptVM] onControlledDeviceChanged:" << deviceKey << "type:" << int(type);
    const DeviceCapabilityConfig &caps = DeviceCapabilityConfig::getInstance();

    setFlag(meterFollowsFocus_, caps.hasCapability(type, CAP_FOCUS_MODE), &PtzDeviceOptVM::meterFollowsFocusChanged);
    // Fine tuning needs both the model's capability and the device's own report;
    // onSupportWbFineTuneChanged recomputes the same pair.
    setFlag(wbFineTuneSupported_, caps.hasCapability(type, CAP_WB_FINE_TUNE) && device->getSupportWbFineTune(),
            &PtzDeviceOptVM::wbFineTuneSupportedChanged);
    // Another device never inherits the previous one's tracking.
    resetOmniState();
    // The current object track is requested only from models with the track-everything capability.
    if (caps.hasCapability(type, CAP_TRACK_EVERYTHING))
        facade()->sendGetObjectTrack(deviceKey);
    // Rebuilds the preset grid from the stored configs, just as a reported list change would.
    onDevicePresetPosListChanged(deviceKey, device->getPresetPosConfig());

    updateMeterModeOptionsForDevice(type);
    updateFocusModeOptionsForDevice(type);
    initLedIndicatorColorOptionsForDevice(type);
    initPrivacyTimeOptionsForDevice(type);
    initMusicModeOptionsForDevice(type);
    initDeviceModeOptionsForDevice(type);

    onDeviceMicInfoChanged(deviceKey, device->getDeviceMicInfo());
    updateFillLightOptionsForDevice(deviceKey);
    emit powerOnPosDataChanged();
    emit focusAreaDataChanged();

    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    // A missing config or a missing mode gives -1, so a device that reports no mode clears the
    // previous device's intent.
    const int focusMode = config && config->focusMode ? int(*config->focusMode) : -1;
    const int meterMode = config && config->meterMode ? int(*config->meterMode) : -1;
    if (focusModeIntent_ != focusMode) {
        focusModeIntent_ = focusMode;
        emit focusModeIntentChanged();
    }
    if (meterModeIntent_ != meterMode) {
        meterModeIntent_ = meterMode;
        emit meterModeIntentChanged();
    }
}

void PtzDeviceOptVM::onDeviceMicInfoChanged(QString deviceKey, std::optional<DeviceMicInfo> info)
{
    // Reports without info, or for any device other than the controlled one, are dropped.
    if (!info || deviceKey != registry()->getControlledDeviceKey())
        return;
    setWirelessGainMin(info->getDeviceMicGainMin());
    setWirelessGainMax(info->getDeviceMicGainMax());
}

void PtzDeviceOptVM::onSupportWbFineTuneChanged(QString deviceKey, bool support)
{
    if (!isControlled(deviceKey))
        return;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    setFlag(wbFineTuneSupported_,
            DeviceCapabilityConfig::getInstance().hasCapability(device->getDeviceType(), CAP_WB_FINE_TUNE) && support,
            &PtzDeviceOptVM::wbFineTuneSupportedChanged);
}

void PtzDeviceOptVM::onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType, uint)
{
    // Any state other than Connected clears this device's warning times and insufficiency flag,
    // whether or not the device is controlled.
    if (sta == ConnectedSta::Connected)
        return;
    // A device that comes back may warn again at once.
    electricToastTimes_.remove(deviceKey);
    electricSupplyInsufficient_.remove(deviceKey);
    weakNetworkToastTimes_.remove(deviceKey);
    if (isControlled(deviceKey))
        resetOmniState();
}

// Reached only through the single-shot timer, once the tracked object has stayed lost for the
// whole interval.
void PtzDeviceOptVM::onOmniTrackingTimeout()
{
    qInfo() << "[PtzDeviceOptVM] omni tracking: object lost too long, tracking ends";
    stopOmniTracking();
    // Back to manual framing.
    facade()->sendSetDeviceMode(QString(), DeviceMode(0));
    emit sigOmniTrackingExited();
}

// Configs may be partial. Each optional field is handled only when present, so an update without
// focusMode keeps the current focus intent.
void PtzDeviceOptVM::onDeviceCtrlConfigChanged(QString deviceKey, std::optional<DeviceCtrlConfig> config)
{
    if (!isControlled(deviceKey))
        return;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    if (config) {
        if (config->focusSquare)
            emit focusAreaDataChanged();
        if (config->focusMode && int(*config->focusMode) != focusModeIntent_) {
            focusModeIntent_ = int(*config->focusMode);
            emit focusModeIntentChanged();
        }
        if (config->meterMode && int(*config->meterMode) != meterModeIntent_) {
            meterModeIntent_ = int(*config->meterMode);
            emit meterModeIntentChanged();
        }
    }
    // The reported light mode and breathing state drive the display only for
    // kFillLightStateModels.
    const std::optional<FillLightConfig> light = config ? config->fillLightConfig : std::nullopt;
    if (light && kFillLightStateModels.contains(int(device->getDeviceType())))
        updateFillLightUIState(RepairLightMode(light->lightMode), light->breathingEnabled);
    // Switching the light on while the supply is flagged insufficient rechecks the warning, so it
    // can appear without a new supply report. toastDue still throttles it.
    if (light && light->enabled && electricSupplyInsufficient_.value(deviceKey, false))
        checkElectricSupplyToast(deviceKey);
}

// The version argument is not read. The refresh looks the device up again in the registry.
void PtzDeviceOptVM::onFirewareVersionChanged(QString deviceKey, QString)
{
    if (!isControlled(deviceKey))
        return;
    updateFillLightOptionsForDevice(deviceKey);
    emit powerOnPosDataChanged();
}

// --- warnings ----------------------------------------------------------------

bool PtzDeviceOptVM::toastDue(const QMap<QString, qint64> &times, const QString &deviceKey, qint64 now)
{
    // The first warning for a key is always due. After that, a warning is due once
    // kToastIntervalMs or more have passed: if the last one was at t, a call at exactly t +
    // kToastIntervalMs shows it.
    const auto it = times.constFind(deviceKey);
    return it == times.constEnd() || now - it.value() >= kToastIntervalMs;
}

void PtzDeviceOptVM::onElectricSupplyStaChanged(QString deviceKey, bool insufficient)
{
    qInfo().noquote() << "[PtzDeviceOptVM] onElectricSupplyStaChanged:" << deviceKey << "insufficient:" << insufficient;
    // Recorded for every device, controlled or not, so a later fill-light change on that device
    // can still warn. A false report clears the flag.
    electricSupplyInsufficient_.insert(deviceKey, insufficient);
    if (insufficient)
        checkElectricSupplyToast(deviceKey);
}

void PtzDeviceOptVM::checkElectricSupplyToast(const QString &deviceKey)
{
    if (!isControlled(deviceKey))
        return;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    // Only models in kElectricToastModels warn, and only while connected. The fill light must also
    // be on according to the stored control config.
    if (!device || !kElectricToastModels.contains(int(device->getDeviceType())) || !isConnected(*device))
        return;
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    if (!config || !config->fillLightConfig || !config->fillLightConfig->enabled)
        return;
    const qint64 now = vx::clock::nowMs();
    if (!toastDue(electricToastTimes_, deviceKey, now))
        return;
    // The time is stored only when the warning is actually shown, so a skipped check does not push
    // the next warning back.
    electricToastTimes_.insert(deviceKey, now);
    qInfo().noquote() << "[PtzDeviceOptVM] checkElectricSupplyToast: show electric toast, device:" << deviceKey;
    emit sigShowElectricEnoughToast();
}

void PtzDeviceOptVM::onWirelessLinkDegraded(uint deviceIndex, double degradedRatio, double actualFps)
{
    VideoDeviceManage *devices = registry();
    // The report names a device index, not a key. An index with no device, or a device that is not
    // wireless, is ignored.
    const std::optional<VideoDeviceInfo> device = devices->getVideoDeviceByIndex(int(deviceIndex));
    if (!device || !VideoDeviceManage::isWirelessDevice(device->getDeviceType()))
        return;
    const QString deviceKey = device->getDeviceKey();
    // The key is known only after the lookup, so the controlled and connected checks come second.
    if (!isControlled(deviceKey) || !isConnected(*device))
        return;
    const qint64 now = vx::clock::nowMs();
    if (!toastDue(weakNetworkToastTimes_, deviceKey, now))
        return;
    weakNetworkToastTimes_.insert(deviceKey, now);
    qInfo().noquote() << "onWirelessLinkDegraded: show weak network toast, device:" << deviceKey
                      << "index:" << deviceIndex << "degradedRatio:" << degradedRatio << "actualFps:" << actualFps;
    emit sigShowWeakNetworkToast();
}

// --- device settings ---------------------------------------------------------

void PtzDeviceOptVM::changePrivacyTime(const QString &deviceKey, int mode)
{
    facade()->sendSetPrivacyTriggerTime(deviceKey, TimeType(mode));
}

void PtzDeviceOptVM::changeIsOpenPalmGesture(const QString &deviceKey, bool isOpen)
{
    facade()->sendSetGestureRecogSta(deviceKey, GestureType::Palm, isOpen);
}

void PtzDeviceOptVM::changeIsOpenYesGesture(const QString &deviceKey, bool isOpen)
{
    facade()->sendSetGestureRecogSta(deviceKey, GestureType::Yes, isOpen);
}

void PtzDeviceOptVM::changeIsAutoRotateWhenUpDown(const QString &deviceKey, bool isAuto)
{
    facade()->sendSetReverseSta(deviceKey, ReverseType::Auto, isAuto);
}

void PtzDeviceOptVM::changeMusicMode(const QString &deviceKey, int mode)
{
    facade()->sendSetMusicMode(deviceKey, MusicMode(mode));
}

void PtzDeviceOptVM::changeDenoiseMode(const QString &deviceKey, int mode)
{
    facade()->sendSetDeviceDenoiseSta(deviceKey, mode != 0);
}

void PtzDeviceOptVM::changeIsHdrOpen(const QString &deviceKey, bool isOpen)
{
    facade()->sendSetImageHdrSwitch(deviceKey, isOpen);
}

void PtzDeviceOptVM::changeIsLowLightOpen(const QString &deviceKey, bool isOpen)
{
    facade()->sendSetLowLightSwitch(deviceKey, isOpen);
}

void PtzDeviceOptVM::changeAutoPowerOffTime(const QString &deviceKey, int mode)
{
    facade()->sendSetAutoShutdownTime(deviceKey, TimeType(mode));
}

void PtzDeviceOptVM::changeIsPowerOnWhenUsbConnect(const QString &deviceKey, bool isOpen)
{
    facade()->sendSetIsPowerOnWhenUsbConnect(deviceKey, isOpen);
}

void PtzDeviceOptVM::changeSingleClickOfPower(const QString &deviceKey, uchar val)
{
    facade()->sendSetSingleClickOfPower(deviceKey, SingleClickFunType(val));
}

void PtzDeviceOptVM::changeUnionRemote(const QString &deviceKey)
{
    facade()->sendSetUnionRemote(deviceKey);
}

void PtzDeviceOptVM::restoreEffectParams(const QString &deviceKey)
{
    facade()->restoreEffectParams(deviceKey);
}

void PtzDeviceOptVM::resetFactory(const QString &key)
{
    facade()->resetFactory(key);
}

void PtzDeviceOptVM::changeUvcVideoDirection(const QString &deviceKey, int dir)
{
    // An empty key means the controlled device. With no device controlled, the request is dropped
    // with a warning.
    const QString key = resolvedKey(deviceKey);
    if (key.isEmpty()) {
        qWarning() << "[PtzDeviceOptVM] changeUvcVideoDirection: no controlled device";
        return;
    }
    qInfo().noquote() << "[PtzDeviceOptVM] changeUvcVideoDirection dir:" << dir << "deviceKey:" << key;
    // dir is narrowed to uchar before sending.
    HidConfigManage::getInstance()->sendSetUvcVideoDir(key, uchar(dir));
}

void PtzDeviceOptVM::changeReversePTZ(const QString &deviceKey, bool isReverse)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // Read-modify-write of the registry's copy. A device without a config starts from a default
    // one; only isReversePTZ changes, then the whole config is stored back.
    DeviceCtrlConfig config = device->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    config.isReversePTZ = isReverse;
    registry()->updateDeviceCtrlConfig(device->getDeviceKey(), config);
}

// The same read-modify-write as changeReversePTZ, applied to the placement orientation.
void PtzDeviceOptVM::changeDevicePlacementOrientation(const QString &deviceKey, int orientation)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    DeviceCtrlConfig config = device->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    config.devicePlacementOrientation = orientation;
    registry()->updateDeviceCtrlConfig(device->getDeviceKey(), config);
}

// --- the device name ---------------------------------------------------------

void PtzDeviceOptVM::changeCustomDeviceName(const QString &deviceKey, const QString &name)
{
    const QString key = resolvedKey(deviceKey);
    if (key.isEmpty()) {
        qWarning() << "[PtzDeviceOptVM] changeCustomDeviceName: no device key";
        return;
    }
    // A name of only whitespace counts as empty and resets the device to its factory name instead
    // of being sent.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        qInfo() << "[PtzDeviceOptVM] changeCustomDeviceName: empty name, resetting to factory name";
        resetToFactoryName(key);
        return;
    }
    // Any earlier failure text is cleared before the request, since the result arrives later
    // through onSetDeviceAliasResult.
    setDeviceNameError(QString());
    qInfo() << "[PtzDeviceOptVM] changeCustomDeviceName:" << key << "name:" << name;
    // The trimmed name is sent; the log line above shows the name as typed.
    facade()->sendSetDeviceAlias(key, trimmed);
}

void PtzDeviceOptVM::resetToFactoryName(const QString &deviceKey)
{
    const QString key = resolvedKey(deviceKey);
    if (key.isEmpty()) {
        qWarning() << "[PtzDeviceOptVM] resetToFactoryName: no device key";
        return;
    }
    setDeviceNameError(QString());
    qInfo() << "[PtzDeviceOptVM] resetToFactoryName:" << key << "(clearing alias)";
    // Sending an empty alias is how the custom name is cleared.
    facade()->sendSetDeviceAlias(key, QString());
}

void PtzDeviceOptVM::onSetDeviceAliasResult(QString deviceKey, bool success)
{
    qInfo().noquote() << "[PtzDeviceOptVM] onSetDeviceAliasResult: deviceKey=" << deviceKey << "success=" << success;
    const QString controlledKey = registry()->getControlledDeviceKey();
    // A result for a device that is no longer controlled is ignored, so its failure is never shown
    // while another camera is selected.
    if (deviceKey != controlledKey) {
        qInfo().noquote() << "[PtzDeviceOptVM] onSetDeviceAliasResult: ignored, controlledKey=" << controlledKey;
        return;
    }
    if (success) {
        qInfo() << "[PtzDeviceOptVM] onSetDeviceAliasResult: success";
        setDeviceNameError(QString());
        return;
    }
    qWarning() << "[PtzDeviceOptVM] onSetDeviceAliasResult: failed";
    setDeviceNameError(translated(kDeviceNameSaveFailed));
}
