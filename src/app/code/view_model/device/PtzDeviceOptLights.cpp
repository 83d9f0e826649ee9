// The lighting half of the device page's option view model: the fill light
// of the light-equipped cameras (modes, ambient colours, the palette colour
// and its favourites, breathing, brightness), the lamps of the dual-lens
// models and the lists the views draw for them. Nothing of the light state
// is kept here: commands go straight to the HID manager, and the display
// state follows what the device reports into its record.

#include "PtzDeviceOptSupport.h"
#include "PtzDeviceOptVM.h"

#include "app/code/model/device/HidConfigManage.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"

#include <QColor>
#include <QDebug>
#include <QJsonArray>
#include <QStringList>

#include <cmath>

using namespace ptz_opt;

namespace {

// Builds the option lists that the light views draw for each device type, chosen by the device's
// model id and, for kW310Light, by its firmware version. It also converts palette colours between
// "h,s,l" text and QColor. Light commands are sent to HidConfigManage, and the LED commands to
// facade(). updateFillLightOptionsForDevice sets newFirmware_, rebuilds the fill-light lists and
// refreshes the display flags through updateFillLightUIState from the mode stored in the device
// record. Favourite colours are checked against that record's list before a save or delete is
// sent.
const char *const kCool = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Cool");
const char *const kWarm = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Warm");
const char *const kBalanced = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Balanced");
const char *const kBlue = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Blue");
const char *const kAmbient = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Ambient");
const char *const kYellow = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Yellow");
const char *const kGreen = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Green");
const char *const kRed = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Red");
const char *const kStatus = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Status");
const char *const kBattery = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Battery");

// These model ids are compared against getDeviceType() in updateFillLightOptionsForDevice,
// isW310qt and initLedIndicatorColorOptionsForDevice.
constexpr int kW310Light = 0xEF;
constexpr int kW310qtA = 0x129;
constexpr int kW310qtB = 0x12D;
// Each of these three types gets the same blue, green and red lamp list.
const QSet<int> kZ27tDualLensModels{0xE1, 0x111, 0x137};
constexpr int kKeloDualLens = 0xFD;

// Modes and colours as the device numbers them.
constexpr int kModeCool = 0;
// Mix counts as an ambient mode: it shows the ambient colours and highlights the ambient entry.
constexpr int kModeAmbient = 3;
constexpr int kModeMix = 4;
// The ambient list's mix entry has this value. It is sent as the light mode kModeMix, not as a
// colour.
constexpr int kColorMix = 9;
constexpr int kColorTypePreset = 0;
constexpr int kColorTypePalette = 1;

// Swatch colour of each ambient colour; others have none.
QString swatchColor(int color)
{
    // The value is compared after truncation to 8 bits, so 259 matches as 3. kColorMix and any
    // unlisted value get an empty swatch.
    switch (std::uint8_t(color)) {
    case 3:
        return QStringLiteral("#1E90FF");
    case 6:
        return QStringLiteral("#FF519B");
    case 1:
        return QStringLiteral("#EA632B");
    case 8:
        return QStringLiteral("#FDED53");
    case 7:
        return QStringLiteral("#11FDF8");
    case 2:
        return QStringLiteral("#D050EE");
    default:
        return QString();
    }
}

QString picture(const char *folder, const char *file)
{
    // Example: picture("w310_light", "cool.png") gives
    // "qrc:res2/data/image/picture/w310_light/cool.png".
    return QStringLiteral("qrc:res2/data/image/picture/%1/%2").arg(QLatin1String(folder), QLatin1String(file));
}

bool isAmbientMode(int lightMode)
{
    return lightMode == kModeAmbient || lightMode == kModeMix;
}

} // namespace

// --- HSL texts ---------------------------------------------------------------

