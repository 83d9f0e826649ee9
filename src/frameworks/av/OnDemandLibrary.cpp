#include "OnDemandLibrary.h"

#include <dlfcn.h>

namespace vx {

OnDemandLibrary::OnDemandLibrary(const char *soname) : soname_(soname ? soname : "")
{
    if (soname_.empty()) {
        // An empty name would open the program itself.
        error_ = "no library named";
        return;
    }
    // Local: nothing else in the process binds to its symbols by accident.
    handle_ = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *reason = dlerror();
        error_ = "cannot load " + soname_ + ": " + (reason ? reason : "unknown reason");
    }
}

void *OnDemandLibrary::symbol(const char *name)
{
    if (!handle_)
        return nullptr;
    dlerror();
    void *address = dlsym(handle_, name);
    if (!address && error_.empty())
        error_ = soname_ + " has no " + name;
    return address;
}

} // namespace vx
