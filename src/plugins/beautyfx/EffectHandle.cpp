/*
 * Runs one effect SDK handle on its own GL thread. taskQueue's worker runs init when initialize
 * starts it and teardown when the queue stops, and frame work is handed to it with Wait so the
 * caller blocks until the frame is done. Two frame paths share processFrame. setInput with a CPU
 * buffer uploads the pixels, converts them to RGBA when needed, processes into outputTexture and
 * reads the result into outputBuffer in the caller's format, either at once or one frame late
 * through two pixel pack buffers. setInput with two shared textures moves the pixels through
 * staging images. Most configuration calls run on the caller's thread under sdkMutex, which also
 * guards outputListener and the process_texture call.
 */
#include "EffectHandle.h"

#include "app/code/tool/thread/ThreadUtils.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <util/base.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

namespace BYTED_EFFECT {

using namespace begl;

namespace {

// Wall-clock milliseconds since the epoch. The value is used both for the processing duration and,
// divided by 1000, as the SDK timestamp.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void logSdkError(int code, const char *function)
{
    if (code != 0)
        blog(LOG_ERROR, "[volcengine-beauty] SDK error id=%d, %s", code, function);
}

// Four bytes per pixel. The product is computed in size_t so large frames do not overflow int; for
// example, 1280 x 720 gives 3,686,400.
size_t frameBytes(int width, int height)
{
    return size_t(width) * size_t(height) * 4;
}

// Formats whose output is read as four bytes per pixel and then packed down to three.
bool isThreeByte(pixel_format_type format)
{
    return format == PIXEL_FORMAT_RGB || format == PIXEL_FORMAT_BGR;
}

} // namespace

// --- pixel pack buffers

void EffectHandle::PixelPackBuffers::make(int bytes)
{
    // Both buffers get the same size. framebuffer is reset to 0 so readOutputAsync creates it on
    // first use. index starts at 0, so the first toggle writes into buffer 1.
    glGenBuffers(2, buffers);
    for (GLuint buffer : buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    index = 0;
    framebuffer = 0;
    made = true;
    size = bytes;
}

void EffectHandle::PixelPackBuffers::destroy()
{
    // destroy needs the GL context current. Because made and framebuffer are cleared, a second
    // call deletes nothing.
    if (made)
        glDeleteBuffers(2, buffers);
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    made = false;
    framebuffer = 0;
}

// --- life cycle

EffectHandle::EffectHandle(HostGraphicsDevice *device)
    : hostDevice(device), taskQueue(std::make_unique<BEAsyncTaskQueue>(
                              [this] {
                                  // The name is set before init, so all GL setup runs on the named
                                  // worker thread.
                                  setCurrentThreadName("[BEAUTY][gl render]");
                                  init();
                              },
                              [this] { teardown(); }, kTaskQueueCapacity))
{
}

EffectHandle::~EffectHandle()
{
    // Joins the GL thread, which runs what is queued and then teardown.
    taskQueue.reset();
    // The engine's own GL context may be current on this thread, so no GL
    // call is made here: names still held go with this handle's context.
    pixelPackBuffers.reset();
    if (converterSet) {
        converterSet->abandonGLObjects();
        converterSet.reset();
    }
    // glContext releases the context itself when it is still initialised.
}

bool EffectHandle::onGLThread() const
{
    // This is false once the destructor has reset taskQueue.
    return taskQueue && taskQueue->IsWorkerThread();
}

void EffectHandle::stop()
{
    // exiting is set first so that setInput calls and frame tasks still queued return early,
    // through the checks in setInput and beginFrameTask, while the queue stops.
    exiting = true;
    taskQueue->ReleaseProducers();
    taskQueue->Stop(false);
}

bool EffectHandle::initialize(const char *dir, int width, int height)
{
    // A null directory fails before the GL thread starts. A non-positive width or height keeps the
    // previous init resolution.
    if (!dir)
        return false;
    modelDir = dir;
    if (width > 0 && height > 0) {
        initWidth = width;
        initHeight = height;
    }
    // Runs init on the new GL thread before returning; a second call finds
    // the thread and leaves it.
    taskQueue->Start();
    return !initFailed;
}

void EffectHandle::init()
{
    glContext.setHostDevice(hostDevice);
    // No window: the context takes a 1 x 1 pbuffer.
    window = nullptr;
    glContext.initGLContext(window);
    glContext.makeCurrent();
    converterSet = std::make_unique<BEF::BEFConverterSet>();
    converterSet->createReadbackFramebuffer();
    inputTexture = BEF::createTexture();
    outputTexture = BEF::createTexture();
    // With an empty model directory the context, converters and textures exist but no SDK handle
    // is made, and sdkInitialised stays false.
    if (modelDir.empty()) {
        glContext.doneCurrent();
        return;
    }

    int result = bef_effect_ai_create(&sdkHandle);
    if (result != 0) {
        blog(LOG_ERROR, "[volcengine-beauty] SDK error id=%d, EffectHandle::init: create effect handle failed",
             result);
        // Each SDK failure in init ends in releaseAfterFailedInit, which expects the context to be
        // current, as it is at this point.
        releaseAfterFailedInit();
        return;
    }
    bef_effect_ai_set_render_api(sdkHandle, BEF_RENDER_API_GLES);
    blog(LOG_INFO, "[volcengine-beauty] [resolution] bef_effect_ai_init: AI init resolution = %dx%d", initWidth,
         initHeight);
    result = bef_effect_ai_init(sdkHandle, initWidth, initHeight, modelDir.c_str(), "");
    if (result != 0) {
        blog(LOG_ERROR, "[volcengine-beauty] SDK error id=%d, EffectHandle::init: init effect handle failed, model_dir=%s",
             result, modelDir.c_str());
        releaseAfterFailedInit();
        return;
    }
    result = bef_effect_ai_composer_set_mode(sdkHandle, 1, 0);
    if (result != 0) {
        blog(LOG_ERROR, "[volcengine-beauty] SDK error id=%d, EffectHandle::init: composer_set_mode failed", result);
        releaseAfterFailedInit();
        return;
    }
    // The CPU buffers are sized for the init resolution, so getOutputBuffer has storage before the
    // first frame. setInput resizes them when the frame size changes.
    frameWidth = initWidth;
    frameHeight = initHeight;
    outputBuffer.assign(frameBytes(frameWidth, frameHeight), 0);
    scratchBuffer.assign(frameBytes(frameWidth, frameHeight), 0);
    sdkInitialised = true;
    initFailed = false;
    glContext.doneCurrent();
}

void EffectHandle::releaseAfterFailedInit()
{
    if (sdkHandle) {
        bef_effect_ai_destroy(sdkHandle);
        sdkHandle = nullptr;
    }
    for (GLuint *texture : {&inputTexture, &outputTexture}) {
        if (*texture)
            glDeleteTextures(1, texture);
        *texture = 0;
    }
    // Dropping converterSet is what makes beginFrameTask refuse every later frame.
    converterSet.reset();
    initFailed = true;
    glContext.doneCurrent();
    glContext.releaseGLContext();
}

void EffectHandle::teardown()
{
    // The program sets this at its shutdown, when the process is about to
    // end: nothing is released on the GL thread then.
    const char *leak = std::getenv("TAVRO_BEAUTY_EXIT_LEAK");
    // Only a value whose first character is '1' skips the release.
    if (leak && leak[0] == '1')
        return;
    // SDK, texture and pack-buffer release happens only after a fully successful init; the two CPU
    // buffers below are freed in either case.
    if (sdkInitialised) {
        glContext.makeCurrent();
        bef_effect_ai_destroy(sdkHandle);
        sdkHandle = nullptr;
        for (GLuint *texture : {&inputTexture, &outputTexture}) {
            if (*texture)
                glDeleteTextures(1, texture);
            *texture = 0;
        }
        if (pixelPackBuffers) {
            pixelPackBuffers->destroy();
            pixelPackBuffers.reset();
        }
        converterSet.reset();
        glContext.doneCurrent();
        glContext.releaseGLContext();
    }
    outputBuffer = {};
    scratchBuffer = {};
}

bool EffectHandle::isOlderThanWindows8()
{
    return false;
}

// isOlderThanWindows8 always returns false, so the flag is always stored and the call always
// returns false.
bool EffectHandle::setAsyncReadback(bool enabled)
{
    if (!isOlderThanWindows8())
        asyncReadback = enabled;
    return isOlderThanWindows8();
}

void EffectHandle::setOutputListener(IEffectOutputListener *listener)
{
    // The lock pairs with processFrame and setInput, which read outputListener under sdkMutex on
    // the GL thread.
    std::lock_guard lock(sdkMutex);
    outputListener = listener;
}

int EffectHandle::setLogCallback(BELogCallback callback)
{
    // This is a process-wide SDK call: it takes no handle and holds no lock.
    const int result = bef_effect_ai_set_log_callback(callback);
    logSdkError(result, "bef_effect_ai_set_log_callback");
    return result;
}

void EffectHandle::reserved() {}

// --- textures

std::unique_ptr<BED3D11Texture> EffectHandle::createD3D11Texture(std::shared_ptr<HostGraphicsDevice> device,
                                                                 std::shared_ptr<HostFrameCopier> context,
                                                                 int width, int height)
{
    std::unique_ptr<BED3D11Texture> result;
    if (!device || !context || width <= 0 || height <= 0)
        return result;
    // Wait blocks until the lambda has run on the GL thread, which is why capturing result and the
    // arguments by reference holds.
    taskQueue->Wait([&] {
        glContext.makeCurrent();
        auto [image, name] = BEF::createSharedTexture(glContext, device, context, width, height);
        // Both the EGL image and the GL name must exist; otherwise the returned pointer stays
        // null.
        if (image && name)
            result = std::make_unique<BED3D11TexturePrivate>(width, height, name, image, device, context);
        glContext.doneCurrent();
    });
    return result;
}

void EffectHandle::destroyD3D11Texture(BED3D11Texture *texture)
{
    // Only textures made by createD3D11Texture are deleted; any other BED3D11Texture is ignored.
    auto *shared = dynamic_cast<BED3D11TexturePrivate *>(texture);
    if (!shared)
        return;
    const GLuint name = shared->glTexture();
    std::unique_lock lock(taskQueue->mutex());
    // Post does not wait. The GL name is copied into the task, so the wrapper object is not
    // touched once this call returns.
    taskQueue->Post(lock, [this, name] {
        glContext.makeCurrent();
        glDeleteTextures(1, &name);
        glContext.doneCurrent();
    });
}

// --- frames

void EffectHandle::processFrame(GLuint input, int width, int height, GLuint output, const uint8_t *pixels)
{
    const int64_t start = nowMs();
    // For example, a start of 5,250 ms becomes a timestamp of 5.25 s.
    const double timestamp = double(start) / 1000.0;
    profileStart("effect_process");
    // Only a change of size is logged, but the SDK is given the size on every frame.
    if (width != sdkWidth || height != sdkHeight) {
        blog(LOG_INFO, "[volcengine-beauty] [resolution] bef_effect_ai_set_width_height: per-frame AI resolution = %dx%d",
             width, height);
        sdkWidth = width;
        sdkHeight = height;
    }
    logSdkError(bef_effect_ai_set_width_height(sdkHandle, width, height), "bef_effect_ai_set_width_height");
    bef_effect_ai_algorithm_texture(sdkHandle, input, timestamp);

    // The lock is held from here to the end of the call, including during the listener callback,
    // so configuration calls wait for the frame to finish.
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_process_texture(sdkHandle, input, output, timestamp), "bef_effect_ai_process_texture");
    profileStop();
    // The measured time includes the size call, algorithm_texture and any wait for sdkMutex.
    lastProcessTimeMs = nowMs() - start;
    if (outputListener && pixels) {
        ProcessedFrameInfo info;
        info.pixels = pixels;
        info.width = width;
        info.height = height;
        info.bytesPerPixel = 4;
        info.inputTexture = input;
        outputListener->onFrameProcessed(&info, output);
    }
}

// When this returns true the context is left current, and the caller must call doneCurrent itself.
bool EffectHandle::beginFrameTask()
{
    if (exiting)
        return false;
    glContext.makeCurrent();
    // A handle whose initialisation failed has no converters left.
    if (!converterSet) {
        glContext.doneCurrent();
        return false;
    }
    return true;
}

void EffectHandle::setInput(int width, int height, const uint8_t *pixels, pixel_format_type format)
{
    // Any format value outside the enum's RGBA to I420 range is dropped without being queued.
    if (exiting || format < PIXEL_FORMAT_RGBA || format > PIXEL_FORMAT_I420)
        return;
    if (!pixels || width < 1 || height < 1)
        return;
    taskQueue->Wait([&] {
        if (!beginFrameTask())
            return;
        // After a size change the pack buffers are remade at the new size, and firstAsyncRead is
        // set so the next async read does not copy a stale frame.
        if (width != frameWidth || height != frameHeight) {
            frameWidth = width;
            frameHeight = height;
            outputBuffer.assign(frameBytes(width, height), 0);
            scratchBuffer.assign(frameBytes(width, height), 0);
            if (pixelPackBuffers) {
                pixelPackBuffers->destroy();
                pixelPackBuffers->make(int(frameBytes(width, height)));
                firstAsyncRead = true;
            }
        }
        BEF::uploadTexture(pixels, width, height, inputTexture, format);
        // RGBA and RGB uploads go to the SDK as they are; every other format is converted to an
        // RGBA texture first.
        const GLuint sdkInput = format == PIXEL_FORMAT_RGBA || format == PIXEL_FORMAT_RGB
                                    ? inputTexture
                                    : converterSet->convert(inputTexture, format, PIXEL_FORMAT_RGBA, width, height);
        // The output storage is sized to this frame on every call.
        BEF::allocateTextureStorage(outputTexture, width, height, PIXEL_FORMAT_RGBA);
        processFrame(sdkInput, width, height, outputTexture, pixels);
        if (asyncReadback)
            readOutputAsync(outputTexture, width, height, format);
        else
            readOutput(outputTexture, width, height, format);
        glContext.swapBuffers();
        glContext.doneCurrent();
    });
}

void EffectHandle::readOutput(GLuint texture, int width, int height, pixel_format_type format)
{
    // BGRA and BGR are converted on the GPU before reading. I420 is converted and read straight
    // into outputBuffer. RGB is read into scratchBuffer and packed from four bytes to three. RGBA
    // and YUY2 are read directly. Any other format leaves outputBuffer unchanged.
    switch (format) {
    case PIXEL_FORMAT_BGRA:
    case PIXEL_FORMAT_BGR: {
        const GLuint bgra = converterSet->convert(texture, PIXEL_FORMAT_RGBA, PIXEL_FORMAT_BGRA, width, height);
        std::fill(scratchBuffer.begin(), scratchBuffer.end(), 0);
        BEF::readTexturePixels(converterSet.get(), bgra, scratchBuffer.data(), width, height, format);
        if (format == PIXEL_FORMAT_BGR)
            BEF::packRGBAToRGB(scratchBuffer.data(), outputBuffer.data(), width, height);
        else
            std::memcpy(outputBuffer.data(), scratchBuffer.data(), frameBytes(width, height));
        break;
    }
    case PIXEL_FORMAT_I420: {
        const GLuint i420 = converterSet->convert(texture, PIXEL_FORMAT_RGBA, PIXEL_FORMAT_I420, width, height);
        BEF::readTexturePixels(converterSet.get(), i420, outputBuffer.data(), width, height, format);
        break;
    }
    case PIXEL_FORMAT_RGB:
        BEF::readTexturePixels(converterSet.get(), texture, scratchBuffer.data(), width, height, format);
        BEF::packRGBAToRGB(scratchBuffer.data(), outputBuffer.data(), width, height);
        break;
    case PIXEL_FORMAT_RGBA:
    case PIXEL_FORMAT_YUY2:
        BEF::readTexturePixels(converterSet.get(), texture, outputBuffer.data(), width, height, format);
        break;
    }
}

// One frame of latency: each call starts reading this frame into one pixel
// pack buffer and copies out the frame the previous call read into the other.
void EffectHandle::readOutputAsync(GLuint texture, int width, int height, pixel_format_type format)
{
    if (!pixelPackBuffers) {
        pixelPackBuffers = std::make_unique<PixelPackBuffers>();
        pixelPackBuffers->make(int(frameBytes(width, height)));
        firstAsyncRead = true;
    }
    PixelPackBuffers &pack = *pixelPackBuffers;
    int bytesPerPixel = 4;
    int rows = height;
    GLenum glFormat = GL_RGBA;
    GLuint source = texture;
    if (format == PIXEL_FORMAT_BGRA || format == PIXEL_FORMAT_BGR) {
        source = converterSet->convert(texture, PIXEL_FORMAT_RGBA, PIXEL_FORMAT_BGRA, width, height);
    } else if (format == PIXEL_FORMAT_I420) {
        source = converterSet->convert(texture, PIXEL_FORMAT_RGBA, PIXEL_FORMAT_I420, width, height);
        // I420 is read as one byte per texel over 1.5 times the height; for example, 1280 x 720
        // reads 1080 rows of 1280 bytes, which is 1,382,400 bytes.
        rows = height * 3 / 2;
        bytesPerPixel = 1;
        glFormat = GL_RED;
    }

    // The caller's framebuffer binding is saved here and restored after the reads.
    GLint savedFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    if (!pack.framebuffer)
        glGenFramebuffers(1, &pack.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, pack.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);

    // The index alternates between the two buffers. On the first call it goes from 0 to 1, reads
    // into buffer 1 and maps buffer 0. On the second call it goes to 0, reads into buffer 0 and
    // maps buffer 1, which holds the first frame.
    pack.index = (pack.index + 1) % 2;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack.buffers[pack.index]);
    glReadPixels(0, 0, width, rows, glFormat, GL_UNSIGNED_BYTE, nullptr);
    const GLuint previous = pack.buffers[(pack.index + 1) % 2];
    const size_t bytes = size_t(bytesPerPixel) * size_t(rows) * size_t(width);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, previous);
    // Mapping the buffer filled on the previous call waits only for that earlier read, not for the
    // one just issued.
    const void *mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    // When mapping fails, outputBuffer keeps its old contents and firstAsyncRead is left
    // unchanged.
    if (!mapped)
        return;

    if (firstAsyncRead) {
        // The other buffer holds nothing yet: this frame is read at once, in
        // every format.
        firstAsyncRead = false;
        if (isThreeByte(format)) {
            BEF::readTexturePixels(converterSet.get(), source, scratchBuffer.data(), width, height, format);
            BEF::packRGBAToRGB(scratchBuffer.data(), outputBuffer.data(), width, height);
        } else {
            BEF::readTexturePixels(converterSet.get(), source, outputBuffer.data(), width, height, format);
        }
    } else if (isThreeByte(format)) {
        BEF::packRGBAToRGB(static_cast<const uint8_t *>(mapped), outputBuffer.data(), width, height);
    } else {
        std::memcpy(outputBuffer.data(), mapped, bytes);
    }
    // The buffer is bound again because its binding was cleared above, and glUnmapBuffer acts on
    // whatever is bound to the target.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, previous);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// The engine's images are BGRA; the SDK samples RGBA.
