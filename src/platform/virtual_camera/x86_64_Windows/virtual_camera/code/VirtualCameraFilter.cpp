/*
 * Implements the source filter that a camera host sees. The constructor reads the canvas size and
 * fps from the shared frame block, or assumes a landscape 1920x1080 at 30. It then builds six
 * modes, creates the output pin and allocates the frame buffers. outputFrame fills each sample it
 * gets with the newest stream frame, or a placeholder picture from a PNG beside the library, or a
 * gray fill, in that order of preference. A recursive mutex guards modes, pixel formats, the
 * current mode, buffers and statistics, and methods lock it again when calling one another.
 */
#include "VirtualCameraFilter.h"

#include "PlaceholderPicture.h"
#include "VirtualCameraPin.h"
#include "dllmain.h"
#include "logger.h"

#include "dshow/libloaderapi.h"
#include "dshow/wstring.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {

// The largest side of any mode in either orientation: the scaling target
// is allocated once at this size.
constexpr int kScaledFrameSide = 3840;

// File name joined to this library's own directory by placeholderPath.
constexpr char kPlaceholderName[] = "placeholder.png";

// Fractional milliseconds since `since` on the steady clock; for example, 2,500,000 ns gives 2.5.
double elapsedMs(std::chrono::steady_clock::time_point since)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since);
    return static_cast<double>(ns.count()) / 1000000.0;
}

// Copies `rows` rows of `width` bytes from a plane with `stride` into a
// tightly packed destination.
void copyRows(std::uint8_t *dst, const std::uint8_t *src, int stride, int width, int rows)
{
    // Offsets are widened before multiplying so large planes do not overflow int. Stride padding
    // beyond `width` is dropped; for example, a YUY2 row 1920 pixels wide copies 3840 bytes.
    for (int row = 0; row < rows; ++row)
        std::memcpy(dst + static_cast<std::size_t>(row) * width, src + static_cast<std::ptrdiff_t>(row) * stride,
                    static_cast<std::size_t>(width));
}

} // namespace

// For example, "1920x1080@30".
std::string FormatMode(const VideoMode &mode)
{
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" + std::to_string(mode.fps);
}

VirtualCameraFilter::VirtualCameraFilter(REFCLSID clsid, LPUNKNOWN outer, HRESULT *phr)
    : CSource(u"TAVRO STUDIO Virtual Camera", outer, clsid, phr)
{
    VX_LOG(std::string("VirtualCameraFilter ctor 1, build ") + __DATE__ + " " + __TIME__);
    ++serverRefCount;

    // Landscape 1920x1080 at 30 fps is used only when the block cannot be opened. Otherwise the
    // announced canvas replaces it.
    std::pair<std::uint32_t, std::uint32_t> canvas{1920, 1080};
    std::uint32_t canvasFps = 30;
    if (reader_.opened() || reader_.open()) {
        const auto [width, height] = reader_.inputResolution();
        canvas = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        canvasFps = reader_.fps();
        VX_LOG("Canvas format: " + std::to_string(width) + "x" + std::to_string(height) + "@"
               + std::to_string(canvasFps));
    } else {
        VX_LOG("Shared memory unavailable, assume landscape canvas at default fps");
    }
    buildModes(canvas);
    // The freshly built list starts with 1280x720@30, or 720x1280@30 for a portrait canvas.
    currentMode_ = modes_.front();
    if (canvasFps < 60) {
        VX_LOG("Canvas fps is " + std::to_string(canvasFps) + ", host picking 60fps will get duplicated frames");
    }
    pin_ = std::make_unique<VirtualCameraPin>(this, phr);
    // If initFrame fails, frame_ or scaledFrame_ stays null, and loadStreamFrame skips the paths
    // that need them.
    initFrame();
    VX_LOG("VirtualCameraFilter ctor 2");
}

