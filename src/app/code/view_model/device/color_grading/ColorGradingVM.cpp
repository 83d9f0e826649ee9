/*
 * Turns QML edits of the colour grading into traffic with the controlled camera. Setters change
 * the offsets of the edited slot (a preset in offsets_ or a picked colour in favorites_),
 * recompute currentPresetModified and hasGradingEffect, and arm the debouncer whose callback sends
 * the whole simple-HSL table over the Lut3dCdcManage channel. activate opens that channel, and its
 * open result sends a queued mode select, replays a non-Origin look and requests the camera's
 * table, which onSimpleHslRecv takes over while also learning the table layout. Mode changes go
 * over HidConfigManage, and their acknowledgement, or the single-shot compare timer, ends a
 * hold-to-compare. Registry, factory-reset and upgrade signals reset state, reopen the channel or
 * run activate again.
 */
#include "ColorGradingVM.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/Lut3dCdcManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include <QColor>
#include <QDebug>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>
#include <mutex>

namespace {

// Prefix of each log line written here, so this view model's entries can be told apart in the
// shared log.
const char *const kTag = "[ColorGradingVM]";

// Key of an enum value as Q_ENUM declares it, for logs; a value with no declared key, such as an
// int cast from QML, prints as "?".
template<typename Enum>
const char *enumName(Enum value)
{
    const char *name = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return name ? name : "?";
}

// The six presets in one fixed order; the constructor seeds offsets_ from it, which makes offsets_
// the set of presets that selectPreset accepts.
constexpr ColorGradingVM::ColorPreset kPresetOrder[] = {
    ColorGradingVM::Red,  ColorGradingVM::Green,   ColorGradingVM::Blue,
    ColorGradingVM::Yellow, ColorGradingVM::Cyan, ColorGradingVM::Magenta,
};

// Key of the camera the registry currently controls; empty when none is, which the device-facing
// entry points check first.
QString deviceKeyNow()
{
    return VideoDeviceManage::getInstance()->getControlledDeviceKey();
}

// The look is not cached here but read from the registry's per-camera record on each call and
// converted from its stored int, so writers only need to update the registry and emit
// currentFilterChanged.
ColorGrading::Filter storedFilter()
{
    return ColorGrading::Filter(VideoDeviceManage::getInstance()->getControlledDeviceGradingFilter());
}

} // namespace

ColorGradingVM::ColorGradingVM(QObject *parent)
    : QObject(parent)
{
    // Each preset starts neutral, and offsets_ holds exactly these six keys from here on.
    for (ColorPreset preset : kPresetOrder)
        offsets_.insert(preset, HslOffset{});

    // Single-shot, so a missing acknowledgement ends the compare once, after kCompareTimeoutMs
    // (2000 ms), through onCompareTimeout.
    compareTimer_.setSingleShot(true);
    compareTimer_.setInterval(kCompareTimeoutMs);
    connect(&compareTimer_, &QTimer::timeout, this, &ColorGradingVM::onCompareTimeout);
    makeSendDebouncer(kSendDebounceMs);

    // Open result and table read-back come from the serial channel; the mode-set acknowledgement
    // comes from the HID side.
    Lut3dCdcManage *channel = Lut3dCdcManage::getInstance();
    connect(channel, &Lut3dCdcManage::sigOpenResult, this, &ColorGradingVM::onCdcOpenResult);
    connect(DeviceControlManage::getInstance(), &DeviceControlManage::sigResetFactoryResult, this,
            &ColorGradingVM::onResetFactoryResult);
    connect(channel, &Lut3dCdcManage::sigSimpleHslRecv, this, &ColorGradingVM::onSimpleHslRecv);
    connect(HidConfigManage::getInstance(), &HidConfigManage::sigLut3dModeSetResult, this,
            &ColorGradingVM::onLut3dModeSetResult);
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    connect(registry, &VideoDeviceManage::deviceUpdated, this,
            [this](const QString &deviceKey) { onControlledDeviceUpdated(deviceKey); });
    connect(registry, &VideoDeviceManage::controlledDeviceChanged, this, &ColorGradingVM::onControlledDeviceChanged);
    connect(VXDeviceUpgradeManager::getInstance(), &VXDeviceUpgradeManager::sigStartOrDone, this,
            &ColorGradingVM::onUpgradeStartOrDone);
}

ColorGradingVM::~ColorGradingVM() = default;

// std::call_once keeps repeated calls from registering twice; both registrations are uncreatable,
// so QML gets the enums but cannot instantiate either type.
void ColorGradingVM::registerQmlTypes()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qmlRegisterUncreatableType<ColorGradingVM>("ColorGrading", 1, 0, "ColorGradingVM",
                                                   QStringLiteral("ColorGradingVM enum access only"));
        qmlRegisterUncreatableMetaObject(ColorGrading::staticMetaObject, "ColorGrading", 1, 0, "GradingFilter",
                                         QStringLiteral("GradingFilter enum access only"));
    });
}

