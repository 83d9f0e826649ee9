/*
 * Stands in for ALSA capture mixers: the constructor installs the fake as the vx::alsa I/O, and
 * openCaptureMixer turns "hw:CARD=<id>" into a Mixer sharing that card's state. Each Mixer owns an
 * eventfd registered on its card. Every change made through a mixer or an external setter bumps
 * the eventfd of every open mixer on that card, so code polling pollDescriptors wakes up, and
 * handleEvents drains it. Test-side setters switch failures on, replace the element or read
 * counters. All card state is guarded by the owner's mutex_.
 */
#include "FakeAlsaMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tavro::test {

// Held by shared_ptr so an open Mixer keeps its card even after addCard replaces that id.
struct FakeAlsaMixer::Card {
    int number = 0;
    std::string name;
    bool hasElement = true;
    Element element;
    int dbRangeReads = 0;
    bool readsFail = false;
    bool writesFail = false;
    std::set<int> listeners; // eventfds of the open mixers
};

class FakeAlsaMixer::Mixer final : public vx::alsa::CaptureMixer
{
public:
    // The eventfd is non-blocking, so handleEvents can drain it without stalling; openMixers_
    // counts live mixers for tests.
    Mixer(FakeAlsaMixer &owner, std::shared_ptr<Card> card) : owner_(owner), card_(std::move(card))
    {
        fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        card_->listeners.insert(fd_);
        ++owner_.openMixers_;
    }
    ~Mixer() override
    {
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            card_->listeners.erase(fd_);
            --owner_.openMixers_;
        }
        ::close(fd_);
    }

    bool volumeRange(long &min, long &max) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        min = card_->element.rawMin;
        max = card_->element.rawMax;
        return true;
    }
    bool dbRange(long &min, long &max) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        ++card_->dbRangeReads;
        min = card_->element.dbMin;
        max = card_->element.dbMax;
        return true;
    }
    bool volume(long &value) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (card_->readsFail)
            return false;
        value = card_->element.raw;
        return true;
    }
    bool setVolume(long value) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (card_->writesFail)
            return false;
        Element &e = card_->element;
        // Out-of-range values are clamped: with range 0..100, setting 150 stores 100.
        e.raw = std::clamp(value, e.rawMin, e.rawMax);
        owner_.notifyLocked(*card_);
        return true;
    }
    bool db(long &value) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (card_->readsFail)
            return false;
        const Element &e = card_->element;
        // Linear integer mapping: raw 0..100 and dB -1000..0 with raw 50 give -1000 + 50*1000/100
        // = -500; a flat raw range reads as dbMin.
        value = e.rawMax == e.rawMin ? e.dbMin
                                     : e.dbMin + (e.raw - e.rawMin) * (e.dbMax - e.dbMin) / (e.rawMax - e.rawMin);
        return true;
    }
    bool setDb(long value) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        Element &e = card_->element;
        // A flat dB range cannot be mapped back to raw, so the write fails.
        if (e.dbMax == e.dbMin || card_->writesFail)
            return false;
        // Inverse of db with rounding: -250 over -1000..0 is position 0.75, so raw 0..100 becomes
        // 75.
        const double position = static_cast<double>(std::clamp(value, e.dbMin, e.dbMax) - e.dbMin) /
                                static_cast<double>(e.dbMax - e.dbMin);
        e.raw = e.rawMin + std::lround(position * static_cast<double>(e.rawMax - e.rawMin));
        owner_.notifyLocked(*card_);
        return true;
    }
    bool hasCaptureSwitch() override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        return card_->element.hasSwitch;
    }
    bool captureSwitch(int &on) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (!card_->element.hasSwitch || card_->readsFail)
            return false;
        on = card_->element.switchOn;
        return true;
    }
    bool setCaptureSwitch(int on) override
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (!card_->element.hasSwitch || card_->writesFail)
            return false;
        card_->element.switchOn = on ? 1 : 0;
        owner_.notifyLocked(*card_);
        return true;
    }
    std::vector<pollfd> pollDescriptors() override { return {pollfd{fd_, POLLIN, 0}}; }
    // Reads until the non-blocking read fails, which resets the counter however many notifications
    // piled up.
    void handleEvents() override
    {
        std::uint64_t count = 0;
        while (::read(fd_, &count, sizeof(count)) > 0) {
        }
    }

