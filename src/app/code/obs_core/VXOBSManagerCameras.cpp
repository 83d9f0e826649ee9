// Camera sources: found again or created, recorded per camera index, and
// placed on the canvas from the camera's render state.

#include "VXOBSManager.h"

#include "app/code/obs_core/CanvasChange.h"
#include "app/code/obs_core/obs_compat.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Runs as the engine's atomic-update callback for addToScene. The order matters: transform first,
// then crop, then visibility, and the uniform scale last. That way, when applyScale is set, it
// overrides the scale carried in the transform. If the engine cannot add the source, the function
// returns early and request->item stays null.
void addItemInsideUpdate(void *param, obs_scene_t *scene)
{
    auto *request = static_cast<SceneAddRequest *>(param);
    obs_sceneitem_t *item = obs_scene_add(scene, request->source);
    if (!item)
        return;
    if (request->transform)
        obs_sceneitem_set_info2(item, request->transform);
    if (request->crop)
        obs_sceneitem_set_crop(item, request->crop);
    obs_sceneitem_set_visible(item, request->visible);
    if (request->applyScale) {
        vec2 scale;
        vec2_set(&scale, request->uniformScale, request->uniformScale);
        obs_sceneitem_set_scale(item, &scale);
    }
    // This is the only place the result is passed back. The caller reads the item from the request
    // after obs_scene_atomic_update returns.
    request->item = item;
}

// The engine's newest version of an input type, or the type itself when it
// has none.
QByteArray latestInputType(const QByteArray &typeId)
{
    const char *latest = obs_get_latest_input_type_id(typeId.constData());
    return latest ? QByteArray(latest) : typeId;
}

} // namespace

void VXOBSManager::addToScene(obs_scene_t *scene, SceneAddRequest &request)
{
    obs_enter_graphics();
    obs_scene_atomic_update(scene, addItemInsideUpdate, &request);
    obs_leave_graphics();
}

// Tries three ways in turn. First it reuses this scene's registry entry of that name if its UUID
// still resolves to a live source. Next it reuses any engine source of that name by registering it
// under a new handle. Only when both fail does it create, add and register a new source. An
// unknown scene handle or a failed create gives an empty VXOBSSource.
VXOBSSource VXOBSManager::addCameraSource(int sceneHandle, const QString &name, const QString &typeId)
{
    obs_scene_t *scene = scenePtr(sceneHandle);
    if (!scene)
        return {};
    SceneEntry &entry = scenes.at(sceneHandle);

    for (auto it = entry.sources.begin(); it != entry.sources.end(); ++it) {
        if (it->second.name != name)
            continue;
        const QString uuid = it->second.uuid;
        // The lookup only tests that the source is still alive. Its new reference is released when
        // `alive` leaves scope.
        if (OBSSourceAutoRelease alive = obs_get_source_by_uuid(uuid.toUtf8().constData())) {
            qInfo() << "[VXOBSManager] addCameraSource: reuse by UUID, name:" << name << "uuid:" << uuid;
            return VXOBSSource(this, sceneHandle, it->first);
        }
        qInfo() << "[VXOBSManager] addCameraSource: stale UUID for name:" << name << ", clearing";
        // Unregistering forgets this entry from entry.sources, so `it` must not be used again. The
        // loop breaks, and only the first entry with a matching name is examined.
        unregisterSource(entry, it->first);
        break;
    }

    const QByteArray utf8Name = name.toUtf8();
    // An engine source found by name is registered in this scene's registry but is not added to
    // the scene here.
    if (OBSSourceAutoRelease existing = obs_get_source_by_name(utf8Name.constData())) {
        qInfo() << "[VXOBSManager] addCameraSource: reuse by name:" << name
                << "uuid:" << obs_source_get_uuid(existing);
        return VXOBSSource(this, sceneHandle, registerSource(entry, existing, name));
    }

    const QByteArray type = latestInputType(typeId.toUtf8());
    // The source is created with no settings and no hotkey data. Its type is the newest version of
    // typeId the engine reports.
    obs_source_t *created = obs_source_create(type.constData(), utf8Name.constData(), nullptr, nullptr);
    qInfo() << "[VXOBSManager] addCameraSource: obs_source_create source=" << static_cast<void *>(created);
    if (!created) {
        qCritical() << "[VXOBSManager] addCameraSource: obs_source_create failed, name:" << name;
        return {};
    }
    qInfo() << "[VXOBSManager] addCameraSource: uuid=" << obs_source_get_uuid(created);

    SceneAddRequest request;
    request.source = created;
    // Default request: visible, with no transform, no crop and no scale.
    addToScene(scene, request);

    qInfo() << "[VXOBSManager] addCameraSource: new source uuid:" << obs_source_get_uuid(created);
    const int handle = registerSource(entry, created, name);
    // Drops the creation reference; the registry keeps its own.
    obs_source_release(created);

    // The test pattern stays above every camera.
    if (testPatternHandle != -1 && entry.sources.count(testPatternHandle)) {
        // The pattern's item is found through the name its registry entry recorded.
        if (obs_sceneitem_t *pattern = obs_scene_find_source(
                scene, entry.sources.at(testPatternHandle).name.toUtf8().constData()))
            obs_sceneitem_set_order(pattern, OBS_ORDER_MOVE_TOP);
    }
    return VXOBSSource(this, sceneHandle, handle);
}