VirtualCameraFilter::~VirtualCameraFilter()
{
    // A host that lets go of a running filter: its streaming thread must end
    // before the frame buffers it writes from go away.
    if (!IsStopped())
        Stop();
    // Freed only after Stop, and before frame_ and the pin, so no streaming work uses the buffers
    // after they are gone.
    freeScaledFrame();
    // Balances the increment in the constructor.
    --serverRefCount;
    VX_LOG("VirtualCameraFilter dtor");
    frame_.reset();
    pin_.reset();
}

HRESULT VirtualCameraFilter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    // Only these two interfaces are answered by the pin, and only while it exists. Every other
    // interface goes to CSource.
    if ((riid == IID_IAMStreamConfig || riid == IID_IKsPropertySet) && pin_)
        return pin_->QueryInterface(riid, ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// The private SharedFrame copy, about 12 MB, is allocated with nothrow; format kPixelFormatNone
// marks that no frame has been read into it. The scaling target is 3840x3840 in the current output
// format with alignment 1, so every mode fits in either orientation. For a 4:2:0 format that is
// 3840*3840*1.5 = 22,118,400 bytes.
bool VirtualCameraFilter::initFrame()
{
    std::lock_guard lock(mutex_);
    frame_.reset(new (std::nothrow) SharedFrame());
    if (!frame_)
        return false;
    frame_->format = kPixelFormatNone;
    // Handles a null frame, so this is a no-op both in the constructor and after
    // setOutputPixelFormat has freed the frame already.
    freeScaledFrame();
    scaledFrame_ = av_frame_alloc();
    if (!scaledFrame_)
        return false;
    scaledFrame_->format = outputPixelFormat_;
    scaledFrame_->width = kScaledFrameSide;
    scaledFrame_->height = kScaledFrameSide;
    const int result = av_image_alloc(scaledFrame_->data, scaledFrame_->linesize, kScaledFrameSide,
                                      kScaledFrameSide, static_cast<AVPixelFormat>(outputPixelFormat_), 1);
    if (result < 0) {
        char text[64] = {};
        av_strerror(result, text, sizeof text);
        VX_LOG(std::string("av_image_alloc failed:") + text);
        av_frame_free(&scaledFrame_);
        return false;
    }
    return true;
}

void VirtualCameraFilter::freeScaledFrame()
{
    if (!scaledFrame_)
        return;
    // av_image_alloc places all planes in one buffer that starts at data[0]. Freeing that pointer
    // releases every plane before the AVFrame itself is freed.
    av_freep(&scaledFrame_->data[0]);
    av_frame_free(&scaledFrame_);
}

void VirtualCameraFilter::buildModes(std::pair<std::uint32_t, std::uint32_t> canvas)
{
    std::lock_guard lock(mutex_);
    // Only a strictly taller canvas counts as portrait, so a square canvas gets landscape modes.
    const bool portrait = canvas.first < canvas.second;
    static constexpr VideoMode kLandscape[] = {{1280, 720, 30},  {1280, 720, 60},  {1920, 1080, 30},
                                               {1920, 1080, 60}, {2560, 1440, 30}, {3840, 2160, 30}};
    // Rebuilding discards any order set by promoteMode. In portrait each mode swaps its sides, for
    // example 1920x1080@60 becomes 1080x1920@60.
    modes_.clear();
    for (const VideoMode &mode : kLandscape)
        modes_.push_back(portrait ? VideoMode{mode.height, mode.width, mode.fps} : mode);
}

bool VirtualCameraFilter::findMode(std::int32_t width, std::int32_t height, std::int64_t avgTimePerFrame,
                                   VideoMode *mode)
{
    std::lock_guard lock(mutex_);
    for (const VideoMode &candidate : modes_) {
        // avgTimePerFrame is in DirectShow's 100 ns units, so the interval in nanoseconds is
        // divided by 100. Width, height and that interval must all match exactly, and `mode` may
        // be null when only the answer is wanted.
        const auto interval = static_cast<std::int64_t>(FrameIntervalNs(static_cast<std::uint32_t>(candidate.fps)) / 100);
        if (candidate.width == width && candidate.height == height && interval == avgTimePerFrame) {
            if (mode)
                *mode = candidate;
            return true;
        }
    }
    return false;
}

bool VirtualCameraFilter::isModeSupported(const VideoMode &mode)
{
    std::lock_guard lock(mutex_);
    return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

// Logs before locking. The recursive mutex lets isModeSupported lock again below.
bool VirtualCameraFilter::setCurrentMode(const VideoMode &mode)
{
    VX_LOG("VirtualCameraFilter::setCurrentMode " + FormatMode(mode));
    std::lock_guard lock(mutex_);
    if (isModeSupported(mode)) {
        currentMode_ = mode;
        return true;
    }
    // An unsupported request falls back by its own orientation, with width >= height counting as
    // landscape. For example, 640x480@30 becomes 1920x1080@30, which is accepted with a landscape
    // canvas. With a portrait canvas the fallback is not in the list, so the call returns false
    // and leaves the mode unchanged.
    const VideoMode fallback = static_cast<std::uint32_t>(mode.width) >= static_cast<std::uint32_t>(mode.height)
        ? VideoMode{1920, 1080, 30}
        : VideoMode{1080, 1920, 30};
    if (!isModeSupported(fallback))
        return false;
    VX_LOG("setCurrentMode: unsupported, fallback to " + FormatMode(fallback));
    currentMode_ = fallback;
    return true;
}

void VirtualCameraFilter::setOutputPixelFormat(std::int32_t pixelFormat)
{
    std::lock_guard lock(mutex_);
    // Setting the same format again keeps the cached placeholders and buffers.
    if (pixelFormat == outputPixelFormat_)
        return;
    outputPixelFormat_ = pixelFormat;
    // Placeholders cached in the old format are dropped and rebuilt on the next loadPlaceholder.
    // initFrame also replaces the private frame copy and reallocates the scaling target in the new
    // format.
    placeholders_.clear();
    freeScaledFrame();
    initFrame();
    VX_LOG("Output pixel format changed to " + std::to_string(pixelFormat));
}

void VirtualCameraFilter::promoteMode(const VideoMode &mode)
{
    std::lock_guard lock(mutex_);
    const auto it = std::find(modes_.begin(), modes_.end(), mode);
    // A mode that is absent or already first leaves the order unchanged.
    if (it == modes_.end() || it == modes_.begin())
        return;
    modes_.erase(it);
    modes_.push_front(mode);
    VX_LOG("Mode promoted to front: " + FormatMode(mode));
}

void VirtualCameraFilter::promotePixelFormat(std::int32_t pixelFormat)
{
    std::lock_guard lock(mutex_);
    const auto it = std::find(pixelFormats_.begin(), pixelFormats_.end(), pixelFormat);
    // Same rule as promoteMode: an absent or already-first format changes nothing.
    if (it == pixelFormats_.end() || it == pixelFormats_.begin())
        return;
    pixelFormats_.erase(it);
    pixelFormats_.push_front(pixelFormat);
    VX_LOG("Pixel format promoted to front: " + std::to_string(pixelFormat));
}

std::int32_t VirtualCameraFilter::pixelFormatAt(int index, int modeCount)
{
    std::lock_guard lock(mutex_);
    if (pixelFormats_.empty() || modeCount <= 0)
        return 0;
    // Indices enumerate every mode once per pixel format, so index / modeCount picks the format.
    // Negative indices count as 0, and the result is clamped to the last format. With 6 modes and
    // 3 formats, index 7 gives position 1, and index 20 gives 3, clamped to 2.
    const std::size_t position = std::min(static_cast<std::size_t>(std::max(index, 0) / modeCount),
                                          pixelFormats_.size() - 1);
    return pixelFormats_[position];
}

// Returns a reference to the member itself, so later setCurrentMode calls show through it; the
// lock covers only the call.
const VideoMode &VirtualCameraFilter::currentMode()
{
    std::lock_guard lock(mutex_);
    return currentMode_;
}

std::int32_t VirtualCameraFilter::currentFps() const
{
    return currentMode_.fps;
}

std::int32_t VirtualCameraFilter::outputPixelFormat() const
{
    return outputPixelFormat_;
}

int VirtualCameraFilter::modeCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(modes_.size());
}

const std::deque<VideoMode> &VirtualCameraFilter::modes()
{
    std::lock_guard lock(mutex_);
    return modes_;
}

int VirtualCameraFilter::pixelFormatCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(pixelFormats_.size());
}

