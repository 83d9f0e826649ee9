/*
 * Presents the controlled camera's microphone to QML: its state as JSON, the built-in/external
 * choice for the wireless types listed below, and a live input level. Registry signals drive the
 * device switch and the state updates, while language changes rebuild the choice objects. Volume
 * reports from the global signal hub set the level. Choice objects are owned here, and a replaced
 * one is freed only once neither list refers to it. Panels report their visibility through
 * setAudioPanelVisible, and metering is switched only when the set of visible panels becomes empty
 * or stops being empty.
 */
#include "DeviceMicInfoVM.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/device/VXDeviceViewController.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/account/NotifyingSetter.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include <QDebug>

#include <algorithm>

namespace {

// The wireless devices, which can switch between their own and an external
// microphone.
constexpr DeviceType kWirelessMicTypes[] = {DeviceType(0xDD), DeviceType(0x126)};

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

DeviceControlManage *facade()
{
    return DeviceControlManage::getInstance();
}

} // namespace

DeviceMicInfoVM::DeviceMicInfoVM(QObject *parent)
    : QObject(parent)
{
    connect(registry(), &VideoDeviceManage::controlledDeviceChanged, this, &DeviceMicInfoVM::onControlledDeviceChanged);
    connect(registry(), &VideoDeviceManage::sigDeviceMicInfoChanged, this, &DeviceMicInfoVM::onDeviceMicInfoChanged);
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &DeviceMicInfoVM::retranslateOptions);
    // Emitted on the capturers' audio threads: the automatic connection
    // queues it onto this thread.
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigVolumeChanged, this,
            &DeviceMicInfoVM::onVolumeChanged);
    // The choices must exist before any device switch can publish them.
    initOptions();
}

DeviceMicInfoVM::~DeviceMicInfoVM()
{
    // The two lists can hold the same pointers after setDeviceMicOptions(allMicOptions_), so they
    // are merged without duplicates. Otherwise a shared choice would be deleted twice.
    QList<ListItemConfig *> owned = allMicOptions_;
    for (ListItemConfig *option : std::as_const(deviceMicOptions_)) {
        if (!owned.contains(option))
            owned.append(option);
    }
    qDeleteAll(owned);
}

void DeviceMicInfoVM::setDeviceMicOptions(const QList<ListItemConfig *> &value)
{
    // Lists compare by pointer, so a list holding the same objects counts as unchanged.
    if (deviceMicOptions_ == value)
        return;
    const QList<ListItemConfig *> previous = deviceMicOptions_;
    deviceMicOptions_ = value;
    // The new list is stored and announced before the old one is released, so releaseOptions sees
    // the new list and keeps any object that both lists share.
    emit deviceMicOptionsChanged(value);
    releaseOptions(previous);
}

void DeviceMicInfoVM::setDeviceMicInfo(const QJsonObject &value)
{
    setNotifying(this, deviceMicInfo_, value, &DeviceMicInfoVM::deviceMicInfoChanged);
}

void DeviceMicInfoVM::setMicLevel(int value)
{
    setNotifying(this, micLevel_, value, &DeviceMicInfoVM::micLevelChanged);
}

void DeviceMicInfoVM::setAudioPanelVisible(QObject *panel, bool visible)
{
    if (!panel)
        return;
    // Only a change between "no panel" and "some panel" switches metering. Example: A shown turns
    // it on, B shown does nothing, A hidden does nothing, B destroyed turns it off.
    const bool wasEmpty = visiblePanels_.isEmpty();
    if (visible) {
        // UniqueConnection and the set's own dedup let a panel announce itself twice without being
        // counted or connected twice.
        connect(panel, &QObject::destroyed, this, &DeviceMicInfoVM::onAudioPanelDestroyed, Qt::UniqueConnection);
        visiblePanels_.insert(panel);
    } else {
        if (visiblePanels_.remove(panel))
            disconnect(panel, &QObject::destroyed, this, &DeviceMicInfoVM::onAudioPanelDestroyed);
    }
    if (wasEmpty == visiblePanels_.isEmpty())
        return;
    updateLevelMonitor(!visiblePanels_.isEmpty());
}

void DeviceMicInfoVM::changeActiveDeviceMic(const QString &deviceKey, int type)
{
    facade()->sendSetMicSwitch(deviceKey, DeviceMicType(type));
}

void DeviceMicInfoVM::changeDeviceMicGain(const QString &deviceKey, float val)
{
    facade()->sendSetMicDecibelsLevel(deviceKey, val);
}

