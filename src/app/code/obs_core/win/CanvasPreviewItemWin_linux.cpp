// The OpenGL halves of the canvas preview: the engine's picture is staged
// and copied into the CPU frame slot on the engine's graphics thread, and
// uploaded into a texture of Qt's OpenGL context on the render thread.

#include "CanvasPreviewItemWin.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtQuick/qsgtexture_platform.h>

#include <obs.h>

#include <cstring>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace {

// Far beyond one upload of the slot's picture on the Qt side.
constexpr int kRetireWaitMs = 1000;

void logAdapter(const char *prefix, const GpuPlatform::Readback &adapter, quint64 vramBytes)
{
    qInfo() << prefix << adapter.name << "LUID=" << adapter.luid.HighPart << adapter.luid.LowPart
            << "VRAM=" << vramBytes / (1024 * 1024) << "MB";
}

// Desktop OpenGL takes BGRA bytes fastest as packed 32-bit texels (the
// drivers' native layout); OpenGL ES knows only bytes.
GLenum uploadType(const QOpenGLContext &context)
{
    return context.isOpenGLES() ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT_8_8_8_8_REV;
}

// The display texture's format. Desktop OpenGL gets an unsized one, so that
// the driver stores the texels in the BGRA order they are uploaded in: a
// sized GL_RGBA8 made a software renderer reorder every texel of every
// upload, ten times the copy's own cost on llvmpipe. OpenGL ES names BGRA
// itself.
GLint displayFormat(const QOpenGLContext &context)
{
    return context.isOpenGLES() ? GL_BGRA : GL_RGBA;
}

quint64 dedicatedMemory(GpuPlatform &platform, const GpuAdapterInfo::LUID &luid)
{
    for (const auto &adapter : platform.enumerateAdapters()) {
        if (adapter && adapter->luid == luid)
            return adapter->dedicatedVideoMemory;
    }
    return 0;
}

} // namespace

// --- engine side ---------------------------------------------------------------------

bool CanvasPreviewItemWin::acquireObsDevice()
{
    obsDevice = gs_get_context();
    if (!obsDevice) {
        qCritical() << "[CanvasPreviewWin] gs_get_context() returned nullptr";
        return false;
    }
    // Inside the engine's graphics context: its OpenGL context is current.
    if (const std::shared_ptr<GpuPlatform> platform = GpuAdapterSelector::getInstance().currentPlatform())
        obsAdapter = platform->currentContextAdapter();
    qInfo() << "[CanvasPreviewWin] acquireObsDevice OK  obsDevice=" << static_cast<void *>(obsDevice)
            << "adapter=" << (obsAdapter.ok ? obsAdapter.name : obsAdapter.failure);
    return true;
}

bool CanvasPreviewItemWin::createSharedTexture(int width, int height)
{
    std::shared_ptr<PreviewFrameSlot> slot = PreviewFrameSlot::create(width, height);
    if (!slot)
        return false;
    // The Qt side may still hold the old slot until it sees the new one:
    // it reads no more of the surface lent to it.
    retireSlot();
    {
        std::lock_guard lock(slotMutex);
        sharedTex_ = std::move(slot);
        sharedHandle.store(sharedTex_->generation());
    }
    sharedTexWidth.store(width);
    sharedTexHeight.store(height);
    return true;
}

void CanvasPreviewItemWin::retireSlot()
{
    if (!sharedTex_)
        return;
    if (!sharedTex_->retire(kRetireWaitMs)) {
        // Freed under the Qt side's upload it would be read after its
        // release: left mapped instead.
        qWarning() << "[CanvasPreviewWin] frame slot still held by the Qt side after" << kRetireWaitMs
                   << "ms, its staging surface is left behind";
        if (lentSurface >= 0)
            stageSurfaces[lentSurface] = nullptr;
        lentSurface = -1;
        return;
    }
    if (lentSurface >= 0)
        gs_stagesurface_unmap(stageSurfaces[lentSurface]);
    lentSurface = -1;
}

void CanvasPreviewItemWin::destroyEngineResources()
{
    retireSlot();
    for (gs_stage_surface *&surface : stageSurfaces) {
        gs_stagesurface_destroy(surface);
        surface = nullptr;
    }
    std::lock_guard lock(slotMutex);
    sharedTex_.reset();
    sharedHandle.store(0);
}

