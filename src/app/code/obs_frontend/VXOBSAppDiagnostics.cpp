// The engine's adapter: the optional request by LUID, the read-back after
// each reset; and the on-demand dump of the engine's camera chain.
#include "VXOBSApp.h"

#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/tool/GpuAdapterSelector.h"

#include <graphics/graphics.h>

#include <QDebug>
#include <QQuickWindow>

#include <dlfcn.h>

namespace {

// Each macro prefixes the message with [GpuSelect] and logs it without Qt's quoting, so all
// adapter-selection lines can be found together.
#define SELECT_INFO(text) qInfo().noquote() << "[GpuSelect]" << (text)
#define SELECT_WARNING(text) qWarning().noquote() << "[GpuSelect]" << (text)
#define SELECT_CRITICAL(text) qCritical().noquote() << "[GpuSelect]" << (text)

// The engine library this process already has loaded, found through one of
// its functions; nothing is loaded here.
void *loadedEngineLibrary()
{
    // dladdr maps the address of obs_startup to the shared object that contains it, which gives
    // that object's file name.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&obs_startup), &info) || !info.dli_fname)
        return nullptr;
    // With RTLD_NOLOAD, dlopen returns a handle only if the object is already loaded, adding a
    // reference to it, and returns null otherwise.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

PreferredAdapterLuidFn lookUpPreferredAdapterLuid()
{
    void *library = loadedEngineLibrary();
    if (!library) {
        SELECT_WARNING(QStringLiteral("GetModuleHandle(obs.dll) 失败，LUID 通道不可用"));
        return nullptr;
    }
    // Resolved by name at run time, so an engine library without this export still works. The
    // result is then null, and obsSetPreferredAdapterLuid does nothing.
    auto function = reinterpret_cast<PreferredAdapterLuidFn>(dlsym(library, "obs_set_preferred_adapter_luid"));
    if (function) {
        SELECT_INFO(QStringLiteral("LUID 通道可用（obs.dll 已包含 obs_set_preferred_adapter_luid）"));
    } else {
        SELECT_WARNING(QStringLiteral("当前 obs.dll 没有 obs_set_preferred_adapter_luid，退回 ovi.adapter "
                                      "索引通道（索引由实测 LUID 换算，通常等效）"));
    }
    // The library stays loaded for the life of the process: the reference
    // taken above is kept.
    return function;
}

const char *yesNo(bool value)
{
    return value ? "YES" : "NO";
}

// Gives "(null)" both for a null source and for a source without a name, so a log line never
// receives a null pointer.
QString sourceName(obs_source_t *source)
{
    const char *name = source ? obs_source_get_name(source) : nullptr;
    return QString::fromUtf8(name ? name : "(null)");
}

} // namespace

PreferredAdapterLuidFn obsSetPreferredAdapterLuidFn()
{
    // Looked up once, on the first call, with thread-safe static initialisation. A null result is
    // cached too, so the lookup and its log lines happen only once.
    static const PreferredAdapterLuidFn function = lookUpPreferredAdapterLuid();
    return function;
}

void obsSetPreferredAdapterLuid(uint64_t luid)
{
    // Does nothing when the engine library lacks the export.
    if (PreferredAdapterLuidFn function = obsSetPreferredAdapterLuidFn())
        function(luid);
}

// Takes the result of a video reset and the adapter index that was requested, and logs whether the
// engine's adapter has the same LUID as the adapter the selector measured on the Qt side.
void logObsAdapterAfterReset(int ret, unsigned requestedAdapter)
{
    // A reset refused while video is active leaves the engine on its old adapter, so nothing is
    // read back.
    if (ret == OBS_VIDEO_CURRENTLY_ACTIVE) {
        SELECT_CRITICAL(QStringLiteral("*** ResetVideo 被拒绝(OBS_VIDEO_CURRENTLY_ACTIVE)：ovi.adapter=%1 未生效，OBS "
                                       "仍在旧适配器上 *** 若此次是为了对齐显卡，需先停掉画布采集再重试")
                            .arg(requestedAdapter));
        return;
    }
    if (ret != OBS_VIDEO_SUCCESS) {
        SELECT_CRITICAL(QStringLiteral("ResetVideo 失败 ret=%1，ovi.adapter=%2 未生效").arg(ret).arg(requestedAdapter));
        return;
    }

    // The ovi.adapter read back here can differ from requestedAdapter, and both are logged.
    obs_video_info ovi{};
    const bool haveVideo = obs_get_video_info(&ovi);
    QString engineAdapter = QStringLiteral("<取不到 OpenGL/EGL 设备>");
    std::optional<GpuAdapterInfo::LUID> engineLuid;

    GpuAdapterSelector &selector = GpuAdapterSelector::getInstance();
    const std::shared_ptr<GpuPlatform> platform = selector.currentPlatform();
    // The OpenGL module has no device object of its own: the engine's
    // graphics context stands for it, and the platform reads the adapter
    // behind the context current inside it.
    obs_enter_graphics();
    void *device = gs_get_context();
    GpuPlatform::Readback readback;
    // The read-back needs both a context and a platform. Without either, readback keeps its
    // default value, and only a readback marked ok yields a LUID and a name.
    if (device && platform)
        readback = platform->currentContextAdapter();
    obs_leave_graphics();
    if (device && readback.ok) {
        engineLuid = readback.luid;
        engineAdapter = QStringLiteral("\"%1\" LUID=%2").arg(readback.name, GpuAdapterSelector::luidToString(readback.luid));
    }

    // The device pointer is printed in hexadecimal, and any value that could not be read is shown
    // as a placeholder.
    SELECT_INFO(QStringLiteral("ResetVideo 回读: ovi.adapter(实际)=%1 请求=%2 obsDevice=%3 OBS 实际适配器=%4")
                    .arg(haveVideo ? QString::number(ovi.adapter) : QStringLiteral("<读取失败>"),
                         QString::number(requestedAdapter), QString::number(quintptr(device), 16), engineAdapter));

    // No comparison is possible until the selector has an actual adapter; the engine's LUID is
    // still in the line above for comparison by hand.
    if (!selector.hasActualAdapter()) {
        SELECT_WARNING(QStringLiteral("ResetVideo 回读: Qt 实测适配器尚未就绪，本次无法比对（等首帧 VERIFY "
                                      "行出来后人工对照上面的 LUID）"));
        return;
    }
    if (!engineLuid) {
        SELECT_WARNING(QStringLiteral("ResetVideo 回读: 取不到 OBS 设备的 LUID，无法比对"));
        return;
    }
    const GpuAdapterInfo::LUID qtLuid = selector.actualAdapterLuid();
    const QString qtName = selector.actualAdapterName();
    // Equal LUIDs mean the same adapter; any mismatch is logged as critical along with both sides.
    if (*engineLuid == qtLuid) {
        SELECT_INFO(QStringLiteral("三方对齐 OK：OBS 与 Qt 同在 \"%1\" LUID=%2（美颜继承 OBS 设备，随之对齐）")
                        .arg(qtName, GpuAdapterSelector::luidToString(qtLuid)));
        return;
    }
    SELECT_CRITICAL(
        QStringLiteral("*** 三方未对齐：OBS 在 %1，Qt 在 \"%2\" LUID=%3 ***  跨物理 GPU "
                       "无法打开共享纹理：预览必定白屏，美颜必定失效。排查顺序：① 本次 ResetVideo "
                       "是否早于首帧（上方有\"实测值尚未就绪\"的 warning）；② ResetVideo 是否被 "
                       "OBS_VIDEO_CURRENTLY_ACTIVE 拒绝过；③ obs_set_preferred_adapter_luid 是否被 libobs "
                       "采纳（对比上方\"请求\"与\"实际\"索引）")
            .arg(engineAdapter, qtName, GpuAdapterSelector::luidToString(qtLuid)));
}

// Logs, in order, engine state, video settings, preview item geometry, channel 0's output source,
// and the current scene with each of its items. It only reads state and stops early when there is
// no scene.
void VXOBSApp::logCameraChainDiagnostics() const
{
    qInfo() << "===== [OBS Camera Chain Diagnostics BEGIN] =====";
    qInfo() << "[OBS ] obs_initialized      :" << yesNo(obs_initialized());
    qInfo() << "[OBS ] VXOBSApp initialized :" << yesNo(obsInitialized_);

    obs_video_info ovi{};
    // Video info is read only once the engine reports itself initialised.
    if (obs_initialized() && obs_get_video_info(&ovi)) {
        qInfo() << "[Video] base   :" << ovi.base_width << "x" << ovi.base_height << " output:" << ovi.output_width
                << "x" << ovi.output_height << " fps:" << ovi.fps_num << "/" << ovi.fps_den;
        qInfo() << "[Video] graphics_module:" << (ovi.graphics_module ? ovi.graphics_module : "(null)");
    } else {
        qInfo() << "[Video] obs_get_video_info FAILED - OBS video subsystem not initialized";
    }

    qInfo() << "[Prev ] canvasPreviewItem_  :" << static_cast<const void *>(canvasPreviewItem_);
    if (canvasPreviewItem_) {
        const QQuickWindow *window = canvasPreviewItem_->window();
        // Without a window the ratio is taken as 1, so the pixel size equals the logical size.
        const double dpr = window ? window->effectiveDevicePixelRatio() : 1.0;
        const double width = canvasPreviewItem_->width();
        const double height = canvasPreviewItem_->height();
        qInfo() << "[Prev ] item logic size     :" << width << "x" << height << "  dpr=" << dpr
                << "  pixel size=" << width * dpr << "x" << height * dpr;
        qInfo() << "[Prev ] previewScale        :" << previewScale_ << "  base_width_=" << base_width_;
    } else {
        qInfo() << "[Prev ] canvasPreviewItem_ is NULL - setCanvasPreviewItem not called yet";
    }

    // obs_get_output_source returns a new reference, which is dropped right after logging.
    obs_source_t *output = obs_initialized() ? obs_get_output_source(0) : nullptr;
    qInfo() << "[Ch0  ] output source ptr   :" << static_cast<const void *>(output);
    if (output) {
        qInfo() << "[Ch0  ] name    :" << sourceName(output) << " active:" << obs_source_active(output)
                << " showing:" << obs_source_showing(output);
    } else {
        qInfo() << "[Ch0  ] EMPTY - no transition on channel 0, scene will NOT render!";
    }
    obs_source_release(output);

    // load reads the atomic scene pointer once; no reference is taken on the scene while it is
    // logged.
    obs_scene_t *scene = currentScene.load();
    qInfo() << "[Scene] currentScene ptr    :" << static_cast<const void *>(scene);
    if (!scene) {
        qInfo() << "[Scene] NONE - no active scene, nothing to render!";
        qInfo() << "===== [OBS Camera Chain Diagnostics END] =====";
        return;
    }
    obs_source_t *sceneSource = obs_scene_get_source(scene);
    qInfo() << "[Scene] name    :" << sourceName(sceneSource)
            << " active:" << (sceneSource ? obs_source_active(sceneSource) : false)
            << " showing:" << (sceneSource ? obs_source_showing(sceneSource) : false);
    qInfo() << "[Scene] --- enumerating scene items ---";
    int count = 0;
    // The lambda captures nothing, so it converts to the C callback. The counter travels through
    // param and numbers the items from 1, and returning true keeps the enumeration going to the
    // last item.
    obs_scene_enum_items(
        scene,
        [](obs_scene_t *, obs_sceneitem_t *item, void *param) {
            int &n = *static_cast<int *>(param);
            ++n;
            obs_source_t *source = obs_sceneitem_get_source(item);
            const char *uuid = source ? obs_source_get_uuid(source) : nullptr;
            qInfo() << ("[Item " + QString::number(n) + "]").toUtf8().constData() << " name:" << sourceName(source)
                    << " uuid:" << QString::fromUtf8(uuid ? uuid : "(null)")
                    << " visible:" << obs_sceneitem_visible(item) << " locked:" << obs_sceneitem_locked(item)
                    << " active:" << (source ? obs_source_active(source) : false)
                    << " showing:" << (source ? obs_source_showing(source) : false) << " srcSize:"
                    << (source ? obs_source_get_width(source) : 0u) << "x"
                    << (source ? obs_source_get_height(source) : 0u);
            return true;
        },
        &count);
    if (count > 0)
        qInfo() << "[Scene] total items:" << count;
    else
        qInfo() << "[Scene] NO scene items - scene is empty, will render BLACK!";
    qInfo() << "===== [OBS Camera Chain Diagnostics END] =====";
}
