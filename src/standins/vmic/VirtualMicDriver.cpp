/*
 * Implements the virtual-microphone driver system over the ALSA loopback card. The interface path
 * names the card's playback device, and open turns that path back into an ALSA device name and
 * opens a PCM. The resulting connection answers the same two control commands and block writes the
 * simulated driver does. driverSystem() returns a test-installed replacement when one is set and
 * this loopback card otherwise. A connection needs the depth command before any fill-level query
 * or write, or those fail with EBADFD.
 */
#include "VirtualMicDriver.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vmic {
namespace {

constexpr char kLoopbackCardId[] = "Loopback";
// The interface path: the ALSA name of the loopback card's playback device.
constexpr char kInterfacePrefix[] = "alsa:";
constexpr char kLoopbackDevice[] = "hw:CARD=Loopback,DEV=0";

// Returns an empty string for any zero or non-ASCII unit. open then rejects that with ENOENT,
// because the empty result lacks the alsa: prefix.
std::string narrow(const std::u16string &text)
{
    std::string result;
    for (const char16_t unit : text) {
        if (unit == 0 || unit > 0x7F)
            return {};
        result.push_back(static_cast<char>(unit));
    }
    return result;
}

// The playback side of the loopback card; the buffer depth sets the ALSA
// buffer to that many blocks of one period each.
class LoopbackConnection final : public Connection
{
public:
    // Takes ownership of the opened PCM and closes it on destruction.
    explicit LoopbackConnection(snd_pcm_t *pcm) : pcm_(pcm) {}
    ~LoopbackConnection() override { snd_pcm_close(pcm_); }

    bool control(std::uint32_t code, const void *in, std::size_t inSize, void *out, std::size_t outSize,
                 std::size_t *returned, int *error) override
    {
        *returned = 0;
        std::uint32_t words[2] = {};
        if (code != kIoControlCode || !in || inSize < sizeof(std::uint32_t)) {
            *error = EINVAL;
            return false;
        }
        // Copies at most two words. A one-word request leaves the count 0, which fails the depth
        // test below and ends in EINVAL.
        std::memcpy(words, in, std::min(inSize, sizeof(words)));
        // Serializes control and write on one connection, since both touch the PCM and the
        // configured state.
        std::lock_guard lock(mutex_);
        // A zero block count, a short request or no output byte falls through to EINVAL rather
        // than configuring.
        if (words[0] == kSetBufferDepth && inSize >= 2 * sizeof(std::uint32_t) && words[1] > 0 && out
            && outSize >= 1) {
            const int result = configure(words[1]);
            if (result < 0) {
                *error = -result;
                return false;
            }
            *static_cast<std::uint8_t *>(out) = 0;
            *returned = 1;
            return true;
        }
        if (words[0] == kQueryBufferedBytes && out && outSize >= sizeof(std::uint32_t)) {
            if (!configured_) {
                *error = EBADFD;
                return false;
            }
            snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
            // EPIPE is an underrun and ESTRPIPE a suspend. After prepare, the query is retried
            // once.
            if (avail == -EPIPE || avail == -ESTRPIPE) {
                // Ran dry: the device starts again with the next block.
                snd_pcm_prepare(pcm_);
                avail = snd_pcm_avail(pcm_);
            }
            if (avail < 0) {
                *error = static_cast<int>(-avail);
                return false;
            }
            // Queued frames are the buffer size less the free space, clamped at zero. With
            // bufferFrames_ 2048 and avail 1024, 1024 frames are queued, which is 8192 bytes if a
            // frame is two 4-byte samples.
            const snd_pcm_sframes_t queued = avail >= bufferFrames_ ? 0 : bufferFrames_ - avail;
            const std::uint32_t bytes = static_cast<std::uint32_t>(queued) * kChannels * kBytesPerSample;
            std::memcpy(out, &bytes, sizeof(bytes));
            *returned = sizeof(bytes);
            return true;
        }
        *error = EINVAL;
        return false;
    }

