// Filters on a scene's own source or on one item's source, and the beauty
// filter on the active scene.

#include "VXOBSManager.h"

#include "app/code/model/AppConfig.h"

#include <QDebug>

namespace {

// The beauty filter's settings keys, in the order of BeautyParams.
struct BoolKey
{
    const char *key;
    bool BeautyParams::*field;
};
struct IntKey
{
    const char *key;
    int BeautyParams::*field;
};

// These two tables drive both reading the settings back in addBeautyFilter and writing them in
// applyBeautyFilter. A new setting needs a key and a field here to be carried either way. The six
// bools and eight ints make the fourteen fields.
constexpr BoolKey kBeautyBools[] = {
    {"smooth_enable", &BeautyParams::smoothEnable},     {"whiten_enable", &BeautyParams::whitenEnable},
    {"sharpen_enable", &BeautyParams::sharpenEnable},   {"clarity_enable", &BeautyParams::clarityEnable},
    {"slim_face_enable", &BeautyParams::slimFaceEnable}, {"big_eye_enable", &BeautyParams::bigEyeEnable},
};
constexpr IntKey kBeautyInts[] = {
    {"smooth_value", &BeautyParams::smoothValue},     {"whiten_type", &BeautyParams::whitenType},
    {"whiten_value", &BeautyParams::whitenValue},     {"sharpen_value", &BeautyParams::sharpenValue},
    {"clarity_value", &BeautyParams::clarityValue},   {"slim_face_type", &BeautyParams::slimFaceType},
    {"slim_face_value", &BeautyParams::slimFaceValue}, {"big_eye_value", &BeautyParams::bigEyeValue},
};

// The SDK log level used when the configuration names none.
constexpr int kDefaultBeautyLogLevel = 6;

// Runs `found` with the target and its filter of that name, or `missing`
// when the target has none; nothing when the target did not resolve.
template <typename Found, typename Missing>
void withFilter(obs_source_t *target, const QString &name, Found found, Missing missing)
{
    if (!target)
        return;
    // The filter reference is released when `filter` leaves scope. `found` receives borrowed
    // pointers that are good only during the call.
    if (OBSSourceAutoRelease filter = obs_source_get_filter_by_name(target, name.toUtf8().constData()))
        found(target, filter.Get());
    else
        missing();
}

} // namespace

// A filter that already has this name is accepted whatever its type, and desc.typeId is then
// unused. A null target or a failed create gives an empty VXOBSFilter.
VXOBSFilter VXOBSManager::addFilter(int sceneHandle, int sourceHandle, const VXFilterDesc &desc)
{
    obs_source_t *target = filterTargetPtr(sceneHandle, sourceHandle);
    if (!target)
        return {};
    const QByteArray name = desc.name.toUtf8();
    if (OBSSourceAutoRelease existing = obs_source_get_filter_by_name(target, name.constData())) {
        qInfo() << "[VXOBSManager] addFilter: filter already exists, name:" << desc.name;
        return VXOBSFilter(this, sceneHandle, sourceHandle, desc.name);
    }
    obs_source_t *filter = obs_source_create(desc.typeId.toUtf8().constData(), name.constData(), nullptr, nullptr);
    if (!filter) {
        qCritical() << "[VXOBSManager] addFilter: obs_source_create failed, typeId:" << desc.typeId;
        return {};
    }
    obs_source_filter_add(target, filter);
    // The creation reference is released once the filter is on the target's filter list.
    obs_source_release(filter);
    qInfo() << "[VXOBSManager] addFilter: filter added, name:" << desc.name;
    return VXOBSFilter(this, sceneHandle, sourceHandle, desc.name);
}

void VXOBSManager::enableFilter(int sceneHandle, int sourceHandle, const QString &name, bool enabled)
{
    withFilter(
        filterTargetPtr(sceneHandle, sourceHandle), name,
        [&](obs_source_t *, obs_source_t *filter) { obs_source_set_enabled(filter, enabled); },
        [&] { qWarning() << "[VXOBSManager] enableFilter: not found, name:" << name; });
}

void VXOBSManager::updateFilter(int sceneHandle, int sourceHandle, const QString &name, obs_data_t *settings)
{
    // Wrapping the settings releases them on every path, including an unresolved target or a
    // missing filter, which matches the ownership rule in the header.
    OBSDataAutoRelease owned = settings;
    withFilter(
        filterTargetPtr(sceneHandle, sourceHandle), name,
        [&](obs_source_t *, obs_source_t *filter) { obs_source_update(filter, settings); },
        [&] { qWarning() << "[VXOBSManager] updateFilter: not found, name:" << name; });
}

void VXOBSManager::removeFilter(int sceneHandle, int sourceHandle, const QString &name)
{
    withFilter(
        filterTargetPtr(sceneHandle, sourceHandle), name,
        [&](obs_source_t *target, obs_source_t *filter) {
            obs_source_filter_remove(target, filter);
            qInfo() << "[VXOBSManager] removeFilter: removed, name:" << name;
        },
        [&] { qInfo() << "[VXOBSManager] removeFilter: not found, nothing to remove, name:" << name; });
}

