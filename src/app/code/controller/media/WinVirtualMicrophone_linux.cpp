// The virtual-microphone driver on Linux: the driver interface of
// src/standins/vmic, which reaches ALSA's loopback card where it is loaded.
#include "app/code/controller/media/WinVirtualMicrophone_p.h"

#include "vmic/VirtualMicDriver.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace vx::vmicdriver {
namespace {

// The one driver connection of the process. Callers copy the pointer under
// the lock and use the copy, so a close on another thread takes effect once
// a call in flight has returned.
std::mutex g_driverMutex;
// Null while no driver is open; openDriver replaces it and closeDriver empties it.
std::shared_ptr<vmic::Connection> g_driver;

std::shared_ptr<vmic::Connection> driver()
{
    std::lock_guard lock(g_driverMutex);
    return g_driver;
}

} // namespace

int getDriverSymbolicLinkName(unsigned index, std::u16string *path)
{
    std::u16string found;
    // Each failed lookup is logged and returns 0 with *path untouched; only Found writes it.
    switch (vmic::driverSystem().interfacePath(vmic::kVirtualMicrophoneClass, index, &found)) {
    case vmic::Lookup::NoDeviceSet:
        qInfo() << "No HDEVINFO available for this GUID";
        return 0;
    case vmic::Lookup::NoInterface:
        qInfo() << "No SP_INTERFACE_DEVICE_DATA available for this GUID instance";
        return 0;
    case vmic::Lookup::DetailFailed:
        qInfo() << "SetupDiGetDeviceInterfaceDetail failed";
        return 0;
    case vmic::Lookup::Found:
        break;
    }
    *path = found;
    return 1;
}

bool openDriver(const std::u16string &path, int *error)
{
    // Opened outside the lock. A successful open replaces any connection held before, which goes
    // once no call still holds a copy.
    std::unique_ptr<vmic::Connection> opened = vmic::driverSystem().open(path, error);
    if (!opened)
        return false;
    std::lock_guard lock(g_driverMutex);
    g_driver = std::move(opened);
    return true;
}

bool isDriverOpen()
{
    return driver() != nullptr;
}

bool setDriverDepth(std::uint32_t blocks, int *error)
{
    const std::shared_ptr<vmic::Connection> connection = driver();
    // Without an open connection, this call and the ones below fail with EBADF.
    if (!connection) {
        *error = EBADF;
        return false;
    }
    // The command is two 32-bit words, operation then block count; the one-byte answer is not
    // examined.
    const std::uint32_t command[2] = {vmic::kSetBufferDepth, blocks};
    std::uint8_t answer = 0;
    std::size_t returned = 0;
    return connection->control(vmic::kIoControlCode, command, sizeof(command), &answer, sizeof(answer), &returned,
                               error);
}

bool queryDriverBuffered(std::uint32_t *bytes, int *error)
{
    const std::shared_ptr<vmic::Connection> connection = driver();
    if (!connection) {
        *error = EBADF;
        return false;
    }
    const std::uint32_t command = vmic::kQueryBufferedBytes;
    std::size_t returned = 0;
    if (!connection->control(vmic::kIoControlCode, &command, sizeof(command), bytes, sizeof(*bytes), &returned,
                             error))
        return false;
    // An answer of any size other than 4 bytes fails with EIO, so callers use *bytes only after a
    // full answer.
    if (returned != sizeof(*bytes)) {
        *error = EIO;
        return false;
    }
    return true;
}

bool writeDriver(const void *data, std::size_t size, std::size_t *written, int *error)
{
    *written = 0;
    const std::shared_ptr<vmic::Connection> connection = driver();
    if (!connection) {
        *error = EBADF;
        return false;
    }
    // Succeeds when the write call succeeds, or when it reports every byte written.
    return connection->write(data, size, written, error) || *written == size;
}

void closeDriver()
{
    std::shared_ptr<vmic::Connection> closing;
    {
        std::lock_guard lock(g_driverMutex);
        // Moved out under the lock and released when `closing` leaves scope after the lock is
        // dropped; copies held by calls in progress keep the connection open until they return.
        closing = std::move(g_driver);
    }
}

} // namespace vx::vmicdriver