CanvasPreviewItemWin::StageResult CanvasPreviewItemWin::stageIntoSlot(gs_texture *texture, int frameNumber,
                                                                      bool onlyIfChanged)
{
    PreviewFrameSlot *slot = sharedTex_.get();
    if (!slot)
        return StageResult::Failed;
    const bool logThis = frameNumber % 300 == 0;
    const uint32_t width = uint32_t(slot->width());
    const uint32_t height = uint32_t(slot->height());

    const std::uint32_t hr = slot->acquireSync(0, 0);
    if (hr != PreviewFrameSlot::kOk) {
        if (logThis)
            qWarning() << "[CanvasPreviewWin] onObsFrame #" << frameNumber << "AcquireSync(0,0) skipped hr=0x" << Qt::hex
                       << hr;
        return StageResult::Failed;
    }
    // The slot is the engine's now: Qt reads neither surface.
    const int next = lentSurface == 0 ? 1 : 0;
    gs_stage_surface *&surface = stageSurfaces[next];
    if (surface
        && (gs_stagesurface_get_width(surface) != width || gs_stagesurface_get_height(surface) != height)) {
        gs_stagesurface_destroy(surface);
        surface = nullptr;
    }
    if (!surface)
        surface = gs_stagesurface_create(width, height, GS_BGRA);
    if (!surface) {
        slot->releaseSync(0);
        if (logThis)
            qWarning() << "[CanvasPreviewWin] onObsFrame #" << frameNumber << "gs_stagesurface_create failed";
        return StageResult::Failed;
    }
    gs_stage_texture(surface, texture);
    uint8_t *data = nullptr;
    uint32_t linesize = 0;
    if (!gs_stagesurface_map(surface, &data, &linesize) || linesize < width * 4) {
        if (data)
            gs_stagesurface_unmap(surface);
        slot->releaseSync(0);
        if (logThis)
            qWarning() << "[CanvasPreviewWin] onObsFrame #" << frameNumber << "gs_stagesurface_map failed";
        return StageResult::Failed;
    }
    // The slot still shows the picture last handed to Qt: an equal one
    // needs no redraw.
    if (onlyIfChanged && lentSurface >= 0) {
        uint32_t row = 0;
        while (row < height
               && std::memcmp(slot->pixels() + std::size_t(row) * std::size_t(slot->stride()),
                              data + std::size_t(row) * linesize, width * 4)
                      == 0)
            ++row;
        if (row == height) {
            gs_stagesurface_unmap(surface);
            slot->releaseSync(0);
            return StageResult::Unchanged;
        }
    }
    // Handed over, not copied: Qt uploads straight from the mapped surface,
    // which stays mapped until the next picture replaces it in the slot.
    slot->lend(data, int(linesize));
    if (lentSurface >= 0)
        gs_stagesurface_unmap(stageSurfaces[lentSurface]);
    lentSurface = next;
    slot->releaseSync(1);
    return StageResult::Copied;
}

// --- Qt side -----------------------------------------------------------------------------

bool CanvasPreviewItemWin::initQtSide()
{
    QQuickWindow *w = window();
    if (sharedHandle.load() == 0 || !w)
        return false;
    QSGRendererInterface *iface = w->rendererInterface();
    auto *context = iface ? static_cast<QOpenGLContext *>(
                                iface->getResource(w, QSGRendererInterface::OpenGLContextResource))
                          : nullptr;
    if (!context || QOpenGLContext::currentContext() != context) {
        qCritical() << "[CanvasPreviewWin] initQtSide: failed to get Qt OpenGL context";
        return false;
    }
    qtDevice = context;

    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    qInfo() << "[CanvasPreviewWin] initQtSide: window=" << name << "rhiApi=" << int(iface->graphicsApi())
            << "(OpenGL=" << int(QSGRendererInterface::OpenGL) << ")";
    qInfo() << "[CanvasPreviewWin] initQtSide: obsDevice=" << static_cast<void *>(obsDevice)
            << "qtDevice=" << static_cast<void *>(qtDevice);

    if (const std::shared_ptr<GpuPlatform> platform = GpuAdapterSelector::getInstance().currentPlatform()) {
        const GpuPlatform::Readback qtAdapter = platform->currentContextAdapter();
        if (obsAdapter.ok && qtAdapter.ok) {
            logAdapter("[CanvasPreviewWin] initQtSide: OBS adapter:", obsAdapter, dedicatedMemory(*platform, obsAdapter.luid));
            logAdapter("[CanvasPreviewWin] initQtSide: Qt  adapter:", qtAdapter, dedicatedMemory(*platform, qtAdapter.luid));
            if (obsAdapter.luid == qtAdapter.luid) {
                qInfo() << "[CanvasPreviewWin] initQtSide: same adapter (LUID match) — shared texture OK";
            } else {
                qCritical() << "[CanvasPreviewWin] initQtSide: *** DIFFERENT adapters (LUID mismatch) *** — the "
                               "preview copies through the CPU and costs more! Please set the GPU preference for "
                               "TAVRO STUDIO so that Qt and the engine use the same adapter";
            }
        } else {
            qWarning() << "[CanvasPreviewWin] initQtSide: failed to query adapter desc (obs=" << obsAdapter.ok
                       << "qt=" << qtAdapter.ok << ")";
        }
    }

    {
        std::lock_guard lock(slotMutex);
        qtSharedTex = sharedTex_;
    }
    if (!qtSharedTex) {
        qCritical() << "[CanvasPreviewWin] initQtSide: frame slot gone";
        return false;
    }
    const int width = qtSharedTex->width();
    const int height = qtSharedTex->height();

    if (context->isOpenGLES() && !context->hasExtension("GL_EXT_texture_format_BGRA8888")) {
        qCritical() << "[CanvasPreviewWin] initQtSide: OpenGL ES without BGRA textures";
        qtSharedTex.reset();
        return false;
    }
    const GLuint texture = createDisplayTexture(*context, width, height);
    if (texture == 0) {
        qtSharedTex.reset();
        return false;
    }
    qtDisplayTex_ = texture;
    qtDisplaySize = QSize(width, height);

    sgTexture = QNativeInterface::QSGOpenGLTexture::fromNative(texture, w, qtDisplaySize, {});
    if (!sgTexture) {
        qCritical() << "[CanvasPreviewWin] QSGOpenGLTexture::fromNative failed";
        context->functions()->glDeleteTextures(1, &texture);
        qtDisplayTex_ = 0;
        qtSharedTex.reset();
        return false;
    }

    qtOpenedHandle = qtSharedTex->generation();
    qtSideReady.store(true);
    qInfo() << "[CanvasPreviewWin] Qt side ready:" << width << "x" << height;
    return true;
}