VXOBSFilter VXOBSManager::findFilter(int sceneHandle, int sourceHandle, const QString &name)
{
    if (!filterExists(sceneHandle, sourceHandle, name))
        return {};
    return VXOBSFilter(this, sceneHandle, sourceHandle, name);
}

// Unlike filterExists, this does not check `ready`. The settings come back as a new reference from
// obs_source_get_settings.
obs_data_t *VXOBSManager::filterSettings(int sceneHandle, int sourceHandle, const QString &name) const
{
    obs_source_t *target = filterTargetPtr(sceneHandle, sourceHandle);
    if (!target)
        return nullptr;
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(target, name.toUtf8().constData());
    return filter ? obs_source_get_settings(filter) : nullptr;
}

bool VXOBSManager::filterExists(int sceneHandle, int sourceHandle, const QString &name) const
{
    // Before the engine is ready, every filter reads as absent, so findFilter returns an empty
    // filter too.
    if (!ready)
        return false;
    obs_source_t *target = filterTargetPtr(sceneHandle, sourceHandle);
    if (!target)
        return false;
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(target, name.toUtf8().constData());
    return filter != nullptr;
}

// --- the beauty filter -----------------------------------------------------------------

void VXOBSManager::addBeautyFilter()
{
    if (activeSceneHandle == -1) {
        qCritical() << "[VXOBSManager] addBeautyFilter: no active scene";
        return;
    }
    const QString name = QString::fromLatin1(kBeautyFilterName);
    // This is checked before addFilter, because addFilter returns a valid filter whether or not
    // the filter already existed.
    const bool existed = filterExists(activeSceneHandle, -1, name);
    const VXOBSFilter filter =
        addFilter(activeSceneHandle, -1, {QString::fromLatin1(kBeautyFilterType), name});
    if (!filter.isValid()) {
        qCritical() << "[VXOBSManager] addBeautyFilter: failed to create filter";
        return;
    }
    if (existed) {
        // A filter already there (from this run or a loaded scene collection)
        // holds the user's last parameters; unset keys read as the plug-in's
        // defaults.
        if (OBSDataAutoRelease settings = filterSettings(activeSceneHandle, -1, name)) {
            // All fourteen fields are overwritten from the filter, replacing whatever beautyParams
            // held before.
            for (const BoolKey &entry : kBeautyBools)
                beautyParams.*entry.field = obs_data_get_bool(settings, entry.key);
            for (const IntKey &entry : kBeautyInts)
                beautyParams.*entry.field = int(obs_data_get_int(settings, entry.key));
        }
        qInfo() << "[VXOBSManager] addBeautyFilter: filter already existed, params synced";
    } else {
        qInfo() << "[VXOBSManager] addBeautyFilter: filter added";
    }
    // Each successful add sends the log level taken from the configuration.
    sendBeautySdkLogSettings(AppConfig::getInstance()->beautyLog());
}

void VXOBSManager::sendBeautySdkLogSettings(std::optional<int> level)
{
    // No level means 6. A level of 0 turns SDK logging off and sends no level, and any other value
    // turns logging on with that level.
    const int value = level.value_or(kDefaultBeautyLogLevel);
    obs_data_t *settings = obs_data_create();
    if (value == 0) {
        obs_data_set_bool(settings, "sdk_log_enable", false);
    } else {
        obs_data_set_bool(settings, "sdk_log_enable", true);
        obs_data_set_int(settings, "sdk_log_level", value);
    }
    // updateFilter takes the settings, so they are released even when the filter is missing.
    updateFilter(activeSceneHandle, -1, QString::fromLatin1(kBeautyFilterName), settings);
}

void VXOBSManager::applyBeautyFilter()
{
    if (activeSceneHandle == -1)
        return;
    // The filter is enabled only when at least one effect is on. When it is disabled, its stored
    // settings are not rewritten.
    const bool active = beautyParams.anyEnabled();
    const QString name = QString::fromLatin1(kBeautyFilterName);
    if (sceneSourcePtr(activeSceneHandle))
        enableFilter(activeSceneHandle, -1, name, active);
    qInfo() << "[VXOBSManager] applyBeautyFilter active =" << active;
    if (!active)
        return;
    // All fourteen keys are written each time, not just the ones that changed.
    obs_data_t *settings = obs_data_create();
    for (const BoolKey &entry : kBeautyBools)
        obs_data_set_bool(settings, entry.key, beautyParams.*entry.field);
    for (const IntKey &entry : kBeautyInts)
        obs_data_set_int(settings, entry.key, beautyParams.*entry.field);
    updateFilter(activeSceneHandle, -1, name, settings);
}

void VXOBSManager::setBeautyParams(const BeautyParams &params)
{
    beautyParams = params;
    applyBeautyFilter();
}

// Without an active scene the level is dropped, not stored. A later addBeautyFilter uses the
// configuration's level instead.
void VXOBSManager::setBeautySdkLogLevel(std::optional<int> level)
{
    if (activeSceneHandle != -1)
        sendBeautySdkLogSettings(level);
}

void VXOBSManager::removeBeautyFilter()
{
    if (activeSceneHandle != -1)
        removeFilter(activeSceneHandle, -1, QString::fromLatin1(kBeautyFilterName));
}
