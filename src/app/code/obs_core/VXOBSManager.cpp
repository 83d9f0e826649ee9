/*
 * Keeps the engine's scenes and their sources under integer handles and exposes them through small
 * value types. Each scene handle maps to an entry holding the engine scene, its type, name and
 * source entries; source handles also map to engine uuids and back, so a source is looked up
 * afresh in the engine when needed. VXOBSScene, VXOBSSource and VXOBSFilter hold only the manager
 * and handles, check on every call that the manager still knows them, then forward to it. Item
 * geometry is translated between SceneItemInfo, where flips are flags and positions ignore them,
 * and the engine transform, where flips are negative scales offset by the canvas size. Scenes can
 * be created only after onObsInitialized marks the manager ready.
 */
#include "VXOBSManager.h"

#include "app/code/obs_core/obs_compat.h"
#include "app/code/obs_frontend/VXOBSApp.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <vector>

namespace {

// Every item is placed by its top-left corner.
constexpr uint32_t kLeftTop = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;

} // namespace

// --- free functions of the geometry ---------------------------------------------

obs_transform_info toTransformInfo(const SceneItemInfo &info, uint32_t canvasWidth, uint32_t canvasHeight)
{
    obs_transform_info transform = {};
    // Flips become negative scales, which mirror the item about its anchor, so the position moves
    // by the full canvas size to make up for it: with hFlip, posX 100 and a 1920-wide canvas, the
    // engine gets pos.x 2020 and scale.x -scaleX.
    transform.pos.x = info.posX + (info.hFlip ? float(canvasWidth) : 0.0f);
    transform.pos.y = info.posY + (info.vFlip ? float(canvasHeight) : 0.0f);
    transform.rot = info.rotation;
    transform.scale.x = info.hFlip ? -info.scaleX : info.scaleX;
    transform.scale.y = info.vFlip ? -info.scaleY : info.scaleY;
    transform.alignment = kLeftTop;
    // No bounds box, so the item's size comes from its scale alone; any bounds the item had are
    // replaced.
    transform.bounds_type = OBS_BOUNDS_NONE;
    transform.bounds_alignment = 0;
    transform.bounds.x = 0.0f;
    transform.bounds.y = 0.0f;
    return transform;
}

vec2 rotatePointAround(const vec2 &point, const vec2 &centre, double degrees)
{
    // Degrees to radians, then a rotation of the offset from the centre, worked in double and
    // narrowed at the end.
    const double angle = degrees * 3.141592653589793 / 180.0;
    const double dx = double(point.x) - double(centre.x);
    const double dy = double(point.y) - double(centre.y);
    vec2 result;
    result.x = float(dx * std::cos(angle) - dy * std::sin(angle) + double(centre.x));
    // With y growing downward, positive degrees turn clockwise on screen: (1, 0) about (0, 0) by
    // 90 gives about (0, 1).
    result.y = float(dy * std::cos(angle) + dx * std::sin(angle) + double(centre.y));
    return result;
}

vec2 scalePointAround(const vec2 &point, const vec2 &centre, const vec2 &scale)
{
    vec2 result;
    // Each axis scales its own offset from the centre: (10, 0) about (0, 0) by (2, 1) gives (20,
    // 0); a negative factor mirrors the point.
    result.x = centre.x + (point.x - centre.x) * scale.x;
    result.y = centre.y + (point.y - centre.y) * scale.y;
    return result;
}

// --- life cycle -------------------------------------------------------------------

VXOBSManager *VXOBSManager::getInstance()
{
    // Built on first use and kept until the process ends.
    static VXOBSManager instance;
    return &instance;
}

VXOBSManager::VXOBSManager()
    : QObject(nullptr)
{
    // Lets VXSceneHandle travel through queued signals and QVariant.
    qRegisterMetaType<VXSceneHandle>("VXSceneHandle");
}

VXOBSManager::~VXOBSManager() = default;

