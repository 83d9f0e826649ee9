/*
 * Reads the preview settings for device types from the JSON files in the preset resource folder
 * when the singleton is built, then serves them by type. Each file's top-level DeviceType array
 * names the types its preview object applies to. A file whose path contains "default" instead
 * feeds the fallback entry, which is returned for every type no file names. Files are read in the
 * order listJsonFiles gives: a later file overwrites a type's dynamicResolution and
 * defaultResolution and appends to its pushPullList.
 */
#include "PreviewConfigManager.h"

#include "app/code/model/device/PresetFiles.h"
#include "app/code/tool/utils/JsonFileUtils.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QDebug info()
{
    return qInfo().noquote().nospace();
}

// A quality from a resolution object, named by the resolution table; the
// files' own names are not trusted.
PushPullParam qualityOf(const QJsonObject &object)
{
    // A missing or non-number width, height or fps becomes 0, and the last three fields are always
    // 0.
    return PushPullParam(object.value(QLatin1String("width")).toInt(0), object.value(QLatin1String("height")).toInt(0),
                         object.value(QLatin1String("fps")).toInt(0), 0, 0, 0);
}

bool hasAll(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // Only presence is checked: a key holding null or a value of the wrong type still counts.
    return std::all_of(keys.begin(), keys.end(),
                       [&](const char *key) { return object.contains(QLatin1String(key)); });
}

} // namespace

QString PreviewConfig::toString() const
{
    // For a dynamic config with no default and one quality, the text is "dynamicResolution:1
    // defaultResolution:none [..] ", with a trailing space after each part.
    QString text = QStringLiteral("dynamicResolution:%1 defaultResolution:%2 ")
                       .arg(dynamicResolution ? 1 : 0)
                       .arg(defaultResolution ? defaultResolution->toString() : QStringLiteral("none"));
    for (const PushPullParam &quality : pushPullList)
        text += QLatin1Char('[') + quality.toString() + QLatin1String("] ");
    return text;
}

PreviewConfigManager *PreviewConfigManager::getInstance()
{
    static PreviewConfigManager instance;
    return &instance;
}

PreviewConfigManager::PreviewConfigManager()
{
    loadAllTypeFilters();
}

const PreviewConfig &PreviewConfigManager::getPreviewConfig(const DeviceType &type) const
{
    const auto found = configs_.find(type);
    // Types no file named get defaultConfig_. The returned reference stays valid until
    // loadAllTypeFilters clears the entries.
    return found != configs_.end() ? found->second : defaultConfig_;
}

void PreviewConfigManager::loadAllTypeFilters()
{
    // Clearing makes a reload replace the lists instead of extending them; the other fields of
    // defaultConfig_ are not reset.
    configs_.clear();
    defaultConfig_.pushPullList.clear();
    const QStringList paths = listJsonFiles(QString::fromLatin1(preset_files::kFolder));
    info() << "list = " << paths.join(QLatin1Char(' '));
    for (const QString &path : paths) {
        // A file that fails is logged and skipped, and the other files still load.
        if (loadFiltersFromFile(path))
            info() << QStringLiteral("read %1 suc.").arg(path);
        else
            qWarning().noquote() << "Failed to load filters:" << path;
    }
}

bool PreviewConfigManager::loadFiltersFromFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Failed to open json file:" << file.errorString() << path;
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qWarning().noquote() << "Invalid JSON format in json file" << path;
        return false;
    }
    const QJsonObject root = document.object();
    // Some models' files carry filter presets only (w520.json ships so):
    // their types take the default entry, as every unnamed type does.
    if (!root.contains(QLatin1String("preview"))) {
        info() << QStringLiteral("No %1 in %2, its types use the default").arg(QStringLiteral("preview"), path);
        return true;
    }
    const QJsonObject preview = root.value(QLatin1String("preview")).toObject();

    // Only arrays name types here; a lone string names none.
    std::vector<DeviceType> types;
    // Non-string elements are skipped, and a string that is not hexadecimal becomes type 0.
    for (const QJsonValue &element : root.value(QLatin1String("DeviceType")).toArray()) {
        if (element.isString())
            types.push_back(static_cast<DeviceType>(preset_files::hexNumber(element.toString())));
    }

    // The default file feeds the fallback entry whatever types it names.
    const bool isDefault = path.contains(QLatin1String("default"));
    // Each write goes either to the fallback entry alone or to every named type, creating a type's
    // entry on its first write. A non-default file that names no types changes nothing.
    const auto writeTargets = [&](const std::function<void(PreviewConfig &)> &write) {
        if (isDefault) {
            write(defaultConfig_);
            return;
        }
        for (const DeviceType type : types)
            write(configs_[type]);
    };

    // Each setting is written only when present, so a later file that omits it leaves an earlier
    // file's value in place.
    if (preview.contains(QLatin1String("dynamicResolution"))) {
        const bool dynamic = preview.value(QLatin1String("dynamicResolution")).toBool(false);
        writeTargets([&](PreviewConfig &config) { config.dynamicResolution = dynamic; });
    }
    if (preview.contains(QLatin1String("defaultResolution"))) {
        const QJsonObject resolution = preview.value(QLatin1String("defaultResolution")).toObject();
        // A default resolution that lacks any of the three keys is ignored.
        if (hasAll(resolution, {"width", "height", "fps"})) {
            const PushPullParam quality = qualityOf(resolution);
            writeTargets([&](PreviewConfig &config) { config.defaultResolution = quality; });
        }
    }
    for (const QJsonValue &element : preview.value(QLatin1String("pushPullList")).toArray()) {
        const QJsonObject resolution = element.toObject();
        // An entry must also have a name, though only its width, height and fps are kept.
        if (!element.isObject() || !hasAll(resolution, {"name", "width", "height", "fps"}))
            continue;
        const PushPullParam quality = qualityOf(resolution);
        writeTargets([&](PreviewConfig &config) { config.pushPullList.append(quality); });
    }

    if (isDefault) {
        info() << QStringLiteral("deaultPreviewEtc:%1").arg(defaultConfig_.toString());
    } else {
        // This logs every type loaded so far, not only the types from this file.
        for (const auto &[type, config] : configs_)
            info() << QStringLiteral("key:%1 value:%2").arg(int(type)).arg(config.toString());
    }
    return true;
}
