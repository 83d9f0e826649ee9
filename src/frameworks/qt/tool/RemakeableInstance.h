#pragma once

// A singleton that a test can drop, so that the next getInstance() makes a
// new one as at start-up. The holder is a function-local static made on the
// first call, so the instance goes at exit where a plain function-local
// singleton would. The class hands in how to make it (its constructor may be
// private):
//
//     return remakeable::get<Manager>([] { return new Manager; });

#include <memory>

namespace remakeable {

template <typename T>
std::unique_ptr<T> &slot()
{
    static std::unique_ptr<T> instance;
    return instance;
}

template <typename T, typename Make>
T *get(Make make)
{
    std::unique_ptr<T> &instance = slot<T>();
    if (!instance)
        instance.reset(make());
    return instance.get();
}

template <typename T>
void drop()
{
    slot<T>().reset();
}

} // namespace remakeable
