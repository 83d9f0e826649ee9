// The video reset and the canvas settings that lead to one, the preview
// items' registration and the frame-interval probe.
#include "VXOBSApp.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/obs_core/EngineClock.h"
#include "app/code/tool/GpuAdapterSelector.h"

#include <util/dstr.h>

#include <QDebug>
#include <QMutex>
#include <QQuickWindow>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// The graphics module of this desktop: OpenGL through EGL.
const char *const kGraphicsModule = "libobs-opengl";
// A base or output side below this is replaced in canvasSize.
constexpr uint32_t kMinimumSide = 32;

// Guards the capture control: setCanvasCaptureControl writes it and currentCaptureControl copies
// it.
QMutex captureControlMutex;
VXOBSApp::CanvasCaptureControl &captureControl()
{
    static VXOBSApp::CanvasCaptureControl control;
    return control;
}

// Returns a copy, so callers run the callbacks with the mutex released. A callback can therefore
// call setCanvasCaptureControl without blocking on the non-recursive QMutex.
VXOBSApp::CanvasCaptureControl currentCaptureControl()
{
    QMutexLocker locker(&captureControlMutex);
    return captureControl();
}

// Turns a null config string into "", so the matchers below never get null.
const char *textOrEmpty(const char *text)
{
    return text ? text : "";
}

// Matches without regard to case. An empty or unknown name gives BGRA, and P216/P416 are matched
// only when the compatibility macro enables them.
video_format pixelFormatFor(const char *text)
{
    static const std::pair<const char *, video_format> formats[] = {
        {"I420", VIDEO_FORMAT_I420}, {"NV12", VIDEO_FORMAT_NV12}, {"I444", VIDEO_FORMAT_I444},
        {"I010", VIDEO_FORMAT_I010}, {"P010", VIDEO_FORMAT_P010},
#if OBS_COMPAT_HAS_P216_P416
        {"P216", VIDEO_FORMAT_P216}, {"P416", VIDEO_FORMAT_P416},
#endif
    };
    for (const auto &[name, format] : formats) {
        if (astrcmpi(text, name) == 0)
            return format;
    }
    return VIDEO_FORMAT_BGRA;
}

// Unlike the other matchers, this compares case-sensitively: "709" gives VIDEO_CS_709, while
// "srgb", "" or any unknown text gives sRGB.
video_colorspace colorspaceFor(const char *text)
{
    static const std::pair<const char *, video_colorspace> spaces[] = {
        {"601", VIDEO_CS_601}, {"709", VIDEO_CS_709}, {"2100PQ", VIDEO_CS_2100_PQ}, {"2100HLG", VIDEO_CS_2100_HLG},
    };
    for (const auto &[name, space] : spaces) {
        if (std::strcmp(text, name) == 0)
            return space;
    }
    return VIDEO_CS_SRGB;
}

// Matches without regard to case; an empty or unknown name gives bicubic.
obs_scale_type scaleTypeFor(const char *text)
{
    if (astrcmpi(text, "bilinear") == 0)
        return OBS_SCALE_BILINEAR;
    if (astrcmpi(text, "lanczos") == 0)
        return OBS_SCALE_LANCZOS;
    if (astrcmpi(text, "area") == 0)
        return OBS_SCALE_AREA;
    return OBS_SCALE_BICUBIC;
}

// The canvas's base and output sizes as the engine gets them: turned for a
// portrait aspect ratio, a side below the minimum replaced.
struct CanvasSize
{
    uint32_t baseWidth = 0;
    uint32_t baseHeight = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    // Tells videoSettings to write the replacement size back into basic.ini.
    bool baseReplaced = false;
    bool outputReplaced = false;
};

