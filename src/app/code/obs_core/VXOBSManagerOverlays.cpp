// The two picture sources beside the cameras (the loading animation and the
// test pattern) and the scene dump.

#include "VXOBSManager.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/obs_core/obs_compat.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

constexpr const char *kLoadingResource = ":/res/data/image/gif/loading.gif";
constexpr const char *kLoadingFileName = "tavro_loading.gif";
constexpr const char *kLoadingSourceName = "tavro_loading_overlay";
constexpr const char *kTestPatternSourceName = "TAVRO Test Pattern";
// The loading animation is placed as if it were 80 by 80 pixels: this size only feeds the centring
// below and does not scale the image.
constexpr float kLoadingSize = 80.0f;

} // namespace

// Prefers the newest versioned id the engine reports for "image_source" and falls back to the base
// id when it reports none. A null logPrefix skips the log line. The caller owns the returned
// reference and must release it.
obs_source_t *VXOBSManager::createImageSource(const char *name, obs_data_t *settings, const char *logPrefix)
{
    const char *latest = obs_get_latest_input_type_id("image_source");
    if (logPrefix)
        qInfo() << logPrefix << (latest ? latest : "NULL");
    return obs_source_create(latest ? latest : "image_source", name, settings, nullptr);
}

void VXOBSManager::createLoadingOverlay(int sceneHandle)
{
    // A handle of -1 means the overlay does not exist yet. Later calls, for this or any other
    // scene, return here, so one manager holds at most one loading overlay.
    if (loadingOverlayHandle != -1) {
        qInfo() << "[VXOBSManager] createLoadingOverlay: already created";
        return;
    }
    obs_scene_t *scene = scenePtr(sceneHandle);
    if (!scene)
        return;

    // The path is worked out and the file extracted only on the first successful pass. A file
    // already at that path is reused as it is, without comparing it to the resource.
    if (loadingGifPath.isEmpty()) {
        // The per-user caches folder, not the shared temporary one, where
        // another user could place a file of this name first.
        loadingGifPath = QDir(FileStoreManager::getCachesPath()).filePath(QString::fromLatin1(kLoadingFileName));
        if (!QFile::exists(loadingGifPath)) {
            const QString resource = QString::fromLatin1(kLoadingResource);
            qInfo() << "[VXOBSManager] createLoadingOverlay: QRC exists:" << QFile::exists(resource)
                    << "target:" << loadingGifPath;
            // The engine's image source opens a real file path, which cannot be a Qt resource
            // path, so the resource is copied out to disk first.
            if (!QFile::copy(resource, loadingGifPath)) {
                qCritical() << "[VXOBSManager] createLoadingOverlay: failed to extract GIF to" << loadingGifPath;
                return;
            }
        }
        qInfo() << "[VXOBSManager] createLoadingOverlay: GIF path:" << loadingGifPath
                << "fileSize:" << QFileInfo(loadingGifPath).size();
    }

    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "file", loadingGifPath.toUtf8().constData());
    // Lets the image source free the decoded image while its item is not shown, which is most of
    // the time for this overlay.
    obs_data_set_bool(settings, "unload", true);
    obs_source_t *source =
        createImageSource(kLoadingSourceName, settings, "[VXOBSManager] createLoadingOverlay: image_source id:");
    obs_data_release(settings);
    if (!source) {
        qCritical() << "[VXOBSManager] createLoadingOverlay: obs_source_create failed";
        return;
    }
    qInfo() << "[VXOBSManager] createLoadingOverlay: source created:" << static_cast<void *>(source)
            << "width:" << obs_source_get_width(source) << "height:" << obs_source_get_height(source);

    SceneAddRequest request;
    request.source = source;
    // The item is added hidden and only appears through showLoadingOverlay.
    request.visible = false;
    addToScene(scene, request);
    if (request.item) {
        vec2 pos;
        // Centres the item on the canvas. For example, on a 1920 by 1080 canvas it goes to (920,
        // 500).
        vec2_set(&pos, (float(canvasWidth) - kLoadingSize) * 0.5f, (float(canvasHeight) - kLoadingSize) * 0.5f);
        obs_sceneitem_set_pos(request.item, &pos);
    }

    const int handle = registerSource(scenes.at(sceneHandle), source, QString::fromLatin1(kLoadingSourceName));
    loadingOverlayHandle = handle;
    // Drops the reference obs_source_create returned. It comes after registerSource, so the source
    // is still referenced while it is registered.
    obs_source_release(source);
    qInfo() << "[VXOBSManager] createLoadingOverlay: created, handle:" << handle << "uuid:" << sourceUuid(handle);
}