// Binds a camera index to the handle the name-based overload returns. When that handle is not
// valid, camSources is left untouched and the source is returned as is.
VXOBSSource VXOBSManager::addCameraSource(int sceneHandle, uint32_t camIndex, const QString &name,
                                          const QString &typeId)
{
    VXOBSSource source = addCameraSource(sceneHandle, name, typeId);
    if (!isSourceValid(source.sceneHandle(), source.sourceHandle()))
        return source;
    const int handle = source.sourceHandle();
    // Other indices that point at the same handle are erased, so each handle is reached from one
    // index. For example, {0→3, 2→5} and a call with index 1 that resolves to handle 3 leaves
    // {1→3, 2→5}.
    for (auto it = camSources.begin(); it != camSources.end();) {
        if (it->second == handle && it->first != camIndex) {
            qInfo() << "[VXOBSManager] addCameraSource: drop stale camIndex" << it->first << "for handle"
                    << handle;
            it = camSources.erase(it);
        } else {
            ++it;
        }
    }
    camSources[camIndex] = handle;
    qInfo() << "[VXOBSManager] addCameraSource: camIndex" << camIndex << "→ handle" << handle;
    return source;
}

// The scene handle is not checked against the mapping. The recorded source handle is simply paired
// with whatever scene the caller passes.
VXOBSSource VXOBSManager::getSourceByCamIndex(int sceneHandle, uint32_t camIndex)
{
    auto it = camSources.find(camIndex);
    if (it == camSources.end()) {
        qCritical() << "[VXOBSManager] getSourceByCamIndex: camIndex not found:" << camIndex;
        return {};
    }
    return VXOBSSource(this, sceneHandle, it->second);
}

bool VXOBSManager::hasCamIndex(uint32_t camIndex) const
{
    return camSources.count(camIndex) != 0;
}

void VXOBSManager::removeSource(int sceneHandle, int sourceHandle)
{
    qInfo() << "[VXOBSManager] removeSource: no-op (keep in scene), scene:" << sceneHandle
            << "source:" << sourceHandle;
}

// The scene handle is ignored. sourcePtr hands back a new reference, which the wrapper releases.
void VXOBSManager::clearSourceFrame(int, int sourceHandle)
{
    OBSSourceAutoRelease source = sourcePtr(sourceHandle);
    if (source) {
        obs_source_output_video2(source, nullptr);
        canvas_change::markChanged();
        qInfo() << "[VXOBSManager] clearSourceFrame: async texture deactivated, handle:" << sourceHandle
                << "name:" << obs_source_get_name(source);
    } else {
        qWarning() << "[VXOBSManager] clearSourceFrame: source not found, handle:" << sourceHandle;
    }
}

void VXOBSManager::setSourceSettings(int sourceHandle, obs_data_t *settings)
{
    obs_data_release(settings);
    qWarning() << "[VXOBSManager] setSourceSettings: stub, source:" << sourceHandle;
}