std::optional<PtzDeviceOptVM::Hsl> PtzDeviceOptVM::parseHsl(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // The text must have exactly three comma-separated integers. Example: "120,50,50" parses,
    // while "120,50" and "120,50,x" give nullopt.
    if (parts.size() != 3)
        return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const Hsl hsl{values[0], values[1], values[2]};
    // Hue may be 0 to 360, and saturation and lightness 0 to 100, all inclusive. "400,50,50" is
    // rejected.
    if (hsl.hue < 0 || hsl.hue > 360 || hsl.saturation < 0 || hsl.saturation > 100 || hsl.lightness < 0
        || hsl.lightness > 100)
        return std::nullopt;
    return hsl;
}

std::optional<QString> PtzDeviceOptVM::hslTextOfColor(const QString &colorName)
{
    const QColor color = QColor::fromString(colorName);
    if (!color.isValid())
        return std::nullopt;
    // A grey has no hue (-1).
    const double hue = std::max(0.0, color.hslHueF() * 360.0);
    // Example: "#FF0000" gives "0,100,50". An invalid colour name gives nullopt instead.
    return QStringLiteral("%1,%2,%3")
        .arg(std::lround(hue))
        .arg(std::lround(color.hslSaturationF() * 100.0))
        .arg(std::lround(color.lightnessF() * 100.0));
}

// --- lists -------------------------------------------------------------------

PtzDeviceOptVM::OptionList PtzDeviceOptVM::buildLightItems(const char *folder, std::initializer_list<LightRow> rows)
{
    OptionList items;
    for (const LightRow &row : rows) {
        // Each item is created with this view model as its QObject parent. Rows keep their given
        // order, and a null image field leaves that image unset.
        auto *item = new ListItemConfig(row.value, row.label ? translated(row.label) : QString(), this);
        if (row.imgUrl)
            item->setImgUrl(picture(folder, row.imgUrl));
        if (row.icon)
            item->setIcon(picture(folder, row.icon));
        if (row.selIcon)
            item->setSelIcon(picture(folder, row.selIcon));
        items.append(item);
    }
    return items;
}

void PtzDeviceOptVM::initZ27tLightColorOptions()
{
    setZ27tLightColorOptions(buildLightItems(
        "z27t_light", {{0, kCool, "cool_device.png", "cool.png", "cool_sel.png"},
                       {1, kWarm, "warm_device.png", "warm.png", "warm_sel.png"},
                       {2, kBalanced, "mixed_device.png", "mixed.png", "mixed_sel.png"}}));
}

void PtzDeviceOptVM::initFillLightColorTempOptions(bool newFirmware)
{
    const char *folder = "w310_light";
    OptionList items = buildLightItems(
        folder, {{0, kCool, "cool_white_light_device.png", "cool_white_light.png", "cool_white_light_sel.png"},
                 {1, kWarm, "warm_yellow_light_device.png", "warm_yellow_light.png", "warm_yellow_light_sel.png"},
                 {2, kBalanced, "mixed_light_device.png", "mixed_light.png", "mixed_light_sel.png"}});
    // On new firmware, blue (value 5) sits between balanced and ambient; the ambient entry always
    // comes last.
    if (newFirmware)
        items += buildLightItems(folder, {{5, kBlue, "blue_light_device.png", "blue_light.png", "blue_light_sel.png"}});
    items += buildLightItems(
        folder, {{3, kAmbient, "ambient_purple_light_device.png", "ambient_light.png", "ambient_light_sel.png"}});
    setFillLightColorTempOptions(items);
}

void PtzDeviceOptVM::initW310qtFillLightColorTempOptions()
{
    setFillLightColorTempOptions(
        buildLightItems("w310qt_light", {{0, kCool, nullptr, "cool_white_light.png", "cool_white_light_sel.png"},
                                         {1, kWarm, nullptr, "warm_yellow_light.png", "warm_yellow_light_sel.png"},
                                         {2, kBalanced, nullptr, "mixed_light.png", "mixed_light_sel.png"},
                                         {3, kAmbient, nullptr, "ambient_light.png", "ambient_light_sel.png"}}));
}

