#pragma once

#include "frameworks/qt/device/usb_device/platform/AlsaIo.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavro::test {

// Simulated sound cards behind the ALSA seam, installed while the object
// lives. Each card has a name and, unless left out, one capture element:
// raw volume steps mapped linearly onto a dB range, and a capture switch.
// Every change, made through a mixer or by "another program", makes the
// poll descriptors of every open mixer of the card readable.
class FakeAlsaMixer : public vx::alsa::Io
{
public:
    struct Element {
        long rawMin = 0;
        long rawMax = 100;
        long raw = 50;
        long dbMin = -4000; // hundredths of a dB
        long dbMax = 1000;
        bool hasSwitch = true;
        int switchOn = 1;
    };

    FakeAlsaMixer();
    ~FakeAlsaMixer() override;
    FakeAlsaMixer(const FakeAlsaMixer &) = delete;
    FakeAlsaMixer &operator=(const FakeAlsaMixer &) = delete;

    void addCard(int number, const std::string &id, const std::string &name, bool hasCaptureElement = true);
    Element element(const std::string &id) const;
    // Replaces the card's capture element, telling no mixer.
    void setElement(const std::string &id, const Element &element);
    // From now on the card's reads of volume, dB and switch fail, or its
    // writes do.
    void setReadsFail(const std::string &id, bool fail);
    void setWritesFail(const std::string &id, bool fail);
    // The card's capture element keeps its volume but loses its switch.
    void removeCaptureSwitch(const std::string &id);
    // Changes made by another program.
    void externalSetVolume(const std::string &id, long raw);
    void externalSetSwitch(const std::string &id, int on);
    // How often a mixer asked a card for its dB range.
    int dbRangeReads(const std::string &id) const;
    int openMixers() const;

    std::string cardName(int card) override;
    std::unique_ptr<vx::alsa::CaptureMixer> openCaptureMixer(const std::string &card) override;

    struct Card;

private:
    class Mixer;
    friend class Mixer;

    void notifyLocked(Card &card);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Card>> cards_; // by id
    int openMixers_ = 0;
};

} // namespace tavro::test
