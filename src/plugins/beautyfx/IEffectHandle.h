#pragma once

// One instance of the effect SDK with the GL thread, GLES context, working
// textures and converters it runs on. Made and destroyed by IEffectManager.

#include "BED3D11Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The interface classes keep default visibility wherever they are compiled.
#define BYTED_EFFECT_INTERFACE __attribute__((visibility("default")))

namespace BYTED_EFFECT {

// What a processing call tells the output listener.
struct ProcessedFrameInfo
{
    uint64_t reserved = 0;
    const uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
    uint32_t inputTexture = 0;
};

class IEffectOutputListener
{
public:
    virtual void onFrameProcessed(ProcessedFrameInfo *info, uint32_t outputTexture) = 0;

protected:
    ~IEffectOutputListener() = default;
};

// A picture for setRenderCacheTexture.
struct BERenderCacheImage
{
    int32_t reserved = 0;
    int32_t format = 0;
    const uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
};

// The effect SDK's log callback: (level, message), result not examined.
using BELogCallback = int (*)(int level, const char *message);

// The special members, virtual table and type information are defined once,
// out of line (IEffectInterfaces.cpp), so that the beauty module can export
// them to hosts that derive from or hold the interface.
class BYTED_EFFECT_INTERFACE IEffectHandle
{
public:
    IEffectHandle();
    IEffectHandle(const IEffectHandle &);
    IEffectHandle &operator=(const IEffectHandle &);
    virtual ~IEffectHandle();

    virtual void stop() = 0;
    virtual bool initialize(const char *modelDir, int width, int height) = 0;
    virtual bool setAsyncReadback(bool enabled) = 0;
    virtual void setOutputListener(IEffectOutputListener *listener) = 0;
    virtual int setLogCallback(BELogCallback callback) = 0;
    virtual void reserved() = 0;
    virtual std::unique_ptr<BED3D11Texture> createD3D11Texture(std::shared_ptr<HostGraphicsDevice> device,
                                                               std::shared_ptr<HostFrameCopier> context, int width,
                                                               int height) = 0;
    virtual void destroyD3D11Texture(BED3D11Texture *texture) = 0;
    virtual void setInput(int width, int height, const uint8_t *pixels, pixel_format_type format) = 0;
    virtual void setInput(BED3D11Texture *input, BED3D11Texture *output) = 0;
    virtual uint8_t *getOutputBuffer() = 0;
    virtual void setComposerNodes(const std::vector<std::string> &paths, const std::vector<std::string> &tags) = 0;
    virtual void appendComposerNodes(const std::vector<std::string> &paths,
                                     const std::vector<std::string> &tags) = 0;
    virtual void updateComposerNode(const char *path, const char *key, float value) = 0;
    virtual void removeComposerNodes(const std::vector<std::string> &paths) = 0;
    virtual void setColorFilter(const char *path) = 0;
    virtual void setFilterIntensity(float value) = 0;
    virtual void setEffect(const char *path) = 0;
    virtual void setRenderCacheTexture(const char *key, const BERenderCacheImage *image) = 0;
    virtual void setRenderCacheTexture(const char *key, const char *path) = 0;
    virtual void processTouch(int event, float x, float y, float force, float majorRadius, int pointerId,
                              int pointerCount) = 0;
    virtual void processGesture(int gesture, float x, float y, float dx, float dy, float factor) = 0;
    virtual void setNeedLoadResource(bool needLoad) = 0;
    virtual int64_t getProcessTime() = 0;
};

} // namespace BYTED_EFFECT
