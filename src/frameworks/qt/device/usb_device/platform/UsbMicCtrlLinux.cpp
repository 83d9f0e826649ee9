/*
 * Finds the sound card of a microphone, opens its capture mixer and starts a watcher thread that
 * sleeps on the mixer's poll descriptors plus an eventfd whose only use is to stop it. On each
 * mixer event the thread lets the mixer handle its events, then reads mute, scalar and dB back and
 * passes them to the callback. Every mixer call runs under mixerMutex_, and the notice path takes
 * callbackMutex_ first and mixerMutex_ second, inside the getters.
 */
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrlLinux.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/platform/AlsaIo.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

UsbMicCtrlLinux::UsbMicCtrlLinux(std::uint32_t index, const VXMicDevice &mic, MicStateCallback callback)
    : UsbMicCtrl(index)
{
    // The callback is consumed whatever happens; an object that does not
    // get ready keeps none.
    MicStateCallback consumed = std::move(callback);

    // A nonzero vendor id marks a USB record, which is looked up by ids and serial; otherwise the
    // record's path is used as it is.
    const std::string link = mic.vendorId != 0
                                 ? findAudioEndpointForUsb(mic.vendorId, mic.productId, mic.serialNumber)
                                 : mic.path;
    const std::string cardId = alsaCardIdOf(link);
    if (cardId.empty()) {
        usbPrint(2, "Failed to find the sound card of the microphone");
        return;
    }
    mixerDevice_ = "hw:CARD=" + cardId;

    mixer_ = vx::alsa::io().openCaptureMixer(mixerDevice_);
    if (!mixer_) {
        usbPrint(2, "Failed to open the capture mixer");
        return;
    }

    // The destructor writes this non-blocking eventfd once to wake poll. A mixer with no poll
    // descriptors would leave the thread nothing to wait on, so the object stays not ready.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || mixer_->pollDescriptors().empty()) {
        usbPrint(2, "Failed to watch the capture mixer");
        mixer_.reset();
        return;
    }

    callback_ = std::move(consumed);
    // Started last, once mixer_ and stopFd_ are both valid, because watchLoop uses them without
    // checking.
    watcher_ = std::thread([this] { watchLoop(); });
    ready = true;
}

UsbMicCtrlLinux::~UsbMicCtrlLinux()
{
    {
        // Waits for a notice in flight; later notices find no callback.
        std::lock_guard<std::mutex> lock(callbackMutex_);
        callback_ = nullptr;
    }
    if (watcher_.joinable()) {
        // Writing 1 makes the eventfd readable, so poll returns and the loop exits before the
        // join.
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof(one));
        watcher_.join();
    }
    if (stopFd_ >= 0)
        close(stopFd_);
    std::lock_guard<std::mutex> lock(mixerMutex_);
    // Freed only after the join, because the watcher thread reads it until it ends.
    mixer_.reset();
}

void UsbMicCtrlLinux::watchLoop()
{
    setCurrentThreadName("[USB][MicCtrl Notify]");
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> lock(mixerMutex_);
        fds = mixer_->pollDescriptors();
    }
    // The stop descriptor goes last, so fds.back() is always that descriptor and the mixer's own
    // descriptors sit at indices 0 to size-2.
    fds.push_back({stopFd_, POLLIN, 0});
    while (true) {
        for (pollfd &fd : fds)
            fd.revents = 0;
        // A timeout of -1 sets no limit: only a mixer event, the stop write or a signal wakes the
        // thread.
        const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds.back().revents)
            return;
        bool changed = false;
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
                return; // the card went away
            changed = changed || fds[i].revents != 0;
        }
        if (!changed)
            continue;
        {
            std::lock_guard<std::mutex> lock(mixerMutex_);
            mixer_->handleEvents();
        }
        // Called after mixerMutex_ is released, because the getters it calls take that mutex
        // again.
        onVolumeNotify();
    }
}

void UsbMicCtrlLinux::onVolumeNotify()
{
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (!callback_)
        return;
    // The notice itself carries no values: read the current ones.
    std::int32_t muted = 0;
    float scalar = 0;
    float db = 0;
    // The notice is dropped if any read fails, so the callback never gets partly filled values.
    if (getMute(muted) == 0 && getVolumeScalar(scalar) == 0 && getVolumeDb(db) == 0)
        callback_(index, muted == 1, scalar, db);
}

