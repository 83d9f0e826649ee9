#pragma once

// A link instance wired to in-memory callbacks: the frames it sends, the
// packets it receives and the log lines of every instance.
#include "lib_ulink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ulinktest {

using Bytes = std::vector<uint8_t>;

struct LogLine
{
    int level;
    std::string text;
};

struct ReceivedPacket
{
    uint8_t module;
    uint8_t group;
    uint8_t id;
    uint8_t isResponse;
    Bytes payload;
    bool zeroAfterPayload;
};

struct LinkOptions
{
    bool encrypt = true;
    const uint8_t *key = lib_ulink_default_aes_key;
    bool useReceiveCallback = true; // false: packets go through the command table
    bool enable = true;
};

class TestLink
{
public:
    explicit TestLink(LinkOptions options = {});
    ~TestLink();
    TestLink(const TestLink &) = delete;
    TestLink &operator=(const TestLink &) = delete;

    lib_ulink *get() const { return m_link; }
    operator lib_ulink *() const { return m_link; }

    std::vector<Bytes> frames;
    std::vector<ReceivedPacket> packets;

    // All frames sent so far, back to back, as a byte stream.
    Bytes stream() const;
    // Feeds bytes to the parser in calls of at most chunk bytes.
    void feed(const Bytes &bytes, size_t chunk = LIB_ULINK_RECEIVE_MAX_LEN);

private:
    lib_ulink *m_link = nullptr;
};

// Log lines of all instances since the last clearLogs().
const std::vector<LogLine> &logs();
void clearLogs();
int countLogs(const std::string &text);

// Header fields of a frame the link wrote.
uint16_t lengthField(const Bytes &frame);
uint16_t seqField(const Bytes &frame);
Bytes payloadOf(const Bytes &frame); // after a 10- or 14-byte header

Bytes patternBytes(size_t n, uint8_t seed = 1);

} // namespace ulinktest
