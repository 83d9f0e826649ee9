/*
 * Turns device records and their small sub-records (presets, firmware versions, SD-card space)
 * into JSON and back, and edits a record's preset list in place. fromJson takes a key only when it
 * has the expected JSON type, and otherwise keeps the member as it was. toUiJson starts from the
 * saved form made by toJson and adds live state, release notes and pictures for the pages. Helpers
 * in the anonymous namespace do the lenient number reading for presets, the language lookup for
 * release notes and the wrap of the SD-card percentage. All per-key preset edits go through
 * editPresetPos.
 */
#include "VideoDeviceInfo.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/tool/utils/TypeConversion.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// The record's "no type" value; fromJson stores it for any type the supported-device table does
// not find.
constexpr DeviceType kNoDeviceType = static_cast<DeviceType>(0xFFFF);
// Used when no language hook is set; it is the key of "en" in the release-notes table.
constexpr int kEnglish = 1;

// Whole numbers of the JSON form; a fraction reads as 0.
qint64 jsonInteger(const QJsonValue &value)
{
    return value.toInteger();
}

// Leaves the field untouched when the key is missing or holds a non-string, so defaults and
// earlier values survive.
void readString(const QJsonObject &object, QLatin1String key, QString &field)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        field = value.toString();
}

// A number or numeric text, truncated toward zero; empty for anything else
// and for a number whose whole part does not fit 64 bits.
std::optional<int> lenientInt(const QJsonValue &value)
{
    const auto truncated = [](double number) -> std::optional<int> {
        constexpr double limit = 9223372036854775808.0; // 2^63
        // Written as a negated range test so NaN and both infinities also fail, because every
        // comparison with NaN is false.
        if (!(number > -limit && number < limit))
            return std::nullopt;
        return static_cast<int>(static_cast<qint64>(number));
    };
    // Examples: 3.9 gives 3, -2.7 gives -2, true gives 1, "12" gives 12, and " 4.5 " gives 4 after
    // trimming; an object or array gives nothing.
    if (value.isDouble())
        return truncated(value.toDouble());
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Integer text is tried first, so a long whole number is read without a round trip through
        // double.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return static_cast<int>(whole);
        const double number = text.toDouble(&ok);
        if (ok)
            return truncated(number);
    }
    return std::nullopt;
}

// The language codes of the release notes by interface language.
QString releaseNotesLanguageCode(int language)
{
    // Built once on first use. A language without an entry maps to "en", the same code toUiJson
    // falls back to for missing notes.
    static const QHash<int, QString> codes{
        {1, QStringLiteral("en")},  {2, QStringLiteral("zh-hans")}, {3, QStringLiteral("zh-hant")},
        {4, QStringLiteral("ja")},  {5, QStringLiteral("de")},      {6, QStringLiteral("fr")},
        {7, QStringLiteral("es")},  {8, QStringLiteral("it")},      {9, QStringLiteral("pt")},
        {10, QStringLiteral("th")}, {11, QStringLiteral("vi")},     {12, QStringLiteral("id")},
        {13, QStringLiteral("ms")}, {14, QStringLiteral("fil")},
    };
    return codes.value(language, QStringLiteral("en"));
}

// The low 8 bits of the whole part, without overflow for any finite value.
int lowByteOfWholePart(double value)
{
    // Example: 300.7 truncates to 300 and leaves 44. For a negative value, -3.5 truncates to -3,
    // fmod gives -3, and adding 256 gives 253, so the result is always 0 to 255.
    double rest = std::fmod(std::trunc(value), 256.0);
    if (rest < 0)
        rest += 256.0;
    return static_cast<int>(rest);
}

} // namespace

// ---------------------------------------------------------------- presets

