/*
 * Implements the block's name and the mapping steps that reader and writer share. A derived side
 * must put the object's descriptor in `mapping` before calling open(). open() maps the object only
 * when fstat shows a regular file, owned by the effective user, with exactly
 * kVirtualCameraMemorySize bytes. Otherwise it closes the descriptor, and a wrong owner or size
 * leaves a reason in refusal_. Writers mark themselves with a shared flock on the descriptor, and
 * readers probe for that lock with a brief non-blocking exclusive one.
 */
#include "SharedMemoryTool.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// Rejects names that cannot be a single path component: empty names, names of NAME_MAX characters
// or more, any name with a '/', and "." or "..".
bool usableName(std::string_view name)
{
    return !name.empty() && name.size() < NAME_MAX && name.find('/') == std::string_view::npos && name != "."
        && name != "..";
}

} // namespace

// One leading '/' in the override is dropped before the check, so "/cam" and "cam" both give
// "/cam". An unusable override such as "a/b" falls back to the default name plus "." and the
// effective user id, for example ".1000" for uid 1000.
std::string VirtualCameraMemoryName()
{
    if (const char *overridden = std::getenv(kVirtualCameraMemoryNameVariable)) {
        std::string_view candidate(overridden);
        if (!candidate.empty() && candidate.front() == '/')
            candidate.remove_prefix(1);
        if (usableName(candidate))
            return "/" + std::string(candidate);
    }
    return "/" + std::string(kVirtualCameraMemoryName) + "." + std::to_string(::geteuid());
}

SharedMemoryHandler::SharedMemoryHandler(Trace trace)
    : trace_(trace)
{
    this->trace("SharedMemoryHandler ctor", __FILE__, __LINE__, __func__);
}

SharedMemoryHandler::~SharedMemoryHandler()
{
    trace("SharedMemoryHandler dtor 1", __FILE__, __LINE__, __func__);
    // Qualified call: inside the base destructor a derived close() would not run anyway, and the
    // qualification makes that explicit.
    SharedMemoryHandler::close();
    trace("SharedMemoryHandler dtor 2", __FILE__, __LINE__, __func__);
}

void SharedMemoryHandler::trace(std::string_view message, const char *file, unsigned line, const char *function) const
{
    if (trace_)
        trace_(message, file, line, function);
}

bool SharedMemoryHandler::opened() const
{
    // Open means both a live descriptor and a mapped view; a failed open() leaves neither.
    return mapping >= 0 && memory_ != nullptr;
}

bool SharedMemoryHandler::ownedByThisUser(const struct stat &info)
{
    if (info.st_uid == ::geteuid())
        return true;
    refusal_ = "frame block " + VirtualCameraMemoryName() + " belongs to uid " + std::to_string(info.st_uid)
        + ", not to this user (uid " + std::to_string(::geteuid()) + "): refused";
    return false;
}

bool SharedMemoryHandler::open()
{
    // Cleared first so a refusal left by an earlier attempt does not outlive this one. An fstat
    // failure or a non-regular object refuses without setting a reason.
    refusal_.clear();
    if (mapping < 0)
        return false;
    // Map only a block of the expected size that belongs to this user: a
    // smaller object would fault on access, and another user's object is
    // not ours to read or write.
    struct stat info = {};
    void *view = MAP_FAILED;
    if (::fstat(mapping, &info) == 0 && S_ISREG(info.st_mode) && ownedByThisUser(info)) {
        // The size must match exactly. A larger object is refused as well, so both processes
        // always agree on the layout the static_asserts fix.
        if (info.st_size == static_cast<off_t>(kVirtualCameraMemorySize))
            view = ::mmap(nullptr, kVirtualCameraMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, mapping, 0);
        else
            refusal_ = "frame block " + VirtualCameraMemoryName() + " has " + std::to_string(info.st_size)
                + " bytes, not " + std::to_string(kVirtualCameraMemorySize) + ": refused";
    }
    // Any refusal or mmap failure closes the descriptor here, so a later open() starts from
    // `mapping == -1`.
    if (view == MAP_FAILED) {
        trace("SharedMemoryHandler::open 4", __FILE__, __LINE__, __func__);
        ::close(mapping);
        mapping = -1;
    } else {
        memory_ = static_cast<VirtualCameraMemory *>(view);
    }
    trace("SharedMemoryHandler::open 5", __FILE__, __LINE__, __func__);
    return opened();
}

void SharedMemoryHandler::close()
{
    trace("SharedMemoryHandler::close 1", __FILE__, __LINE__, __func__);
    if (memory_) {
        ::munmap(memory_, kVirtualCameraMemorySize);
        memory_ = nullptr;
    }
    if (mapping >= 0) {
        ::close(mapping); // also gives up a writer's lock
        mapping = -1;
    }
    trace("SharedMemoryHandler::close 2", __FILE__, __LINE__, __func__);
}

// An exclusive non-blocking flock fails while any writer holds its shared lock. When it succeeds,
// no writer is present and the probe releases the lock at once.
bool SharedMemoryHandler::writerLockHeld() const
{
    if (mapping < 0)
        return false;
    // When the test itself fails the flag alone decides, as it would
    // without the lock.
    if (::flock(mapping, LOCK_EX | LOCK_NB) != 0)
        return true;
    ::flock(mapping, LOCK_UN);
    return false;
}

// Retries 200 times with a 50 µs pause, about 10 ms in all, while a reader's brief exclusive probe
// blocks it. Any error other than EWOULDBLOCK or EINTR gives up at once.
bool SharedMemoryHandler::takeWriterLock()
{
    // A reader holds the exclusive lock only for the moment of its test.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(mapping, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const timespec pause{0, 50 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace vx