void DeviceMicInfoVM::changeDeviceVolume(const QString &deviceKey, int val)
{
    // The slider's 0 to 100 maps onto 0.0 to 1.0; for example, 75 becomes 0.75.
    const float volume = float(val) / 100.0f;
    qInfo() << "newVal" << volume;
    facade()->sendSetMicVolume(deviceKey, volume);
}

void DeviceMicInfoVM::changeIsAutoGain(const QString &deviceKey, bool isAgc)
{
    facade()->sendSetMicIsAgc(deviceKey, isAgc);
}

void DeviceMicInfoVM::toggleMicIsMute(const QString &deviceKey)
{
    facade()->toggleMicIsMute(deviceKey);
}

void DeviceMicInfoVM::retranslateOptions()
{
    // The new objects replace allMicOptions_ first. The old ones survive while deviceMicOptions_
    // still shows them, and are released once onControlledDeviceChanged republishes for a wireless
    // device.
    initOptions();
    onControlledDeviceChanged(registry()->getControlledDevice());
}

void DeviceMicInfoVM::onControlledDeviceChanged(std::pair<QString, quint32> controlledDevice,
                                                std::pair<QString, quint32> oldDevice)
{
    Q_UNUSED(oldDevice)
    deviceIndex_ = controlledDevice.second;
    // This clears the previous device's level so it does not linger on the new one.
    setMicLevel(0);
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(controlledDevice.first);
    if (!device)
        return;
    // For a type outside kWirelessMicTypes this leaves whatever choice list was published before.
    updateMicOptions(device->getDeviceType());
    onDeviceMicInfoChanged(device->getDeviceKey(), device->getDeviceMicInfo());
}

void DeviceMicInfoVM::onDeviceMicInfoChanged(QString deviceKey, std::optional<DeviceMicInfo> info)
{
    if (deviceKey != registry()->getControlledDeviceKey())
        return;
    // A missing state publishes an empty object.
    setDeviceMicInfo(info ? info->toJson() : QJsonObject());
}

void DeviceMicInfoVM::onVolumeChanged(uint micDeviceIndex, int leftVolume, int rightVolume)
{
    // A report is taken for either the microphone index that the controller derives from the
    // device index, or the device index itself.
    if (micDeviceIndex != VXDeviceViewController::getMicIndexByDeviceIndex(deviceIndex_)
        && micDeviceIndex != deviceIndex_)
        return;
    // The louder channel counts, held to 0 to 100. Example: L 30 and R 120 give 100, and L -5 and
    // R -3 give 0.
    const int level = std::clamp(std::max(leftVolume, rightVolume), 0, 100);
    // This logs only the change between silent and active, not every frame.
    if ((level == 0) != (micLevel_ == 0)) {
        qInfo().noquote() << "[AudioLevel] mic level" << (level != 0 ? "-> active" : "-> silent") << "micIndex:"
                          << micDeviceIndex << "L:" << leftVolume << "R:" << rightVolume;
    }
    setMicLevel(level);
}

void DeviceMicInfoVM::onAudioPanelDestroyed(QObject *panel)
{
    setAudioPanelVisible(panel, false);
}

void DeviceMicInfoVM::initOptions()
{
    const QList<ListItemConfig *> previous = allMicOptions_;
    LanguageManagerV2 *language = LanguageManagerV2::getInstance();
    allMicOptions_ = {
        new ListItemConfig(int(DeviceMicType(1)), language->translate("BuildInMic")),
        new ListItemConfig(int(DeviceMicType(2)), language->translate("ExternalMic")),
    };
    // The previous pair is released after allMicOptions_ holds the new one, so release keeps only
    // the old objects that deviceMicOptions_ still shows.
    releaseOptions(previous);
}

void DeviceMicInfoVM::updateMicOptions(DeviceType type)
{
    // Only the types in kWirelessMicTypes get a choice list.
    if (std::find(std::begin(kWirelessMicTypes), std::end(kWirelessMicTypes), type) == std::end(kWirelessMicTypes))
        return;
    setDeviceMicOptions(allMicOptions_);
}

void DeviceMicInfoVM::updateLevelMonitor(bool on)
{
    VXDeviceViewController::getInstance()->setAudioSetDialogVisible(on);
    AvDeviceManager::getInstance()->enableAudioLevelMonitor(on);
    // Once metering is off, the level is zeroed so the last value does not stay on screen.
    if (!on)
        setMicLevel(0);
}

void DeviceMicInfoVM::releaseOptions(const QList<ListItemConfig *> &options)
{
    // QML may still hold the objects until its bindings are re-evaluated.
    for (ListItemConfig *option : options) {
        // Objects still held by either list are kept, so a pointer shared by both is never freed
        // here.
        if (!deviceMicOptions_.contains(option) && !allMicOptions_.contains(option))
            option->deleteLater();
    }
}