void EffectHandle::uploadStagingImage(const BEStagingImage &image, GLuint texture)
{
    // The stride is width * 4, so image.pixels must be tightly packed. The texture must already
    // hold storage of at least this size for glTexSubImage2D to succeed.
    stagingBuffer.resize(frameBytes(image.width, image.height));
    libyuv::ARGBToABGR(image.pixels.data(), image.width * 4, stagingBuffer.data(), image.width * 4, image.width,
                       image.height);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    stagingBuffer.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void EffectHandle::readStagingImage(GLuint texture, BEStagingImage &image)
{
    // The reverse of uploadStagingImage: read back as RGBA, then swapped to the engine's BGRA.
    stagingBuffer.resize(frameBytes(image.width, image.height));
    BEF::readTexturePixels(converterSet.get(), texture, stagingBuffer.data(), image.width, image.height,
                           PIXEL_FORMAT_RGBA);
    libyuv::ABGRToARGB(stagingBuffer.data(), image.width * 4, image.pixels.data(), image.width * 4, image.width,
                       image.height);
}

void EffectHandle::setInput(BED3D11Texture *in, BED3D11Texture *out)
{
    if (exiting || !in || !out)
        return;
    auto *input = dynamic_cast<BED3D11TexturePrivate *>(in);
    auto *output = dynamic_cast<BED3D11TexturePrivate *>(out);
    if (!input || !output || !input->glTexture() || !output->glTexture())
        return;
    const std::shared_ptr<BEStagingImage> inputImage = input->getTexture();
    const std::shared_ptr<BEStagingImage> outputImage = output->getTexture();
    if (!inputImage || !outputImage)
        return;
    taskQueue->Wait([&] {
        if (!beginFrameTask())
            return;
        // The frame the engine copied into the input image goes up to the
        // GL texture here, while the engine's graphics thread waits.
        uploadStagingImage(*inputImage, input->glTexture());

        // Only a snapshot of the listener is taken under the lock, so the readback below runs
        // without holding sdkMutex.
        bool listening = false;
        {
            std::lock_guard lock(sdkMutex);
            listening = outputListener != nullptr;
        }
        const int width = input->getWidth();
        const int height = input->getHeight();
        if (listening) {
            // The readback buffer is reallocated only when the size changes.
            if (readbackBuffer.empty() || width != readbackWidth || height != readbackHeight) {
                readbackBuffer.assign(frameBytes(width, height), 0);
                readbackWidth = width;
                readbackHeight = height;
            }
            BEF::readTexturePixels(converterSet.get(), input->glTexture(), readbackBuffer.data(), width, height,
                                   PIXEL_FORMAT_BGRA);
        }
        // Once allocated, readbackBuffer is kept and passed on later frames too. processFrame
        // calls the listener only if one is set at that point.
        processFrame(input->glTexture(), width, height, output->glTexture(),
                     readbackBuffer.empty() ? nullptr : readbackBuffer.data());
        // Waits until all GL work for this frame is complete before the output is read into the
        // staging image.
        glFinish();
        // And the result comes down into the output image before the engine
        // copies it out.
        readStagingImage(output->glTexture(), *outputImage);
        glContext.doneCurrent();
    });
}

uint8_t *EffectHandle::getOutputBuffer()
{
    return outputBuffer.empty() ? nullptr : outputBuffer.data();
}

int64_t EffectHandle::getProcessTime()
{
    return lastProcessTimeMs;
}

// --- configuration

bool EffectHandle::changeComposerNodes(NodeListChange change, const std::vector<std::string> &paths,
                                       const std::vector<std::string> &tags)
{
    std::lock_guard lock(sdkMutex);
    // Tags are never used for Remove, and an empty tag list means every path is added without a
    // tag.
    const bool withTags = change != NodeListChange::Remove && !tags.empty();
    // Fewer tags than paths is refused; any tags beyond the number of paths are ignored.
    if (withTags && tags.size() < paths.size()) {
        blog(LOG_ERROR, "[volcengine-beauty] composer nodes refused: %zu tags for %zu paths", tags.size(),
             paths.size());
        return false;
    }
    // A path seen before, or an empty one, takes no place; tags go with their
    // path's own index.
    std::vector<const char *> pathArray;
    std::vector<const char *> tagArray;
    std::set<std::string> taken;
    // For example, paths {"a", "", "a", "b"} with tags {"t0", "t1", "t2", "t3"} give pathArray
    // {"a", "b"} and tagArray {"t0", "t3"}.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty() || !taken.insert(paths[i]).second)
            continue;
        pathArray.push_back(paths[i].c_str());
        if (withTags)
            tagArray.push_back(tags[i].c_str());
    }
    // If nothing is left, Set clears the node list and Append and Remove do nothing. In every case
    // the call returns false, so no resource load follows.
    if (pathArray.empty()) {
        if (change == NodeListChange::Set)
            bef_effect_ai_composer_set_nodes(sdkHandle, nullptr, 0);
        return false;
    }
    const int count = int(pathArray.size());
    switch (change) {
    case NodeListChange::Set:
        logSdkError(withTags ? bef_effect_ai_composer_set_nodes_with_tags(sdkHandle, pathArray.data(), tagArray.data(),
                                                                          count)
                             : bef_effect_ai_composer_set_nodes(sdkHandle, pathArray.data(), count),
                    "bef_effect_ai_composer_set_nodes");
        break;
    case NodeListChange::Append:
        logSdkError(withTags ? bef_effect_ai_composer_append_nodes_with_tags(sdkHandle, pathArray.data(),
                                                                             tagArray.data(), count)
                             : bef_effect_ai_composer_append_nodes(sdkHandle, pathArray.data(), count),
                    "bef_effect_ai_composer_append_nodes");
        break;
    case NodeListChange::Remove:
        logSdkError(bef_effect_ai_composer_remove_nodes(sdkHandle, pathArray.data(), count),
                    "bef_effect_ai_composer_remove_nodes");
        break;
    }
    return true;
}