// Deleting the old debouncer before making the new one leaves a single debouncer driving
// onSendDebounceTimeout; the new one is parented to this object.
void ColorGradingVM::makeSendDebouncer(int intervalMs)
{
    delete sendDebouncer_;
    sendDebouncer_ = new Debouncer(intervalMs, [this] { onSendDebounceTimeout(); }, this);
    // A table still waiting when the view model goes is dropped: the channel
    // and the registry it would reach may be gone already.
    sendDebouncer_->setFlushOnDestroy(false);
}

// The debouncer is rebuilt because its interval is given at construction, while the compare
// timer's interval can be changed in place.
void ColorGradingVM::setTimingForTest(int sendDebounceMs, int compareTimeoutMs)
{
    makeSendDebouncer(sendDebounceMs);
    compareTimer_.setInterval(compareTimeoutMs);
}

// --- editing ----------------------------------------------------------------

bool ColorGradingVM::selectedIsPicked() const
{
    // The index is kept while a preset is the edited slot, so the flag and the range check are
    // both needed to say a picked colour is being edited.
    return favoriteSelected_ && selectedFavoriteIndex_ >= 0 && selectedFavoriteIndex_ < favorites_.size();
}

// Writable reference to the slot edits go to: the selected picked colour's offsets, otherwise the
// selected preset's entry. It stays valid only until favorites_ or offsets_ change.
HslOffset &ColorGradingVM::currentSlotOffsets()
{
    if (selectedIsPicked())
        return favorites_[selectedFavoriteIndex_].offset;
    return offsets_[selectedPreset_];
}

// Read-only twin for the const property getters; QMap::value returns a default HslOffset for a
// missing preset instead of inserting one.
HslOffset ColorGradingVM::currentOffsetsForReading() const
{
    if (selectedIsPicked())
        return favorites_.at(selectedFavoriteIndex_).offset;
    return offsets_.value(selectedPreset_);
}

// All three offset properties read through the selected slot, so any change of selection or slot
// contents must emit all three.
void ColorGradingVM::emitOffsetsChanged()
{
    emit hueOffsetChanged();
    emit saturationOffsetChanged();
    emit brightnessOffsetChanged();
}

// Emits only when the flag flips, so repeated edits of an already modified slot emit nothing.
void ColorGradingVM::updateCurrentPresetModified()
{
    const bool modified = !currentSlotOffsets().isNeutral();
    if (modified == currentPresetModified_)
        return;
    currentPresetModified_ = modified;
    emit currentPresetModifiedChanged();
}

// True when a stored look other than Origin exists or any preset or picked colour has a
// non-neutral offset. The checks stop at the first hit, and the signal fires only when the result
// flips.
void ColorGradingVM::updateHasGradingEffect()
{
    bool effect = storedFilter() != ColorGrading::Filter::Origin;
    if (!effect)
        effect = std::any_of(offsets_.cbegin(), offsets_.cend(), [](const HslOffset &o) { return !o.isNeutral(); });
    if (!effect) {
        effect = std::any_of(favorites_.cbegin(), favorites_.cend(),
                             [](const FavoriteColor &f) { return !f.offset.isNeutral(); });
    }
    if (effect == hasGradingEffect_)
        return;
    hasGradingEffect_ = effect;
    emit hasGradingEffectChanged();
}

// Edits never write to the channel directly; onSendDebounceTimeout sends the whole table, so quick
// successive edits can go out as one table holding the latest state.
void ColorGradingVM::triggerSend()
{
    sendDebouncer_->trigger();
}

void ColorGradingVM::setOffset(Component component, int value)
{
    // Out-of-range input is pinned to the bounds, e.g. kMax + 5 is stored as kMax.
    value = std::clamp(value, HslOffset::kMin, HslOffset::kMax);
    HslOffset &slot = currentSlotOffsets();
    // Reference to the one field the component names, so the write lands in the selected slot
    // itself.
    std::int32_t &stored = component == Component::Hue          ? slot.hue
                           : component == Component::Saturation ? slot.saturation
                                                                : slot.brightness;
    // An unchanged value returns before any signal or send, so setting the same value again costs
    // no traffic.
    if (stored == value)
        return;
    stored = value;
    switch (component) {
    case Component::Hue:
        qInfo().noquote() << kTag << "setHueOffset picked:" << selectedIsPicked() << "value:" << value;
        emit hueOffsetChanged();
        break;
    case Component::Saturation:
        emit saturationOffsetChanged();
        break;
    case Component::Brightness:
        emit brightnessOffsetChanged();
        break;
    }
    // The slot is written first so both derived flags see the new value, and only then is the send
    // armed.
    updateCurrentPresetModified();
    updateHasGradingEffect();
    triggerSend();
}

