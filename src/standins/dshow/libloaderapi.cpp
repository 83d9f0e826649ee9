/*
 * Reports the path of a loaded module or of the executable, converted to UTF-16, and the process
 * id, using dladdr, realpath and getpid.
 */
#include "dshow/libloaderapi.h"

#include "dshow/wstring.h"

#include <climits>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// A null module reads the /proc/self/exe link, which realpath resolves to the executable's path.
// An unknown address, or a path that realpath cannot resolve, gives an empty string.
std::string modulePath(HMODULE module)
{
    const char *path = nullptr;
    Dl_info info{};
    if (!module)
        path = "/proc/self/exe";
    else if (dladdr(reinterpret_cast<const void *>(module), &info) != 0 && info.dli_fname && *info.dli_fname)
        path = info.dli_fname;
    if (!path)
        return {};
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return {};
    return resolved;
}

} // namespace

extern "C" {

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    if (!lpFilename || nSize == 0)
        return 0;
    const std::u16string path = tavro::dshow::Utf8ToUtf16(modulePath(hModule));
    if (path.empty()) {
        lpFilename[0] = u'\0';
        return 0;
    }
    // A path that is too long is cut to nSize - 1 units plus a null, and nSize is returned; a
    // 10-unit path with nSize 8 writes 7 units.
    if (path.size() >= nSize) {
        path.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = u'\0';
        return nSize;
    }
    path.copy(lpFilename, path.size());
    lpFilename[path.size()] = u'\0';
    return static_cast<DWORD>(path.size());
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

} // extern "C"