const std::deque<std::int32_t> &VirtualCameraFilter::pixelFormats()
{
    std::lock_guard lock(mutex_);
    return pixelFormats_;
}

// Exposes the recursive mutex so a caller can hold it across several of these calls.
std::recursive_mutex &VirtualCameraFilter::mutex()
{
    return mutex_;
}

void VirtualCameraFilter::outputFrame(std::uint8_t *memory, std::size_t size)
{
    std::lock_guard lock(mutex_);
    // The frame size comes from the output format and the current mode, not from the block's
    // frame.
    const std::uint64_t frameBytes = FrameSize(outputPixelFormat_, currentMode_.width, currentMode_.height);
    const auto t0 = std::chrono::steady_clock::now();
    ++stats_.total;

    // A sample that cannot hold the whole frame gets no picture: every
    // source writes a whole frame.
    if (frameBytes > size) {
        // Logged once until a sample large enough arrives, which clears the flag below.
        if (!sampleRefused_) {
            VX_LOG("outputFrame: sample of " + std::to_string(size) + " bytes is smaller than the frame ("
                   + std::to_string(frameBytes) + " bytes), refused");
            sampleRefused_ = true;
        }
        std::memset(memory, 0x7F, size);
        return;
    }
    sampleRefused_ = false;
    // Safe to narrow, because frameBytes is at most size here.
    const std::size_t n = static_cast<std::size_t>(frameBytes);

    // loadStreamFrame also returns true when it repeats an earlier frame without writing, so
    // `stream` and the timing include repeats. Only stream results are timed.
    if (loadStreamFrame(memory, n)) {
        if (!streamOk_)
            VX_LOG("outputFrame: loadStreamFrame recovered");
        streamOk_ = true;
        ++stats_.stream;
        const double ms = elapsedMs(t0);
        stats_.totalMs += ms;
        stats_.maxMs = std::max(stats_.maxMs, ms);
        return;
    }
    // Logs only on the change from working to failing, not on every frame.
    if (streamOk_) {
        VX_LOG("outputFrame: loadStreamFrame failed, try placeholder");
        streamOk_ = false;
    }
    if (loadPlaceholder(memory, n)) {
        placeholderOk_ = true;
        return;
    }
    if (placeholderOk_) {
        VX_LOG("outputFrame: placeholder failed, gray frame");
        placeholderOk_ = false;
    }
    // The gray fill covers the whole sample whatever the output format.
    std::memset(memory, 0x7F, size);
}

