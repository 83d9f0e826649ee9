#include "DeviceCtrlConfig.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

template <typename T>
void insertIfPresent(QJsonObject &object, QLatin1String key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, static_cast<qint64>(*value));
}

} // namespace

QJsonObject LedIndicatorConfig::toJson() const
{
    return QJsonObject{{QLatin1String("color"), static_cast<int>(color)}};
}

QJsonObject FillLightConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("enabled"), enabled);
    object.insert(QLatin1String("lightMode"), lightMode);
    object.insert(QLatin1String("ambientEnabled"), ambientEnabled);
    object.insert(QLatin1String("ambientColor"), ambientColor);
    object.insert(QLatin1String("brightness"), brightness);
    object.insert(QLatin1String("limitBrightness"), limitBrightness);
    object.insert(QLatin1String("rgbColor"), rgbColor);
    object.insert(QLatin1String("breathingEnabled"), breathingEnabled);
    object.insert(QLatin1String("colorType"), static_cast<int>(colorType));
    object.insert(QLatin1String("paletteHsl"), paletteHsl);
    object.insert(QLatin1String("favoriteHslColors"), QJsonArray::fromStringList(favoriteHslColors));
    object.insert(QLatin1String("powerOnEffectEnabled"), powerOnEffectEnabled);
    return object;
}

QJsonObject DeviceCtrlConfig::toJson() const
{
    QJsonObject object;
    insertIfPresent(object, QLatin1String("deviceMode"), deviceMode);
    insertIfPresent(object, QLatin1String("meterMode"), meterMode);
    insertIfPresent(object, QLatin1String("focusMode"), focusMode);
    insertIfPresent(object, QLatin1String("privacyTime"), privacyTime);
    object.insert(QLatin1String("isOpenPalmGesture"), isOpenPalmGesture);
    object.insert(QLatin1String("isOpenYesGesture"), isOpenYesGesture);
    object.insert(QLatin1String("isAutoRotateWhenUpDown"), isAutoRotateWhenUpDown);
    object.insert(QLatin1String("isReversePTZ"), isReversePTZ);
    object.insert(QLatin1String("devicePlacementOrientation"), devicePlacementOrientation);
    object.insert(QLatin1String("isHorizontalFlip"), isHorizontalFlip);
    object.insert(QLatin1String("isVerticalFlip"), isVerticalFlip);
    insertIfPresent(object, QLatin1String("musicMode"), musicMode);
    insertIfPresent(object, QLatin1String("denoiseMode"), denoiseMode);
    object.insert(QLatin1String("isHdrOpen"), isHdrOpen);
    object.insert(QLatin1String("isLowLightOpen"), isLowLightOpen);
    insertIfPresent(object, QLatin1String("rollAxisAngle"), rollAxisAngle);
    insertIfPresent(object, QLatin1String("gimbalMode"), gimbalMode);
    insertIfPresent(object, QLatin1String("objectTrackMode"), objectTrackMode);
    object.insert(QLatin1String("isMultiSpectralOpen"), isMultiSpectralOpen);
    insertIfPresent(object, QLatin1String("wbFineTune"), wbFineTune);
    object.insert(QLatin1String("isHdmiConnected"), isHdmiConnected);
    insertIfPresent(object, QLatin1String("hdmiVideoDir"), hdmiVideoDir);
    insertIfPresent(object, QLatin1String("uvcVideoDir"), uvcVideoDir);
    object.insert(QLatin1String("isPowerOnWhenUsbConnect"), isPowerOnWhenUsbConnect);
    insertIfPresent(object, QLatin1String("autoPowerOffTime"), autoPowerOffTime);
    object.insert(QLatin1String("statusLight"), statusLight);
    object.insert(QLatin1String("batteryLight"), batteryLight);
    insertIfPresent(object, QLatin1String("singleClickOfPower"), singleClickOfPower);
    if (fillLightConfig)
        object.insert(QLatin1String("fillLightConfig"), fillLightConfig->toJson());
    if (ledIndicatorConfig)
        object.insert(QLatin1String("ledIndicatorConfig"), ledIndicatorConfig->toJson());
    return object;
}

bool DeviceCtrlConfig::fromJson(const QJsonObject &object)
{
    const QJsonValue orientation = object.value(QLatin1String("devicePlacementOrientation"));
    if (orientation.isDouble())
        devicePlacementOrientation = orientation.toInt();
    const QJsonValue reversePtz = object.value(QLatin1String("isReversePTZ"));
    if (reversePtz.isBool())
        isReversePTZ = reversePtz.toBool();
    return true;
}
