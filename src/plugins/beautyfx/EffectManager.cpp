/*
 * Makes effect handles and stops and deletes them from any thread but their own GL thread. It
 * loads the ANGLE EGL and GLES libraries and gives the SDK lookups into them. The C entry points
 * hand out an initialised manager and uninitialise it before deleting it.
 */
#include "EffectManager.h"

#include "BEGLFunctions.h"
#include "EffectHandle.h"

#include <bef_effect_ai_api.h>
#include <util/base.h>

namespace BYTED_EFFECT {

IEffectHandle *EffectManager::createEffectHandle(HostGraphicsDevice *hostDevice)
{
    return new EffectHandle(hostDevice);
}

void EffectManager::destroyEffectHandle(IEffectHandle *handle)
{
    if (!handle)
        return;
    // Handles of another concrete type give null here and skip the thread check.
    auto *effectHandle = dynamic_cast<EffectHandle *>(handle);
    if (effectHandle && effectHandle->onGLThread()) {
        blog(LOG_ERROR, "[volcengine-beauty] destroyEffectHandle refused on the handle's own GL thread");
        return;
    }
    handle->stop();
    delete handle;
}

void EffectManager::init()
{
    loadAngleLibraries();
    // The SDK resolves its EGL and GLES functions through these lookups, so the libraries must
    // already be loaded.
    bef_effect_ai_load_egl_library_with_func(eglLibraryLookup);
    bef_effect_ai_load_glesv2_library_with_func(glesLibraryLookup);
}

void EffectManager::uninit()
{
    freeAngleLibraries();
}

} // namespace BYTED_EFFECT

extern "C" {

BYTED_EFFECT::IEffectManager *createEffectManager()
{
    auto *manager = new BYTED_EFFECT::EffectManager;
    manager->init();
    return manager;
}

void destroyEffectManager(BYTED_EFFECT::IEffectManager *manager)
{
    if (!manager)
        return;
    manager->uninit();
    delete manager;
}

} // extern "C"