unsigned int CanvasPreviewItemWin::createDisplayTexture(QOpenGLContext &context, int width, int height)
{
    QOpenGLFunctions *gl = context.functions();
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, displayFormat(context), width, height, 0, GL_BGRA, uploadType(context),
                     nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    const GLenum error = gl->glGetError();
    if (texture == 0 || error != GL_NO_ERROR) {
        qCritical() << "[CanvasPreviewWin] " << "glTexImage2D(qtDisplayTex_)" << "error=0x" << Qt::hex << error;
        if (texture)
            gl->glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

bool CanvasPreviewItemWin::qtContextChanged(int paint)
{
    QQuickWindow *w = window();
    if (!qtDevice || !w || !w->rendererInterface())
        return false;
    auto *current = static_cast<QOpenGLContext *>(
        w->rendererInterface()->getResource(w, QSGRendererInterface::OpenGLContextResource));
    if (!current || current == qtDevice)
        return false;
    qInfo() << "[CanvasPreviewWin] updatePaintNode #" << paint
            << "OpenGL context changed (window switch), rebuilding Qt side  old=" << static_cast<void *>(qtDevice)
            << " new=" << static_cast<void *>(current);
    return true;
}

bool CanvasPreviewItemWin::uploadFromSlot(int)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || context != qtDevice || !qtDisplayTex_)
        return false;
    const std::uint8_t *pixels = qtSharedTex->pixels();
    if (!pixels)
        return false;
    QOpenGLFunctions *gl = context->functions();
    const int width = qtSharedTex->width();
    const int height = qtSharedTex->height();
    const int stride = qtSharedTex->stride();
    const bool rowLength = !context->isOpenGLES() || context->format().majorVersion() >= 3;
    gl->glBindTexture(GL_TEXTURE_2D, qtDisplayTex_);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (rowLength)
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    if (rowLength || stride == width * 4) {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, uploadType(*context), pixels);
    } else {
        // OpenGL ES 2 knows no row length: padded rows go one by one.
        for (int row = 0; row < height; ++row)
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, 1, GL_BGRA, uploadType(*context),
                                pixels + std::size_t(row) * std::size_t(stride));
    }
    if (rowLength)
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void CanvasPreviewItemWin::releaseQtResources()
{
    delete sgTexture;
    sgTexture = nullptr;
    // Off the render thread (a forced release, the destructor) Qt's context
    // is not current here: its teardown frees the texture with it.
    if (qtDisplayTex_ && qtDevice && QOpenGLContext::currentContext() == qtDevice)
        qtDevice->functions()->glDeleteTextures(1, &qtDisplayTex_);
    qtDisplayTex_ = 0;
    qtDisplaySize = {};
    qtSharedTex.reset();
}
