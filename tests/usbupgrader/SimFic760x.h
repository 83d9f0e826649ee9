#pragma once

#include "fic_protocol.h"
#include "usbupgrader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test {

// A FIC760x camera behind its extension unit: the handshake, the register
// window, the mailbox and the transfer protocol over a simulated flash and
// RAM. filter() and moniker() hand it to the library as the caller would.
class SimFic760x
{
public:
    struct Request
    {
        uint32_t selector;
        bool set;
        std::vector<uint8_t> data; // what was written, or what was answered
        int32_t step;              // enUpgradeStep when the request arrived
        float progress;            // the watched progress value, if any
    };

    struct Transfer
    {
        uint8_t command = 0;
        uint32_t address = 0;
        uint32_t length = 0;
        uint32_t moved = 0;
        bool ended = false;
        std::vector<uint8_t> lastBlock;
    };

    SimFic760x();
    SimFic760x(const SimFic760x &) = delete;
    SimFic760x &operator=(const SimFic760x &) = delete;

    // Chip state.
    uint16_t mode = 0x0200;
    uint16_t modeAfterRestart = 0x0200;
    uint16_t chipIdRegister = 0x7620;
    uint16_t mailboxChipId = 0;
    uint32_t firmwareVersion = 0x01020304;
    std::string platform = "FIC7620 UVC";
    uint32_t mailboxLength = 64;
    uint32_t blockLength = 512;
    bool alreadyOpen = false;
    uint8_t handshakeAnswer = FIC_ANSWER_EXPECTED;
    bool corruptFlashWrites = false;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> ram;
    bool loaderRunning = false;
    int restarts = 0;

    // The caller's side of the channel.
    std::vector<FicGuid> nodeTypes;
    uint32_t unitNode = 1;
    std::string devicePath = "\\\\?\\usb#vid_2bd9&pid_0021&mi_00#6&1a2b3c4d&0&0000";
    int32_t queryKsControlResult = 0;
    int32_t nodeCountResult = 0;
    int32_t devicePathResult = 0;
    // Answers a request instead of the chip when it returns a value.
    std::function<std::optional<int32_t>(const FicKsPropertyNode &, void *data, uint32_t length,
                                         uint32_t *returned)>
        intercept;
    float *watchedProgress = nullptr;

    // What happened.
    int monikerReleases = 0;
    int filterReleases = 0;
    std::vector<Request> requests;
    std::vector<Transfer> transfers;

    FicFilter *filter() { return &m_filter.base; }
    FicMoniker *moniker() { return &m_moniker.base; }

    // One request on the unit, as the unit itself sees it: 0 or a failure.
    int32_t handle(uint32_t selector, bool set, uint8_t *data, uint32_t length);
    uint32_t selectorLength(uint32_t selector) const;

    size_t count(uint32_t selector, bool set) const;
    // Transfers that wrote to flash.
    std::vector<Transfer> flashWrites() const;

    // The handles as the library receives them.
    struct FilterHandle
    {
        FicFilter base;
        SimFic760x *sim;
    };
    struct MonikerHandle
    {
        FicMoniker base;
        SimFic760x *sim;
    };

private:
    enum class Handshake { Closed, Opened, AwaitFirst, AwaitSecondRead, AwaitClose, Ready };

    int32_t transferData(bool set, uint8_t *data, uint32_t length);
    std::vector<uint8_t> *target(uint8_t command);

    FilterHandle m_filter;
    MonikerHandle m_moniker;

    Handshake m_handshake = Handshake::Closed;
    uint16_t m_registerIndex = 0;
    std::vector<uint8_t> m_mailbox;
    bool m_transferActive = false;
};

// A failing answer of the unit.
constexpr int32_t kSimFailure = int32_t(0x8007001Fu);

} // namespace tavro::test