// A portrait canvas swaps width and height for both sizes, so a 1920x1080 base becomes 1080x1920.
// A base side below 32 after the swap gives 1920x1080 in either orientation. An output side below
// 32 copies the base: base 1280x720 with output 0x0 gives output 1280x720, and outputReplaced is
// set.
CanvasSize canvasSize(bool landscape, uint32_t baseWidth, uint32_t baseHeight, uint32_t outputWidth,
                      uint32_t outputHeight)
{
    CanvasSize size;
    size.baseWidth = landscape ? baseWidth : baseHeight;
    size.baseHeight = landscape ? baseHeight : baseWidth;
    size.outputWidth = landscape ? outputWidth : outputHeight;
    size.outputHeight = landscape ? outputHeight : outputWidth;
    if (size.baseWidth < kMinimumSide || size.baseHeight < kMinimumSide) {
        size.baseWidth = 1920;
        size.baseHeight = 1080;
        size.baseReplaced = true;
    }
    if (size.outputWidth < kMinimumSide || size.outputHeight < kMinimumSide) {
        size.outputWidth = size.baseWidth;
        size.outputHeight = size.baseHeight;
        size.outputReplaced = true;
    }
    return size;
}

// Only aspect ratio value 0 counts as landscape; every other value swaps the sides.
bool landscapeCanvas()
{
    return GlobalSettingManage::getInstance()->getGlobalSettingInfo().aspectRatio() == AspectRatioType(0);
}

// HighPart is cast through quint32 so a negative value does not sign-extend into the low word. For
// example, HighPart 1 and LowPart 5 give 0x100000005.
quint64 packedLuid(const GpuAdapterInfo::LUID &luid)
{
    return (quint64(quint32(luid.HighPart)) << 32) | luid.LowPart;
}

// The adapter the engine is asked for: the one Qt was measured on, else the
// selector's decision, else none.
uint32_t chooseAdapter(config_t *userIni)
{
    GpuAdapterSelector &selector = GpuAdapterSelector::getInstance();
    // The configured index is read only for the log lines; it is never returned.
    const qint64 configured = qint64(config_get_int(userIni, "Video", "AdapterIdx"));

    if (selector.hasActualAdapter()) {
        const GpuAdapterInfo::LUID luid = selector.actualAdapterLuid();
        obsSetPreferredAdapterLuid(packedLuid(luid));
        int index = 0;
        // A measured LUID the engine's list does not contain falls back to index 0, while the
        // preferred LUID set above stays in place.
        if (!GpuAdapterSelector::obsAdapterIndexForLuid(luid, &index))
            index = 0;
        qInfo().noquote() << "[GpuSelect]"
                          << QStringLiteral("ResetVideo: 跟随 Qt 实测适配器 \"%1\" LUID=%2 → ovi.adapter=%3（配置 "
                                            "Video.AdapterIdx=%4 已忽略）")
                                 .arg(selector.actualAdapterName(), GpuAdapterSelector::luidToString(luid),
                                      QString::number(index), QString::number(configured));
        return uint32_t(index);
    }
    if (selector.hasSelectedAdapter()) {
        const GpuAdapterInfo::LUID luid = selector.selectedAdapterLuid();
        obsSetPreferredAdapterLuid(packedLuid(luid));
        const qint32 index = selector.selectedAdapterIndex();
        qWarning().noquote() << "[GpuSelect]"
                             << QStringLiteral("ResetVideo: Qt 实测值尚未就绪，退回选卡器预测值 \"%1\" LUID=%2 → "
                                               "ovi.adapter=%3。请对照后续 VERIFY 行确认是否一致")
                                    .arg(selector.selectedAdapterName(), GpuAdapterSelector::luidToString(luid),
                                         QString::number(index));
        return uint32_t(index);
    }
    // With no adapter known, the preferred LUID is set to 0 and index 0 is returned.
    obsSetPreferredAdapterLuid(0);
    qWarning().noquote() << "[GpuSelect]"
                         << QStringLiteral("ResetVideo: 无实测值也无选卡结论，OBS 走默认适配器 0（配置 "
                                           "Video.AdapterIdx=%1 已忽略）")
                                .arg(configured);
    return 0;
}

} // namespace

