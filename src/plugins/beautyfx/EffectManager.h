#pragma once

#include "IEffectManager.h"

namespace BYTED_EFFECT {

class EffectManager : public IEffectManager
{
public:
    IEffectHandle *createEffectHandle(HostGraphicsDevice *hostDevice) override;
    // Stops and deletes the handle. Refused, with an error line, on the
    // handle's own GL thread, which cannot join itself.
    void destroyEffectHandle(IEffectHandle *handle) override;
    // Loads the GL libraries and hands the SDK its lookups into them.
    void init() override;
    // Frees the GL libraries; every handle must be gone.
    void uninit() override;
};

} // namespace BYTED_EFFECT