void ColorGradingVM::setHueOffset(int offset)
{
    setOffset(Component::Hue, offset);
}

void ColorGradingVM::setSaturationOffset(int offset)
{
    setOffset(Component::Saturation, offset);
}

void ColorGradingVM::setBrightnessOffset(int offset)
{
    setOffset(Component::Brightness, offset);
}

void ColorGradingVM::selectPreset(ColorPreset preset)
{
    // The enum arrives from QML as a plain int; anything not seeded in offsets_ is refused here
    // rather than inserted by setSelectedPreset's operator[].
    if (!offsets_.contains(preset)) {
        qWarning().noquote() << kTag << "Invalid preset value:" << enumName(preset);
        return;
    }
    setSelectedPreset(preset);
}

void ColorGradingVM::setSelectedPreset(ColorPreset preset)
{
    // Choosing the current preset is a no-op only while no picked colour is selected; coming back
    // from a picked colour to the same preset must still switch. Selection alone sends nothing.
    if (!favoriteSelected_ && preset == selectedPreset_)
        return;
    selectedPreset_ = preset;
    // The picked index is kept, so setSelectedFavoriteIndex with that same index still selects it
    // again because the flag differs.
    favoriteSelected_ = false;
    const HslOffset &offset = offsets_[preset];
    qInfo().noquote() << kTag << "setSelectedPreset to:" << enumName(preset) << "hue:" << offset.hue
                      << "sat:" << offset.saturation << "bright:" << offset.brightness;
    emit selectedPresetChanged();
    emit selectedIsPickedChanged();
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
}

void ColorGradingVM::setSelectedFavoriteIndex(int index)
{
    // Any out-of-range index, e.g. 5 with three picked colours, becomes -1, which means no picked
    // colour and leaves the selected preset as the edited slot.
    if (index < 0 || index >= favorites_.size())
        index = -1;
    const bool picked = index >= 0;
    if (index == selectedFavoriteIndex_ && picked == favoriteSelected_)
        return;
    selectFavorite(index);
}

// Sets index and flag together without a range check; callers pass -1 or an index already known to
// be valid.
void ColorGradingVM::selectFavorite(int index)
{
    selectedFavoriteIndex_ = index;
    favoriteSelected_ = index >= 0;
    qInfo().noquote() << kTag << "selectedFavoriteIndex:" << index << "isPicked:" << favoriteSelected_;
    emit selectedFavoriteIndexChanged();
    emit selectedIsPickedChanged();
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
}

void ColorGradingVM::resetCurrentPreset()
{
    // Only the edited slot is zeroed, but the whole table is sent, since the camera holds all
    // slots in one table.
    currentSlotOffsets() = HslOffset{};
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
    triggerSend();
    qInfo().noquote() << kTag << "resetCurrentSlot picked:" << selectedIsPicked();
}

// Zeroes the offsets of every preset and picked colour but keeps the picked colours themselves. It
// sends nothing: restoreAllColors adds the send, switchLutMode's professional path does not.
void ColorGradingVM::resetAllOffsets()
{
    for (HslOffset &offset : offsets_)
        offset = HslOffset{};
    for (FavoriteColor &favorite : favorites_)
        favorite.offset = HslOffset{};
    emit favoriteColorsChanged();
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
}

void ColorGradingVM::restoreAllColors()
{
    resetAllOffsets();
    triggerSend();
    qInfo().noquote() << kTag << "restoreAllColors";
}

// Returns the index of the picked colour now selected, or -1 when a preset was selected instead.
int ColorGradingVM::addFavoriteColor(const QString &hexColor)
{
    const ColorGrading::Rgb rgb = ColorGrading::rgbOfColorText(hexColor);
    // A colour equal to a preset's anchor would repeat that preset in the table, so the preset is
    // selected and nothing is added.
    if (const auto preset = ColorGrading::presetOfRgb(rgb)) {
        qInfo().noquote() << kTag << "addFavoriteColor: RGB matches preset" << enumName(ColorPreset(*preset))
                          << "-> select it, skip add";
        setSelectedPreset(ColorPreset(*preset));
        return -1;
    }
    // Duplicates are found by parsed RGB, not by text, so two spellings of one colour select the
    // existing entry rather than adding a second.
    for (int i = 0; i < favorites_.size(); ++i) {
        if (ColorGrading::rgbOfColorText(favorites_.at(i).color) != rgb)
            continue;
        qInfo().noquote() << kTag << "addFavoriteColor: RGB duplicate -> select existing index:" << i;
        // selectFavorite emits signals, so it is skipped when the entry is already selected.
        if (!(selectedFavoriteIndex_ == i && favoriteSelected_))
            selectFavorite(i);
        return i;
    }

    if (favorites_.size() < ColorGrading::kMaxFavorites) {
        favorites_.append({hexColor, HslOffset{}});
        qInfo().noquote() << kTag << "addFavoriteColor:" << hexColor << "index:" << favorites_.size() - 1;
    } else {
        // At the limit the last entry and its offsets are replaced, so in both branches the new
        // colour takes the last index, e.g. kMaxFavorites - 1 when full.
        favorites_.removeLast();
        favorites_.append({hexColor, HslOffset{}});
        qInfo().noquote() << kTag << "addFavoriteColor (replace last):" << hexColor
                          << "index:" << favorites_.size() - 1;
    }
    const int index = int(favorites_.size()) - 1;
    selectedFavoriteIndex_ = index;
    favoriteSelected_ = true;
    emit favoriteColorsChanged();
    emit selectedFavoriteIndexChanged();
    emit selectedIsPickedChanged();
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
    // The new colour enters with neutral offsets; sending makes the camera's table match the list.
    triggerSend();
    return index;
}