// Places the item in stages, and each stage reads back the item's position or scale. The stages
// are: fit and centre, rotate about the canvas centre, refit for the rotated size, zoom, crop,
// then mirror. For example, a 1280×720 frame on a 1920×1080 canvas fits at scale 1.5 with position
// (0,0).
void VXOBSManager::applyRenderState(int sceneHandle, int sourceHandle, const CamRenderState &state)
{
    obs_sceneitem_t *item = sceneItemPtr(sceneHandle, sourceHandle);
    if (!item)
        return;

    const float sw = float(state.srcWidth);
    const float sh = float(state.srcHeight);
    const float cw = float(state.canvasWidth);
    const float ch = float(state.canvasHeight);
    vec2 centre;
    vec2_set(&centre, cw * 0.5f, ch * 0.5f);

    // Fit the frame into the canvas and centre it.
    float s = ch / sh;
    if (s > cw / sw)
        s = cw / sw;
    vec2 scale;
    vec2_set(&scale, s, s);
    obs_sceneitem_set_scale(item, &scale);
    vec2 pos;
    vec2_set(&pos, (cw - s * sw) * 0.5f, (ch - s * sh) * 0.5f);
    obs_sceneitem_set_pos(item, &pos);

    // Rotate about the canvas centre.
    const int r = int(std::trunc(state.rotation)) % 360;
    obs_sceneitem_get_pos(item, &pos);
    pos = rotatePointAround(pos, centre, double(r));
    obs_sceneitem_set_pos(item, &pos);
    obs_sceneitem_set_rot(item, float(r));

    // Fit again for the rotated frame.
    obs_sceneitem_get_scale(item, &scale);
    s = scale.x;
    const bool upright = r == 0 || r == 180;
    const float effectiveWidth = upright ? sw : sh;
    const float effectiveHeight = upright ? sh : sw;
    // Only 0 and 180 count as upright; every other value swaps width and height. For a 1280×720
    // frame at 90 degrees: min(1080/1280, 1920/720) = 0.84375.
    const float fit2 = std::min(ch / effectiveHeight, cw / effectiveWidth);
    obs_sceneitem_get_pos(item, &pos);
    vec2 ratio;
    // Rescales the position's distance from the centre from the first fit to the second. For the
    // 90-degree example this is 0.84375/1.5 = 0.5625.
    vec2_set(&ratio, fit2 / s, fit2 / s);
    pos = scalePointAround(pos, centre, ratio);

    // Zoom.
    const float z = state.areaClip ? 1.0f : state.softZoom;
    vec2_set(&scale, fit2 * z, fit2 * z);
    obs_sceneitem_set_scale(item, &scale);
    obs_sceneitem_set_pos(item, &pos);

    // Crop: the engine places a cropped item by its visible top-left corner,
    // so a centred crop enlarged by the zoom fills the fitted rectangle.
    obs_sceneitem_crop crop = {0, 0, 0, 0};
    // A zoom of 1 or less clears any earlier crop.
    if (z > 1.0f) {
        if (state.virtualPtzEnabled) {
            const int maxH = state.srcWidth - 1;
            const int maxV = state.srcHeight - 1;
            // Caps each side at one pixel less than the frame dimension, and turns anything below
            // 1 into 0. This includes the negative values a window reaching past the frame edge
            // produces.
            auto limit = [](int value, int max) {
                value = std::min(value, max);
                return value < 1 ? 0 : value;
            };
            // For sw 1280, ptzX 0.25 and ptzW 0.5: left = 320 and right = trunc(0.25×1280) = 320.
            crop.left = limit(int(std::trunc(state.ptzX * sw)), maxH);
            crop.top = limit(int(std::trunc(state.ptzY * sh)), maxV);
            crop.right = limit(int(std::trunc((1.0f - state.ptzX - state.ptzW) * sw)), maxH);
            crop.bottom = limit(int(std::trunc((1.0f - state.ptzY - state.ptzH) * sh)), maxV);
        } else {
            // Centred crop: for sw 1280 and z 2, each side is trunc(1280×0.5×0.5) = 320. That
            // leaves 640 source pixels, drawn at fit2×2, so they span the width of the unzoomed
            // fit.
            const int horizontal = std::min(int(std::trunc(sw * (1.0f - 1.0f / z) * 0.5f)), state.srcWidth / 2);
            const int vertical = std::min(int(std::trunc(sh * (1.0f - 1.0f / z) * 0.5f)), state.srcHeight / 2);
            crop.left = crop.right = horizontal;
            crop.top = crop.bottom = vertical;
        }
    }
    obs_sceneitem_set_crop(item, &crop);

    // Mirror: the engine mirrors an item about its own origin, so the origin
    // moves by the displayed size along the item's rotated axes.
    if (!state.hFlip && !state.vFlip)
        return;
    const float S = fit2 * z;
    const float angle = float(r) * 3.1415927f / 180.0f;
    const float cosA = std::cos(angle);
    const float sinA = std::sin(angle);
    vec2_set(&scale, S, S);
    // The origin moves by the displayed cropped width along the item's rotated x axis, (cos, sin).
    if (state.hFlip) {
        scale.x = -S;
        const float w = (sw - float(crop.left + crop.right)) * S;
        pos.x += w * cosA;
        pos.y += w * sinA;
    }
    // The origin moves by the displayed cropped height along the rotated y axis, (−sin, cos).
    if (state.vFlip) {
        scale.y = -S;
        const float h = (sh - float(crop.top + crop.bottom)) * S;
        pos.x += -h * sinA;
        pos.y += h * cosA;
    }
    obs_sceneitem_set_scale(item, &scale);
    obs_sceneitem_set_pos(item, &pos);
}
