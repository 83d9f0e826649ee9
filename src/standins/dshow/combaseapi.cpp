/*
 * Implements COM start-up counting and in-process object creation on top of dlopen. CoInitializeEx
 * and CoUninitialize keep a per-thread count and apartment plus a process-wide count under
 * g_mutex. CoCreateInstance needs the thread count above zero, then tries built-in creators, the
 * filter mapper, and libraries named in the registry. Opened libraries are cached by path in
 * g_libraries, so each is opened once. When the process count returns to zero, freeUnusedLibraries
 * drops those that agree to unload.
 */
#include "dshow/combaseapi.h"

#include "dshow/filtermapper.h"
#include "dshow/uuids.h"
#include "dshow/winreg.h"
#include "dshow/wstring.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void **);
using CanUnloadNowFunction = HRESULT (*)();

// One registration; a repeat of the same CLSID overwrites its creator, so each CLSID has at most
// one entry.
struct Builtin
{
    CLSID clsid;
    tavro::dshow::BuiltinClassCreator creator;
};

// A library opened by serverEntry. canUnloadNow may be null, and such a library is never unloaded.
struct Library
{
    std::string path;
    void *handle = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
};

// Guards the built-in classes, the loaded libraries and the process-wide
// count of COM initialisations.
std::mutex g_mutex;
std::vector<Builtin> g_builtins;
std::vector<Library> g_libraries;
int g_processInitCount = 0;

// Calls to CoInitializeEx on this thread not yet matched by CoUninitialize; CoCreateInstance
// refuses while it is zero.
thread_local int t_initCount = 0;
thread_local DWORD t_apartment = COINIT_MULTITHREADED;

// Unloads every server library that agrees to it. Called when the last COM
// initialisation of the process ends.
void freeUnusedLibraries()
{
    // Handles are closed only after the lock is released, so dlclose never runs while g_mutex is
    // held.
    std::vector<void *> unload;
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_libraries.begin(); it != g_libraries.end();) {
            if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
                unload.push_back(it->handle);
                it = g_libraries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void *handle : unload)
        dlclose(handle);
}

// The server path registered for the class under one root, empty when none.
std::string registeredServer(HKEY root, REFCLSID clsid)
{
    WCHAR text[kGuidStringLength];
    StringFromGUID2(clsid, text, kGuidStringLength);
    const std::u16string subKey = u"Software\\Classes\\CLSID\\" + std::u16string(text) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::string path;
    DWORD size = 0;
    // This first call only asks for the size in bytes; size >= 2 skips values shorter than one
    // UTF-16 unit.
    if (RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS && size >= 2) {
        std::u16string value(size / 2, u'\0');
        if (RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) == ERROR_SUCCESS) {
            // The size counts the terminating null, so the string is cut at its first null: e.g.
            // 20 bytes give 10 units, holding 9 characters.
            value.resize(tavro::dshow::WideLength(value.c_str()));
            path = tavro::dshow::Utf16ToUtf8(value);
        }
    }
    RegCloseKey(key);
    return path;
}

// Finds or loads the server library; returns its class-object entry point.
HRESULT serverEntry(const std::string &path, GetClassObjectFunction *entry)
{
    std::lock_guard lock(g_mutex);
    for (const Library &library : g_libraries) {
        if (library.path == path) {
            *entry = library.getClassObject;
            return S_OK;
        }
    }
    // RTLD_NOW makes a library with an unresolved symbol fail here rather than at first call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    Library library;
    library.path = path;
    library.handle = handle;
    library.getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    library.canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    // Only DllGetClassObject is required; a library without it is closed and not cached.
    if (!library.getClassObject) {
        dlclose(handle);
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    *entry = library.getClassObject;
    g_libraries.push_back(std::move(library));
    return S_OK;
}

} // namespace

extern "C" {

HRESULT CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID /*pvReserved*/, DWORD dwCoInit)
{
    // Only the apartment bit is compared, so other flag bits never cause a mode mismatch.
    const DWORD apartment = dwCoInit & COINIT_APARTMENTTHREADED;
    // A second call with another apartment fails without touching either count.
    if (t_initCount > 0 && apartment != t_apartment)
        return RPC_E_CHANGED_MODE;
    t_apartment = apartment;
    {
        std::lock_guard lock(g_mutex);
        ++g_processInitCount;
    }
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Extra calls beyond the thread's initialisations are ignored and leave the process count
    // alone.
    if (t_initCount == 0)
        return;
    --t_initCount;
    bool last = false;
    {
        std::lock_guard lock(g_mutex);
        last = --g_processInitCount == 0;
    }
    if (last)
        freeUnusedLibraries();
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (t_initCount == 0)
        return CO_E_NOTINITIALIZED;
    // A context without CLSCTX_INPROC_SERVER, even CLSCTX_INPROC_HANDLER alone, reads as not
    // registered.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;

    tavro::dshow::BuiltinClassCreator creator = nullptr;
    {
        std::lock_guard lock(g_mutex);
        // The creator is called only after the lock is released, so it may itself call
        // CoCreateInstance or RegisterBuiltinClass.
        for (const Builtin &builtin : g_builtins) {
            if (builtin.clsid == rclsid)
                creator = builtin.creator;
        }
    }
    if (creator)
        return creator(pUnkOuter, riid, ppv);
    if (rclsid == CLSID_FilterMapper2)
        return tavro::dshow::CreateFilterMapper(pUnkOuter, riid, ppv);

    // HKEY_CURRENT_USER is read first, so its entry hides one under HKEY_LOCAL_MACHINE.
    std::string path = registeredServer(HKEY_CURRENT_USER, rclsid);
    if (path.empty())
        path = registeredServer(HKEY_LOCAL_MACHINE, rclsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    // Relative paths are refused, so dlopen never searches its library path for a server.
    if (path.front() != '/')
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

    GetClassObjectFunction getClassObject = nullptr;
    if (const HRESULT hr = serverEntry(path, &getClassObject); FAILED(hr))
        return hr;
    IClassFactory *factory = nullptr;
    HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(hr))
        return hr;
    // A success code with a null factory is refused rather than dereferenced.
    if (!factory)
        return E_UNEXPECTED;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // The factory reference is given back whether or not CreateInstance succeeded.
    factory->Release();
    return hr;
}

LPVOID CoTaskMemAlloc(std::size_t cb)
{
    // Zero is raised to one byte, so a zero-size request also gets a non-null pointer when memory
    // is available.
    return std::malloc(cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

} // extern "C"

namespace tavro::dshow {

void RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreator creator)
{
    std::lock_guard lock(g_mutex);
    for (Builtin &builtin : g_builtins) {
        if (builtin.clsid == clsid) {
            builtin.creator = creator;
            return;
        }
    }
    g_builtins.push_back({clsid, creator});
}

// Compares the exact string given to dlopen, so another spelling of the same file does not match.
bool IsServerLibraryLoaded(const char *path)
{
    std::lock_guard lock(g_mutex);
    for (const Library &library : g_libraries) {
        if (library.path == path)
            return true;
    }
    return false;
}

} // namespace tavro::dshow
