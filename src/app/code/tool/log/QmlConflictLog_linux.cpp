/*
 * Captures and names stack frames on Linux. backtrace supplies the return addresses, and dladdr
 * finds the nearest dynamic symbol, whose name is demangled through the C++ ABI when possible. No
 * source file or line is ever filled in.
 */
#include "QmlConflictLog.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace {

constexpr size_t kMaxNameLength = 2000;

} // namespace

namespace vx::qmlconflict {

int captureStack(void **frames, int max)
{
    return backtrace(frames, max);
}

FrameSymbol systemSymbol(quint64 address)
{
    FrameSymbol symbol;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(quintptr(address)), &info) == 0 || !info.dli_sname)
        return symbol;
    symbol.found = true;
    int status = 0;
    char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    symbol.name = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    if (symbol.name.size() > kMaxNameLength)
        symbol.name.resize(kMaxNameLength);
    return symbol;
}

} // namespace vx::qmlconflict