void VXOBSManager::resetForTests()
{
    scenes.clear();
    activeSceneHandle = -1;
    nextSceneHandle = 0;
    sourceUuids.clear();
    sourceHandlesByUuid.clear();
    nextSourceHandle = 0;
    camSources.clear();
    // The flip offsets of the geometry conversions use this canvas size.
    canvasWidth = 1920;
    canvasHeight = 1080;
    ready = false;
    beautyParams = BeautyParams();
    loadingOverlayHandle = -1;
    loadingGifPath.clear();
    testPatternHandle = -1;
}

void VXOBSManager::onObsInitialized()
{
    // Set first: createScene does nothing until it is true.
    ready = true;
    qInfo() << "[VXOBSManager] ready";

    // The front end is found through a dynamic property of qApp that holds its pointer as void*.
    auto *app = static_cast<VXOBSApp *>(qApp ? qApp->property("VXOBSAppPtr").value<void *>() : nullptr);
    // Without a published front end there is no current scene either: the
    // manager is ready all the same, as for a front end without a scene.
    obs_scene_t *current = app ? app->GetCurrentScene() : nullptr;
    if (current) {
        // Registered and recorded as active but not activated: the engine output and
        // sceneActivated are left as they are.
        activeSceneHandle = registerRawScene(current, QStringLiteral("main"), VXSceneType::Main);
        qInfo() << "[VXOBSManager] main scene registered, handle:" << activeSceneHandle;
    } else {
        qCritical() << "[VXOBSManager] onObsInitialized: GetCurrentScene returned null";
    }
    // Emitted whether or not a main scene was found.
    emit obsReady();
    obs_scene_release(current);
}

// --- scenes -------------------------------------------------------------------------

VXOBSScene VXOBSManager::createScene(const QString &name, VXSceneType type)
{
    // Before onObsInitialized the call returns an invalid scene.
    if (!ready) {
        qWarning() << "[VXOBSManager] createScene called before ready, name:" << name;
        return {};
    }
    obs_scene_t *created = obs_scene_create(name.toUtf8().constData());
    if (!created) {
        qCritical() << "[VXOBSManager] obs_scene_create failed, name:" << name;
        return {};
    }
    const int handle = allocSceneHandle();
    SceneEntry &entry = scenes[handle];
    entry.scene = created;
    entry.type = type;
    entry.name = name;
    obs_scene_release(created);
    qInfo() << "[VXOBSManager] createScene:" << name << "handle:" << handle;
    return VXOBSScene(this, handle);
}

int VXOBSManager::registerRawScene(obs_scene_t *scene, const QString &name, VXSceneType type)
{
    if (!scene)
        return -1;
    // A scene already known returns its existing handle, so registering it twice makes no second
    // entry.
    for (const auto &[handle, entry] : scenes) {
        if (entry.scene == scene) {
            qInfo() << "[VXOBSManager] registerRawScene: already registered, name:" << name
                    << "handle:" << handle;
            return handle;
        }
    }
    const int handle = allocSceneHandle();
    SceneEntry &entry = scenes[handle];
    entry.scene = scene;
    entry.type = type;
    entry.name = name;
    qInfo() << "[VXOBSManager] registerRawScene:" << name << "handle:" << handle;
    return handle;
}

void VXOBSManager::destroyScene(int sceneHandle)
{
    auto it = scenes.find(sceneHandle);
    if (it == scenes.end()) {
        qWarning() << "[VXOBSManager] destroyScene: invalid handle:" << sceneHandle;
        return;
    }
    // Every source handle of the scene leaves both uuid maps before the entry itself goes, so
    // VXOBSSource values for them turn invalid.
    for (const auto &[sourceHandle, source] : it->second.sources) {
        sourceHandlesByUuid.erase(source.uuid);
        sourceUuids.erase(sourceHandle);
    }
    scenes.erase(it);
    qInfo() << "[VXOBSManager] destroyScene handle:" << sceneHandle;
}

