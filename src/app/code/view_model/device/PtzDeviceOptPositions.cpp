// The positioning half of the device page's option view model: the preset
// grid of the controlled camera, the power-on position, and the joystick,
// arrow, roll, stabilisation and gimbal-reset actions. The presets and the
// power-on position belong to their managers and the registry; the view
// model only shows them and forwards the user's actions.

#include "PtzDeviceOptSupport.h"
#include "PtzDeviceOptVM.h"

#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/PowerOnPosManage.h"
#include "app/code/model/device/PresetPosManage.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QUrl>

using namespace ptz_opt;

namespace {

constexpr MotorType kRollMotor = 3;

// A picture's address that makes the views load it afresh: the path as a
// file URL, so no character of the path can reach the query. No path (the
// picture is still being taken) gives no address: a bare query would name
// the view's own file.
QString refreshedPicture(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?refresh=")
           + QString::number(vx::wallclock::nowMs());
}

// Whether the controlled device takes virtual presets (a camera without
// motors); no value without a registered controlled device.
std::optional<bool> controlledUsesVirtualPresets()
{
    const std::optional<VideoDeviceInfo> device = registry()->getControlledVideoDevice();
    if (!device)
        return std::nullopt;
    return PresetPosManage::isVirtualPresetDevice(device->getDeviceType());
}

using PresetCall = void (PresetPosManage::*)(const QString &, const QString &);

// The motor or the virtual form of a preset operation, as the controlled
// device takes them; nothing without one.
void forPresetKind(PresetCall motor, PresetCall virtualForm, const QString &deviceKey, const QString &presetPosKey)
{
    const std::optional<bool> virtualPresets = controlledUsesVirtualPresets();
    if (!virtualPresets)
        return;
    (PresetPosManage::getInstance()->*(*virtualPresets ? virtualForm : motor))(deviceKey, presetPosKey);
}

} // namespace

// --- preset positions --------------------------------------------------------

void PtzDeviceOptVM::addPresetPos()
{
    const std::optional<bool> virtualPresets = controlledUsesVirtualPresets();
    if (!virtualPresets)
        return;
    if (*virtualPresets)
        PresetPosManage::getInstance()->addVirtualPresetPos(QString());
    else
        PresetPosManage::getInstance()->addPresetPos(QString());
}

void PtzDeviceOptVM::updatePresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    forPresetKind(&PresetPosManage::updatePresetPos, &PresetPosManage::updateVirtualPresetPos, deviceKey,
                  presetPosKey);
}

void PtzDeviceOptVM::deletePresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    PresetPosManage::getInstance()->deletePresetPos(deviceKey, presetPosKey);
}

void PtzDeviceOptVM::changePresetPosKey(const QString &deviceKey, const QString &presetPosKey)
{
    qDebug() << "key:" << presetPosKey;
    if (presetPosKey_ != presetPosKey) {
        presetPosKey_ = presetPosKey;
        emit presetPosKeyChanged();
    }
    forPresetKind(&PresetPosManage::applyPresetPos, &PresetPosManage::applyVirtualPresetPos, deviceKey, presetPosKey);
}

void PtzDeviceOptVM::onDevicePresetPosListChanged(QString deviceKey, QList<PresetPosConfig> presetPosList)
{
    // The grid is the controlled camera's: another camera's presets shown
    // here would be recalled on the wrong device.
    if (!isControlled(deviceKey))
        return;
    QVariantList entries;
    for (qsizetype i = 0; i < presetPosList.size(); ++i) {
        const PresetPosConfig &preset = presetPosList.at(i);
        entries.append(QVariantMap{
            {QStringLiteral("buttonKey"), preset.presetPosKey},
            {QStringLiteral("bgImageSource"), refreshedPicture(preset.icon)},
            {QStringLiteral("bottomTagText"), QString()},
            {QStringLiteral("topRightTagText"), presetLabelPrefix_ + QString::number(i + 1)},
        });
    }
    if (entries == presetPosGroupData_)
        return;
    presetPosGroupData_ = entries;
    emit presetPosListChanged();
}