void ColorGradingVM::removeFavoriteColor(int index)
{
    if (index < 0 || index >= favorites_.size()) {
        qWarning().noquote() << kTag << "removeFavoriteColor: invalid index:" << index;
        return;
    }
    const FavoriteColor removed = favorites_.takeAt(index);
    qInfo().noquote() << kTag << "removeFavoriteColor:" << removed.color << "index:" << index;

    // Removing the selected colour keeps its index where possible, so the next colour slides into
    // the selection, e.g. with four colours and 1 selected, 1 then names the former 2. Removing
    // the last one moves the selection to the new last (3 of 4 becomes 2); removing the only one
    // clears it.
    if (index == selectedFavoriteIndex_) {
        if (favorites_.isEmpty()) {
            selectedFavoriteIndex_ = -1;
            favoriteSelected_ = false;
            emit selectedIsPickedChanged();
        } else if (selectedFavoriteIndex_ >= favorites_.size()) {
            selectedFavoriteIndex_ = int(favorites_.size()) - 1;
        }
        emit selectedFavoriteIndexChanged();
        emitOffsetsChanged();
        updateCurrentPresetModified();
    } else if (index < selectedFavoriteIndex_) {
        --selectedFavoriteIndex_;
        emit selectedFavoriteIndexChanged();
    }
    emit favoriteColorsChanged();
    updateHasGradingEffect();
    triggerSend();
}

// Goes by the stored index alone, which is kept while a preset is the edited slot; -1 means there
// is nothing to remove.
void ColorGradingVM::removeSelectedFavorite()
{
    if (selectedFavoriteIndex_ >= 0)
        removeFavoriteColor(selectedFavoriteIndex_);
}

void ColorGradingVM::clearAllFavorites()
{
    // An empty list emits nothing and sends nothing.
    if (favorites_.isEmpty())
        return;
    favorites_.clear();
    selectedFavoriteIndex_ = -1;
    favoriteSelected_ = false;
    qInfo().noquote() << kTag << "clearAllFavorites";
    emit favoriteColorsChanged();
    emit selectedFavoriteIndexChanged();
    emit selectedIsPickedChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
    triggerSend();
}

void ColorGradingVM::setColorPickState(ColorPickState state)
{
    if (state == colorPickState_)
        return;
    colorPickState_ = state;
    qInfo().noquote() << kTag << "colorPickState:" << enumName(state);
    emit colorPickStateChanged();
}

// colorPicked is emitted before the state returns to Idle, so handlers connected directly still
// see the picking state when the colour arrives.
void ColorGradingVM::confirmPickedColor(const QString &hexColor)
{
    qInfo().noquote() << kTag << "confirmPickedColor:" << hexColor;
    emit colorPicked(hexColor);
    if (colorPickState_ != Idle)
        setColorPickState(Idle);
}

// Only records whether the simple view is shown; onUpgradeStartOrDone reads it to decide whether
// to activate again.
void ColorGradingVM::setSimpleModuleActive(bool active)
{
    if (active == simpleModuleActive_)
        return;
    simpleModuleActive_ = active;
    qInfo().noquote() << kTag << "setSimpleModuleActive:" << active;
    emit simpleModuleActiveChanged();
}

ColorGrading::Filter ColorGradingVM::currentFilter() const
{
    return storedFilter();
}

// Each entry is a map of the colour's list position and hex text, rebuilt on every read; positions
// change after a removal.
QVariantList ColorGradingVM::favoriteColors() const
{
    QVariantList list;
    for (int i = 0; i < favorites_.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("index"), i}, {QStringLiteral("color"), favorites_.at(i).color}});
    return list;
}

QVariantList ColorGradingVM::filterList() const
{
    return ColorGrading::filterList();
}