void VXOBSManager::activateScene(int sceneHandle)
{
    if (!scenePtr(sceneHandle))
        return;
    // The handle becomes active even when the scene source lookup has failed and null is passed
    // on.
    obs_set_output_source(0, sceneSourcePtr(sceneHandle));
    activeSceneHandle = sceneHandle;
    qInfo() << "[VXOBSManager] activateScene handle:" << sceneHandle;
    emit sceneActivated(sceneHandle);
}

VXOBSScene VXOBSManager::activeScene()
{
    // The handle is not checked here; the returned value's isValid checks it against the scenes.
    if (activeSceneHandle == -1)
        return {};
    return VXOBSScene(this, activeSceneHandle);
}

bool VXOBSManager::hasScene(int sceneHandle) const
{
    return scenes.count(sceneHandle) != 0;
}

VXOBSScene VXOBSManager::findScene(const QString &name)
{
    // Names need not be unique; the first entry the iteration reaches wins.
    for (const auto &[handle, entry] : scenes) {
        if (entry.name == name)
            return VXOBSScene(this, handle);
    }
    return {};
}

int VXOBSManager::registerSource(SceneEntry &scene, obs_source_t *source, const QString &name)
{
    const int handle = allocSourceHandle();
    // The engine's uuid is the lasting key: sourcePtr finds the source by it each time.
    const QString uuid = QString::fromUtf8(obs_source_get_uuid(source));
    SourceEntry &entry = scene.sources[handle];
    entry.source = source;
    entry.uuid = uuid;
    entry.name = name;
    sourceUuids[handle] = uuid;
    // A second registration of the same uuid points the reverse lookup at the newer handle.
    sourceHandlesByUuid[uuid] = handle;
    return handle;
}

void VXOBSManager::unregisterSource(SceneEntry &scene, int sourceHandle)
{
    auto it = scene.sources.find(sourceHandle);
    if (it == scene.sources.end())
        return;
    // An unknown handle leaves both maps and the scene as they were.
    sourceHandlesByUuid.erase(it->second.uuid);
    sourceUuids.erase(sourceHandle);
    scene.sources.erase(it);
}

// --- lookups ------------------------------------------------------------------------

obs_scene_t *VXOBSManager::scenePtr(int sceneHandle) const
{
    auto it = scenes.find(sceneHandle);
    if (it == scenes.end()) {
        qCritical() << "[VXOBSManager] invalid sceneHandle:" << sceneHandle;
        return nullptr;
    }
    // An entry with a null scene pointer is treated like a missing handle, with its own log line.
    if (!it->second.scene) {
        qCritical() << "[VXOBSManager] null obs_scene_t, name:" << it->second.name;
        return nullptr;
    }
    return it->second.scene;
}

obs_source_t *VXOBSManager::sceneSourcePtr(int sceneHandle) const
{
    obs_scene_t *scene = scenePtr(sceneHandle);
    if (!scene)
        return nullptr;
    obs_source_t *source = obs_scene_get_source(scene);
    if (!source)
        qCritical() << "[VXOBSManager] obs_scene_get_source returned null";
    return source;
}

obs_sceneitem_t *VXOBSManager::sceneItemPtr(int sceneHandle, int sourceHandle) const
{
    obs_scene_t *scene = scenePtr(sceneHandle);
    if (!scene)
        return nullptr;
    // at() finds the entry here, since scenePtr has just found the handle.
    const SceneEntry &entry = scenes.at(sceneHandle);
    auto it = entry.sources.find(sourceHandle);
    if (it == entry.sources.end()) {
        qCritical() << "[VXOBSManager] sourceHandle not in scene, handle:" << sourceHandle;
        return nullptr;
    }
    // The item is found by the source's registered name, so the first item of that name in the
    // scene is the one returned.
    obs_sceneitem_t *item = obs_scene_find_source(scene, it->second.name.toUtf8().constData());
    if (!item)
        qCritical() << "[VXOBSManager] obs_scene_find_source failed, name:" << it->second.name;
    return item;
}

