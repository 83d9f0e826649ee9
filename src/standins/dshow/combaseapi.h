#pragma once

#include "dshow/unknwn.h"

// COM start-up and in-process object creation.
//
// `CoCreateInstance` serves, in this order: the classes built into this copy
// of the layer (`tavro::dshow::RegisterBuiltinClass`), then the system
// classes the layer itself provides (the filter mapper), then the class keys
// "Software\Classes\CLSID\{...}\InprocServer32" under HKEY_CURRENT_USER, then
// under HKEY_LOCAL_MACHINE (see winreg.h). A registered server is a shared
// library named by its absolute path; it is loaded with RTLD_NOW|RTLD_LOCAL,
// asked for its class factory through its exported `DllGetClassObject`, and
// stays loaded while its `DllCanUnloadNow` answers S_FALSE. Libraries that
// answer S_OK are unloaded when the last COM initialisation of the process
// ends.

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

extern "C" {
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv);

// The task allocator: memory handed between objects and their callers (media
// types, strings) comes from here and goes back here.
LPVOID CoTaskMemAlloc(std::size_t cb);
void CoTaskMemFree(LPVOID pv);
}

namespace tavro::dshow {

// Creates an object of a built-in class: same contract as
// IClassFactory::CreateInstance.
using BuiltinClassCreator = HRESULT (*)(IUnknown *outer, REFIID riid, void **object);

// Makes `CoCreateInstance` of this copy of the layer serve the class itself;
// a later registration of the same class replaces the earlier one.
void RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreator creator);

// Whether this copy of the layer holds the library at that absolute path
// loaded (for diagnostics).
bool IsServerLibraryLoaded(const char *path);

} // namespace tavro::dshow