// Keys become ints, which are the presets' hue degrees (Yellow becomes 60), as the table builder
// takes them.
QMap<int, HslOffset> ColorGradingVM::presetOffsets() const
{
    QMap<int, HslOffset> presets;
    for (auto it = offsets_.cbegin(); it != offsets_.cend(); ++it)
        presets.insert(int(it.key()), it.value());
    return presets;
}

// protocolIsNew_ chooses the layout and is set from the last table read back from the camera.
QByteArray ColorGradingVM::buildSimpleHslPayload() const
{
    return ColorGrading::buildSimpleHslPayload(presetOffsets(), favorites_, protocolIsNew_);
}

QByteArray ColorGradingVM::parseCubeToLut3d(const QString &path) const
{
    return ColorGrading::parseCubeToLut3d(path);
}

// --- the device link ----------------------------------------------------------

void ColorGradingVM::sendLutMode(const QString &deviceKey, LutMode mode)
{
    // Mode changes go over the HID configuration path, not the serial channel; their
    // acknowledgement returns as sigLut3dModeSetResult, which the compare handshake waits for.
    HidConfigManage::getInstance()->sendSetLut3dMode(deviceKey, uchar(mode));
}

// Picked colours, selection and preset offsets are dropped when another camera becomes the one
// edited. The look is left alone, as it is kept per camera, but currentFilterChanged fires because
// storedFilter now reads the new camera's record.
void ColorGradingVM::resetForDevice(const QString &deviceKey)
{
    qInfo().noquote() << kTag << "device switched:" << lastDeviceKey_ << "->" << deviceKey
                      << ", clear picked & reset presets";
    lastDeviceKey_ = deviceKey;
    favorites_.clear();
    selectedFavoriteIndex_ = -1;
    favoriteSelected_ = false;
    selectedPreset_ = Red;
    for (HslOffset &offset : offsets_)
        offset = HslOffset{};
    emit currentFilterChanged();
    updateHasGradingEffect();
    emit favoriteColorsChanged();
    emit selectedFavoriteIndexChanged();
    emit selectedIsPickedChanged();
    emit selectedPresetChanged();
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
}

void ColorGradingVM::activate()
{
    // During an upgrade nothing is opened and active_ is left as it was; onUpgradeStartOrDone
    // calls activate again once the upgrade ends.
    if (upgradeActive_) {
        qWarning().noquote() << kTag << "activate skipped: firmware upgrade in progress";
        return;
    }
    // Set before the device checks, so a camera that appears later can still be opened through
    // onControlledDeviceUpdated.
    active_ = true;
    const QString key = deviceKeyNow();
    if (key.isEmpty()) {
        qWarning().noquote() << kTag << "activate: no controlled device";
        return;
    }
    const ColorGrading::Filter filter = storedFilter();
    qInfo().noquote() << kTag << "activate, device:" << key << "lastFilter:" << enumName(filter);
    const std::shared_ptr<VXUsbDevice> usb = HidConfigManage::getInstance()->getUsbDeviceByDeviceKey(key);
    if (!usb) {
        qCritical().noquote() << kTag << "activate: usb device not found:" << key;
        return;
    }
    // State is reset only for a camera other than the last one activated, so reopening the same
    // camera keeps its edits until the read-back replaces them.
    if (key != lastDeviceKey_)
        resetForDevice(key);
    // A non-Origin look needs the open channel for its LUT block, so onCdcOpenResult replays it;
    // Origin needs only the simple-HSL mode, which goes over HID at once.
    if (filter != ColorGrading::Filter::Origin)
        replayFilterPending_ = true;
    else
        sendLutMode(key, LutMode::SimpleHsl);
    // The outcome arrives asynchronously in onCdcOpenResult.
    Lut3dCdcManage::getInstance()->open(*usb);
}

void ColorGradingVM::deactivate()
{
    qInfo().noquote() << kTag << "deactivate";
    active_ = false;
    // Clearing the replay flag keeps a late open result from applying the look again after the
    // view has closed.
    replayFilterPending_ = false;
    Lut3dCdcManage::getInstance()->close();
}

void ColorGradingVM::onCdcOpenResult(bool ok)
{
    // A failed open is not retried here; a later device update while active can reopen.
    if (!ok) {
        qCritical().noquote() << kTag << "cdc open failed";
        return;
    }
    Lut3dCdcManage *channel = Lut3dCdcManage::getInstance();
    // The queued mode select goes first, then the look replay, and the table request last.
    if (pendingModeSelect_) {
        channel->sendLutModeSet(*pendingModeSelect_);
        pendingModeSelect_.reset();
    }
    if (replayFilterPending_) {
        replayFilterPending_ = false;
        const ColorGrading::Filter filter = storedFilter();
        qInfo().noquote() << kTag << "replay filter after reconnect:" << enumName(filter);
        applyFilter(filter);
    }
    // Cleared just before the read request, so only a table sent after it marks the camera's reply
    // as stale.
    hslSentSinceOpen_ = false;
    channel->sendSimpleHslGet();
}

