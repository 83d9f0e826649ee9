#include "dllmain.h"

namespace vx {

std::atomic<std::int64_t> serverRefCount{0};

namespace {
HMODULE g_module = nullptr;
} // namespace

HMODULE ModuleHandle()
{
    return g_module;
}

void SetModuleHandle(HMODULE module)
{
    g_module = module;
}

} // namespace vx