void PtzDeviceOptVM::initFillLightAmbientColorOptions(bool newFirmware)
{
    const char *folder = "w310_light";
    OptionList items =
        buildLightItems(folder, {{kColorMix, nullptr, "ambient_mix_light_device.png", "ambient_mix_light.png", nullptr}});
    // With the newer firmware blue is a main mode of its own.
    if (!newFirmware)
        items += buildLightItems(folder, {{3, nullptr, "ambient_blue_light_device.png", nullptr, nullptr}});
    items += buildLightItems(folder, {{6, nullptr, "ambient_pink_light_device.png", nullptr, nullptr},
                                      {1, nullptr, "ambient_orange_light_device.png", nullptr, nullptr},
                                      {8, nullptr, "ambient_yellow_light_device.png", nullptr, nullptr},
                                      {7, nullptr, "ambient_cyan_light_device.png", nullptr, nullptr},
                                      {2, nullptr, "ambient_purple_light_device.png", nullptr, nullptr}});
    // Every ambient entry gets its swatch here; the mix entry's swatch is empty.
    for (ListItemConfig *item : std::as_const(items))
        item->setColor(swatchColor(item->value().toInt()));
    setFillLightAmbientColorOptions(items);
}

void PtzDeviceOptVM::initLedIndicatorColorOptionsForDevice(DeviceType type)
{
    const int model = int(type);
    if (kZ27tDualLensModels.contains(model)) {
        setLedIndicatorColorOptions(buildLightItems(
            "z27t_4k_dual_light", {{10, kBlue, "blue_light_device.png", "blue_light.png", "blue_light_sel.png"},
                                   {4, kGreen, "green_light_device.png", "green_light.png", "green_light_sel.png"},
                                   {5, kRed, "red_light_device.png", "red_light.png", "red_light_sel.png"}}));
    } else if (model == kKeloDualLens) {
        setLedIndicatorColorOptions(buildLightItems(
            "kelo_4k_dual_light",
            {{0, kYellow, "yellow_light_device.png", "yellow_light.png", "yellow_light_sel.png"},
             {11, kBlue, "blue_light_device.png", "blue_light.png", "blue_light_sel.png"},
             {4, kGreen, "green_light_device.png", "green_light.png", "green_light_sel.png"},
             {5, kRed, "red_light_device.png", "red_light.png", "red_light_sel.png"}}));
    } else {
        // Any other model gets an empty lamp-colour list.
        setLedIndicatorColorOptions({});
    }
}

void PtzDeviceOptVM::initLedBrightnessCascadingOptions()
{
    // The brightness steps are copied from brightnessOptions_ at call time, so this must run after
    // that list is filled or both lamps get no children.
    QJsonArray steps;
    for (const ListItemConfig *item : std::as_const(brightnessOptions_))
        steps.append(QJsonObject{{QStringLiteral("value"), item->value().toInt()},
                                 {QStringLiteral("label"), item->label()}});
    const auto lamp = [&](int value, const char *label) {
        return QJsonObject{{QStringLiteral("value"), value},
                           {QStringLiteral("label"), translated(label)},
                           {QStringLiteral("children"), steps}};
    };
    // The result is two entries, Status and Battery, each holding the same brightness steps as
    // children.
    setLedBrightnessCascadingOptions({lamp(int(LedIndicatorType::Status), kStatus),
                                      lamp(int(LedIndicatorType::Battery), kBattery)});
}