// Returns false when there is no controlled camera or no USB device for it; otherwise starts the
// open and marks the stored look for replay once it succeeds.
bool ColorGradingVM::tryReopenCdc()
{
    const QString key = deviceKeyNow();
    if (key.isEmpty())
        return false;
    const std::shared_ptr<VXUsbDevice> usb = HidConfigManage::getInstance()->getUsbDeviceByDeviceKey(key);
    if (!usb)
        return false;
    qInfo().noquote() << kTag << "reopen cdc:" << key;
    replayFilterPending_ = true;
    Lut3dCdcManage::getInstance()->open(*usb);
    return true;
}

void ColorGradingVM::onControlledDeviceUpdated(const QString &deviceKey)
{
    // Reopens only while the view is active, the channel is closed and the update concerns the
    // controlled camera.
    if (!active_ || Lut3dCdcManage::getInstance()->isOpen())
        return;
    if (deviceKey != deviceKeyNow())
        return;
    qInfo().noquote() << kTag << "controlled device updated, cdc closed, try reopen:" << deviceKey;
    tryReopenCdc();
}

void ColorGradingVM::onControlledDeviceChanged(const DeviceKeyIndexPair &device, const DeviceKeyIndexPair &)
{
    if (!active_)
        return;
    const QString key = device.first;
    // The same key or an empty one changes nothing; for another key, activate resets the state
    // because the key differs from lastDeviceKey_.
    if (key.isEmpty() || key == lastDeviceKey_)
        return;
    qInfo().noquote() << kTag << "controlled device changed while active:" << lastDeviceKey_ << "->" << key;
    deactivate();
    activate();
}

void ColorGradingVM::onSendDebounceTimeout()
{
    Lut3dCdcManage *channel = Lut3dCdcManage::getInstance();
    // With the channel closed the table is dropped, not queued; after the next open the camera's
    // own table is read back and replaces the local offsets.
    if (!channel->isOpen()) {
        qWarning().noquote() << kTag << "send skipped, cdc not open";
        return;
    }
    // Marks that the camera now holds a newer table than any read reply still on its way.
    hslSentSinceOpen_ = true;
    channel->sendSimpleHslSet(buildSimpleHslPayload());
}

void ColorGradingVM::applyFilter(ColorGrading::Filter filter)
{
    const QString key = deviceKeyNow();
    if (key.isEmpty()) {
        qWarning().noquote() << kTag << "applyFilter: no controlled device";
        return;
    }
    // The choice is stored once a controlled camera exists, even with the channel closed, so the
    // reopen below replays the look just chosen.
    if (filter != storedFilter()) {
        VideoDeviceManage::getInstance()->updateDeviceGradingFilter(key, int(filter));
        emit currentFilterChanged();
        updateHasGradingEffect();
    }
    if (!Lut3dCdcManage::getInstance()->isOpen()) {
        qWarning().noquote() << kTag << "applyFilter: cdc not open, try reopen";
        // tryReopenCdc sets the replay flag, so onCdcOpenResult calls applyFilter again with the
        // stored look once the channel is open.
        tryReopenCdc();
        return;
    }
    // Origin means no LUT block: the camera goes back to simple-HSL mode and the current table is
    // sent again.
    if (filter == ColorGrading::Filter::Origin) {
        qInfo().noquote() << kTag << "applyFilter: origin -> simple HSL";
        sendLutMode(key, LutMode::SimpleHsl);
        triggerSend();
        return;
    }
    const QString stem = ColorGrading::filterCubeName(int(filter));
    if (stem.isEmpty()) {
        qWarning().noquote() << kTag << "applyFilter: unknown filter:" << int(filter);
        return;
    }
    const QByteArray block = parseCubeToLut3d(ColorGrading::filterCubePath(stem));
    // A block of any other size is not sent, while the look stored above stays changed.
    if (block.size() != ColorGrading::kLutBlockSize) {
        qCritical().noquote() << kTag << "applyFilter: parse cube failed:" << stem << "size:" << block.size();
        return;
    }
    qInfo().noquote() << kTag << "applyFilter: cube ->" << stem;
    // The mode goes first over HID, then the block over the serial channel.
    sendLutMode(key, LutMode::Cube);
    Lut3dCdcManage::getInstance()->sendCubeSet(block);
}