obs_source_t *VXOBSManager::sourcePtr(int sourceHandle) const
{
    auto it = sourceUuids.find(sourceHandle);
    if (it == sourceUuids.end()) {
        qCritical() << "[VXOBSManager] invalid sourceHandle:" << sourceHandle;
        return nullptr;
    }
    // The engine lookup adds a reference, which the caller must release.
    obs_source_t *source = obs_get_source_by_uuid(it->second.toUtf8().constData());
    if (!source)
        qCritical() << "[VXOBSManager] obs_get_source_by_uuid failed, uuid:" << it->second;
    return source;
}

obs_source_t *VXOBSManager::filterTargetPtr(int sceneHandle, int sourceHandle) const
{
    // -1 stands for the scene itself, as VXOBSScene passes for scene filters.
    if (sourceHandle == -1)
        return sceneSourcePtr(sceneHandle);
    obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle);
    return item ? obs_sceneitem_get_source(item) : nullptr;
}

QString VXOBSManager::sourceUuid(int sourceHandle) const
{
    auto it = sourceUuids.find(sourceHandle);
    return it == sourceUuids.end() ? QString() : it->second;
}

bool VXOBSManager::isSourceValid(int sceneHandle, int sourceHandle) const
{
    auto it = scenes.find(sceneHandle);
    // A source handle counts only within the scene it was added to.
    return it != scenes.end() && it->second.sources.count(sourceHandle) != 0;
}

VXOBSSource VXOBSManager::findSource(int sceneHandle, const QString &name)
{
    auto it = scenes.find(sceneHandle);
    if (it == scenes.end())
        return {};
    for (const auto &[handle, entry] : it->second.sources) {
        if (entry.name == name)
            return VXOBSSource(this, sceneHandle, handle);
    }
    return {};
}

// --- scene-item geometry ---------------------------------------------------------------

SceneItemInfo VXOBSManager::sceneItemInfo(int sceneHandle, int sourceHandle) const
{
    SceneItemInfo info;
    obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle);
    // A missing item yields a default-constructed info.
    if (!item)
        return info;
    obs_transform_info transform = {};
    obs_sceneitem_get_info2(item, &transform);
    obs_sceneitem_crop crop = {};
    obs_sceneitem_get_crop(item, &crop);
    // Sign and size are split back apart, and the canvas offset is taken back out: pos.x 2020 with
    // hFlip on a 1920 canvas reads as posX 100.
    info.scaleX = std::fabs(transform.scale.x);
    info.scaleY = std::fabs(transform.scale.y);
    info.hFlip = transform.scale.x < 0.0f;
    info.vFlip = transform.scale.y < 0.0f;
    info.rotation = transform.rot;
    info.posX = transform.pos.x - (info.hFlip ? float(canvasWidth) : 0.0f);
    info.posY = transform.pos.y - (info.vFlip ? float(canvasHeight) : 0.0f);
    info.cropLeft = crop.left;
    info.cropTop = crop.top;
    info.cropRight = crop.right;
    info.cropBottom = crop.bottom;
    return info;
}

void VXOBSManager::setSceneItemInfo(int sceneHandle, int sourceHandle, const SceneItemInfo &info)
{
    obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle);
    if (!item)
        return;
    // Transform and crop both come wholly from info, so fields not meant to change must already
    // hold the item's values, as changeSceneItemInfo ensures by reading first.
    const obs_transform_info transform = toTransformInfo(info, canvasWidth, canvasHeight);
    obs_sceneitem_set_info2(item, &transform);
    const obs_sceneitem_crop crop = {info.cropLeft, info.cropTop, info.cropRight, info.cropBottom};
    obs_sceneitem_set_crop(item, &crop);
}

namespace {

// Read, change the named fields, write back: a missing item is left alone.
template <typename Change>
void changeSceneItemInfo(VXOBSManager &manager, int sceneHandle, int sourceHandle, Change change)
{
    if (!manager.sceneItemPtr(sceneHandle, sourceHandle))
        return;
    SceneItemInfo info = manager.sceneItemInfo(sceneHandle, sourceHandle);
    change(info);
    manager.setSceneItemInfo(sceneHandle, sourceHandle, info);
}

} // namespace

