#pragma once

// The window-system side of the hotkeys: how a Qt key combination is named
// to the window system, and how it is taken and given back.

#include <QHash>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

namespace qhotkey {

// A combination as the window system names it: its key code and the mask
// of its modifiers.
struct NativeKey
{
    quint32 key = 0;
    quint32 modifiers = 0;

    friend bool operator==(const NativeKey &a, const NativeKey &b)
    {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
};

inline size_t qHash(const NativeKey &key, size_t seed = 0)
{
    return ::qHashMulti(seed, key.key, key.modifiers);
}

class Backend
{
public:
    virtual ~Backend() = default;

    // The combination of `key` with `modifiers`; nothing when the keyboard
    // has no such key or the platform takes no combinations.
    virtual std::optional<NativeKey> nativeKey(Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;
    // Takes the combination from the window system; false when it refuses.
    virtual bool grab(const NativeKey &key) = 0;
    virtual void ungrab(const NativeKey &key) = 0;
};

// Told of every press of a key; answers whether the press was a combination
// this process holds (and so is not passed on).
using PressHandler = std::function<bool(const NativeKey &key)>;

// The X11 backend when the application runs on Qt's xcb platform; null
// otherwise.
std::unique_ptr<Backend> createX11Backend(PressHandler onPress);

} // namespace qhotkey
