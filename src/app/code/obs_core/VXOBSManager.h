#pragma once

// The one place through which the program reaches the media engine's scenes,
// sources and filters. Callers hold small integer handles (wrapped in the
// value types VXOBSScene, VXOBSSource and VXOBSFilter); every use resolves the
// handle to the engine object again, so a stale handle fails softly with a
// log line instead of touching a destroyed object.
//
// GUI thread only: the manager takes no lock.

#include <obs.h>
#include <obs.hpp>

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class VXOBSManager;

using VXSceneHandle = int;

enum class VXSceneType : int {
    Main = 0,
};

// One scene item's geometry as callers see it: a mirrored axis is a flag
// and a positive scale, the position is the unmirrored top-left corner.
struct SceneItemInfo
{
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    bool hFlip = false;
    bool vFlip = false;
    float posX = 0.0f;
    float posY = 0.0f;
    int cropLeft = 0;
    int cropTop = 0;
    int cropRight = 0;
    int cropBottom = 0;
};

// How one camera is placed on the canvas.
struct CamRenderState
{
    int srcWidth = 0;
    int srcHeight = 0;
    int canvasWidth = 1920;
    int canvasHeight = 1080;
    float rotation = 0.0f;
    float softZoom = 1.0f;
    // The camera's own area close-up: software zoom and the PTZ window are
    // then not applied.
    bool areaClip = false;
    bool hFlip = false;
    bool vFlip = false;
    bool virtualPtzEnabled = false;
    // The virtual PTZ window as fractions of the frame.
    float ptzX = 0.0f;
    float ptzY = 0.0f;
    float ptzW = 1.0f;
    float ptzH = 1.0f;
};

// What the engine's atomic scene update adds; `item` is filled in.
struct SceneAddRequest
{
    obs_source_t *source = nullptr;
    bool visible = true;
    const obs_transform_info *transform = nullptr;
    const obs_sceneitem_crop *crop = nullptr;
    float uniformScale = 1.0f;
    bool applyScale = false;
    obs_sceneitem_t *item = nullptr;
};

struct VXFilterDesc
{
    QString typeId;
    QString name;
};

// The beauty filter's fourteen settings.
struct BeautyParams
{
    bool smoothEnable = false;
    int smoothValue = 60;
    bool whitenEnable = false;
    int whitenType = 0;
    int whitenValue = 30;
    bool sharpenEnable = false;
    int sharpenValue = 40;
    bool clarityEnable = false;
    int clarityValue = 20;
    bool slimFaceEnable = false;
    int slimFaceType = 0;
    int slimFaceValue = 30;
    bool bigEyeEnable = false;
    int bigEyeValue = 30;

    bool anyEnabled() const
    {
        return smoothEnable || whitenEnable || sharpenEnable || clarityEnable || slimFaceEnable
               || bigEyeEnable;
    }
};

class VXOBSFilter
{
public:
    VXOBSFilter() = default;
    VXOBSFilter(VXOBSManager *manager, int sceneHandle, int sourceHandle, QString name)
        : m_manager(manager), m_scene(sceneHandle), m_source(sourceHandle), m_name(std::move(name))
    {
    }

    bool isValid() const;
    void setEnabled(bool enabled) const;
    // A new reference (release it), or null.
    obs_data_t *settings() const;
    // Takes ownership of the settings on every path.
    void update(obs_data_t *settings) const;

    int sceneHandle() const { return m_scene; }
    int sourceHandle() const { return m_source; }
    const QString &name() const { return m_name; }

private:
    VXOBSManager *m_manager = nullptr;
    int m_scene = -1;
    int m_source = -1;
    QString m_name;
};

class VXOBSSource
{
public:
    VXOBSSource() = default;
    VXOBSSource(VXOBSManager *manager, int sceneHandle, int sourceHandle)
        : m_manager(manager), m_scene(sceneHandle), m_source(sourceHandle)
    {
    }

    bool isValid() const;
    bool isVisible() const;
    void setVisible(bool visible) const;
    // The engine's order movement: 0 up, 1 down, 2 to the top, 3 to the bottom.
    void setOrder(int movement) const;
    SceneItemInfo info() const;
    void setInfo(const SceneItemInfo &info) const;
    void setPos(float x, float y) const;
    void setScale(float x, float y) const;
    void setRotation(float degrees) const;
    void setHFlip(bool flip) const;
    void setVFlip(bool flip) const;
    void setCrop(int left, int top, int right, int bottom) const;
    // Takes ownership of the settings on every path.
    void setSettings(obs_data_t *settings) const;
    VXOBSFilter addFilter(const VXFilterDesc &desc) const;
    VXOBSFilter filter(const QString &name) const;
    void removeFilter(const QString &name) const;