void VXOBSManager::setSceneItemPos(int sceneHandle, int sourceHandle, float x, float y)
{
    changeSceneItemInfo(*this, sceneHandle, sourceHandle, [&](SceneItemInfo &info) {
        info.posX = x;
        info.posY = y;
    });
}

void VXOBSManager::setSceneItemScale(int sceneHandle, int sourceHandle, float x, float y)
{
    changeSceneItemInfo(*this, sceneHandle, sourceHandle, [&](SceneItemInfo &info) {
        info.scaleX = x;
        info.scaleY = y;
    });
}

void VXOBSManager::setSceneItemRotation(int sceneHandle, int sourceHandle, float degrees)
{
    changeSceneItemInfo(*this, sceneHandle, sourceHandle,
                        [&](SceneItemInfo &info) { info.rotation = degrees; });
}

void VXOBSManager::setSceneItemHFlip(int sceneHandle, int sourceHandle, bool flip)
{
    // Only the flag changes; posX stays in unflipped terms, so the engine position jumps by the
    // canvas width: posX 100 on a 1920 canvas becomes pos.x 2020.
    changeSceneItemInfo(*this, sceneHandle, sourceHandle, [&](SceneItemInfo &info) { info.hFlip = flip; });
}

void VXOBSManager::setSceneItemVFlip(int sceneHandle, int sourceHandle, bool flip)
{
    changeSceneItemInfo(*this, sceneHandle, sourceHandle, [&](SceneItemInfo &info) { info.vFlip = flip; });
}

void VXOBSManager::setSceneItemCrop(int sceneHandle, int sourceHandle, int left, int top, int right,
                                    int bottom)
{
    changeSceneItemInfo(*this, sceneHandle, sourceHandle, [&](SceneItemInfo &info) {
        info.cropLeft = left;
        info.cropTop = top;
        info.cropRight = right;
        info.cropBottom = bottom;
    });
}

void VXOBSManager::setSceneItemVisible(int sceneHandle, int sourceHandle, bool visible)
{
    if (obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle))
        obs_sceneitem_set_visible(item, visible);
}

void VXOBSManager::setSceneItemOrder(int sceneHandle, int sourceHandle, int movement)
{
    if (obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle))
        obs_sceneitem_set_order(item, obs_order_movement(movement));
}

bool VXOBSManager::isSourceVisible(int sceneHandle, int sourceHandle) const
{
    obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle);
    // A missing item reads as hidden.
    return item && obs_sceneitem_visible(item);
}

// --- value handles ----------------------------------------------------------------------

bool VXOBSScene::isValid() const
{
    // Asks the manager each time, so a value kept past destroyScene turns invalid.
    return m_manager && m_scene != -1 && m_manager->hasScene(m_scene);
}

void VXOBSScene::activate() const
{
    if (isValid())
        m_manager->activateScene(m_scene);
}

VXOBSSource VXOBSScene::addCameraSource(const QString &name, const QString &typeId) const
{
    return isValid() ? m_manager->addCameraSource(m_scene, name, typeId) : VXOBSSource();
}

VXOBSFilter VXOBSScene::addFilter(const VXFilterDesc &desc) const
{
    // -1 as the source handle makes the scene's own source the filter target.
    return isValid() ? m_manager->addFilter(m_scene, -1, desc) : VXOBSFilter();
}

VXOBSFilter VXOBSScene::filter(const QString &name) const
{
    return isValid() ? m_manager->findFilter(m_scene, -1, name) : VXOBSFilter();
}

void VXOBSScene::removeFilter(const QString &name) const
{
    if (isValid())
        m_manager->removeFilter(m_scene, -1, name);
}

VXOBSSource VXOBSScene::findSource(const QString &name) const
{
    return isValid() ? m_manager->findSource(m_scene, name) : VXOBSSource();
}