int UsbMicCtrlLinux::getVolumeRange(float &minDb, float &maxDb, float &stepDb)
{
    std::lock_guard<std::mutex> lock(mixerMutex_);
    if (!mixer_)
        return -1;
    // Cached only after both ranges have been read; a failed read leaves the cache empty, so the
    // next call tries again.
    if (!rangeCached_) {
        long dbMin = 0, dbMax = 0, rawMin = 0, rawMax = 0;
        if (!mixer_->dbRange(dbMin, dbMax) || !mixer_->volumeRange(rawMin, rawMax))
            return -1;
        minDb_ = static_cast<float>(dbMin) / 100.0f;
        maxDb_ = static_cast<float>(dbMax) / 100.0f;
        // Example: -1200 to 3000 hundredths over raw 0..42 gives -12.0 to 30.0 dB and (30 - -12) /
        // 42 = 1.0 dB per step; a one-value raw range gives a step of 0.
        stepDb_ = rawMax > rawMin ? (maxDb_ - minDb_) / static_cast<float>(rawMax - rawMin) : 0.0f;
        rangeCached_ = true;
    }
    minDb = minDb_;
    maxDb = maxDb_;
    stepDb = stepDb_;
    return 0;
}

int UsbMicCtrlLinux::getVolumeScalar(float &scalar)
{
    std::lock_guard<std::mutex> lock(mixerMutex_);
    long min = 0, max = 0, value = 0;
    if (!mixer_ || !mixer_->volumeRange(min, max) || !mixer_->volume(value))
        return -1;
    // Example: raw 21 in 0..42 gives 0.5; a range with max not above min reads as 0.
    scalar = max > min ? static_cast<float>(value - min) / static_cast<float>(max - min) : 0.0f;
    return 0;
}

int UsbMicCtrlLinux::setVolumeScalar(float scalar)
{
    // Written this way so that NaN, which fails both comparisons, is rejected too.
    if (!(scalar >= 0.0f && scalar <= 1.0f))
        return -1;
    std::lock_guard<std::mutex> lock(mixerMutex_);
    long min = 0, max = 0;
    if (!mixer_ || !mixer_->volumeRange(min, max))
        return -1;
    // Example: 0.5 over 0..42 gives 21; 0.51 gives 21.42, which rounds to 21.
    const long value = min + std::lround(static_cast<double>(scalar) * static_cast<double>(max - min));
    return mixer_->setVolume(value) ? 0 : -1;
}

int UsbMicCtrlLinux::getVolumeDb(float &db)
{
    std::lock_guard<std::mutex> lock(mixerMutex_);
    long value = 0;
    if (!mixer_ || !mixer_->db(value))
        return -1;
    db = static_cast<float>(value) / 100.0f;
    return 0;
}

int UsbMicCtrlLinux::setVolumeDb(float db)
{
    if (!std::isfinite(db))
        return -1;
    std::lock_guard<std::mutex> lock(mixerMutex_);
    if (!mixer_)
        return -1;
    // The mixer takes hundredths of a dB: -12.5 dB is sent as -1250.
    return mixer_->setDb(std::lround(static_cast<double>(db) * 100.0)) ? 0 : -1;
}

int UsbMicCtrlLinux::getMute(std::int32_t &muted)
{
    std::lock_guard<std::mutex> lock(mixerMutex_);
    if (!mixer_)
        return -1;
    // Nothing can mute a microphone without a switch: it reads as live, so
    // that its volume changes are still reported.
    int on = 1;
    if (mixer_->hasCaptureSwitch() && !mixer_->captureSwitch(on))
        return -1;
    muted = on ? 0 : 1;
    return 0;
}

int UsbMicCtrlLinux::setMute(bool muted)
{
    std::lock_guard<std::mutex> lock(mixerMutex_);
    if (!mixer_)
        return -1;
    return mixer_->setCaptureSwitch(muted ? 0 : 1) ? 0 : -1;
}