    int sceneHandle() const { return m_scene; }
    int sourceHandle() const { return m_source; }

private:
    VXOBSManager *m_manager = nullptr;
    int m_scene = -1;
    int m_source = -1;
};

class VXOBSScene
{
public:
    VXOBSScene() = default;
    VXOBSScene(VXOBSManager *manager, int sceneHandle) : m_manager(manager), m_scene(sceneHandle) {}

    bool isValid() const;
    void activate() const;
    VXOBSSource addCameraSource(const QString &name, const QString &typeId) const;
    // Filters on the scene's own source, that is, on the whole scene.
    VXOBSFilter addFilter(const VXFilterDesc &desc) const;
    VXOBSFilter filter(const QString &name) const;
    void removeFilter(const QString &name) const;
    VXOBSSource findSource(const QString &name) const;
    void removeSource(const VXOBSSource &source) const;

    int handle() const { return m_scene; }

private:
    VXOBSManager *m_manager = nullptr;
    int m_scene = -1;
};

// The engine transform of an item described by `info` on a canvas of the
// given size: a mirrored axis becomes a negative scale with the origin moved
// by the canvas size on that axis.
obs_transform_info toTransformInfo(const SceneItemInfo &info, uint32_t canvasWidth, uint32_t canvasHeight);
// `point` rotated by `degrees` about `centre`, computed in double precision.
vec2 rotatePointAround(const vec2 &point, const vec2 &centre, double degrees);
// centre + (point - centre) x scale, per axis.
vec2 scalePointAround(const vec2 &point, const vec2 &centre, const vec2 &scale);

class VXOBSManager : public QObject
{
    Q_OBJECT

public:
    static VXOBSManager *getInstance();
    ~VXOBSManager() override;

    VXOBSManager(const VXOBSManager &) = delete;
    VXOBSManager &operator=(const VXOBSManager &) = delete;

    bool isReady() const { return ready; }
    // Back to the state of a process that has not heard of the engine yet:
    // every scene and source let go, handles counting from zero again. For
    // tests that share a process and stop the engine between them.
    void resetForTests();

    // --- scenes --------------------------------------------------------------

    VXOBSScene createScene(const QString &name, VXSceneType type);
    // The handle of the scene (registering it when new); -1 for null. The
    // caller keeps its own reference.
    int registerRawScene(obs_scene_t *scene, const QString &name, VXSceneType type);
    void destroyScene(int sceneHandle);
    void activateScene(int sceneHandle);
    VXOBSScene activeScene();
    bool hasScene(int sceneHandle) const;
    VXOBSScene findScene(const QString &name);

    // --- lookups: borrowed pointers unless said otherwise ---------------------

    obs_scene_t *scenePtr(int sceneHandle) const;
    obs_source_t *sceneSourcePtr(int sceneHandle) const;
    obs_sceneitem_t *sceneItemPtr(int sceneHandle, int sourceHandle) const;
    // A new reference: the caller releases it.
    obs_source_t *sourcePtr(int sourceHandle) const;
    // The scene's own source for source handle -1, else the item's source.
    obs_source_t *filterTargetPtr(int sceneHandle, int sourceHandle) const;
    QString sourceUuid(int sourceHandle) const;
    bool isSourceValid(int sceneHandle, int sourceHandle) const;
    VXOBSSource findSource(int sceneHandle, const QString &name);

    // --- scene-item geometry ---------------------------------------------------

    SceneItemInfo sceneItemInfo(int sceneHandle, int sourceHandle) const;
    void setSceneItemInfo(int sceneHandle, int sourceHandle, const SceneItemInfo &info);
    void setSceneItemPos(int sceneHandle, int sourceHandle, float x, float y);
    void setSceneItemScale(int sceneHandle, int sourceHandle, float x, float y);
    void setSceneItemRotation(int sceneHandle, int sourceHandle, float degrees);
    void setSceneItemHFlip(int sceneHandle, int sourceHandle, bool flip);
    void setSceneItemVFlip(int sceneHandle, int sourceHandle, bool flip);
    void setSceneItemCrop(int sceneHandle, int sourceHandle, int left, int top, int right, int bottom);
    void setSceneItemVisible(int sceneHandle, int sourceHandle, bool visible);
    void setSceneItemOrder(int sceneHandle, int sourceHandle, int movement);
    bool isSourceVisible(int sceneHandle, int sourceHandle) const;