private:
    FakeAlsaMixer &owner_;
    std::shared_ptr<Card> card_;
    int fd_ = -1;
};

FakeAlsaMixer::FakeAlsaMixer()
{
    vx::alsa::setIo(this);
}

FakeAlsaMixer::~FakeAlsaMixer()
{
    vx::alsa::setIo(nullptr);
}

void FakeAlsaMixer::addCard(int number, const std::string &id, const std::string &name, bool hasCaptureElement)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto card = std::make_shared<Card>();
    card->number = number;
    card->name = name;
    card->hasElement = hasCaptureElement;
    // Adding an existing id replaces its card; mixers already open keep the old one.
    cards_[id] = card;
}

FakeAlsaMixer::Element FakeAlsaMixer::element(const std::string &id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto card = cards_.find(id);
    // An unknown id yields a default Element, and the setters below ignore unknown ids.
    return card == cards_.end() ? Element{} : card->second->element;
}

void FakeAlsaMixer::setElement(const std::string &id, const Element &element)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto card = cards_.find(id); card != cards_.end())
        card->second->element = element;
}

void FakeAlsaMixer::setReadsFail(const std::string &id, bool fail)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto card = cards_.find(id); card != cards_.end())
        card->second->readsFail = fail;
}

void FakeAlsaMixer::setWritesFail(const std::string &id, bool fail)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto card = cards_.find(id); card != cards_.end())
        card->second->writesFail = fail;
}

void FakeAlsaMixer::removeCaptureSwitch(const std::string &id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto card = cards_.find(id);
    if (card != cards_.end())
        card->second->element.hasSwitch = false;
}

void FakeAlsaMixer::externalSetVolume(const std::string &id, long raw)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto card = cards_.find(id);
    if (card == cards_.end())
        return;
    // Unlike setVolume this neither clamps nor checks writesFail, so a test can simulate any
    // change made outside the program.
    card->second->element.raw = raw;
    notifyLocked(*card->second);
}

void FakeAlsaMixer::externalSetSwitch(const std::string &id, int on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto card = cards_.find(id);
    if (card == cards_.end())
        return;
    card->second->element.switchOn = on;
    notifyLocked(*card->second);
}

int FakeAlsaMixer::dbRangeReads(const std::string &id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto card = cards_.find(id);
    return card == cards_.end() ? 0 : card->second->dbRangeReads;
}

int FakeAlsaMixer::openMixers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openMixers_;
}

// The caller must hold mutex_; each listener's counter rises by one and any write failure is
// ignored.
void FakeAlsaMixer::notifyLocked(Card &card)
{
    const std::uint64_t one = 1;
    for (int fd : card.listeners)
        (void)!::write(fd, &one, sizeof(one));
}

std::string FakeAlsaMixer::cardName(int number)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns the first card with this number in id order, or an empty name when there is none.
    for (const auto &[id, card] : cards_) {
        if (card->number == number)
            return card->name;
    }
    return {};
}

std::unique_ptr<vx::alsa::CaptureMixer> FakeAlsaMixer::openCaptureMixer(const std::string &device)
{
    const std::string prefix = "hw:CARD=";
    // Only names of the form "hw:CARD=<id>" open a card: "hw:CARD=Cam0" finds the card the bed
    // registers as Cam0.
    if (device.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    std::shared_ptr<Card> card;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = cards_.find(device.substr(prefix.size()));
        if (found == cards_.end() || !found->second->hasElement)
            return nullptr;
        card = found->second;
    }
    // Built after the lock is released, because the Mixer constructor takes the same non-recursive
    // mutex.
    return std::make_unique<Mixer>(*this, std::move(card));
}

} // namespace tavro::test