bool VirtualCameraFilter::loadStreamFrame(std::uint8_t *memory, std::size_t n)
{
    std::lock_guard lock(mutex_);
    // The block is opened lazily, so a writer that starts after the filter is picked up on the
    // next frame.
    if (!reader_.opened())
        reader_.open();
    if (!reader_.opened() || !reader_.isWriterAlive())
        return false;

    const int width = currentMode_.width;
    const int height = currentMode_.height;
    // First path: the reader writes straight into the sample when the block's frame already has
    // the mode's size. It converts to NV12 or YUY2 when needed.
    if (reader_.deliver(memory, n, {width, height}, outputPixelFormat_)) {
        hasStreamFrame_ = true;
        ++stats_.fast;
        return true;
    }

    // Second path: a private copy of the frame. A same-size I420 frame is copied as is, with n
    // capped at the data area.
    if (frame_ && reader_.readTo(frame_.get())) {
        if (static_cast<std::int64_t>(frame_->width) == width && static_cast<std::int64_t>(frame_->height) == height
            && outputPixelFormat_ == kPixelFormatI420) {
            std::memcpy(memory, frame_->data, std::min(n, kSharedFrameDataSize));
            return true;
        }
        const std::uint64_t frameBytes = FrameSize(outputPixelFormat_, width, height);
        // Third path: FFmpeg scaling into scaledFrame_. It runs only when the sample holds the
        // full frame in the output format.
        if (scaledFrame_ && n >= frameBytes
            && ScaleFrame(scaleCache_, frame_.get(), scaledFrame_, {width, height}, outputPixelFormat_)) {
            // The planes are packed tightly. YUY2 is one plane of 2 bytes per pixel. NV12 is Y
            // followed by an interleaved chroma plane of width bytes by height/2 rows. I420 is Y,
            // then U, then V, each chroma plane (w/2)x(h/2). For 1280x720 that gives luma 921,600,
            // U at 921,600, V at 1,152,000, and 1,382,400 bytes in total.
            const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            switch (outputPixelFormat_) {
            case kPixelFormatYUY2:
                copyRows(memory, scaledFrame_->data[0], scaledFrame_->linesize[0], 2 * width, height);
                break;
            case kPixelFormatNV12:
                copyRows(memory, scaledFrame_->data[0], scaledFrame_->linesize[0], width, height);
                copyRows(memory + luma, scaledFrame_->data[1], scaledFrame_->linesize[1], width, height / 2);
                break;
            default: {
                const std::size_t chroma = static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2);
                copyRows(memory, scaledFrame_->data[0], scaledFrame_->linesize[0], width, height);
                copyRows(memory + luma, scaledFrame_->data[1], scaledFrame_->linesize[1], width / 2, height / 2);
                copyRows(memory + luma + chroma, scaledFrame_->data[2], scaledFrame_->linesize[2], width / 2,
                         height / 2);
                break;
            }
            }
            hasStreamFrame_ = true;
            ++stats_.scale;
            return true;
        }
    }
    if (!frame_) {
        VX_LOG("loadStreamFrame 6");
        return false;
    }
    // After at least one stream frame, a failed read returns true without writing `memory`, so the
    // sample keeps its existing bytes.
    if (hasStreamFrame_) {
        ++stats_.repeat;
        return true;
    }
    return false;
}

