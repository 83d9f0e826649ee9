#pragma once

// Turns the run of fixed-size HID input reports that carries one message of
// the command protocol back into that message.

#include <cstdint>
#include <cstdlib>

class VXHidCmdRecvFsm
{
public:
    // States.
    static constexpr std::uint8_t kIdle = 1;
    static constexpr std::uint8_t kReceiving = 2;
    static constexpr std::uint8_t kComplete = 3; // only inside the call that completes

    // Results of onDataRecv.
    static constexpr std::uint8_t kMessageComplete = 0;
    static constexpr std::uint8_t kNeedMore = 1;
    static constexpr std::uint8_t kNoMemory = 2;
    static constexpr std::uint8_t kBadReport = 3;   // wrong report id, or shorter than the header
    static constexpr std::uint8_t kBadFragment = 4; // fragment length beyond the report
    static constexpr std::uint8_t kNotFirst = 5;    // a message begins with a non-zero index

    VXHidCmdRecvFsm() = default;
    virtual ~VXHidCmdRecvFsm();

    VXHidCmdRecvFsm(const VXHidCmdRecvFsm &) = delete;
    VXHidCmdRecvFsm &operator=(const VXHidCmdRecvFsm &) = delete;

    // Takes one input report of `len` bytes as read from the device.
    virtual std::uint8_t onDataRecv(const std::uint8_t *data, std::uint8_t len) = 0;

    std::uint8_t state() const { return state_; }
    // The completed message: protocol header of its first report, then the
    // whole payload. Valid until the next message begins on this machine.
    const std::uint8_t *buffer() const { return buffer_; }
    // Wider than the protocol's 16-bit total length, which does not leave
    // room for the header in front of it.
    std::uint32_t bufferLen() const { return bufferLen_; }

protected:
    // Where the two protocol versions place their fields in a report.
    struct Fragment {
        const std::uint8_t *report; // the whole report, header first
        std::uint8_t headerLen;     // protocol header in front of the payload
        std::uint8_t headLen;       // leading bytes that name the message
        std::uint8_t index;         // fragment number within the message
        std::uint8_t fragLen;       // payload bytes in this report
        std::uint16_t totalLen;     // payload of the whole message (first fragment)
    };

    // The reassembly both versions share; the caller has checked the report
    // id and that fragLen fits the report.
    std::uint8_t acceptFragment(const Fragment &fragment);
    void reset();

    // Drops the previous message and makes room for the next one.
    bool allocateBuffer(std::uint32_t size);

    std::uint8_t state_ = kIdle;
    std::uint8_t *buffer_ = nullptr;
    std::uint32_t bufferLen_ = 0;

private:
    static constexpr std::uint8_t kMaxHeadLen = 4;
    std::uint8_t head_[kMaxHeadLen] = {};
    std::uint8_t lastIndex_ = 0;
    std::uint16_t totalLen_ = 0;
    std::uint16_t receivedLen_ = 0;
};
