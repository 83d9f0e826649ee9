/*
 * Implements the ALSA-backed seam. SystemIo opens a simple mixer for a card, picks its capture
 * element and wraps both in SystemCaptureMixer, whose calls map one to one onto ALSA's
 * simple-mixer capture functions. io() returns the replacement stored by setIo, or else a
 * process-wide SystemIo created on first use.
 */
#include "frameworks/qt/device/usb_device/platform/AlsaIo.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdlib>

namespace vx::alsa {
namespace {

class SystemCaptureMixer final : public CaptureMixer
{
public:
    SystemCaptureMixer(snd_mixer_t *mixer, snd_mixer_elem_t *element) : mixer_(mixer), element_(element) {}
    // Closing the mixer also frees its elements, so element_ is valid only as long as this object
    // lives.
    ~SystemCaptureMixer() override { snd_mixer_close(mixer_); }

    bool volumeRange(long &min, long &max) override
    {
        return snd_mixer_selem_get_capture_volume_range(element_, &min, &max) == 0;
    }
    bool dbRange(long &min, long &max) override
    {
        return snd_mixer_selem_get_capture_dB_range(element_, &min, &max) == 0;
    }
    bool volume(long &value) override
    {
        return snd_mixer_selem_get_capture_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0;
    }
    bool setVolume(long value) override { return snd_mixer_selem_set_capture_volume_all(element_, value) == 0; }
    bool db(long &value) override
    {
        return snd_mixer_selem_get_capture_dB(element_, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0;
    }
    bool setDb(long value) override { return snd_mixer_selem_set_capture_dB_all(element_, value, 0) == 0; }
    bool hasCaptureSwitch() override { return snd_mixer_selem_has_capture_switch(element_); }
    bool captureSwitch(int &on) override
    {
        // Checked first so that an element without a switch gives false instead of an ALSA error.
        if (!snd_mixer_selem_has_capture_switch(element_))
            return false;
        return snd_mixer_selem_get_capture_switch(element_, SND_MIXER_SCHN_FRONT_LEFT, &on) == 0;
    }
    bool setCaptureSwitch(int on) override
    {
        if (!snd_mixer_selem_has_capture_switch(element_))
            return false;
        return snd_mixer_selem_set_capture_switch_all(element_, on) == 0;
    }
    std::vector<pollfd> pollDescriptors() override
    {
        // Counted first to size the vector; a zero or negative count gives no descriptors.
        const int count = snd_mixer_poll_descriptors_count(mixer_);
        if (count <= 0)
            return {};
        std::vector<pollfd> fds(static_cast<std::size_t>(count));
        const int filled = snd_mixer_poll_descriptors(mixer_, fds.data(), static_cast<unsigned>(count));
        // Trimmed to the number actually filled; an error return leaves the vector empty.
        fds.resize(filled > 0 ? static_cast<std::size_t>(filled) : 0);
        return fds;
    }
    void handleEvents() override { snd_mixer_handle_events(mixer_); }

private:
    snd_mixer_t *mixer_;
    snd_mixer_elem_t *element_;
};

// The element that carries the microphone's level: one named like a
// microphone or capture control first, else the first with a capture volume.
snd_mixer_elem_t *captureElement(snd_mixer_t *mixer)
{
    snd_mixer_elem_t *fallback = nullptr;
    for (snd_mixer_elem_t *element = snd_mixer_first_elem(mixer); element; element = snd_mixer_elem_next(element)) {
        // Inactive elements and those without a capture volume are never chosen, even when named
        // Mic.
        if (!snd_mixer_selem_is_active(element) || !snd_mixer_selem_has_capture_volume(element))
            continue;
        const std::string name = snd_mixer_selem_get_name(element);
        // An exact name match wins at once; otherwise the first qualifying element in ALSA's order
        // is kept.
        if (name == "Mic" || name == "Capture")
            return element;
        if (!fallback)
            fallback = element;
    }
    return fallback;
}

class SystemIo final : public Io
{
public:
    std::string cardName(int card) override
    {
        char *name = nullptr;
        // ALSA allocates the name with malloc, so it is copied into a std::string and then freed
        // here.
        if (snd_card_get_name(card, &name) != 0 || !name)
            return {};
        std::string text = name;
        std::free(name);
        return text;
    }

    std::unique_ptr<CaptureMixer> openCaptureMixer(const std::string &card) override
    {
        snd_mixer_t *mixer = nullptr;
        if (snd_mixer_open(&mixer, 0) != 0)
            return nullptr;
        // Attach, register and load must run in this order before elements can be listed. On any
        // failure the handle is closed so that nothing leaks.
        if (snd_mixer_attach(mixer, card.c_str()) != 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) != 0 ||
            snd_mixer_load(mixer) != 0) {
            snd_mixer_close(mixer);
            return nullptr;
        }
        snd_mixer_elem_t *element = captureElement(mixer);
        if (!element) {
            snd_mixer_close(mixer);
            return nullptr;
        }
        // The returned object now owns the handle and closes it when destroyed.
        return std::make_unique<SystemCaptureMixer>(mixer, element);
    }
};

SystemIo &systemIo()
{
    // Constructed on the first call and shared for the rest of the process.
    static SystemIo instance;
    return instance;
}

// Atomic so that setIo on one thread and io() on another never see a torn pointer; null selects
// the system backend.
std::atomic<Io *> g_io{nullptr};

} // namespace

Io &io()
{
    Io *installed = g_io.load();
    return installed ? *installed : systemIo();
}

void setIo(Io *replacement)
{
    g_io.store(replacement);
}

} // namespace vx::alsa