void VXOBSManager::showLoadingOverlay(int sceneHandle)
{
    if (loadingOverlayHandle == -1)
        return;
    if (obs_sceneitem_t *item = sceneItemPtr(sceneHandle, loadingOverlayHandle)) {
        obs_sceneitem_set_visible(item, true);
        // Moving the item to the top keeps it above sources added to the scene after it was
        // created.
        obs_sceneitem_set_order(item, OBS_ORDER_MOVE_TOP);
    }
    qInfo() << "[VXOBSManager] showLoadingOverlay";
}

void VXOBSManager::hideLoadingOverlay(int sceneHandle)
{
    if (loadingOverlayHandle == -1)
        return;
    if (obs_sceneitem_t *item = sceneItemPtr(sceneHandle, loadingOverlayHandle))
        obs_sceneitem_set_visible(item, false);
    qInfo() << "[VXOBSManager] hideLoadingOverlay";
}

void VXOBSManager::createTestPatternOverlay(int sceneHandle)
{
    // The test pattern is opt-in: an unset or empty TAVRO_TEST_PATTERN leaves the scene untouched.
    // The check runs before the duplicate check, so nothing is logged in normal runs.
    const char *variable = std::getenv("TAVRO_TEST_PATTERN");
    if (!variable || !*variable)
        return;
    if (testPatternHandle != -1) {
        qInfo() << "[VXOBSManager] createTestPatternOverlay: already created";
        return;
    }
    // Environment bytes are decoded with the local 8-bit encoding and passed to the engine again
    // as UTF-8.
    const QString path = QString::fromLocal8Bit(variable);
    if (!QFile::exists(path)) {
        qCritical() << "[VXOBSManager] createTestPatternOverlay: pattern file not found:" << path;
        return;
    }
    qInfo() << "[VXOBSManager] createTestPatternOverlay: TEST MODE, pattern:" << path;
    obs_scene_t *scene = scenePtr(sceneHandle);
    if (!scene)
        return;

    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "file", path.toUtf8().constData());
    obs_source_t *source = createImageSource(kTestPatternSourceName, settings, nullptr);
    obs_data_release(settings);
    if (!source) {
        qCritical() << "[VXOBSManager] createTestPatternOverlay: obs_source_create failed";
        return;
    }

    SceneAddRequest request;
    request.source = source;
    addToScene(scene, request);
    if (request.item) {
        vec2 value;
        vec2_set(&value, 0.0f, 0.0f);
        obs_sceneitem_set_pos(request.item, &value);
        // Stretch bounds fill the whole canvas and ignore aspect ratio. For example, a 640 by 480
        // pattern on a 1920 by 1080 canvas is drawn 1920 by 1080.
        obs_sceneitem_set_bounds_type(request.item, OBS_BOUNDS_STRETCH);
        vec2_set(&value, float(canvasWidth), float(canvasHeight));
        obs_sceneitem_set_bounds(request.item, &value);
    }

    const int handle = registerSource(scenes.at(sceneHandle), source, QString::fromLatin1(kTestPatternSourceName));
    testPatternHandle = handle;
    if (request.item)
        obs_sceneitem_set_order(request.item, OBS_ORDER_MOVE_TOP);
    obs_source_release(source);
    qInfo() << "[VXOBSManager] createTestPatternOverlay: created, handle:" << handle << "canvas:" << canvasWidth
            << "x" << canvasHeight;
}

void VXOBSManager::dumpSceneSources(int sceneHandle, const QString &tag)
{
    auto it = scenes.find(sceneHandle);
    if (it == scenes.end()) {
        qInfo() << "[VXOBSManager] dumpSceneSources(" << tag << "): scene not found:" << sceneHandle;
        return;
    }
    obs_scene_t *scene = scenePtr(sceneHandle);
    qInfo() << "[VXOBSManager] dumpSceneSources(" << tag << ") scene:" << sceneHandle
            << "sourceCount:" << it->second.sources.size();
    for (const auto &[handle, entry] : it->second.sources) {
        // Items are found by source name. When two items share a name, only the one the engine
        // finds is reported. A source with no item prints hasItem false with zero position and
        // scale.
        obs_sceneitem_t *item = scene ? obs_scene_find_source(scene, entry.name.toUtf8().constData()) : nullptr;
        vec2 pos = {};
        vec2 scale = {};
        bool visible = false;
        if (item) {
            obs_sceneitem_get_pos(item, &pos);
            obs_sceneitem_get_scale(item, &scale);
            visible = obs_sceneitem_visible(item);
        }
        // A registry entry with a null source reports a size of 0 by 0 and is not skipped.
        const uint32_t width = entry.source ? obs_source_get_width(entry.source) : 0;
        const uint32_t height = entry.source ? obs_source_get_height(entry.source) : 0;
        qInfo() << "[VXOBSManager]   handle:" << handle << "name:" << entry.name << "hasItem:" << (item != nullptr)
                << "visible:" << visible << "pos:" << pos.x << "," << pos.y << "scale:" << scale.x << ","
                << scale.y << "srcSize:" << width << "x" << height;
    }
}
