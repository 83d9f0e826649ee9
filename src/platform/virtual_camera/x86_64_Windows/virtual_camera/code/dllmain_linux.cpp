// The library's load and unload hooks: the loader has no DllMain, so the
// library calls it itself when it is loaded and unloaded, with the base
// address of its own mapping as its module handle.
#include "dllmain.h"

#include "dshow/libloaderapi.h"

#include <dlfcn.h>

namespace {

HINSTANCE ownModule()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&DllMain), &info) == 0 || !info.dli_fbase)
        return nullptr;
    return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void libraryLoaded()
{
    DllMain(ownModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void libraryUnloaded()
{
    DllMain(ownModule(), DLL_PROCESS_DETACH, nullptr);
}

} // namespace