    // --- camera sources ----------------------------------------------------------

    VXOBSSource addCameraSource(int sceneHandle, const QString &name, const QString &typeId);
    VXOBSSource addCameraSource(int sceneHandle, uint32_t camIndex, const QString &name,
                                const QString &typeId);
    VXOBSSource getSourceByCamIndex(int sceneHandle, uint32_t camIndex);
    bool hasCamIndex(uint32_t camIndex) const;
    // Keeps the source in its scene and in the registry.
    void removeSource(int sceneHandle, int sourceHandle);
    // Drops the source's current frame, so nothing is drawn for it until a
    // new one arrives.
    void clearSourceFrame(int sceneHandle, int sourceHandle);
    // Takes ownership of the settings and only releases them.
    void setSourceSettings(int sourceHandle, obs_data_t *settings);
    void applyRenderState(int sceneHandle, int sourceHandle, const CamRenderState &state);

    // --- filters -----------------------------------------------------------------

    VXOBSFilter addFilter(int sceneHandle, int sourceHandle, const VXFilterDesc &desc);
    void enableFilter(int sceneHandle, int sourceHandle, const QString &name, bool enabled);
    // Takes ownership of the settings on every path.
    void updateFilter(int sceneHandle, int sourceHandle, const QString &name, obs_data_t *settings);
    void removeFilter(int sceneHandle, int sourceHandle, const QString &name);
    VXOBSFilter findFilter(int sceneHandle, int sourceHandle, const QString &name);
    // A new reference (release it), or null.
    obs_data_t *filterSettings(int sceneHandle, int sourceHandle, const QString &name) const;
    bool filterExists(int sceneHandle, int sourceHandle, const QString &name) const;

    void addBeautyFilter();
    void applyBeautyFilter();
    void setBeautyParams(const BeautyParams &params);
    void setBeautySdkLogLevel(std::optional<int> level);
    void removeBeautyFilter();

    // --- overlays and diagnostics ---------------------------------------------------

    void createLoadingOverlay(int sceneHandle);
    void showLoadingOverlay(int sceneHandle);
    void hideLoadingOverlay(int sceneHandle);
    void createTestPatternOverlay(int sceneHandle);
    void dumpSceneSources(int sceneHandle, const QString &tag);

    // The type of the program's camera sources: every picture one shows is
    // a frame the pacer delivered, or the clear of its picture.
    static inline const char *const kCameraSourceType = "vx_video_input";
    static inline const char *const kBeautyFilterName = "tavro_volcengine_beauty";
    static inline const char *const kBeautyFilterType = "volcengine_beauty_filter";

signals:
    void obsReady();
    void sceneActivated(VXSceneHandle handle);

public slots:
    void onObsInitialized();

private:
    friend struct VXOBSManagerTestAccess;

    struct SourceEntry
    {
        OBSSource source;
        QString uuid;
        QString name;
    };

    struct SceneEntry
    {
        OBSScene scene;
        VXSceneType type = VXSceneType::Main;
        QString name;
        std::map<int, SourceEntry> sources;
    };

    VXOBSManager();

    int allocSceneHandle() { return nextSceneHandle++; }
    int allocSourceHandle() { return nextSourceHandle++; }
    // Records a source of the scene under a new handle; the registry takes
    // its own reference.
    int registerSource(SceneEntry &scene, obs_source_t *source, const QString &name);
    // Forgets one source of the scene and releases the registry's reference.
    void unregisterSource(SceneEntry &scene, int sourceHandle);
    // Adds a source through the engine's atomic scene update inside the
    // graphics context.
    static void addToScene(obs_scene_t *scene, SceneAddRequest &request);
    // Creates one picture source of the stock image type.
    static obs_source_t *createImageSource(const char *name, obs_data_t *settings, const char *logPrefix);
    void sendBeautySdkLogSettings(std::optional<int> level);

    std::map<int, SceneEntry> scenes;
    int activeSceneHandle = -1;
    int nextSceneHandle = 0;
    std::map<int, QString> sourceUuids;
    std::map<QString, int> sourceHandlesByUuid;
    int nextSourceHandle = 0;
    std::map<uint32_t, int> camSources;
    uint32_t canvasWidth = 1920;
    uint32_t canvasHeight = 1080;
    bool ready = false;
    BeautyParams beautyParams;
    int loadingOverlayHandle = -1;
    QString loadingGifPath;
    int testPatternHandle = -1;
};
