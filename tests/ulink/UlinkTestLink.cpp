/*
 * Connects lib_ulink instances to in-memory callbacks so tests can inspect what the library sends,
 * receives and logs. Each TestLink takes a fresh user_index and registers itself in a map under
 * that index. The send and receive callbacks receive only that index or the instance, look the
 * owner up, and append to its frames or packets. Log lines from all instances go to one shared
 * store until clearLogs(). The free helpers read header fields of sent frames and build repeatable
 * payloads.
 */
#include "UlinkTestLink.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace ulinktest {

namespace {

std::map<int32_t, TestLink *> &registry()
{
    // Function-local static, so the map exists before the first TestLink is constructed, whatever
    // the order of static initialisation.
    static std::map<int32_t, TestLink *> links;
    return links;
}

std::vector<LogLine> &logStore()
{
    static std::vector<LogLine> lines;
    return lines;
}

// Starts at 1 and only grows, so indices are never reused in a process and never 0, the value of a
// zero-initialised info.
int32_t g_nextIndex = 1;

int onSend(lib_ulink_init_info info, const uint8_t *frame, uint16_t length)
{
    auto it = registry().find(info.user_index);
    // Frames from an index that is not in the map are dropped; this covers anything sent before
    // the constructor registers the instance.
    if (it != registry().end())
        it->second->frames.emplace_back(frame, frame + length);
    return 0;
}

void onLog(lib_ulink_log_level_e level, const char *text)
{
    logStore().push_back({int(level), text});
}

int onReceive(lib_ulink *ulink, uint8_t module, uint8_t group, uint8_t id, uint8_t isResponse,
              const uint8_t *payload, uint16_t length)
{
    auto it = registry().find(ulink->init_info.user_index);
    if (it == registry().end())
        return -1;
    // The last field records whether the byte just past the payload is zero; the payload bytes
    // themselves are copied.
    it->second->packets.push_back(
        {module, group, id, isResponse, Bytes(payload, payload + length), payload[length] == 0});
    return 0;
}

} // namespace

TestLink::TestLink(LinkOptions options)
{
    lib_ulink_init_info info{};
    info.user_index = g_nextIndex++;
    info.send_cb = onSend;
    info.log_cb = onLog;
    std::memcpy(info.aes_key, options.key, LIB_ULINK_AES_KEY_LEN);
    info.encrypt_enable = options.encrypt ? 1 : 0;
    info.encrypt_mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
    info.recv_cb = options.useReceiveCallback ? onReceive : nullptr;
    // The index is registered only after a successful create, and enabling comes last, so the
    // instance is findable by the time it can send.
    m_link = lib_ulink_create(&info);
    if (m_link == nullptr)
        throw std::runtime_error("lib_ulink_create failed");
    registry()[info.user_index] = this;
    if (options.enable)
        lib_ulink_enable(m_link);
}

TestLink::~TestLink()
{
    // Unregisters before destroying, so no callback fired during destroy can reach this
    // half-destroyed object.
    registry().erase(m_link->init_info.user_index);
    lib_ulink_destroy(m_link);
}

Bytes TestLink::stream() const
{
    Bytes all;
    for (const Bytes &f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

void TestLink::feed(const Bytes &bytes, size_t chunk)
{
    // Each call gets at most chunk bytes; e.g. 10 bytes with chunk 4 go in calls of 4, 4 and 2.
    // Any nonzero return stops the feed with an exception.
    for (size_t off = 0; off < bytes.size(); off += chunk) {
        const size_t n = std::min(chunk, bytes.size() - off);
        if (lib_ulink_receive_data(m_link, bytes.data() + off, uint16_t(n)) != 0)
            throw std::runtime_error("lib_ulink_receive_data refused its input");
    }
}

const std::vector<LogLine> &logs()
{
    return logStore();
}

void clearLogs()
{
    logStore().clear();
}

int countLogs(const std::string &text)
{
    return int(std::count_if(logStore().begin(), logStore().end(),
                             [&](const LogLine &l) { return l.text.find(text) != std::string::npos; }));
}

uint16_t lengthField(const Bytes &frame)
{
    // Little-endian field in bytes 2 and 3, just after the two leading frame bytes.
    return uint16_t(frame.at(2) | (frame.at(3) << 8));
}

uint16_t seqField(const Bytes &frame)
{
    return uint16_t(frame.at(4) | (frame.at(5) << 8));
}

Bytes payloadOf(const Bytes &frame)
{
    // Bit 0 of byte 6 picks the 14-byte header over the 10-byte one; the payload runs from after
    // the two leading bytes and that header up to the two trailing bytes.
    const size_t head = (frame.at(6) & 1) ? 14 : 10;
    return Bytes(frame.begin() + 2 + long(head), frame.end() - 2);
}

Bytes patternBytes(size_t n, uint8_t seed)
{
    Bytes b(n);
    // Linear congruential sequence whose output bytes are bits 16 to 23 of the state, so equal n
    // and seed give equal bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &v : b) {
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 16);
    }
    return b;
}

} // namespace ulinktest