// The whole control is replaced under the mutex, so a reader never sees half an update.
void VXOBSApp::setCanvasCaptureControl(CanvasCaptureControl control)
{
    QMutexLocker locker(&captureControlMutex);
    captureControl() = std::move(control);
}

// fps_den is 1, so only whole frame rates reach the engine. Calling this also sets the preferred
// adapter LUID through chooseAdapter. Replaced sizes are written into basicIni but not saved here.
obs_video_info VXOBSApp::videoSettings()
{
    obs_video_info ovi{};
    ovi.fps_num = canvasFps;
    ovi.fps_den = 1;

    const char *colorFormat = textOrEmpty(config_get_string(basicIni, "Video", "ColorFormat"));
    const char *colorSpace = textOrEmpty(config_get_string(basicIni, "Video", "ColorSpace"));
    const char *colorRange = textOrEmpty(config_get_string(basicIni, "Video", "ColorRange"));
    ovi.graphics_module = kGraphicsModule;

    const CanvasSize size =
        canvasSize(landscapeCanvas(), base_width_, canvasBaseHeight, canvasOutputWidth, canvasOutputHeight);
    ovi.base_width = size.baseWidth;
    ovi.base_height = size.baseHeight;
    ovi.output_width = size.outputWidth;
    ovi.output_height = size.outputHeight;

    ovi.output_format = pixelFormatFor(colorFormat);
    ovi.colorspace = colorspaceFor(colorSpace);
    // Any value other than "Full", in any case, gives partial range.
    ovi.range = astrcmpi(colorRange, "Full") == 0 ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;

    ovi.adapter = chooseAdapter(userIni);

    ovi.gpu_conversion = true;
    ovi.scale_type = scaleTypeFor(textOrEmpty(config_get_string(basicIni, "Video", "ScaleType")));

    // The sizes written back are the swapped, replaced ones, so a portrait canvas stores portrait
    // sides.
    if (size.baseReplaced) {
        config_set_uint(basicIni, "Video", "BaseCX", size.baseWidth);
        config_set_uint(basicIni, "Video", "BaseCY", size.baseHeight);
    }
    if (size.outputReplaced) {
        config_set_uint(basicIni, "Video", "OutputCX", size.outputWidth);
        config_set_uint(basicIni, "Video", "OutputCY", size.outputHeight);
    }
    return ovi;
}

// Returns ret unchanged after logging. Only OBS_VIDEO_SUCCESS records the output size in
// pendingW/pendingH, so that preview items registered later can initialise from it. Items already
// set are initialised at once.
int VXOBSApp::finishVideoReset(int ret, const obs_video_info &ovi)
{
    logObsAdapterAfterReset(ret, ovi.adapter);

    if (ret == OBS_VIDEO_CURRENTLY_ACTIVE) {
        qWarning() << QStringLiteral("Tried to reset when already active");
    } else if (ret < 0) {
        qCritical() << QStringLiteral("AttemptToResetVideo failed, code:%1").arg(ret);
    } else if (ret == OBS_VIDEO_SUCCESS) {
        pendingW = int32_t(ovi.output_width);
        pendingH = int32_t(ovi.output_height);
        if (canvasPreviewItem_)
            canvasPreviewItem_->initObsSide(pendingW, pendingH);
        if (ptzFramePreviewItem_) {
            qInfo() << "[PtzPiP] OBS init: calling initObsSide for ptzFramePreviewItem_" << pendingW << "x"
                    << pendingH;
            ptzFramePreviewItem_->initObsSide(pendingW, pendingH);
        }
    }
    return ret;
}

// Runs the reset on the calling thread; the result goes through finishVideoReset.
int VXOBSApp::ResetVideo()
{
    obs_video_info ovi = videoSettings();
    return finishVideoReset(obs_reset_video(&ovi), ovi);
}

// The reset result is not checked: a capture that was working is restarted with (0, 0) even if the
// reset failed. Callbacks that are not set are skipped.
void VXOBSApp::resetVideoAroundCapture()
{
    const CanvasCaptureControl control = currentCaptureControl();
    // Canvas capture keeps the engine's video active, which refuses a reset.
    if (control.isWorking && control.isWorking()) {
        if (control.stop)
            control.stop();
        ResetVideo();
        if (control.start)
            control.start(0, 0);
        return;
    }
    ResetVideo();
}