void EffectHandle::setComposerNodes(const std::vector<std::string> &paths, const std::vector<std::string> &tags)
{
    // Only Set triggers a resource load; appending or removing nodes does not.
    if (changeComposerNodes(NodeListChange::Set, paths, tags))
        setNeedLoadResource(true);
}

void EffectHandle::appendComposerNodes(const std::vector<std::string> &paths, const std::vector<std::string> &tags)
{
    changeComposerNodes(NodeListChange::Append, paths, tags);
}

void EffectHandle::removeComposerNodes(const std::vector<std::string> &paths)
{
    changeComposerNodes(NodeListChange::Remove, paths, {});
}

void EffectHandle::updateComposerNode(const char *path, const char *key, float value)
{
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_composer_update_node(sdkHandle, path, key, value), "bef_effect_ai_composer_update_node");
}

void EffectHandle::setColorFilter(const char *path)
{
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_set_color_filter_v2(sdkHandle, path), "bef_effect_ai_set_color_filter_v2");
}

void EffectHandle::setFilterIntensity(float value)
{
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_set_intensity(sdkHandle, 12, value), "bef_effect_ai_set_intensity");
}

void EffectHandle::setEffect(const char *path)
{
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_set_effect(sdkHandle, path), "bef_effect_ai_set_effect");
}

