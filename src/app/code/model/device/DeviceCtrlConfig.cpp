/*
 * Converts the device control settings, and the two light settings nested in them, to JSON objects
 * and back. Each toJson writes fixed key names. The file-local insertIfPresent drops empty
 * optionals and widens enums and integers to qint64. Each fromJson reads only the keys that are
 * present and leaves every other member at its current value. DeviceCtrlConfig::fromJson restores
 * just two settings and never reads the nested light objects, so the light settings come back only
 * through their own fromJson.
 */
#include "DeviceCtrlConfig.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// Works for enums and plain integers alike: the cast to qint64 turns each into a JSON number, and
// an empty optional adds no key, so a later reader sees the setting as unreported.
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

void LedIndicatorConfig::fromJson(const QJsonObject &object)
{
    // A missing key keeps the current colour. A present value goes through toInt and is cut to one
    // byte, so 300 becomes 44 and a non-number becomes 0.
    if (object.contains(QLatin1String("color")))
        color = static_cast<LightColor>(quint8(object.value(QLatin1String("color")).toInt()));
}

const std::unordered_map<LightColor, RgbColor> &lightColorRgbMap()
{
    // Built once, on the first call, and handed out by reference for the rest of the program; its
    // keys are the raw preset numbers 0 to 11.
    static const std::unordered_map<LightColor, RgbColor> map = {
        {LightColor(0), {255, 255, 0}},  {LightColor(1), {255, 60, 0}},   {LightColor(2), {255, 0, 179}},
        {LightColor(3), {0, 0, 255}},    {LightColor(4), {0, 255, 0}},    {LightColor(5), {255, 0, 0}},
        {LightColor(6), {205, 50, 55}},  {LightColor(7), {0, 255, 149}},  {LightColor(8), {255, 149, 0}},
        {LightColor(9), {255, 255, 255}}, {LightColor(10), {0, 145, 255}}, {LightColor(11), {0, 221, 255}},
    };
    return map;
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
    // The enum goes out as its plain number, the same form fromJson reads back through one byte.
    object.insert(QLatin1String("colorType"), static_cast<int>(colorType));
    object.insert(QLatin1String("paletteHsl"), paletteHsl);
    // Each favourite becomes one string element, in list order.
    object.insert(QLatin1String("favoriteHslColors"), QJsonArray::fromStringList(favoriteHslColors));
    object.insert(QLatin1String("powerOnEffectEnabled"), powerOnEffectEnabled);
    return object;
}

void FillLightConfig::fromJson(const QJsonObject &object)
{
    // Runs apply only when the key exists, so an absent key keeps the member's current value
    // instead of resetting it.
    const auto read = [&object](const char *key, auto apply) {
        const auto it = object.constFind(QLatin1String(key));
        if (it != object.constEnd())
            apply(*it);
    };
    // Keeps only the low byte of the integer: 256 reads as 0, and -1 reads as 255, the value the
    // header gives for unreported.
    const auto byte = [](const QJsonValue &value) { return quint8(value.toInt()); };
    read("enabled", [&](const QJsonValue &v) { enabled = v.toBool(); });
    read("lightMode", [&](const QJsonValue &v) { lightMode = byte(v); });
    read("ambientEnabled", [&](const QJsonValue &v) { ambientEnabled = v.toBool(); });
    read("ambientColor", [&](const QJsonValue &v) { ambientColor = byte(v); });
    read("brightness", [&](const QJsonValue &v) { brightness = byte(v); });
    read("limitBrightness", [&](const QJsonValue &v) { limitBrightness = byte(v); });
    read("rgbColor", [&](const QJsonValue &v) { rgbColor = v.toString(); });
    read("breathingEnabled", [&](const QJsonValue &v) { breathingEnabled = v.toBool(); });
    read("colorType", [&](const QJsonValue &v) { colorType = static_cast<LightColorType>(byte(v)); });
    read("paletteHsl", [&](const QJsonValue &v) { paletteHsl = v.toString(); });
    read("favoriteHslColors", [&](const QJsonValue &v) {
        // The old list is dropped first, so a present key replaces the favourites rather than
        // merging with them; elements that are not strings become empty strings.
        favoriteHslColors.clear();
        for (const QJsonValue &color : v.toArray())
            favoriteHslColors.append(color.toString());
    });
    read("powerOnEffectEnabled", [&](const QJsonValue &v) { powerOnEffectEnabled = v.toBool(); });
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
    // The nested light settings appear only once they are set, each as the object its own toJson
    // builds.
    if (fillLightConfig)
        object.insert(QLatin1String("fillLightConfig"), fillLightConfig->toJson());
    if (ledIndicatorConfig)
        object.insert(QLatin1String("ledIndicatorConfig"), ledIndicatorConfig->toJson());
    return object;
}

bool DeviceCtrlConfig::fromJson(const QJsonObject &object)
{
    const QJsonValue orientation = object.value(QLatin1String("devicePlacementOrientation"));
    // A present value of another JSON type is ignored and the current orientation stays.
    if (orientation.isDouble())
        devicePlacementOrientation = orientation.toInt();
    const QJsonValue reversePtz = object.value(QLatin1String("isReversePTZ"));
    // As with the orientation, only a real JSON boolean is taken; a number or a string here
    // changes nothing.
    if (reversePtz.isBool())
        isReversePTZ = reversePtz.toBool();
    return true;
}