void PtzDeviceOptVM::updateFillLightOptionsForDevice(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        // For an unknown device, or a type with no fill light, the lists are left as they were;
        // only newFirmware_ is reset.
        newFirmware_ = false;
        return;
    }
    const int type = int(device->getDeviceType());
    if (type == kW310qtA || type == kW310qtB) {
        newFirmware_ = false;
        initW310qtFillLightColorTempOptions();
        initFillLightAmbientColorOptions(false);
    } else if (type == kW310Light) {
        QString version;
        if (const std::optional<FirmwareConfig> firmware = device->getFirmwareConfig()) {
            // The first version entry is preferred, with the firmware version as fallback. Without
            // a firmware config the version stays empty when it is checked.
            version = firmware->getVersion(0);
            if (version.isEmpty())
                version = firmware->getFirmwareVersion();
        }
        newFirmware_ = isNewLightFirmware(version);
        qInfo().noquote() << "[PtzDeviceOptVM] W310 Light firmware version:" << version
                          << "isNewFirmware:" << newFirmware_;
        initFillLightColorTempOptions(newFirmware_);
        initFillLightAmbientColorOptions(newFirmware_);
    } else {
        newFirmware_ = false;
        return;
    }
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    // The display flags are refreshed only when the record already holds a fill-light config.
    if (config && config->fillLightConfig)
        updateFillLightUIState(RepairLightMode(config->fillLightConfig->lightMode),
                               config->fillLightConfig->breathingEnabled);
}

void PtzDeviceOptVM::updateFillLightUIState(RepairLightMode lightMode, bool breathingEnabled)
{
    const int mode = int(lightMode);
    setFillLightShowAmbientColors(isAmbientMode(mode));
    // Mix mode highlights the ambient entry. Example: mode 4 shows the ambient colours and
    // highlights 3.
    setFillLightHighlightedMode(mode == kModeMix ? kModeAmbient : mode);
    // Breathing is marked active only when it is enabled and fillLightShowAmbientColors_ is set;
    // the member is read after the setter call above.
    setFillLightBreathingActive(breathingEnabled && fillLightShowAmbientColors_);
}

// --- commands ----------------------------------------------------------------

bool PtzDeviceOptVM::isW310qt(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    // An unknown device counts as type 0, so it is never a W310qt.
    const int type = device ? int(device->getDeviceType()) : 0;
    // Returns true only for the two model ids kW310qtA and kW310qtB.
    return type == kW310qtA || type == kW310qtB;
}

std::optional<FillLightConfig> PtzDeviceOptVM::fillLightOf(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return std::nullopt;
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    return config ? config->fillLightConfig : std::nullopt;
}

void PtzDeviceOptVM::changeLedLight(const QString &deviceKey, LedIndicatorType type, uchar val)
{
    facade()->sendSetLedLight(deviceKey, type, val);
}

void PtzDeviceOptVM::changeStatusLight(const QString &deviceKey, uchar val)
{
    facade()->sendSetLedLight(deviceKey, LedIndicatorType::Status, val);
}

void PtzDeviceOptVM::changeBatteryLight(const QString &deviceKey, uchar val)
{
    facade()->sendSetLedLight(deviceKey, LedIndicatorType::Battery, val);
}

void PtzDeviceOptVM::changeFillLightEnabled(const QString &deviceKey, bool enabled)
{
    qDebug() << "changeFillLightEnabled:" << deviceKey << enabled;
    HidConfigManage::getInstance()->sendSetLedLightSwitch(deviceKey, LedIndicatorType::FillLight, enabled);
}

void PtzDeviceOptVM::changeFillLightColorTemp(const QString &deviceKey, int colorTemp)
{
    qDebug() << "changeFillLightColorTemp:" << deviceKey << colorTemp;
    // colorTemp is the value of a colour-temperature list entry, sent as the main light's mode.
    HidConfigManage::getInstance()->sendSetLightMode(deviceKey, LightId::Main, RepairLightMode(colorTemp));
}

void PtzDeviceOptVM::changeFillLightBrightness(const QString &deviceKey, int brightness, int colorTemp)
{
    qDebug() << "changeFillLightBrightness:" << deviceKey << brightness << "colorTemp:" << colorTemp;
    // The brightness is truncated to a byte, so 300 is sent as 44. getFillLightBrightnessRange
    // gives the range for a mode.
    HidConfigManage::getInstance()->sendSetLightBrightness(deviceKey, RepairLightMode(colorTemp), uchar(brightness));
}

