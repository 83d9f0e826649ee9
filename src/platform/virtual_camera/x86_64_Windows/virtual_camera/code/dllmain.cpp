/*
 * Implements the library's exported COM entry points. DllMain stores the module handle and logs
 * the host process, and DllGetClassObject returns a class factory for the one virtual camera
 * class. DllCanUnloadNow tests the shared reference count, and registration runs the server step
 * and then the filter step, undoing both if the filter step fails.
 */
#include "dllmain.h"

#include "RegisterTool.h"
#include "VirtualCameraFactory.h"
#include "logger.h"

#include "dshow/combaseapi.h"
#include "dshow/libloaderapi.h"
#include "dshow/wstring.h"

#include <new>

namespace vx {

// Starts at 0; DllCanUnloadNow allows unloading only when it is exactly 0.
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

std::string FormatCostMs(std::chrono::steady_clock::time_point start)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    // Integer division truncates, so 1999999 ns prints as "1ms".
    return std::to_string(ns.count() / 1000000) + "ms";
}

} // namespace vx

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID /*lpvReserved*/)
{
    switch (fdwReason) {
    case DLL_PROCESS_ATTACH: {
        WCHAR host[MAX_PATH] = {};
        // The buffer is zero-initialised, so a failed call logs an empty host path.
        GetModuleFileNameW(nullptr, host, MAX_PATH);
        VX_LOG("Caller started or restarted with PID: " + std::to_string(GetCurrentProcessId()) + ", host(" + "64"
               + "-bit): " + tavro::dshow::Utf16ToUtf8(tavro::dshow::WideView(host)));
        // ModuleHandle() returns null until this point.
        vx::SetModuleHandle(hinstDLL);
        break;
    }
    case DLL_PROCESS_DETACH:
        VX_LOG("Caller stopped with PID: " + std::to_string(GetCurrentProcessId()));
        break;
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
        break;
    default:
        VX_LOG("Unexpected reason!");
        break;
    }
    return TRUE;
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    VX_LOG("DllGetClassObject 1");
    if (!ppv) {
        VX_LOG("!object");
        return E_POINTER;
    }
    if (rclsid != vx::CLSID_VirtualCamera)
        return E_INVALIDARG;
    VX_LOG("DllGetClassObject 2");
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    // Uses nothrow new so an allocation failure becomes E_OUTOFMEMORY instead of an exception
    // crossing the C export.
    auto *factory = new (std::nothrow) vx::VirtualCameraFactory(rclsid);
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow()
{
    const std::int64_t count = vx::serverRefCount.load();
    // canUnload is logged as 1 exactly when the count is 0.
    VX_LOG("DllCanUnloadNow canUnload, refCnt:" + std::string(count == 0 ? "1" : "0") + "," + std::to_string(count));
    return count == 0 ? S_OK : S_FALSE;
}

HRESULT DllInstall(BOOL bInstall, LPCWSTR /*pszCmdLine*/)
{
    VX_LOG("DllInstall 1");
    // Only a value of exactly 1 installs; any other BOOL value, including other non-zero ones,
    // unregisters.
    return bInstall == 1 ? DllRegisterServer() : DllUnregisterServer();
}

HRESULT DllRegisterServer()
{
    VX_LOG("DllRegisterServer 1");
    auto start = std::chrono::steady_clock::now();
    if (!vx::RegisterVirtualCameraServer()) {
        VX_LOG("RegisterVirtualCameraServer failed, cost: " + vx::FormatCostMs(start));
        return E_FAIL;
    }
    VX_LOG("RegisterVirtualCameraServer ok, cost: " + vx::FormatCostMs(start));
    // COM is initialised only around the filter step; the server step runs before it.
    CoInitialize(nullptr);
    start = std::chrono::steady_clock::now();
    if (vx::RegisterVirtualCameraFilter()) {
        VX_LOG("RegisterVirtualCameraFilter ok, cost: " + vx::FormatCostMs(start));
        CoUninitialize();
        return S_OK;
    }
    VX_LOG("RegisterVirtualCameraFilter failed, cost: " + vx::FormatCostMs(start));
    // If the filter step fails, both steps are undone, filter first, before returning E_FAIL.
    vx::UnregisterVirtualCameraFilter();
    vx::UnregisterVirtualCameraServer();
    CoUninitialize();
    return E_FAIL;
}

HRESULT DllUnregisterServer()
{
    VX_LOG("DllUnregisterServer 1");
    const auto start = std::chrono::steady_clock::now();
    CoInitialize(nullptr);
    const bool filter = vx::UnregisterVirtualCameraFilter();
    const bool server = vx::UnregisterVirtualCameraServer();
    CoUninitialize();
    VX_LOG(std::string("DllUnregisterServer done, filter: ") + (filter ? "ok" : "failed")
           + ", server: " + (server ? "ok" : "failed") + ", cost: " + vx::FormatCostMs(start));
    // Always returns S_OK; the result of each step is only logged.
    return S_OK;
}