std::string VirtualCameraFilter::placeholderPath() const
{
    WCHAR module[MAX_PATH] = {};
    GetModuleFileNameW(ModuleHandle(), module, MAX_PATH);
    std::u16string path(module);
    // Without its own path the library looks nowhere else for the picture.
    if (path.empty())
        return {};
    // Keeps the module path up to and including the last '/' and appends the picture's name. The
    // result is limited to MAX_PATH - 1 characters before conversion to UTF-8.
    const std::size_t slash = path.rfind(u'/');
    if (slash != std::u16string::npos)
        path.resize(slash + 1);
    path += tavro::dshow::Utf8ToUtf16(kPlaceholderName);
    if (path.size() > MAX_PATH - 1)
        path.resize(MAX_PATH - 1);
    return tavro::dshow::Utf16ToUtf8(path);
}

bool VirtualCameraFilter::loadPlaceholder(std::uint8_t *memory, std::size_t n)
{
    std::lock_guard lock(mutex_);
    // The cache is built once for every mode's resolution. If the picture fails to load, the cache
    // stays empty and the next call tries again.
    if (placeholders_.empty()) {
        VX_LOG("loadPlaceholder: generating placeholder, fmt=" + std::to_string(outputPixelFormat_));
        const std::string path = placeholderPath();
        // The decoder stands where the platform's picture library is started
        // and shut down around each generation.
        VX_LOG("loadPlaceholder: GdiplusStartup");
        PictureDecoder decoder;
        if (!decoder.startup()) {
            VX_LOG("loadPlaceholder: GdiplusStartup failed");
            return false;
        }
        VX_LOG("loadPlaceholder: GdiplusStartup ok");
        PlaceholderPicture picture;
        if (decoder.load(path, &picture)) {
            for (const VideoMode &mode : modes_) {
                const std::pair<std::int32_t, std::int32_t> resolution{mode.width, mode.height};
                // Modes that differ only in fps share one entry. The six default modes give four
                // entries: 1280x720, 1920x1080, 2560x1440 and 3840x2160.
                if (placeholders_.count(resolution))
                    continue;
                const int w = mode.width;
                const int h = mode.height;
                std::vector<std::uint8_t> canvas;
                if (!DrawPlaceholder(picture, w, h, &canvas))
                    continue;
                // The picture is drawn as RGB24 at the mode's size and converted to the output
                // format. srcSize is used only in the log line.
                const std::uint64_t srcSize = FrameSize(kPixelFormatRGB24, w, h);
                const std::uint64_t dstSize = FrameSize(outputPixelFormat_, w, h);
                std::vector<std::uint8_t> converted(static_cast<std::size_t>(dstSize), 0);
                VX_LOG("loadPlaceholder: ScalePixelFormatFromRgb24 " + std::to_string(w) + "x" + std::to_string(h)
                       + " srcSize=" + std::to_string(srcSize) + " dstSize=" + std::to_string(dstSize));
                if (ScalePixelFormatFromRgb24(w, h, canvas.data(), canvas.size(), converted.data(), converted.size(),
                                              outputPixelFormat_)) {
                    VX_LOG("loadPlaceholder: ScalePixelFormatFromRgb24 ok");
                    placeholders_.emplace(resolution, std::move(converted));
                } else {
                    VX_LOG("loadPlaceholder: ScalePixelFormatFromRgb24 failed");
                }
            }
        }
        VX_LOG("loadPlaceholder: GdiplusShutdown");
        decoder.shutdown();
        VX_LOG("loadPlaceholder: GdiplusShutdown done, mapSize=" + std::to_string(placeholders_.size()));
    }
    // A missing entry, for example after a failed draw or conversion, makes the caller fall back
    // to gray.
    const auto entry = placeholders_.find({currentMode_.width, currentMode_.height});
    if (entry == placeholders_.end()) {
        VX_LOG("loadPlaceholder: no entry for current resolution");
        return false;
    }
    // Copies at most n bytes, and no more than the cached frame holds.
    std::memcpy(memory, entry->second.data(), std::min(n, entry->second.size()));
    return true;
}

void VirtualCameraFilter::resetFrameStats()
{
    std::lock_guard lock(mutex_);
    // Resets every counter and timing together.
    stats_ = FrameStats{};
}

void VirtualCameraFilter::logFrameStats(const std::string &prefix)
{
    std::lock_guard lock(mutex_);
    char output[64];
    // The average covers only stream samples, and it is 0 when there were none. "placeholder or
    // gray" is total minus stream, so it also counts refused samples.
    std::snprintf(output, sizeof output, "avg %.2fms max %.2fms",
                  stats_.stream == 0 ? 0.0 : stats_.totalMs / static_cast<double>(stats_.stream), stats_.maxMs);
    VX_LOG(prefix + " frame stats, total: " + std::to_string(stats_.total) + ", stream: "
           + std::to_string(stats_.stream) + ", placeholder or gray: " + std::to_string(stats_.total - stats_.stream)
           + ", fmt: " + std::to_string(outputPixelFormat_) + ", res: " + FormatMode(currentMode_)
           + ", path fast/scale/repeat: " + std::to_string(stats_.fast) + "/" + std::to_string(stats_.scale) + "/"
           + std::to_string(stats_.repeat) + ", output " + output);
}

} // namespace vx