QJsonObject PresetPosConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("presetPosKey"), presetPosKey);
    object.insert(QLatin1String("icon"), icon);
    object.insert(QLatin1String("yawPos"), yawPos);
    object.insert(QLatin1String("pitchPos"), pitchPos);
    if (rollPos)
        object.insert(QLatin1String("rollPos"), *rollPos);
    object.insert(QLatin1String("zoomValue"), qint64(zoomValue));
    object.insert(QLatin1String("isVirtualPreset"), isVirtualPreset);
    object.insert(QLatin1String("softZoom"), softZoom);
    object.insert(QLatin1String("ptzX"), ptzX);
    object.insert(QLatin1String("ptzY"), ptzY);
    object.insert(QLatin1String("ptzW"), ptzW);
    object.insert(QLatin1String("ptzH"), ptzH);
    object.insert(QLatin1String("resolutionWidth"), resolutionWidth);
    object.insert(QLatin1String("resolutionHeight"), resolutionHeight);
    object.insert(QLatin1String("fps"), fps);
    object.insert(QLatin1String("hardwareZoom"), qint64(hardwareZoom));
    return object;
}

void PresetPosConfig::fromJson(const QJsonObject &object)
{
    const auto readFloat = [&object](QLatin1String key, float &field) {
        field = static_cast<float>(object.value(key).toDouble(field));
    };
    const auto readInt = [&object](QLatin1String key, int &field) {
        field = object.value(key).toInt(field);
    };
    // Unlike readInt, this also accepts numeric text and bools for the zoom fields, through
    // lenientInt. Unusable values keep the member.
    const auto readLenientInt = [&object](QLatin1String key, int &field) {
        if (!object.contains(key))
            return;
        if (const std::optional<int> number = lenientInt(object.value(key)))
            field = *number;
    };

    readString(object, QLatin1String("presetPosKey"), presetPosKey);
    readString(object, QLatin1String("icon"), icon);
    readFloat(QLatin1String("yawPos"), yawPos);
    readFloat(QLatin1String("pitchPos"), pitchPos);
    // Presence alone turns rollPos on, so a later toJson writes it back.
    if (object.contains(QLatin1String("rollPos")))
        rollPos = static_cast<float>(object.value(QLatin1String("rollPos")).toDouble());
    readLenientInt(QLatin1String("zoomValue"), zoomValue);
    isVirtualPreset = object.value(QLatin1String("isVirtualPreset")).toBool(isVirtualPreset);
    readFloat(QLatin1String("softZoom"), softZoom);
    readFloat(QLatin1String("ptzX"), ptzX);
    readFloat(QLatin1String("ptzY"), ptzY);
    readFloat(QLatin1String("ptzW"), ptzW);
    readFloat(QLatin1String("ptzH"), ptzH);
    readInt(QLatin1String("resolutionWidth"), resolutionWidth);
    readInt(QLatin1String("resolutionHeight"), resolutionHeight);
    readFloat(QLatin1String("fps"), fps);
    readLenientInt(QLatin1String("hardwareZoom"), hardwareZoom);
}

// ---------------------------------------------------------------- firmware

FirmwareConfig::FirmwareConfig()
{
    // The key table, which toJson and fromJson both walk, is a QMap and so runs in ascending index
    // order: modules 1 to 6, then the firmware and newest entries.
    for (int index = 1; index <= 6; ++index)
        versionKeys.insert(index, QStringLiteral("firmwareVersion%1").arg(index));
    versionKeys.insert(kFirmwareVersionIndex, QStringLiteral("firmwareVersion"));
    versionKeys.insert(kNewestVersionIndex, QStringLiteral("newestVersion"));
    // Every key gets a version, so a fresh config shows "0.0.0" for each of them rather than empty
    // text.
    for (auto it = versionKeys.cbegin(); it != versionKeys.cend(); ++it)
        versions.insert(it.key(), QStringLiteral("0.0.0"));
}

QString FirmwareConfig::getDisplayVersion(const QList<int> &indices) const
{
    QStringList parts;
    const auto take = [&parts](const QString &version) {
        if (!version.isEmpty())
            parts.append(version);
    };
    // The empty-list path walks the stored versions, not the key table, so an index added through
    // setVersion outside 1 to 8 is shown too. Example: module 1 at "1.2" and the rest at "0.0.0"
    // gives "1.2/0.0.0/0.0.0/0.0.0/0.0.0/0.0.0".
    if (indices.isEmpty()) {
        for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
            if (it.key() != kFirmwareVersionIndex && it.key() != kNewestVersionIndex)
                take(it.value());
        }
    } else {
        // An index with no stored version reads as empty and is skipped. For example, {7, 8} with
        // firmware "2.0.1" and newest "2.1.0" gives "2.0.1/2.1.0".
        for (int index : indices)
            take(getVersion(index));
    }
    return parts.join(QLatin1Char('/'));
}