void ColorGradingVM::switchLutMode(LutMode mode)
{
    const QString key = deviceKeyNow();
    if (key.isEmpty()) {
        qWarning().noquote() << kTag << "switchLutMode: no controlled device";
        return;
    }
    qInfo().noquote() << kTag << "switchLutMode:" << enumName(mode);
    switch (mode) {
    // The pro palette is selected on the channel when it is open, all simple offsets are zeroed
    // locally without being sent, then the mode is set over HID.
    case LutMode::ProHsl:
        if (Lut3dCdcManage::getInstance()->isOpen())
            Lut3dCdcManage::getInstance()->sendLutModeSet(kModeSelectPro);
        resetAllOffsets();
        sendLutMode(key, LutMode::ProHsl);
        break;
    case LutMode::SimpleHsl:
        // Goes out at the next open: the simple view opens the channel when
        // it is shown.
        pendingModeSelect_ = kModeSelectSimple;
        break;
    // Off and Cube are set elsewhere, by beginCompare and applyFilter.
    case LutMode::Off:
    case LutMode::Cube:
        break;
    }
}

void ColorGradingVM::beginCompare()
{
    const QString key = deviceKeyNow();
    if (key.isEmpty()) {
        qWarning().noquote() << kTag << "beginCompare: no controlled device";
        return;
    }
    qInfo().noquote() << kTag << "beginCompare -> LUT off (show original)";
    emit compareLoading(true);
    // The timer starts before the mode is sent, so a lost acknowledgement still ends the compare
    // through onCompareTimeout.
    compareTimer_.start();
    compareState_ = CompareToOriginal;
    sendLutMode(key, LutMode::Off);
}

void ColorGradingVM::endCompare()
{
    const ColorGrading::Filter filter = storedFilter();
    qInfo().noquote() << kTag << "endCompare -> reapply filter:" << enumName(filter);
    emit compareLoading(false);
    // start() restarts a timer still running from beginCompare, giving the graded side a full
    // time-out of its own; the mode change inside applyFilter is what the acknowledgement answers.
    compareTimer_.start();
    compareState_ = CompareToGraded;
    applyFilter(filter);
}

void ColorGradingVM::onLut3dModeSetResult(const QString &deviceKey, quint8)
{
    // Any mode-set acknowledgement ends a running compare and its code is not checked; one for
    // another camera is ignored, but with no controlled camera any key is taken.
    if (compareState_ == CompareNone)
        return;
    const QString controlled = deviceKeyNow();
    if (!controlled.isEmpty() && deviceKey != controlled)
        return;
    compareTimer_.stop();
    // True when the ungraded picture was requested, false when the grading was being put back.
    const bool restoringDefault = compareState_ == CompareToOriginal;
    compareState_ = CompareNone;
    qInfo().noquote() << kTag << "compare finished by device ack, restoringDefault:" << restoringDefault;
    emit compareFinished(restoringDefault);
}

void ColorGradingVM::onCompareTimeout()
{
    // Ends an unacknowledged compare the same way an acknowledgement would, so the UI leaves its
    // loading state; a compare already finished is at CompareNone and returns here.
    if (compareState_ == CompareNone)
        return;
    const bool restoringDefault = compareState_ == CompareToOriginal;
    compareState_ = CompareNone;
    qWarning().noquote() << kTag << "compare ack timeout, force finish, restoringDefault:" << restoringDefault;
    emit compareFinished(restoringDefault);
}

void ColorGradingVM::setProtocolIsNew(bool isNew)
{
    if (isNew == protocolIsNew_)
        return;
    protocolIsNew_ = isNew;
    qInfo().noquote() << kTag << "protocol switched to:" << (isNew ? "new(1+6*N)" : "legacy(36B)");
    // supportsPickedColor follows this flag; falling back to the legacy layout drops the picked
    // colours and their selection, since only the new layout's read path carries them.
    if (!isNew && !favorites_.isEmpty()) {
        favorites_.clear();
        selectedFavoriteIndex_ = -1;
        favoriteSelected_ = false;
        emit favoriteColorsChanged();
        emit selectedFavoriteIndexChanged();
        emit selectedIsPickedChanged();
    }
    emit supportsPickedColorChanged();
}