void PtzDeviceOptVM::onRemoteAppliedPresetPos(QString deviceKey, QString presetPosKey)
{
    if (!isControlled(deviceKey) || presetPosKey == presetPosKey_)
        return;
    presetPosKey_ = presetPosKey;
    emit presetPosKeyChanged();
}

// --- the power-on position ---------------------------------------------------

QVariantMap PtzDeviceOptVM::powerOnPosData() const
{
    const QString key = registry()->getControlledDeviceKey();
    // Without a controlled device there is nothing to ask about (an empty
    // key would stand for the controlled device again).
    const QString path = key.isEmpty() ? QString() : PowerOnPosManage::getInstance()->getPowerOnPosScreenshotPath(key);
    const bool isSet = !path.isEmpty();
    return {{QStringLiteral("isSet"), isSet},
            {QStringLiteral("screenshotPath"), isSet ? refreshedPicture(path) : QString()}};
}

bool PtzDeviceOptVM::hasPowerOnPos() const
{
    const QString key = registry()->getControlledDeviceKey();
    return !key.isEmpty() && PowerOnPosManage::getInstance()->hasPowerOnPos(key);
}

bool PtzDeviceOptVM::supportsPowerOnPos() const
{
    const QString key = registry()->getControlledDeviceKey();
    return !key.isEmpty() && PowerOnPosManage::getInstance()->supportsPowerOnPos(key);
}

void PtzDeviceOptVM::setPowerOnPos()
{
    const QString key = registry()->getControlledDeviceKey();
    qInfo().noquote() << "[PtzDeviceOptVM] setPowerOnPos:" << key;
    PowerOnPosManage::getInstance()->setPowerOnPos(key);
}

void PtzDeviceOptVM::updatePowerOnPos()
{
    const QString key = registry()->getControlledDeviceKey();
    qInfo().noquote() << "[PtzDeviceOptVM] updatePowerOnPos:" << key;
    PowerOnPosManage::getInstance()->setPowerOnPos(key);
}

void PtzDeviceOptVM::clearPowerOnPos()
{
    const QString key = registry()->getControlledDeviceKey();
    qInfo().noquote() << "[PtzDeviceOptVM] clearPowerOnPos:" << key;
    PowerOnPosManage::getInstance()->clearPowerOnPos(key);
}

void PtzDeviceOptVM::onPowerOnPosChanged(QString deviceKey)
{
    if (!isControlled(deviceKey))
        return;
    qInfo().noquote() << "[PtzDeviceOptVM] onPowerOnPosChanged:" << deviceKey;
    emit powerOnPosDataChanged();
}

// --- joystick, arrows and gimbal ---------------------------------------------

void PtzDeviceOptVM::updateJoystickPos(const QString &deviceKey, float yawPos, float pitchPos, float)
{
    // The roll speed is never driven from the joystick.
    emit facade()->sigUpdateJoystickPos(deviceKey, yawPos, pitchPos, 0.0f);
}

void PtzDeviceOptVM::updateRelativePosForPresss(const QString &deviceKey, int direction, bool isLongPress)
{
    qDebug() << "------------------updateRelativePosForPresss:" << isLongPress;
    emit facade()->sigUpdateRelativePos(deviceKey, CloudPlatformDirect(direction),
                                        isLongPress ? longPressStep_ : shortPressStep_, isLongPress);
}

void PtzDeviceOptVM::changeRollAxis(const QString &deviceKey, int angle)
{
    facade()->sendSetMotorPos(deviceKey, kRollMotor, float(angle));
}

void PtzDeviceOptVM::changeGimbalMode(const QString &deviceKey, int mode)
{
    facade()->sendSetGimbalMode(deviceKey, mode);
}

void PtzDeviceOptVM::resetCloud(const QString &deviceKey)
{
    facade()->resetCloudPlatform(deviceKey);
}