QJsonObject FirmwareConfig::toJson() const
{
    QJsonObject object;
    // Only indices in the key table are written; versions stored under other indices stay out of
    // the JSON.
    for (auto it = versionKeys.cbegin(); it != versionKeys.cend(); ++it)
        object.insert(it.value(), getVersion(it.key()));
    object.insert(QLatin1String("majorVer"), majorVer);
    return object;
}

void FirmwareConfig::fromJson(const QJsonObject &object)
{
    // A key the object lacks keeps the version already held, which is "0.0.0" on a fresh config.
    for (auto it = versionKeys.cbegin(); it != versionKeys.cend(); ++it) {
        const auto value = object.constFind(it.value());
        if (value != object.constEnd())
            versions.insert(it.key(), value->toString());
    }
    const auto major = object.constFind(QLatin1String("majorVer"));
    if (major != object.constEnd())
        majorVer = major->toString();
}

// ---------------------------------------------------------------- SD card

QJsonObject SDCardInfo::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("totalSpace"), totalSpace);
    object.insert(QLatin1String("usedSpace"), usedSpace);
    object.insert(QLatin1String("totalSpaceStr"),
                  TypeConversion::bytesToUnitString(totalSpace, TypeConversion::GB, 2));
    object.insert(QLatin1String("usedSpaceStr"),
                  TypeConversion::bytesToUnitString(usedSpace, TypeConversion::GB, 2));
    object.insert(QLatin1String("isMounted"), isMounted);
    // The zero check avoids dividing by zero. Example: 32e9 used of 64e9 gives 50.0, then 50.
    const int percent =
        totalSpace == 0 ? 0 : lowByteOfWholePart(double(usedSpace) / double(totalSpace) * 100.0);
    object.insert(QLatin1String("spacePercent"), percent);
    return object;
}

// ---------------------------------------------------------------- record

void VideoDeviceInfo::setIsInConfigWireless(bool value)
{
    isInConfigWireless = value;
    // Keeps the set-up state's flag in step with isInConfigWireless, so both read the same after
    // every call.
    configuringNetInfo.configNetSta = value ? 1 : 0;
}

bool VideoDeviceInfo::setPullParams(const QList<PushPullParam> &value)
{
    // The comparison uses the list's element-wise equality. The return value lets a caller signal
    // a change only when something was really stored.
    if (pullParams == value)
        return false;
    pullParams = value;
    return true;
}

bool VideoDeviceInfo::editPresetPos(const QString &key,
                                    const std::function<void(PresetPosConfig &)> &edit)
{
    // Iterates by reference so the edit changes the stored preset, not a copy. Only the first
    // match is edited, even if the key occurs more than once.
    for (PresetPosConfig &preset : presetPosConfig) {
        if (preset.presetPosKey == key) {
            edit(preset);
            return true;
        }
    }
    return false;
}

bool VideoDeviceInfo::updatePresetPosYawByKey(const QString &key, float yawPos)
{
    // Capturing by reference is enough because editPresetPos runs the lambda before it returns.
    return editPresetPos(key, [&](PresetPosConfig &preset) { preset.yawPos = yawPos; });
}

bool VideoDeviceInfo::updatePresetPosPitchByKey(const QString &key, float pitchPos)
{
    return editPresetPos(key, [&](PresetPosConfig &preset) { preset.pitchPos = pitchPos; });
}

bool VideoDeviceInfo::updatePresetPosRollByKey(const QString &key, float rollPos)
{
    return editPresetPos(key, [&](PresetPosConfig &preset) { preset.rollPos = rollPos; });
}

bool VideoDeviceInfo::updatePresetPosZoomByKey(const QString &key, int zoomValue)
{
    return editPresetPos(key, [&](PresetPosConfig &preset) { preset.zoomValue = zoomValue; });
}

bool VideoDeviceInfo::updatePresetPosIconByKey(const QString &key, const QString &icon)
{
    return editPresetPos(key, [&](PresetPosConfig &preset) { preset.icon = icon; });
}

