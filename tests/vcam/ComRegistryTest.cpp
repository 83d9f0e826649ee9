// The COM and registry layer the filter library and the program share, and
// the filter library's module state.
#include "dllmain.h"

#include "dshow/combaseapi.h"
#include "dshow/uuids.h"
#include "dshow/winreg.h"
#include "dshow/wstring.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <dlfcn.h>

namespace fs = std::filesystem;

namespace {

// {9B1C4E2A-5D3F-4A7B-8C6D-1E2F3A4B5C6D}, served by the test server library.
constexpr CLSID kTestClass = {0x9B1C4E2A, 0x5D3F, 0x4A7B, {0x8C, 0x6D, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D}};
// Registry path of kTestClass's in-process server; registerServer writes its default value under
// either root.
constexpr char16_t kTestClassKey[]
    = u"Software\\Classes\\CLSID\\{9B1C4E2A-5D3F-4A7B-8C6D-1E2F3A4B5C6D}\\InprocServer32";

// StringFromGUID2 counts the terminator in its result, so a successful call returns exactly
// kGuidStringLength.
std::u16string guidText(REFGUID guid)
{
    WCHAR text[kGuidStringLength];
    EXPECT_EQ(StringFromGUID2(guid, text, kGuidStringLength), kGuidStringLength);
    return text;
}

// The byte count includes the terminating char16_t: "Both" is stored as (4 + 1) * 2 = 10 bytes. A
// null name writes the key's default value.
LSTATUS setString(HKEY key, const char16_t *name, const std::u16string &value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

// Registers the test server for the test class under one root.
void registerServer(HKEY root, const std::string &path)
{
    // A failed ASSERT here returns only from this helper, and the calling test carries on.
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(root, kTestClassKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(setString(key, nullptr, tavro::dshow::Utf8ToUtf16(path)), ERROR_SUCCESS);
    RegCloseKey(key);
}

// RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it; dlclose
// gives back the reference that this dlopen took.
bool libraryLoaded(const char *path)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(vcamGuids, RegistryTextForm)
{
    EXPECT_EQ(guidText(vx::CLSID_VirtualCamera), u"{4A197D07-74F1-4730-AA47-3267604D0857}");
    EXPECT_EQ(guidText(MEDIASUBTYPE_RGB24), u"{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
    EXPECT_EQ(guidText(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
    // The buffer is one character too short, so the call returns 0 and leaves it as it was.
    WCHAR small[kGuidStringLength - 1] = {u'x'};
    EXPECT_EQ(StringFromGUID2(vx::CLSID_VirtualCamera, small, kGuidStringLength - 1), 0);
    EXPECT_EQ(small[0], u'x');
}

TEST(vcamModuleState, FreshLibraryHoldsNoReferences)
{
    // Before any object is created, the library holds no server references and no module handle.
    EXPECT_EQ(vx::serverRefCount.load(), 0);
    EXPECT_EQ(vx::ModuleHandle(), nullptr);
}

TEST(vcamRegistry, CreateQueryAndDeleteKeys)
{
    const std::u16string keyPath = u"SOFTWARE\\Classes\\CLSID\\{4A197D07-74F1-4730-AA47-3267604D0857}";
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(setString(key, nullptr, u"TAVRO STUDIO Virtual Camera"), ERROR_SUCCESS);
    HKEY server = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, u"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, &disposition),
              ERROR_SUCCESS);
    ASSERT_EQ(setString(server, nullptr, u"/opt/t\u00e4vro/filter.so"), ERROR_SUCCESS);
    ASSERT_EQ(setString(server, u"ThreadingModel", u"Both"), ERROR_SUCCESS);
    const DWORD number = 0x01020304;
    ASSERT_EQ(RegSetValueExW(server, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4),
              ERROR_SUCCESS);
    // The key was opened with KEY_WRITE only, so reading a value is refused.
    EXPECT_EQ(RegQueryValueExW(server, u"ThreadingModel", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED)
        << "opened for writing only";
    RegCloseKey(server);
    RegCloseKey(key);

    // Opening again finds the same key, whatever the case of its name.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\classes\\clsid\\{4a197d07-74f1-4730-aa47-3267604d0857}",
                              0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR path[260];
    DWORD size = sizeof path;
    DWORD type = 0;
    // The returned size is in bytes and includes the terminator.
    ASSERT_EQ(RegGetValueW(key, u"InprocServer32", nullptr, RRF_RT_REG_SZ, &type, path, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(path), u"/opt/t\u00e4vro/filter.so");
    EXPECT_EQ(size, (std::u16string(path).size() + 1) * 2);
    // 8 bytes cannot hold the 20-character path, so the call reports ERROR_MORE_DATA and sets size
    // to the required (20 + 1) * 2 = 42 bytes.
    size = 8;
    EXPECT_EQ(RegGetValueW(key, u"InprocServer32", nullptr, RRF_RT_REG_SZ, nullptr, path, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, (std::u16string(u"/opt/t\u00e4vro/filter.so").size() + 1) * 2);
    size = sizeof path;
    // The value "Number" is a DWORD, so asking for REG_SZ only is refused as the wrong type.
    EXPECT_EQ(RegGetValueW(key, u"InprocServer32", u"Number", RRF_RT_REG_SZ, nullptr, path, &size),
              ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(RegGetValueW(key, u"InprocServer32", u"Missing", RRF_RT_ANY, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetValueW(key, u"NoSuchKey", nullptr, RRF_RT_ANY, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    BYTE data[4];
    size = sizeof data;
    ASSERT_EQ(RegOpenKeyExW(key, u"InprocServer32", 0, KEY_READ, &server), ERROR_SUCCESS);
    // "number" finds the value written as "Number", so value names also ignore case.
    ASSERT_EQ(RegQueryValueExW(server, u"number", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(std::memcmp(data, &number, 4), 0);
    EXPECT_EQ(setString(server, u"ThreadingModel", u"Apartment"), ERROR_ACCESS_DENIED) << "opened for reading";

    // Deleting the tree removes the key and everything below it.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath.c_str()), ERROR_SUCCESS);
    // The open handle outlives the deleted key: queries through it report ERROR_KEY_DELETED, and
    // it still has to be closed.
    EXPECT_EQ(RegQueryValueExW(server, u"number", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(server);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Deleting again finds nothing, while the parent CLSID key is still there.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath.c_str()), ERROR_FILE_NOT_FOUND);
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID", 0, KEY_READ, &parent), ERROR_SUCCESS);
    RegCloseKey(parent);

    // key was closed just above, so closing it again is refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "closed twice";
    // The C++ literal holds two backslashes in a row, which leaves an empty path component.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\\\B", 0, KEY_READ, &key), ERROR_INVALID_PARAMETER);
}

TEST(vcamRegistry, TreesLiveInTheirOwnFilesAndFolder)
{
    // TAVRO_REGISTRY_DIR moves every registry file into this folder.
    const fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "moved-registry";
    ::setenv("TAVRO_REGISTRY_DIR", folder.c_str(), 1);
    // The later tests of the process use the registry in its usual place.
    const auto restore = qScopeGuard([&] {
        ::unsetenv("TAVRO_REGISTRY_DIR");
        fs::remove_all(folder);
    });
    EXPECT_EQ(tavro::dshow::RegistryDirectory(), folder.string());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tavro", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Each root has its own file, named after the root, created only when that root is written; so
    // the HKEY_LOCAL_MACHINE lookup below finds nothing.
    EXPECT_TRUE(fs::exists(folder / "HKEY_CURRENT_USER.reg"));
    EXPECT_FALSE(fs::exists(folder / "HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tavro", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The folder gets owner-only read, write and execute permissions and nothing for group or
    // others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // A tree file that cannot be parsed is reported and left as it is.
    std::ofstream(folder / "HKEY_LOCAL_MACHINE.reg") << "not a registry\n";
    // An unparseable file makes the create fail with ERROR_BADDB, and the file keeps its bytes
    // exactly.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_BADDB);
    std::ifstream file(folder / "HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "not a registry\n");
}

TEST(vcamRegistry, WriteFailureIsAccessDeniedAndLeavesNothing)
{
    // The hook returns an errno for each file written; here only the HKEY_LOCAL_MACHINE file
    // fails, with EACCES.
    tavro::dshow::SetRegistryWriteHook(
        [](const std::string &file) { return file.find("HKEY_LOCAL_MACHINE") != std::string::npos ? EACCES : 0; });
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID\\{X}", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    // The failed create saved none of its intermediate keys, not even SOFTWARE.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Writes to the other root's file still succeed.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    tavro::dshow::SetRegistryWriteHook(nullptr);
}

TEST(vcamCom, InitialisationIsCountedPerThread)
{
    // Seeded with a non-null value to show that a failing CoCreateInstance clears the out pointer.
    IUnknown *object = reinterpret_cast<IUnknown *>(0x1);
    EXPECT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
        CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second call with the same model only adds to the count (S_FALSE); asking for another model
    // is refused and does not count.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
    // Two calls balance the S_OK and S_FALSE initialisations.
    CoUninitialize();
    CoUninitialize();
}

TEST(vcamCom, LoadsRegisteredServerAndKeepsItWhileInUse)
{
    const std::string library = TAVRO_TEST_COM_SERVER;
    registerServer(HKEY_LOCAL_MACHINE, library);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUnknown *object = nullptr;
    ASSERT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
        S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(libraryLoaded(library.c_str()));
    IUnknown *second = nullptr;
    // The test server has no class factory interface to hand out, so the request fails and clears
    // second.
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                               reinterpret_cast<void **>(&second)),
              E_NOINTERFACE);
    EXPECT_EQ(second, nullptr);

    CoUninitialize();
    // Uninitialising does not unload a library that still has a live object.
    EXPECT_TRUE(libraryLoaded(library.c_str())) << "an object is still alive";
    object->Release();
    // The library is checked as unloaded only after the Release and another
    // initialise/uninitialise pair.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    EXPECT_FALSE(tavro::dshow::IsServerLibraryLoaded(library.c_str()));
    EXPECT_FALSE(libraryLoaded(library.c_str()));
}

TEST(vcamCom, ServesBuiltinsThenUserThenMachineRegistrations)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    registerServer(HKEY_LOCAL_MACHINE, TAVRO_TEST_COM_SERVER);
    registerServer(HKEY_CURRENT_USER, "/nonexistent/server.so");
    IUnknown *object = nullptr;
    // The per-user entry names a missing file. It fails even though the machine entry points at a
    // working server, so the per-user entry is tried first.
    EXPECT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
        HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
        << "the per-user registration comes first";

    registerServer(HKEY_CURRENT_USER, "relative/server.so");
    EXPECT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
        HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
        << "only absolute paths are loaded";

    // A static local can be used inside the captureless lambda that RegisterBuiltinClass takes.
    static int builtinCalls = 0;
    tavro::dshow::RegisterBuiltinClass(kTestClass, [](IUnknown *, REFIID, void **) -> HRESULT {
        ++builtinCalls;
        return E_NOTIMPL;
    });
    // The builtin handler is called before any registry lookup, and its E_NOTIMPL comes back to
    // the caller as is.
    EXPECT_EQ(
        CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
        E_NOTIMPL);
    EXPECT_EQ(builtinCalls, 1);
    CoUninitialize();
}

} // namespace