void PtzDeviceOptVM::changeFillLightBreathingEnabled(const QString &deviceKey, bool enabled)
{
    qDebug() << "changeFillLightBreathingEnabled:" << deviceKey << enabled;
    HidConfigManage::getInstance()->sendSetLightBreathingSwitch(deviceKey, enabled);
}

void PtzDeviceOptVM::changeFillLightPowerOnEffectEnabled(const QString &deviceKey, bool enabled)
{
    qDebug() << "changeFillLightPowerOnEffectEnabled:" << deviceKey << enabled;
    HidConfigManage::getInstance()->sendSetLightPowerOnEffectSwitch(deviceKey, enabled);
}

void PtzDeviceOptVM::changeLedIndicatorColor(const QString &deviceKey, int color)
{
    qDebug() << "changeLedIndicatorColor:" << deviceKey << color;
    // The indicator colour is sent as the main light's RGB colour.
    HidConfigManage::getInstance()->sendSetLightRgbColor(deviceKey, LightId::Main, LightColor(color));
}

void PtzDeviceOptVM::changeFillLightAmbientEnabled(const QString &deviceKey, bool enabled)
{
    qDebug() << "changeFillLightAmbientEnabled:" << deviceKey << enabled;
    HidConfigManage *hid = HidConfigManage::getInstance();
    hid->sendSetLedLightSwitch(deviceKey, LedIndicatorType::Ambient, enabled);
    if (enabled)
        return;
    // Without its ambient part the lamp falls back to cool white.
    const std::optional<FillLightConfig> light = fillLightOf(deviceKey);
    // The cool mode is sent only when the stored record shows an ambient or mix mode; any other
    // mode is left alone.
    if (light && isAmbientMode(light->lightMode))
        hid->sendSetLightMode(deviceKey, LightId::Main, RepairLightMode(kModeCool));
}

void PtzDeviceOptVM::changeFillLightAmbientColor(const QString &deviceKey, int color)
{
    qDebug() << "changeFillLightAmbientColor:" << deviceKey << color;
    HidConfigManage *hid = HidConfigManage::getInstance();
    const bool w310qt = isW310qt(deviceKey);
    // The mix entry only switches the mode. On W310qt devices it also selects the preset colour
    // type and, when the record says breathing is on, re-sends breathing-on.
    if (color == kColorMix) {
        hid->sendSetLightMode(deviceKey, LightId::Main, RepairLightMode(kModeMix));
        if (!w310qt)
            return;
        hid->ensureFillLightColorType(deviceKey, LightColorType(kColorTypePreset));
        // Breathing carries on into the mix only when asked again.
        const std::optional<FillLightConfig> light = fillLightOf(deviceKey);
        if (light && light->breathingEnabled)
            hid->sendSetLightBreathingSwitch(deviceKey, true);
        return;
    }
    // For a single colour, the mode is sent first, then the colour type on W310qt devices, then
    // the colour itself.
    hid->sendSetLightMode(deviceKey, LightId::Main, RepairLightMode(kModeAmbient));
    if (w310qt)
        hid->ensureFillLightColorType(deviceKey, LightColorType(kColorTypePreset));
    hid->sendSetLightRgbColor(deviceKey, LightId::Main, LightColor(color));
}