bool VideoDeviceInfo::updateVirtualPresetPosByKey(const QString &key, float softZoom, float ptzX,
                                                  float ptzY, float ptzW, float ptzH,
                                                  int resolutionWidth, int resolutionHeight,
                                                  float fps, int hardwareZoom)
{
    // Also marks the preset as virtual; its angles and motor zoom are left as they were.
    return editPresetPos(key, [&](PresetPosConfig &preset) {
        preset.isVirtualPreset = true;
        preset.softZoom = softZoom;
        preset.ptzX = ptzX;
        preset.ptzY = ptzY;
        preset.ptzW = ptzW;
        preset.ptzH = ptzH;
        preset.resolutionWidth = resolutionWidth;
        preset.resolutionHeight = resolutionHeight;
        preset.fps = fps;
        preset.hardwareZoom = hardwareZoom;
    });
}

void VideoDeviceInfo::addPresetPos(PresetPosConfig preset)
{
    // Taken by value and moved in, so a caller passing a temporary avoids a second copy.
    presetPosConfig.append(std::move(preset));
}

std::optional<PresetPosConfig> VideoDeviceInfo::getPresetPosByKey(const QString &key) const
{
    for (const PresetPosConfig &preset : presetPosConfig) {
        // Returns a copy of the first match; editing it does not change the record.
        if (preset.presetPosKey == key)
            return preset;
    }
    return std::nullopt;
}

int VideoDeviceInfo::removePresetPos(const QString &key)
{
    // removeIf returns how many elements it removed; that count is narrowed to int.
    return int(presetPosConfig.removeIf(
        [&key](const PresetPosConfig &preset) { return preset.presetPosKey == key; }));
}

int VideoDeviceInfo::getUvcParamValue(FilterParamKey key) const
{
    // The empty check separates "no UVC parameters at all" (-1) from one missing key. For a
    // missing key, value() returns a default-constructed FilterParam.
    if (uvcParams.isEmpty())
        return -1;
    return uvcParams.value(key).getVal();
}

QString VideoDeviceInfo::getDeviceRotateImgUrl() const
{
    // The text "qrc" is joined directly with no separator, so the result depends on how the
    // returned path begins.
    return QLatin1String("qrc") + deviceRotateImageForType(deviceType);
}

QJsonObject VideoDeviceInfo::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("packageSn"), packageSn);
    object.insert(QLatin1String("deviceSn"), deviceSn);
    object.insert(QLatin1String("deviceKey"), deviceKey);
    object.insert(QLatin1String("deviceName"), deviceName);
    object.insert(QLatin1String("customDeviceName"), customDeviceName);
    object.insert(QLatin1String("productName"), productName);
    object.insert(QLatin1String("deviceVersion"), deviceVersion);
    object.insert(QLatin1String("deviceImgUrl"), deviceImgUrl);
    object.insert(QLatin1String("deviceType"), static_cast<int>(deviceType));
    object.insert(QLatin1String("productId"), productId);
    object.insert(QLatin1String("realProductId"), realProductId);
    object.insert(QLatin1String("connectedType"), static_cast<int>(connectedType));
    // The control config and a non-empty screenshot path are written only when held, while the
    // preset array is always written, even when empty.
    if (deviceCtrlConfig)
        object.insert(QLatin1String("deviceCtrlConfig"), deviceCtrlConfig->toJson());
    QJsonArray presets;
    for (const PresetPosConfig &preset : presetPosConfig)
        presets.append(preset.toJson());
    object.insert(QLatin1String("presetPosConfig"), presets);
    if (!powerOnPosScreenshotPath.isEmpty())
        object.insert(QLatin1String("powerOnPosScreenshotPath"), powerOnPosScreenshotPath);
    object.insert(QLatin1String("gradingFilter"), gradingFilter);
    return object;
}

