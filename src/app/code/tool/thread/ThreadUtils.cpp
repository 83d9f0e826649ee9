#include "ThreadUtils.h"

#include <pthread.h>

#include <cstring>

namespace {
constexpr size_t kMaxNameBytes = 15;

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

void setCurrentThreadName(const char *name)
{
    if (!name || !*name)
        return;
    char truncated[kMaxNameBytes + 1] = {};
    size_t length = strnlen(name, kMaxNameBytes + 1);
    if (length > kMaxNameBytes) {
        length = kMaxNameBytes;
        // Never leave half a character at the end.
        while (length > 0 && isUtf8Continuation(name[length]))
            --length;
    }
    std::memcpy(truncated, name, length);
    if (length == 0)
        return;
    pthread_setname_np(pthread_self(), truncated);
}
