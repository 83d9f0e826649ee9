#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

namespace vx {

// A handle on an object owned elsewhere by std::shared_ptr. It never keeps
// the object alive: producers hold consumers' senders this way, so a consumer
// that goes away simply stops receiving.
//
// Equality and hashing follow get(), so every handle whose object is gone
// compares equal to every other such handle. Containers that must still tell
// them apart (a producer's sender set) order handles with strong_ptr_owner_less
// instead: the handle's weak reference keeps the control block allocated, so
// a new object can never share it with a dead one.
template <typename T>
class strong_ptr
{
public:
    strong_ptr() = default;
    strong_ptr(std::nullptr_t) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    strong_ptr(const std::shared_ptr<U> &object) : weak(object)
    {
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    strong_ptr(const strong_ptr<U> &other) : weak(other.weak)
    {
    }

    // The object while any owner still holds it; never revives an object
    // whose last owner has let go.
    std::shared_ptr<T> lock() const { return weak.lock(); }
    // Null once the object is gone. The pointer is not kept alive.
    T *get() const { return lock().get(); }
    // Also true for an empty handle.
    bool expired() const { return weak.expired(); }

    template <typename U>
    bool owner_before(const strong_ptr<U> &other) const noexcept
    {
        return weak.owner_before(other.weak);
    }

    template <typename U>
    bool operator==(const strong_ptr<U> &other) const
    {
        return get() == other.get();
    }

private:
    template <typename U>
    friend class strong_ptr;

    std::weak_ptr<T> weak;
};

template <typename T>
struct strong_ptr_owner_less
{
    bool operator()(const strong_ptr<T> &a, const strong_ptr<T> &b) const noexcept { return a.owner_before(b); }
};

// FNV-1a over the bytes of a pointer value.
inline std::size_t hashPointer(const void *pointer) noexcept
{
    unsigned char bytes[sizeof(pointer)];
    std::memcpy(bytes, &pointer, sizeof(pointer));
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

} // namespace vx

template <typename T>
struct std::hash<vx::strong_ptr<T>>
{
    std::size_t operator()(const vx::strong_ptr<T> &handle) const noexcept { return vx::hashPointer(handle.get()); }
};