void VideoDeviceInfo::fromJson(const QJsonObject &object)
{
    readString(object, QLatin1String("deviceSn"), deviceSn);
    readString(object, QLatin1String("deviceKey"), deviceKey);
    readString(object, QLatin1String("deviceName"), deviceName);
    readString(object, QLatin1String("customDeviceName"), customDeviceName);
    readString(object, QLatin1String("productName"), productName);
    readString(object, QLatin1String("deviceVersion"), deviceVersion);
    readString(object, QLatin1String("deviceImgUrl"), deviceImgUrl);

    // toJson does not write the battery level, but toUiJson does; it is still read here when
    // present as a number.
    if (const QJsonValue value = object.value(QLatin1String("batteryLevel")); value.isDouble())
        batteryLevel = static_cast<int>(jsonInteger(value));

    if (const QJsonValue value = object.value(QLatin1String("deviceType")); value.isDouble()) {
        // A stored no-type value skips the table lookup. Any other type the table cannot find is
        // replaced by the no-type value, so unknown models never survive a reload.
        const auto type = static_cast<DeviceType>(static_cast<qint32>(jsonInteger(value)));
        const bool known = type != kNoDeviceType && SupportDeviceConfig::findSupportDevice(type);
        deviceType = known ? type : kNoDeviceType;
    }

    if (const QJsonValue value = object.value(QLatin1String("productId")); value.isDouble())
        productId = static_cast<quint16>(jsonInteger(value));
    if (const QJsonValue value = object.value(QLatin1String("realProductId")); value.isDouble())
        realProductId = static_cast<quint16>(jsonInteger(value));

    if (const QJsonValue value = object.value(QLatin1String("connectedType")); value.isDouble())
        connectedType = static_cast<ConnectedType>(static_cast<std::uint8_t>(jsonInteger(value)));
    // Reset whether or not the key is present: a record read from the saved list always starts as
    // not yet connected.
    connectedSta = ConnectedSta::Init;

    if (const QJsonValue value = object.value(QLatin1String("isNeedUpdateFireware")); value.isBool())
        isNeedUpdateFireware = value.toBool();

    if (const QJsonValue value = object.value(QLatin1String("deviceCtrlConfig")); value.isObject()) {
        // Built fresh and then assigned, so keys missing from the JSON take the config's defaults,
        // not values from any config held before.
        DeviceCtrlConfig config;
        config.fromJson(value.toObject());
        deviceCtrlConfig = config;
    }

    if (const QJsonValue value = object.value(QLatin1String("gradingFilter")); value.isDouble())
        gradingFilter = static_cast<int>(jsonInteger(value));

    if (const QJsonValue value = object.value(QLatin1String("presetPosConfig")); value.isArray()) {
        qInfo() << "clear before read json file";
        // The list is cleared only when the key holds an array, so reading it never duplicates
        // presets. A missing or wrongly typed key keeps the current list.
        presetPosConfig.clear();
        const QJsonArray presets = value.toArray();
        for (const QJsonValue &element : presets) {
            PresetPosConfig preset;
            // A non-object element reads as an empty object, so a preset with all defaults is
            // still appended.
            preset.fromJson(element.toObject());
            presetPosConfig.append(preset);
        }
    }

    readString(object, QLatin1String("powerOnPosScreenshotPath"), powerOnPosScreenshotPath);
}