void VXOBSApp::onAspectRatioChanged(const AspectRatioType &val, const AspectRatioType & /*oldVal*/)
{
    qInfo() << "Aspect ratio changed to:" << int(val);
    resetVideoAroundCapture();
}

// canvasFps is stored first because videoSettings reads it during the reset.
void VXOBSApp::onFpsChanged(int fps)
{
    qInfo() << "Forced FPS change to:" << fps;
    canvasFps = uint32_t(fps);
    resetVideoAroundCapture();
}

// Zero sides are rejected before any reset. The preview scale is recomputed afterwards because the
// base width may have changed.
void VXOBSApp::onOBSCanvasResolution(const std::pair<int, int> &resolution)
{
    qInfo() << "Forced resolution change to:" << resolution;
    if (!storeCanvasResolution(resolution))
        return;
    resetVideoAroundCapture();
    updatePreviewScale();
}

// Base and output both take the one resolution; if either side is zero, nothing is stored.
bool VXOBSApp::storeCanvasResolution(const std::pair<int, int> &resolution)
{
    if (resolution.first == 0 || resolution.second == 0) {
        qWarning() << "Invalid resluton " << resolution;
        return false;
    }
    canvasOutputWidth = uint32_t(resolution.first);
    base_width_ = uint32_t(resolution.first);
    canvasOutputHeight = uint32_t(resolution.second);
    canvasBaseHeight = uint32_t(resolution.second);
    return true;
}

void VXOBSApp::followCanvasSettingsAfterStart(const obs_video_info &ovi)
{
    // The reset took the canvas settings when it began; the frame rate and
    // the resolution are kept on the bus, the aspect ratio in the settings.
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    // A frame rate of zero or less on the bus is ignored.
    const int fps = bus->OBSCanvasFPS();
    if (fps > 0 && uint32_t(fps) != canvasFps) {
        qInfo() << "Forced FPS change to:" << fps;
        canvasFps = uint32_t(fps);
    }
    const std::pair<int, int> resolution = bus->OBSCanvasResolution();
    if (uint32_t(resolution.first) != base_width_ || uint32_t(resolution.first) != canvasOutputWidth
        || uint32_t(resolution.second) != canvasBaseHeight || uint32_t(resolution.second) != canvasOutputHeight) {
        qInfo() << "Forced resolution change to:" << resolution;
        storeCanvasResolution(resolution);
    }
    // The same canvas again would hold the GUI thread about as long as the
    // first reset, for nothing, just as the window has shown.
    const CanvasSize size =
        canvasSize(landscapeCanvas(), base_width_, canvasBaseHeight, canvasOutputWidth, canvasOutputHeight);
    // ovi holds the swapped and replaced sizes, so the comparison is made against canvasSize's
    // result rather than the raw fields. For example, starting at 30 fps with 60 on the bus
    // triggers a reset.
    if (ovi.fps_num != canvasFps || ovi.base_width != size.baseWidth || ovi.base_height != size.baseHeight
        || ovi.output_width != size.outputWidth || ovi.output_height != size.outputHeight)
        resetVideoAroundCapture();
    updatePreviewScale();
    // followOutputs runs whether or not a reset happened.
    if (const CanvasCaptureControl control = currentCaptureControl(); control.followOutputs)
        control.followOutputs();
}