void ColorGradingVM::onSimpleHslRecv(const QByteArray &data)
{
    if (data.isEmpty()) {
        qCritical().noquote() << kTag << "simple hsl recv, empty";
        return;
    }
    const ColorGrading::TableLayout layout = ColorGrading::recogniseSimpleHsl(data);
    // An unrecognised reply is dropped without touching any state.
    if (layout == ColorGrading::TableLayout::Unrecognised) {
        qCritical().noquote() << kTag << "simple hsl recv, unrecognized len:" << data.size();
        return;
    }
    const bool isNew = layout == ColorGrading::TableLayout::New;
    qInfo().noquote() << kTag << "protocol detected:" << (isNew ? "new(1+6*N)" : "legacy(36B)")
                      << "recvLen:" << data.size();
    // The layout is taken over even from a reply dropped below, so the next send uses the camera's
    // format.
    setProtocolIsNew(isNew);
    // A table sent since the open is newer than this reply, which would otherwise overwrite those
    // edits.
    if (hslSentSinceOpen_) {
        qInfo().noquote() << kTag << "simple hsl recv, stale (set after get), dropped";
        return;
    }

    // Bytes are read unsigned, 0 to 255.
    const auto byte = [&data](qsizetype at) { return int(std::uint8_t(data.at(at))); };
    const auto offsetAt = [&byte](qsizetype at) { return HslOffset{byte(at), byte(at + 1), byte(at + 2)}; };
    if (!isNew) {
        qInfo().noquote() << kTag << "simple hsl recv (legacy 36B)";
        // Anchor j's offsets sit at bytes 6j+3 to 6j+5, after its three colour bytes, e.g. j = 2
        // reads bytes 15, 16 and 17.
        for (int j = 0; j < int(ColorGrading::kPresetAnchors.size()); ++j)
            offsets_[ColorPreset(ColorGrading::kPresetAnchors[std::size_t(j)].preset)] = offsetAt(6 * j + 3);
    } else {
        // The length was checked against the count byte.
        const int count = byte(0);
        qInfo().noquote() << kTag << "simple hsl recv, anchors:" << count;
        QList<FavoriteColor> picked;
        for (int e = 0; e < count; ++e) {
            // Entry e follows the count byte: colour at 6e+1 to 6e+3, offsets at 6e+4 to 6e+6,
            // e.g. e = 1 reads colour bytes 7 to 9 and offsets 10 to 12.
            const qsizetype at = 6 * e + 1;
            const ColorGrading::Rgb rgb{std::uint8_t(byte(at)), std::uint8_t(byte(at + 1)),
                                        std::uint8_t(byte(at + 2))};
            const HslOffset offset = offsetAt(at + 3);
            // An entry whose colour is a preset anchor updates that preset; the rest become picked
            // colours.
            if (const auto preset = ColorGrading::presetOfRgb(rgb)) {
                offsets_[ColorPreset(*preset)] = offset;
                continue;
            }
            // Picked colours past kMaxFavorites and repeats of a hex name already kept are
            // skipped, the first occurrence winning.
            if (picked.size() >= ColorGrading::kMaxFavorites)
                continue;
            const QString name = QColor(rgb.red, rgb.green, rgb.blue).name(QColor::HexRgb);
            const auto sameName = [&name](const FavoriteColor &f) { return f.color == name; };
            if (std::any_of(picked.cbegin(), picked.cend(), sameName))
                continue;
            picked.append({name, offset});
        }
        // Only a changed list is taken over. The selection follows its colour by name: if that
        // colour is still there its new index stays selected, otherwise no picked colour remains
        // selected.
        if (picked != favorites_) {
            QString selectedColor;
            const bool hadSelection = selectedIsPicked();
            if (hadSelection)
                selectedColor = favorites_.at(selectedFavoriteIndex_).color;
            favorites_ = picked;
            qInfo().noquote() << kTag << "simple hsl recv, picked colors reconciled:" << favorites_.size();
            if (hadSelection) {
                int index = -1;
                for (int i = 0; i < favorites_.size(); ++i) {
                    if (favorites_.at(i).color == selectedColor) {
                        index = i;
                        break;
                    }
                }
                if (index != selectedFavoriteIndex_) {
                    selectedFavoriteIndex_ = index;
                    if (index == -1) {
                        favoriteSelected_ = false;
                        emit selectedIsPickedChanged();
                    }
                    emit selectedFavoriteIndexChanged();
                }
            }
            emit favoriteColorsChanged();
        }
        qInfo().noquote() << kTag << "simple hsl recv, refresh ui";
    }
    // Both layouts end here, as the edited slot's offsets may have changed.
    emitOffsetsChanged();
    updateCurrentPresetModified();
    updateHasGradingEffect();
}

void ColorGradingVM::onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart)
{
    // Only a successful reset without a restart sets the stored look back to Origin; signals fire
    // only for the controlled camera, whose record currentFilter reads.
    if (!isSuccess || isRestart || deviceKey.isEmpty())
        return;
    qInfo().noquote() << kTag << "onResetFactoryResult: reset gradingFilter to Origin, device:" << deviceKey;
    VideoDeviceManage::getInstance()->updateDeviceGradingFilter(deviceKey, int(ColorGrading::Filter::Origin));
    if (deviceKey == deviceKeyNow()) {
        emit currentFilterChanged();
        updateHasGradingEffect();
    }
}

void ColorGradingVM::onUpgradeStartOrDone(bool isStart)
{
    if (isStart == upgradeActive_)
        return;
    upgradeActive_ = isStart;
    emit upgradeActiveChanged();
    // A start only blocks activate and leaves the channel as it is; when the upgrade ends with the
    // simple view shown, activate runs again to reopen the channel.
    if (!isStart && simpleModuleActive_)
        activate();
}