QJsonObject VideoDeviceInfo::toUiJson() const
{
    // deviceType and connectedType are written again below with the same values that toJson wrote.
    QJsonObject object = toJson();
    object.insert(QLatin1String("batteryLevel"), batteryLevel);
    object.insert(QLatin1String("batteryReported"), batteryReported);
    object.insert(QLatin1String("isCharging"), isCharging);
    object.insert(QLatin1String("isSaved"), isSaved);
    object.insert(QLatin1String("deviceType"), static_cast<int>(deviceType));
    object.insert(QLatin1String("connectedType"), static_cast<int>(connectedType));
    object.insert(QLatin1String("connectedSta"), static_cast<int>(connectedSta));
    // A number, not a bool: the pages compare it with 1.
    object.insert(QLatin1String("isUsbInserted"), isUsbInserted ? 1 : 0);
    // Four upper-case hex digits of the type. Example: 418 is "1a2", padded to "01a2", giving
    // "0X01A2".
    object.insert(QLatin1String("pid"),
                  QStringLiteral("0X%1")
                      .arg(static_cast<quint16>(deviceType), 4, 16, QLatin1Char('0'))
                      .toUpper());

    if (connWifiInfo) {
        object.insert(QLatin1String("connWifiInfo"), connWifiInfo->toJson());
        // The MAC address comes from the Wi-Fi record, not the record's own macAddress field, and
        // is absent without Wi-Fi information.
        object.insert(QLatin1String("macAddress"), connWifiInfo->getMacAddress());
    }
    if (firmwareConfig) {
        object.insert(QLatin1String("firmwareConfig"), firmwareConfig->toJson());
        // The firmware and newest versions are also written at the top level next to the nested
        // firmware object.
        object.insert(QLatin1String("firmwareVersion"), firmwareConfig->getFirmwareVersion());
        object.insert(QLatin1String("majorVer"), firmwareConfig->getMajorVer());
        object.insert(QLatin1String("newestVersion"),
                      firmwareConfig->getVersion(FirmwareConfig::kNewestVersionIndex));
    }
    object.insert(QLatin1String("isNeedUpdateFireware"), isNeedUpdateFireware);

    if (!releaseNotes.isEmpty()) {
        const auto &currentLanguage = deviceRegistryHooks().currentLanguage;
        const int language = currentLanguage ? currentLanguage() : kEnglish;
        // Two fallbacks: an unmapped language picks the "en" code, and a mapped language without
        // notes picks the English notes. When both are empty the key is left out.
        QString notes = releaseNotes.value(releaseNotesLanguageCode(language));
        if (notes.isEmpty())
            notes = releaseNotes.value(QStringLiteral("en"));
        if (!notes.isEmpty()) {
            QJsonArray lines;
            // Empty lines are skipped and the rest trimmed, so "Fix A\n  \n Fix B\r" becomes ["Fix
            // A", "Fix B"].
            for (const QString &part : notes.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString line = part.trimmed();
                if (!line.isEmpty())
                    lines.append(line);
            }
            object.insert(QLatin1String("releaseNotes"), lines);
        }
    }

    if (sdCardInfo)
        object.insert(QLatin1String("sdCardInfo"), sdCardInfo->toJson());
    object.insert(QLatin1String("deviceRotateImgUrl"), getDeviceRotateImgUrl());
    return object;
}

// ---------------------------------------------------------------- meta-types

void registerVideoDeviceMetaTypes()
{
    // Each type is registered under its spelled-out name, so signals that name these types can
    // carry them in queued connections.
    qRegisterMetaType<VideoDeviceInfo>("VideoDeviceInfo");
    qRegisterMetaType<QList<VideoDeviceInfo>>("QList<VideoDeviceInfo>");
    qRegisterMetaType<std::optional<VideoDeviceInfo>>("std::optional<VideoDeviceInfo>");
    qRegisterMetaType<DeviceKeyIndexPair>("DeviceKeyIndexPair");
    qRegisterMetaType<ConnectedType>("ConnectedType");
    qRegisterMetaType<ConnectedSta>("ConnectedSta");
    qRegisterMetaType<std::optional<ConnectedType>>("std::optional<ConnectedType>");
    qRegisterMetaType<WirelessNetworkInfo>("WirelessNetworkInfo");
    qRegisterMetaType<std::optional<WirelessNetworkInfo>>("std::optional<WirelessNetworkInfo>");
    qRegisterMetaType<ConfiguringNetInfo>("ConfiguringNetInfo");
    qRegisterMetaType<FirmwareConfig>("FirmwareConfig");
    qRegisterMetaType<std::optional<FirmwareConfig>>("std::optional<FirmwareConfig>");
    qRegisterMetaType<DeviceMicInfo>("DeviceMicInfo");
    qRegisterMetaType<std::optional<DeviceMicInfo>>("std::optional<DeviceMicInfo>");
    qRegisterMetaType<SDCardInfo>("SDCardInfo");
    qRegisterMetaType<std::optional<SDCardInfo>>("std::optional<SDCardInfo>");
    qRegisterMetaType<SDCardRecordInfo>("SDCardRecordInfo");
    qRegisterMetaType<std::optional<SDCardRecordInfo>>("std::optional<SDCardRecordInfo>");
    qRegisterMetaType<DeviceCtrlConfig>("DeviceCtrlConfig");
    qRegisterMetaType<std::optional<DeviceCtrlConfig>>("std::optional<DeviceCtrlConfig>");
    qRegisterMetaType<PresetPosConfig>("PresetPosConfig");
    qRegisterMetaType<QList<PresetPosConfig>>("QList<PresetPosConfig>");
    qRegisterMetaType<PushPullParam>("PushPullParam");
    qRegisterMetaType<QList<PushPullParam>>("QList<PushPullParam>");
}
