#pragma once

// The entry to the effect SDK: loads the GL libraries, hands the SDK its
// lookups into them, and makes and destroys effect handles. At most one
// initialised manager may exist at a time; every handle must be destroyed
// before the manager is uninitialised.

#include "IEffectHandle.h"

namespace BYTED_EFFECT {

class BYTED_EFFECT_INTERFACE IEffectManager
{
public:
    IEffectManager();
    IEffectManager(const IEffectManager &);
    IEffectManager &operator=(const IEffectManager &);
    virtual ~IEffectManager();

    // hostDevice: the media engine's device, or null for the default display.
    // It is kept without ownership and must outlive the handle.
    virtual IEffectHandle *createEffectHandle(HostGraphicsDevice *hostDevice) = 0;
    virtual void destroyEffectHandle(IEffectHandle *handle) = 0;
    virtual void init() = 0;
    virtual void uninit() = 0;
};

} // namespace BYTED_EFFECT

extern "C" {
BYTED_EFFECT_INTERFACE BYTED_EFFECT::IEffectManager *createEffectManager();
BYTED_EFFECT_INTERFACE void destroyEffectManager(BYTED_EFFECT::IEffectManager *manager);
}