void PtzDeviceOptVM::changeFillLightPaletteHsl(const QString &deviceKey, const QString &hslStr)
{
    const std::optional<Hsl> hsl = parseHsl(hslStr);
    if (!hsl) {
        qWarning() << "changeFillLightPaletteHsl: invalid hsl" << hslStr;
        return;
    }
    // The RGB value is only logged; the device receives the raw HSL numbers. Example: "120,100,50"
    // is logged as #00ff00.
    const QColor rgb = QColor::fromHslF(float(hsl->hue / 360.0), float(hsl->saturation / 100.0),
                                        float(hsl->lightness / 100.0), 1.0f);
    qDebug() << "changeFillLightPaletteHsl:" << deviceKey << hslStr << "| rgb:" << rgb.name()
             << "| redVal:" << rgb.red() << "| greenVal:" << rgb.green() << "| blueVal:" << rgb.blue();
    HidConfigManage *hid = HidConfigManage::getInstance();
    hid->sendSetLightMode(deviceKey, LightId::Main, RepairLightMode(kModeAmbient));
    // Ambient mode and the palette colour type are sent before the colour.
    hid->ensureFillLightColorType(deviceKey, LightColorType(kColorTypePalette));
    hid->sendSetLightPaletteColor(deviceKey, ushort(hsl->hue), uchar(hsl->saturation), uchar(hsl->lightness));
}

bool PtzDeviceOptVM::addFillLightFavoriteColor(const QString &hexColor)
{
    const std::optional<FillLightConfig> light = fillLightOf(registry()->getControlledDeviceKey());
    if (!light)
        return false;
    // The HSL text read back from the device is preferred; hexColor is converted only when that
    // text is empty.
    QString candidate = light->paletteHsl;
    const bool fromHex = candidate.isEmpty();
    if (fromHex) {
        const std::optional<QString> converted = hslTextOfColor(hexColor);
        if (!converted) {
            qWarning().noquote() << "[PtzDeviceOptVM] addFillLightFavoriteColor: 无效展示色，放弃收藏. hex=" << hexColor;
            return false;
        }
        candidate = *converted;
    }
    qInfo().noquote() << "[PtzDeviceOptVM] addFillLightFavoriteColor: 收藏 HSL=" << candidate << "| 来源="
                      << (fromHex ? "展示色量化" : "调色盘回读原值") << "(hex=" << hexColor << ")";
    // Returns false when the list is full, the colour is already saved, or the text fails to
    // parse. true means only that the save was sent, since the list changes when the device
    // reports it.
    if (light->favoriteHslColors.size() >= kFillLightFavoriteColorsMax) {
        qWarning().noquote() << "[PtzDeviceOptVM] addFillLightFavoriteColor: 已达上限" << kFillLightFavoriteColorsMax
                             << "，放弃收藏";
        return false;
    }
    // Duplicates are matched by exact text, so "120,50,50" and "120,050,50" count as different
    // colours.
    if (light->favoriteHslColors.contains(candidate)) {
        qWarning().noquote() << "[PtzDeviceOptVM] addFillLightFavoriteColor: 该色已收藏，跳过. HSL=" << candidate;
        return false;
    }
    const std::optional<Hsl> hsl = parseHsl(candidate);
    if (!hsl) {
        qWarning().noquote() << "[PtzDeviceOptVM] addFillLightFavoriteColor: HSL 串解析失败. hsl=" << candidate;
        return false;
    }
    HidConfigManage::getInstance()->sendSaveLightFavoriteColor(QString(), ushort(hsl->hue), uchar(hsl->saturation),
                                                               uchar(hsl->lightness));
    return true;
}

void PtzDeviceOptVM::removeFillLightFavoriteColor(const QString &hslStr)
{
    const std::optional<Hsl> hsl = parseHsl(hslStr);
    // Text that fails to parse is ignored without any log.
    if (!hsl)
        return;
    HidConfigManage::getInstance()->sendDeleteLightFavoriteColor(QString(), ushort(hsl->hue), uchar(hsl->saturation),
                                                                 uchar(hsl->lightness));
}

QVariantMap PtzDeviceOptVM::getFillLightBrightnessRange(int colorTemp)
{
    // colorTemp is truncated to 8 bits before the lookup, and the result comes back as a map with
    // min and max keys.
    const auto [min, max] = fillLightBrightnessRange(std::uint8_t(colorTemp));
    return {{QStringLiteral("min"), min}, {QStringLiteral("max"), max}};
}
