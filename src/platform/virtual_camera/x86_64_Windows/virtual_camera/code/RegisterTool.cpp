/*
 * Registers and unregisters the virtual camera in two layers. The server functions write or delete
 * the COM class key under the machine's Classes\CLSID, naming the library itself as in-process
 * server, after clearing any per-user copy of that key. The filter functions ask the system filter
 * mapper to add or remove the class in the video input device category, with the class GUID text
 * as instance name. The GUID text, key path, module path and mapper data are each built once and
 * reused by later calls.
 */
#include "RegisterTool.h"

#include "dllmain.h"
#include "logger.h"

#include "dshow/combaseapi.h"
#include "dshow/libloaderapi.h"
#include "dshow/strmif.h"
#include "dshow/uuids.h"

#include <cstdio>
#include <mutex>

namespace vx {

namespace {

constexpr char16_t kFriendlyName[] = u"TAVRO STUDIO Virtual Camera";

// The class GUID in its braced text form, made on first use.
const std::u16string &classText()
{
    static const std::u16string text = [] {
        WCHAR buffer[kGuidStringLength] = {};
        StringFromGUID2(CLSID_VirtualCamera, buffer, kGuidStringLength);
        return std::u16string(buffer);
    }();
    return text;
}

const std::u16string &keyPath()
{
    static const std::u16string path = u"SOFTWARE\\Classes\\CLSID\\" + classText();
    return path;
}

// The library's own path, kept once found. Empty without a module handle:
// asked for a null handle, the loader names the host's executable.
std::u16string modulePath()
{
    static std::mutex mutex;
    static std::u16string path;
    std::lock_guard lock(mutex);
    // An empty result is not kept, so a call made before the module handle exists is retried next
    // time; the mutex guards the shared string.
    if (path.empty() && ModuleHandle()) {
        WCHAR buffer[MAX_PATH] = {};
        GetModuleFileNameW(ModuleHandle(), buffer, MAX_PATH);
        path = buffer;
    }
    return path;
}

std::string hex(std::uint32_t value)
{
    char text[16];
    // Eight upper-case hex digits with leading zeros: 5 becomes 0x00000005.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

LSTATUS setText(HKEY key, const char16_t *name, const char16_t *text, std::size_t length)
{
    // The byte count includes the terminating null of REG_SZ data: "Both" with length 4 is stored
    // as 10 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                          static_cast<DWORD>((length + 1) * sizeof(char16_t)));
}

// The mapper's registration data, built once and kept for the process.
struct FilterRegistration
{
    REGPINTYPES pinType{&MEDIATYPE_Video, &MEDIASUBTYPE_I420};
    WCHAR pinName[7] = u"Output";
    // An output pin, not rendered, neither zero nor many instances, no connect-to filter or pin,
    // and one media type: video in I420.
    REGFILTERPINS pin{pinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &pinType};
    REGFILTER2 filter{};

    // filter points at pin, which points at pinName and pinType, so the object must stay at one
    // address; it lives as a function-local static.
    FilterRegistration()
    {
        filter.dwVersion = 1;
        // MERIT_DO_NOT_USE keeps automatic graph building from picking the filter; applications
        // still find it by enumerating the category.
        filter.dwMerit = MERIT_DO_NOT_USE;
        filter.cPins = 1;
        filter.rgPins = &pin;
    }
};

const FilterRegistration &filterRegistration()
{
    static const FilterRegistration registration;
    return registration;
}

// The system filter mapper; a failure is logged under `function`.
IFilterMapper2 *createMapper(const char *function)
{
    IFilterMapper2 *mapper = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                        reinterpret_cast<void **>(&mapper));
    if (FAILED(hr) || !mapper) {
        WriteLog("CoCreateInstance FilterMapper2 failed", __FILE__, __LINE__, function);
        return nullptr;
    }
    return mapper;
}

} // namespace

void LogRegistryError(const std::string &operation, LSTATUS error)
{
    VX_LOG(operation + " failed, error: " + std::to_string(error) + " (" + hex(static_cast<std::uint32_t>(error))
           + ")");
}

void RemoveUserClassesLeftover()
{
    // Per-user class keys take precedence over machine-wide ones in the merged class view, so a
    // stale copy here would hide the HKLM key. A missing key is the usual case and is not logged.
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, keyPath().c_str());
    if (status == ERROR_SUCCESS)
        VX_LOG("removed leftover CLSID key under HKCU\\Software\\Classes");
    else if (status != ERROR_FILE_NOT_FOUND)
        LogRegistryError("RegDeleteTree HKCU leftover", status);
}

