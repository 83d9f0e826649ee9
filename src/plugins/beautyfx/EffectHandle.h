/*
 * Declares the concrete effect handle behind IEffectHandle. Frames come in as CPU pixels with a
 * pixel format or as a pair of shared textures. processFrame turns them into an output texture,
 * and readOutput or readOutputAsync brings the pixels back. All composer-node list changes go
 * through one private routine, which NodeListChange steers. Most state is held in plain members.
 * The exit flag, the readback mode and the last processing time are atomics, because more than one
 * thread reads them.
 */
#pragma once

// One effect SDK instance on a GL thread of its own. All GL, EGL and
// per-frame SDK work runs as tasks on that thread while the caller waits;
// SDK configuration runs on the caller's thread under the SDK mutex, which
// per-frame processing also holds.

#include "IEffectHandle.h"

#include "BEAsyncTaskQueue.h"
#include "BEFColorConverter.h"
#include "BEGLContext.h"

#include <bef_effect_ai_api.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace BYTED_EFFECT {

class EffectHandle : public IEffectHandle
{
public:
    static constexpr int kTaskQueueCapacity = 256;

    explicit EffectHandle(HostGraphicsDevice *hostDevice);
    ~EffectHandle() override;

    void stop() override;
    bool initialize(const char *modelDir, int width, int height) override;
    bool setAsyncReadback(bool enabled) override;
    void setOutputListener(IEffectOutputListener *listener) override;
    int setLogCallback(BELogCallback callback) override;
    void reserved() override;
    std::unique_ptr<BED3D11Texture> createD3D11Texture(std::shared_ptr<HostGraphicsDevice> device,
                                                       std::shared_ptr<HostFrameCopier> context, int width,
                                                       int height) override;
    void destroyD3D11Texture(BED3D11Texture *texture) override;
    // The first overload takes CPU pixels in the given format; the second takes shared textures
    // for input and output.
    void setInput(int width, int height, const uint8_t *pixels, pixel_format_type format) override;
    void setInput(BED3D11Texture *input, BED3D11Texture *output) override;
    uint8_t *getOutputBuffer() override;
    void setComposerNodes(const std::vector<std::string> &paths, const std::vector<std::string> &tags) override;
    void appendComposerNodes(const std::vector<std::string> &paths, const std::vector<std::string> &tags) override;
    void updateComposerNode(const char *path, const char *key, float value) override;
    void removeComposerNodes(const std::vector<std::string> &paths) override;
    void setColorFilter(const char *path) override;
    void setFilterIntensity(float value) override;
    void setEffect(const char *path) override;
    void setRenderCacheTexture(const char *key, const BERenderCacheImage *image) override;
    void setRenderCacheTexture(const char *key, const char *path) override;
    void processTouch(int event, float x, float y, float force, float majorRadius, int pointerId,
                      int pointerCount) override;
    void processGesture(int gesture, float x, float y, float dx, float dy, float factor) override;
    void setNeedLoadResource(bool needLoad) override;
    int64_t getProcessTime() override;

    // True on this handle's GL thread.
    bool onGLThread() const;

private:
    // Two pixel-pack buffers and a framebuffer. A name of 0 means no object has been generated,
    // since GL never hands out 0. made tells whether make has created them, and size holds the
    // byte count they were made with.
    struct PixelPackBuffers
    {
        GLuint buffers[2] = {};
        GLuint framebuffer = 0;
        int index = 0;
        bool made = false;
        int size = 0;

        void make(int bytes);
        void destroy();
    };

    // Selects which list operation changeComposerNodes performs on the given paths.
    enum class NodeListChange { Set, Append, Remove };

    void init();
    void teardown();
    void releaseAfterFailedInit();
    // Makes the context current for a frame; false (and not current) when
    // the handle is stopping or has nothing to work with.
    bool beginFrameTask();
    void processFrame(GLuint inputTexture, int width, int height, GLuint outputTexture, const uint8_t *pixels);
    void readOutput(GLuint texture, int width, int height, pixel_format_type format);
    void readOutputAsync(GLuint texture, int width, int height, pixel_format_type format);
    void uploadStagingImage(const BEStagingImage &image, GLuint texture);
    void readStagingImage(GLuint texture, BEStagingImage &image);
    bool changeComposerNodes(NodeListChange change, const std::vector<std::string> &paths,
                             const std::vector<std::string> &tags);
    static bool isOlderThanWindows8();

    HostGraphicsDevice *hostDevice;
    BEGLContext glContext;
    void *window = nullptr;
    std::unique_ptr<BEF::BEFConverterSet> converterSet;
    int32_t readbackWidth = 0;
    int32_t readbackHeight = 0;
    std::vector<uint8_t> readbackBuffer;
    GLuint inputTexture = 0;
    GLuint outputTexture = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    std::vector<uint8_t> outputBuffer;
    std::vector<uint8_t> scratchBuffer;
    // Atomic, like exiting and asyncReadback, so the caller's thread and the GL thread can both
    // read and write it without a lock.
    std::atomic<int64_t> lastProcessTimeMs{0};
    IEffectOutputListener *outputListener = nullptr;
    std::string modelDir;
    int32_t initWidth = 1920;
    int32_t initHeight = 1080;
    int32_t sdkWidth = 0;
    int32_t sdkHeight = 0;
    std::mutex sdkMutex;
    std::atomic<bool> exiting{false};
    bool sdkInitialised = false;
    bool initFailed = false;
    bool firstAsyncRead = true;
    std::atomic<bool> asyncReadback{false};
    std::unique_ptr<PixelPackBuffers> pixelPackBuffers;
    bef_effect_handle_t sdkHandle = nullptr;
    // RGBA pixels of a shared texture on their way in or out.
    std::vector<uint8_t> stagingBuffer;
    // Declared last, so it is destroyed before every other member, including the GL objects,
    // buffers and SDK handle above.
    std::unique_ptr<BEAsyncTaskQueue> taskQueue;
};

} // namespace BYTED_EFFECT
