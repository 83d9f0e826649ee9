#pragma once

// Shared pieces of the effect engine's tests: the engine log they read, the
// effect SDK's generated resource package, and the display GL needs.

#include "BED3D11Texture.h"

#include "support/ObsEngine.h"

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::test::beauty {

// The media engine's log lines while it lives.
using EngineLog = tavro::test::EngineLogCapture;

// Why GL tests cannot run here, or empty.
std::string glUnavailableReason();

// The media engine's device as the engine would give it: a display on the
// first EGL device, initialised and kept by the test, terminated with this
// object. It opens no X connection. Needs the GL libraries loaded.
class DeviceHost
{
public:
    DeviceHost();
    ~DeviceHost();

    DeviceHost(const DeviceHost &) = delete;
    DeviceHost &operator=(const DeviceHost &) = delete;

    // Null when there is no EGL device.
    BYTED_EFFECT::HostGraphicsDevice *host() { return m_host.display ? &m_host : nullptr; }
    void *display() const { return m_host.display; }

private:
    BYTED_EFFECT::HostGraphicsDevice m_host;
};

// One call of the effect SDK's journal, comparable and printable.
struct SdkCall
{
    std::string function;
    std::vector<std::string> args;
    bool operator==(const SdkCall &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SdkCall &call);

// The journal's calls in order; with a prefix, only the functions it begins.
std::vector<SdkCall> journalCalls(std::string_view prefix = {});

// The effect SDK's resource package and its folders.
std::string resourceDir();
std::string modelDir();
std::string nodePath(const std::string &node);

} // namespace tavro::test::beauty

#define BEAUTY_SKIP_WITHOUT_GL()                                                                                      \
    do {                                                                                                              \
        const std::string reason = tavro::test::beauty::glUnavailableReason();                                        \
        if (!reason.empty())                                                                                          \
            GTEST_SKIP() << reason;                                                                                   \
    } while (false)