bool WriteServerKeys(HKEY root)
{
    HKEY classKey = nullptr;
    // Says whether the class key is new; only a new key is deleted on rollback, so a failed write
    // never removes an earlier registration.
    DWORD disposition = 0;
    LSTATUS status = RegCreateKeyExW(root, keyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                     &classKey, &disposition);
    if (status != ERROR_SUCCESS) {
        LogRegistryError("RegCreateKeyEx CLSID", status);
        return false;
    }
    // Closes the class key, removes a new tree and yields false, so each failing step can return
    // its result directly.
    const auto rollBack = [&](const char *operation, LSTATUS error) {
        LogRegistryError(operation, error);
        RegCloseKey(classKey);
        if (disposition == REG_CREATED_NEW_KEY) {
            RegDeleteTreeW(root, keyPath().c_str());
            WriteLog("rolled back newly created CLSID key", __FILE__, __LINE__, "operator ()");
        }
        return false;
    };

    status = setText(classKey, nullptr, kFriendlyName, std::char_traits<char16_t>::length(kFriendlyName));
    if (status != ERROR_SUCCESS)
        return rollBack("RegSetValueEx CLSID default value", status);
    HKEY serverKey = nullptr;
    status = RegCreateKeyExW(classKey, u"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                             &serverKey, nullptr);
    if (status != ERROR_SUCCESS)
        return rollBack("RegCreateKeyEx InprocServer32", status);
    // The default value of InprocServer32 is the library's path; ThreadingModel Both lets COM load
    // it into any apartment.
    const std::u16string module = modulePath();
    status = setText(serverKey, nullptr, module.c_str(), module.size());
    if (status != ERROR_SUCCESS) {
        RegCloseKey(serverKey);
        return rollBack("RegSetValueEx InprocServer32 dll path", status);
    }
    status = setText(serverKey, u"ThreadingModel", u"Both", 4);
    RegCloseKey(serverKey);
    if (status != ERROR_SUCCESS)
        return rollBack("RegSetValueEx ThreadingModel", status);
    RegCloseKey(classKey);
    return true;
}

bool RegisterVirtualCameraServer()
{
    // Without its own path the library would register whatever runs it.
    if (modulePath().empty()) {
        VX_LOG("no module path (no module handle), refusing to register");
        return false;
    }
    RemoveUserClassesLeftover();
    return WriteServerKeys(HKEY_LOCAL_MACHINE);
}

bool UnregisterVirtualCameraServer()
{
    RemoveUserClassesLeftover();
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath().c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        LogRegistryError("RegDeleteTree CLSID", status);
    // Only a deleted key counts as success; an absent key is not logged but still gives false.
    return status == ERROR_SUCCESS;
}

bool RegisterVirtualCameraFilter()
{
    const FilterRegistration &registration = filterRegistration();
    IFilterMapper2 *mapper = createMapper(__func__);
    if (!mapper)
        return false;
    IMoniker *moniker = nullptr;
    // The GUID text is the instance name, which UnregisterFilter must pass again to find the same
    // entry.
    const HRESULT hr = mapper->RegisterFilter(CLSID_VirtualCamera, kFriendlyName, &moniker,
                                              &CLSID_VideoInputDeviceCategory, classText().c_str(),
                                              &registration.filter);
    const bool ok = SUCCEEDED(hr);
    if (!ok)
        VX_LOG("IFilterMapper2::RegisterFilter failed, hr: " + hex(static_cast<std::uint32_t>(hr)));
    // The moniker of the new entry is not used, so its reference is dropped.
    if (moniker)
        moniker->Release();
    mapper->Release();
    return ok;
}

bool UnregisterVirtualCameraFilter()
{
    IFilterMapper2 *mapper = createMapper(__func__);
    if (!mapper)
        return false;
    const HRESULT hr
        = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, classText().c_str(), CLSID_VirtualCamera);
    const bool ok = SUCCEEDED(hr);
    if (!ok)
        VX_LOG("IFilterMapper2::UnregisterFilter failed, hr: " + hex(static_cast<std::uint32_t>(hr)));
    mapper->Release();
    return ok;
}

} // namespace vx
