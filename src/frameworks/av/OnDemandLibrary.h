#pragma once

#include <string>

namespace vx {

// A shared library that only some paths use, opened by its soname when one of
// them first needs it rather than listed among the program's dependencies: a
// library that drags a hundred others in costs every process that never takes
// those paths the time to load and relocate them all.
//
// The library stays loaded for the rest of the process whatever happens to
// this object: what it registered or handed out must stay valid.
class OnDemandLibrary
{
public:
    explicit OnDemandLibrary(const char *soname);

    OnDemandLibrary(const OnDemandLibrary &) = delete;
    OnDemandLibrary &operator=(const OnDemandLibrary &) = delete;

    bool isOpen() const { return handle_ != nullptr; }

    // Points `function` at the library's export `name`; false (and null) when
    // the library is not open or lacks it.
    template <typename Function>
    bool resolve(const char *name, Function *&function)
    {
        function = reinterpret_cast<Function *>(symbol(name));
        return function != nullptr;
    }

    // What went wrong first: the loader's reason the library did not open, or
    // the first export it lacks; empty while all went well.
    const std::string &error() const { return error_; }

private:
    void *symbol(const char *name);

    std::string soname_;
    void *handle_ = nullptr;
    std::string error_;
};

} // namespace vx