void EffectHandle::setRenderCacheTexture(const char *key, const BERenderCacheImage *image)
{
    // A null image is ignored. The stride is derived as width * bytesPerPixel; for example, 640 *
    // 4 gives 2560.
    if (!image)
        return;
    bef_ai_render_cache_buffer buffer{};
    buffer.pixels = image->pixels;
    buffer.width = image->width;
    buffer.height = image->height;
    buffer.stride = image->width * image->bytesPerPixel;
    buffer.format = image->format;
    buffer.reserved = 0;
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_set_render_cache_texture_with_buffer(sdkHandle, key, &buffer),
                "bef_effect_ai_set_render_cache_texture_with_buffer");
}

void EffectHandle::setRenderCacheTexture(const char *key, const char *path)
{
    std::lock_guard lock(sdkMutex);
    logSdkError(bef_effect_ai_set_render_cache_texture(sdkHandle, key, path), "bef_effect_ai_set_render_cache_texture");
}

void EffectHandle::processTouch(int event, float x, float y, float force, float majorRadius, int pointerId,
                                int pointerCount)
{
    // Touch and gesture events go to the SDK on the caller's thread without taking sdkMutex.
    logSdkError(bef_effect_ai_process_touch(sdkHandle, event, x, y, force, majorRadius, pointerId, pointerCount),
                "bef_effect_ai_process_touch");
}

void EffectHandle::processGesture(int gesture, float x, float y, float dx, float dy, float factor)
{
    logSdkError(bef_effect_ai_process_gesture(sdkHandle, gesture, x, y, dx, dy, factor),
                "bef_effect_ai_process_gesture");
}

void EffectHandle::setNeedLoadResource(bool)
{
    // The bool argument is ignored. The load runs on the GL thread with the context current, and
    // this call blocks until the load returns.
    taskQueue->Wait([this] {
        glContext.makeCurrent();
        logSdkError(bef_effect_ai_load_resource_with_timeout(sdkHandle, -1),
                    "bef_effect_ai_load_resource_with_timeout");
        glContext.doneCurrent();
    });
}

} // namespace BYTED_EFFECT