    bool write(const void *data, std::size_t size, std::size_t *written, int *error) override
    {
        *written = 0;
        std::lock_guard lock(mutex_);
        if (!configured_) {
            *error = EBADFD;
            return false;
        }
        // Bytes past the last whole frame are not sent, so a size that is not a multiple of the
        // frame size ends in the short-write failure.
        const snd_pcm_uframes_t frames = size / (kChannels * kBytesPerSample);
        snd_pcm_sframes_t done = snd_pcm_writei(pcm_, data, frames);
        // An underrun or suspend is recovered with prepare, and the whole write is retried once.
        if (done == -EPIPE || done == -ESTRPIPE) {
            snd_pcm_prepare(pcm_);
            done = snd_pcm_writei(pcm_, data, frames);
        }
        if (done < 0) {
            *error = static_cast<int>(-done);
            return false;
        }
        *written = static_cast<std::size_t>(done) * kChannels * kBytesPerSample;
        // A partial write reports the bytes ALSA took and fails with EAGAIN, leaving the rest to
        // the caller.
        if (*written != size) {
            *error = EAGAIN;
            return false;
        }
        return true;
    }

private:
    int configure(std::uint32_t blocks)
    {
        // The parameters live on the stack and are freed on return. Each step runs only while the
        // previous ones succeeded, so the first failure's code is returned.
        snd_pcm_hw_params_t *params = nullptr;
        snd_pcm_hw_params_alloca(&params);
        int result = snd_pcm_hw_params_any(pcm_, params);
        if (result >= 0)
            result = snd_pcm_hw_params_set_access(pcm_, params, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (result >= 0)
            result = snd_pcm_hw_params_set_format(pcm_, params, SND_PCM_FORMAT_S32_LE);
        if (result >= 0)
            result = snd_pcm_hw_params_set_channels(pcm_, params, kChannels);
        unsigned rate = kSampleRate;
        if (result >= 0)
            result = snd_pcm_hw_params_set_rate(pcm_, params, rate, 0);
        snd_pcm_uframes_t period = kBlockSamples;
        if (result >= 0)
            result = snd_pcm_hw_params_set_period_size(pcm_, params, period, 0);
        // The period is exactly one block, but the buffer size is only a request. ALSA may choose
        // another size and writes it back into buffer.
        snd_pcm_uframes_t buffer = snd_pcm_uframes_t(kBlockSamples) * blocks;
        if (result >= 0)
            result = snd_pcm_hw_params_set_buffer_size_near(pcm_, params, &buffer);
        if (result >= 0)
            result = snd_pcm_hw_params(pcm_, params);
        if (result >= 0)
            result = snd_pcm_prepare(pcm_);
        if (result < 0)
            return result;
        // Stores the size ALSA actually chose, which the fill-level query subtracts from.
        // configured_ is set only when every step succeeded.
        bufferFrames_ = static_cast<snd_pcm_sframes_t>(buffer);
        configured_ = true;
        return 0;
    }

    snd_pcm_t *pcm_;
    std::mutex mutex_;
    bool configured_ = false;
    snd_pcm_sframes_t bufferFrames_ = 0;
};

class LoopbackCard final : public DriverSystem
{
public:
    Lookup interfacePath(const InterfaceClass &interfaceClass, unsigned index, std::u16string *path) override
    {
        // The class is served only while a card with the Loopback id exists, and it has one
        // interface, index 0.
        if (interfaceClass != kVirtualMicrophoneClass || snd_card_get_index(kLoopbackCardId) < 0)
            return Lookup::NoDeviceSet;
        if (index != 0)
            return Lookup::NoInterface;
        const std::string name = std::string(kInterfacePrefix) + kLoopbackDevice;
        // Widens the ASCII name unit by unit into the UTF-16 path.
        path->assign(name.begin(), name.end());
        return Lookup::Found;
    }

    std::unique_ptr<Connection> open(const std::u16string &path, int *error) override
    {
        const std::u16string suffix = kAudioFileSuffix;
        const std::string prefix = kInterfacePrefix;
        // The path must end in kAudioFileSuffix and have something before it.
        if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
            *error = ENOENT;
            return nullptr;
        }
        const std::string device = narrow(path.substr(0, path.size() - suffix.size()));
        if (device.compare(0, prefix.size(), prefix) != 0) {
            *error = ENOENT;
            return nullptr;
        }
        snd_pcm_t *pcm = nullptr;
        // Opened without waiting for a device another program holds.
        const int result =
            snd_pcm_open(&pcm, device.c_str() + prefix.size(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (result < 0) {
            *error = -result;
            return nullptr;
        }
        // Writes happen only when the buffer has room for them, so blocking
        // mode never waits long.
        snd_pcm_nonblock(pcm, 0);
        return std::make_unique<LoopbackConnection>(pcm);
    }
};

// Atomic so that a test can install or remove a replacement while other threads look the system
// up.
std::atomic<DriverSystem *> g_system{nullptr};

} // namespace

DriverSystem &driverSystem()
{
    // Created once and never destroyed, so the returned reference stays valid for the whole
    // process.
    static LoopbackCard *card = new LoopbackCard;
    DriverSystem *installed = g_system.load();
    return installed ? *installed : *card;
}

void setDriverSystem(DriverSystem *replacement)
{
    g_system.store(replacement);
}

} // namespace vmic