// The scale is the item's width in device pixels divided by base_width_. For example, 960 logical
// pixels at DPR 2 is 1920 pixels, and with a base of 1920 the scale is 1.0.
void VXOBSApp::updatePreviewScale()
{
    if (!canvasPreviewItem_) {
        // The camera pages, the canvas item among them, come with the first
        // camera: the item publishes its scale when it is made.
        qInfo() << "[PreviewScale] no canvas item yet, skip";
        return;
    }
    if (base_width_ == 0) {
        qWarning() << "[PreviewScale] base_width_ is 0, skip";
        return;
    }
    const QQuickWindow *window = canvasPreviewItem_->window();
    // An item not yet in a window is measured at a ratio of 1.
    const double dpr = window ? window->effectiveDevicePixelRatio() : 1.0;
    const double logicalWidth = canvasPreviewItem_->width();
    const double itemPixelW = logicalWidth * dpr;
    previewScale_ = float(itemPixelW) / float(base_width_);
    qInfo() << "[PreviewScale] itemLogicW=" << logicalWidth << " dpr=" << dpr << " itemPixelW=" << itemPixelW
            << " base_width_=" << base_width_ << " => previewScale=" << previewScale_;
    VXGlobalSignalSlot::getInstance()->setPreviewScale(previewScale_);
}

// The item gets the recorded size only after a successful reset has set pendingW/pendingH.
void VXOBSApp::setCanvasPreviewItem(CanvasPreviewItemBase *item)
{
    canvasPreviewItem_ = item;
    if (item && pendingW >= 1 && pendingH >= 1)
        item->initObsSide(pendingW, pendingH);
    if (!item || !obsInitialized_)
        return;
    // Made after the engine's start (the camera pages come with the first
    // camera): the start published the scale of no item, so this one's is
    // published now, or once the layout has given it a width.
    if (item->width() > 0) {
        updatePreviewScale();
        return;
    }
    // The connection is held in a shared_ptr so the lambda can disconnect itself after its first
    // useful call.
    auto pending = std::make_shared<QMetaObject::Connection>();
    *pending = connect(item, &QQuickItem::widthChanged, this, [this, item, pending] {
        // Ignores width changes from an item that has since been replaced, and widths that are
        // still zero.
        if (item != canvasPreviewItem_ || item->width() <= 0)
            return;
        disconnect(*pending);
        updatePreviewScale();
    });
}

// Unlike the canvas item, this one publishes no scale. It is told of a completed start if it is
// registered after that start. A null item returns after the warning.
void VXOBSApp::setPtzFramePreviewItem(CanvasPreviewItemBase *item)
{
    qInfo() << "[PtzPiP] setPtzFramePreviewItem: item=" << static_cast<void *>(item) << "pendingW=" << pendingW
            << "pendingH=" << pendingH;
    ptzFramePreviewItem_ = item;
    if (item && pendingW > 0 && pendingH > 0) {
        qInfo() << "[PtzPiP] setPtzFramePreviewItem: calling initObsSide" << pendingW << "x" << pendingH;
        item->initObsSide(pendingW, pendingH);
    } else {
        qWarning() << "[PtzPiP] setPtzFramePreviewItem: initObsSide SKIPPED"
                   << "(item=" << static_cast<void *>(item) << "pendingW=" << pendingW << ")";
        if (!item)
            return;
    }
    if (obsInitialized_) {
        qInfo() << "[PtzPiP] setPtzFramePreviewItem: OBS already initialized, notifyObsInitComplete";
        item->notifyObsInitComplete();
    }
}

// The first call seeds previous and sees a difference of about zero. previous.exchange swaps in
// the new time atomically, so concurrent calls each measure against a distinct previous frame.
void frameIntervalProbe(void * /*param*/, uint32_t /*cx*/, uint32_t /*cy*/)
{
    static std::atomic<int64_t> previous{int64_t(vx::engineclock::nowNs())};
    const int64_t now = int64_t(vx::engineclock::nowNs());
    const int64_t diff = now - previous.exchange(now);
    // A zero or negative difference is skipped, so the division below never divides by zero.
    if (diff <= 0)
        return;
    // With a difference of 33,333,333 ns, the interval is about 33.3 ms and the rate about 30 fps.
    const float interval = float(diff) / 1000000.0f;
    const float fps = 1000000000.0f / float(diff);
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    bus->setOBSFPSInterval(double(interval));
    bus->setOBSFPSStatistics(double(fps));
}