void VXOBSScene::removeSource(const VXOBSSource &source) const
{
    if (isValid())
        m_manager->removeSource(m_scene, source.sourceHandle());
}

bool VXOBSSource::isValid() const
{
    // Only the pair (-1, -1) is rejected outright; anything else is left to the manager's check
    // that the source belongs to the scene.
    return m_manager && !(m_scene == -1 && m_source == -1) && m_manager->isSourceValid(m_scene, m_source);
}

bool VXOBSSource::isVisible() const
{
    return isValid() && m_manager->isSourceVisible(m_scene, m_source);
}

void VXOBSSource::setVisible(bool visible) const
{
    if (isValid())
        m_manager->setSceneItemVisible(m_scene, m_source, visible);
}

void VXOBSSource::setOrder(int movement) const
{
    if (isValid())
        m_manager->setSceneItemOrder(m_scene, m_source, movement);
}

SceneItemInfo VXOBSSource::info() const
{
    return isValid() ? m_manager->sceneItemInfo(m_scene, m_source) : SceneItemInfo();
}

void VXOBSSource::setInfo(const SceneItemInfo &info) const
{
    if (isValid())
        m_manager->setSceneItemInfo(m_scene, m_source, info);
}

void VXOBSSource::setPos(float x, float y) const
{
    if (isValid())
        m_manager->setSceneItemPos(m_scene, m_source, x, y);
}

void VXOBSSource::setScale(float x, float y) const
{
    if (isValid())
        m_manager->setSceneItemScale(m_scene, m_source, x, y);
}

void VXOBSSource::setRotation(float degrees) const
{
    if (isValid())
        m_manager->setSceneItemRotation(m_scene, m_source, degrees);
}

void VXOBSSource::setHFlip(bool flip) const
{
    if (isValid())
        m_manager->setSceneItemHFlip(m_scene, m_source, flip);
}

void VXOBSSource::setVFlip(bool flip) const
{
    if (isValid())
        m_manager->setSceneItemVFlip(m_scene, m_source, flip);
}

void VXOBSSource::setCrop(int left, int top, int right, int bottom) const
{
    if (isValid())
        m_manager->setSceneItemCrop(m_scene, m_source, left, top, right, bottom);
}

void VXOBSSource::setSettings(obs_data_t *settings) const
{
    // Either way the caller's reference is spent: the invalid path releases it here.
    if (isValid())
        m_manager->setSourceSettings(m_source, settings);
    else
        obs_data_release(settings);
}

VXOBSFilter VXOBSSource::addFilter(const VXFilterDesc &desc) const
{
    return isValid() ? m_manager->addFilter(m_scene, m_source, desc) : VXOBSFilter();
}

VXOBSFilter VXOBSSource::filter(const QString &name) const
{
    return isValid() ? m_manager->findFilter(m_scene, m_source, name) : VXOBSFilter();
}

void VXOBSSource::removeFilter(const QString &name) const
{
    if (isValid())
        m_manager->removeFilter(m_scene, m_source, name);
}

bool VXOBSFilter::isValid() const
{
    // An empty name makes the filter invalid without asking the manager.
    return m_manager && !(m_scene == -1 && m_source == -1) && !m_name.isEmpty()
           && m_manager->filterExists(m_scene, m_source, m_name);
}

void VXOBSFilter::setEnabled(bool enabled) const
{
    if (isValid())
        m_manager->enableFilter(m_scene, m_source, m_name, enabled);
}

obs_data_t *VXOBSFilter::settings() const
{
    // Null when the filter or its target is gone.
    return isValid() ? m_manager->filterSettings(m_scene, m_source, m_name) : nullptr;
}

void VXOBSFilter::update(obs_data_t *settings) const
{
    // As with setSettings, the settings reference is released here when the filter is invalid.
    if (isValid())
        m_manager->updateFilter(m_scene, m_source, m_name, settings);
    else
        obs_data_release(settings);
}
