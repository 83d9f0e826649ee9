// The receive parser, fragment rebuild and decryption, fed by a sending link.
#include "UlinkTestLink.h"

#include "lib_ulink_send_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace ulinktest;

namespace {

// Zeroed head info passed to every send in this file.
const lib_ulink_head_info kReceiveZeroHead{0, 0, 0};

// Each test has a sending link whose frames are captured and a receiving link that is fed those
// bytes. Logs are cleared first so countLogs sees only this test's lines.
class lib_ulink_receive : public ::testing::Test
{
protected:
    void SetUp() override { clearLogs(); }

    // Sends one payload from the sender and returns its frames.
    std::vector<Bytes> sendFrames(const Bytes &payload, uint8_t type = LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED,
                                  uint8_t module = 4, uint8_t group = 0, uint8_t id = 14)
    {
        // Clears earlier frames so only this payload's frames are returned. A payload too big for
        // one frame comes back as several fragments.
        sender.frames.clear();
        EXPECT_EQ(lib_ulink_send_packet(sender, &kReceiveZeroHead, type, module, group, id, payload.data(),
                                        uint32_t(payload.size())),
                  0);
        return sender.frames;
    }
    Bytes sendStream(const Bytes &payload, uint8_t type = LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED)
    {
        Bytes all;
        for (const Bytes &f : sendFrames(payload, type))
            all.insert(all.end(), f.begin(), f.end());
        return all;
    }
    // Sends a heartbeat get command with argument 5 and returns its first frame, a small
    // known-good packet. Tests below find its end codes at bytes 12 and 13.
    Bytes heartbeat()
    {
        sender.frames.clear();
        lib_ulink_send_heart_beat_get_cmd(sender, 5, &kReceiveZeroHead);
        return sender.frames.at(0);
    }

    TestLink sender;
    TestLink receiver;
};

// The payload length, whether it is sent as the encrypted binary type, and how many bytes each
// feed call carries.
struct RoundTrip
{
    size_t length;
    bool encrypt;
    size_t chunk;
};

// Gives each parameter case a readable name in test output.
void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << c.length << (c.encrypt ? "_encrypted" : "_plain") << "_by_" << c.chunk;
}

class lib_ulink_round_trip : public lib_ulink_receive, public ::testing::WithParamInterface<RoundTrip>
{
};

// However the stream is split, exactly one packet must arrive, with the original payload, module
// 4, group 0, id 14, the request flag, a zero byte after the payload and no log line.
TEST_P(lib_ulink_round_trip, PayloadArrivesWholeFromAnySplit)
{
    const RoundTrip c = GetParam();
    const Bytes payload = patternBytes(c.length, 7);
    const uint8_t type = c.encrypt ? LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED : LIB_ULINK_DATA_TYPE_BINARY;
    const Bytes stream = sendStream(payload, type);
    receiver.feed(stream, c.chunk);
    ASSERT_EQ(receiver.packets.size(), 1u);
    const ReceivedPacket &p = receiver.packets[0];
    EXPECT_EQ(p.payload, payload);
    EXPECT_EQ(p.module, 4);
    EXPECT_EQ(p.group, 0);
    EXPECT_EQ(p.id, 14);
    EXPECT_EQ(p.isResponse, 0);
    EXPECT_TRUE(p.zeroAfterPayload);
    // The streamed front() is evaluated only when the expectation fails, which is exactly when
    // logs is non-empty.
    EXPECT_TRUE(logs().empty()) << logs().front().text;
}

// Pairs the neighbouring lengths 1386 and 1387 and the large 13820 plain and 13791 encrypted
// payloads with chunk sizes from one byte up to 13830.
INSTANTIATE_TEST_SUITE_P(Splits, lib_ulink_round_trip,
                         ::testing::Values(RoundTrip{0, true, 1}, RoundTrip{1386, false, 13830},
                                           RoundTrip{1386, false, 1}, RoundTrip{1387, false, 7},
                                           RoundTrip{13820, false, 1000}, RoundTrip{13791, true, 13830},
                                           RoundTrip{5000, true, 1}, RoundTrip{300, true, 2}));

TEST_F(lib_ulink_receive, TwoFramesInOneCallAreDispatchedInOrder)
{
    const Bytes first = sendStream({1, 2, 3});
    const Bytes second = sendStream({4, 5});
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    receiver.feed(both);
    ASSERT_EQ(receiver.packets.size(), 2u);
    EXPECT_EQ(receiver.packets[0].payload, (Bytes{1, 2, 3}));
    EXPECT_EQ(receiver.packets[1].payload, (Bytes{4, 5}));
}

// None of the stray bytes is a start code (0x55 for high speed, 0xAA for low speed), so they are
// passed over without any log line. Both heartbeats still arrive.
TEST_F(lib_ulink_receive, GarbageBetweenFramesIsSkippedQuietly)
{
    Bytes stream{0x00, 0x12, 0x77, 0x88, 0xCC};
    const Bytes hb = heartbeat();
    stream.insert(stream.end(), hb.begin(), hb.end());
    stream.insert(stream.end(), {0x01, 0x02});
    stream.insert(stream.end(), hb.begin(), hb.end());
    receiver.feed(stream);
    EXPECT_EQ(receiver.packets.size(), 2u);
    EXPECT_TRUE(logs().empty());
}

// 0x55 followed by 0x12 is logged once as a broken second start code. The heartbeat right behind
// is still found.
TEST_F(lib_ulink_receive, BrokenStartCodeIsLoggedAndItsByteNotReused)
{
    const Bytes hb = heartbeat();
    Bytes stream{0x55, 0x12};
    stream.insert(stream.end(), hb.begin(), hb.end());
    receiver.feed(stream);
    EXPECT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(countLogs("second start code[0x12] != 0x66, fail\n"), 1);

    // 0xAA then 0x55: the 0x55 breaks the low-speed start and is not taken
    // as a start code, so the frame behind it is lost.
    clearLogs();
    Bytes lost{0xAA};
    lost.insert(lost.end(), hb.begin(), hb.end());
    receiver.feed(lost);
    EXPECT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(countLogs("second start code[0x55] != 0xBB, fail\n"), 1);
    // The same heartbeat fed alone arrives, so the parser was back in its search state after the
    // lost frame.
    receiver.feed(hb);
    EXPECT_EQ(receiver.packets.size(), 2u);
}

TEST_F(lib_ulink_receive, LengthFieldIsReadAsSixteenBits)
{
    // 247 bytes of JSON type make a packet of 257 bytes: low byte 0x01.
    const Bytes payload = patternBytes(247);
    const std::vector<Bytes> frames = sendFrames(payload, LIB_ULINK_DATA_TYPE_BINARY);
    // 257 is 0x0101, so the high byte is what separates it from a length of 1.
    ASSERT_EQ(lengthField(frames.at(0)), 257);
    receiver.feed(frames[0]);
    ASSERT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(receiver.packets[0].payload, payload);
}

class lib_ulink_header_flip : public lib_ulink_receive, public ::testing::WithParamInterface<int>
{
};

// Flipping bit 1 of any header byte from 2 to 8 must fail the header check, with one warning, and
// drop the packet. The next packet must still arrive.
TEST_P(lib_ulink_header_flip, HeaderCheckFailureDropsThePacketAndTheNextOneArrives)
{
    const int headerByte = GetParam();
    Bytes bad = sendStream({9, 8, 7});
    // Offset 2 skips the two start codes, so headerByte indexes the packet header.
    bad.at(2 + size_t(headerByte)) ^= 0x02;
    receiver.feed(bad);
    EXPECT_TRUE(receiver.packets.empty());
    EXPECT_EQ(countLogs("data packet head xor fail"), 1);
    EXPECT_EQ(logs().at(0).level, LIB_ULINK_LOG_WARNING);

    receiver.feed(sendStream({6, 5}));
    ASSERT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(receiver.packets[0].payload, (Bytes{6, 5}));
}

INSTANTIATE_TEST_SUITE_P(Bytes2To8, lib_ulink_header_flip, ::testing::Range(2, 9));

TEST_F(lib_ulink_receive, PayloadCheckFailureDropsThePacket)
{
    Bytes bad = sendStream(patternBytes(40), LIB_ULINK_DATA_TYPE_BINARY);
    // Stream byte 20 lies in the 40-byte payload, so the header check passes and the payload xor8
    // check fails.
    bad.at(20) ^= 0x40;
    receiver.feed(bad);
    EXPECT_TRUE(receiver.packets.empty());
    EXPECT_EQ(countLogs("ctrl packet data xor8 fail, calc:0x"), 1);
    receiver.feed(heartbeat());
    EXPECT_EQ(receiver.packets.size(), 1u);
}

TEST_F(lib_ulink_receive, BrokenEndCodesAreLogged)
{
    Bytes hb = heartbeat();
    // The end codes expected are 0x77 and then 0x88; each is broken in its own heartbeat.
    hb[12] = 0x70;
    receiver.feed(hb);
    EXPECT_EQ(countLogs("first end code[0x70] != 0x77, fail\n"), 1);
    hb = heartbeat();
    hb[13] = 0x80;
    receiver.feed(hb);
    EXPECT_EQ(countLogs("second end code[0x80] != 0x88, fail\n"), 1);
    EXPECT_TRUE(receiver.packets.empty());
}

// Module 31 sent as a high-speed packet is refused with a log line, and the parser then accepts a
// heartbeat.
TEST_F(lib_ulink_receive, ModuleThirtyOneHasNoHighSpeedForm)
{
    receiver.feed(sendFrames({1, 2}, LIB_ULINK_DATA_TYPE_BINARY, 31, 0, 0).at(0));
    EXPECT_TRUE(receiver.packets.empty());
    EXPECT_EQ(countLogs("high speed is not define data function type\n"), 1);
    receiver.feed(heartbeat());
    EXPECT_EQ(receiver.packets.size(), 1u);
}

// After the high-speed start codes, each of the lengths 1401, 0xFFFF, 0 and 1 is logged once and
// dropped. The heartbeat straight behind it still arrives, so the parser searches again from the
// bytes after the bad length.
TEST_F(lib_ulink_receive, LengthOutsideTheBufferIsDroppedAndTheStreamResynchronises)
{
    for (uint16_t length : {uint16_t(1401), uint16_t(0xFFFF), uint16_t(0), uint16_t(1)}) {
        clearLogs();
        receiver.packets.clear();
        Bytes stream{0x55, 0x66, uint8_t(length & 0xFF), uint8_t(length >> 8)};
        const Bytes hb = heartbeat();
        stream.insert(stream.end(), hb.begin(), hb.end());
        receiver.feed(stream);
        EXPECT_EQ(receiver.packets.size(), 1u) << length;
        EXPECT_EQ(countLogs("out of range, drop"), 1) << length;
    }
    // A low-speed length beyond its 256-byte buffer is dropped the same way.
    clearLogs();
    // The low-speed length bytes 0x01 0x01 read as 257.
    receiver.feed(Bytes{0xAA, 0xBB, 0x01, 0x01, 0x00});
    EXPECT_EQ(countLogs("packet length[257] out of range, drop\n"), 1);
}

TEST_F(lib_ulink_receive, TooShortPacketIsRefused)
{
    // A length field of 6 completes the packet before its header does.
    receiver.feed(Bytes{0x55, 0x66, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77, 0x88});
    // The index in the log line is the six bytes the length allowed.
    EXPECT_EQ(countLogs("packet recv finish fail, packet_index[6]\n"), 1);
    EXPECT_TRUE(receiver.packets.empty());
}

// 3000 plain bytes make three fragments. Feeding the first and then the third breaks the sequence:
// one log line, nothing dispatched, and the rebuild left idle.
TEST_F(lib_ulink_receive, LostMiddleFragmentDropsTheMessageOnly)
{
    const std::vector<Bytes> frames = sendFrames(patternBytes(3000), LIB_ULINK_DATA_TYPE_BINARY);
    ASSERT_EQ(frames.size(), 3u);
    receiver.feed(frames[0]);
    receiver.feed(frames[2]);
    EXPECT_TRUE(receiver.packets.empty());
    EXPECT_EQ(countLogs("rebuild process, error seq num!!!\n"), 1);
    EXPECT_EQ(receiver.get()->rebuild_idle, 1);

    // A last fragment alone is ignored; a later message is rebuilt normally.
    receiver.feed(frames[2]);
    const Bytes payload = patternBytes(2000, 3);
    receiver.feed(sendStream(payload, LIB_ULINK_DATA_TYPE_BINARY));
    ASSERT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(receiver.packets[0].payload, payload);
    // Still one such line: neither the lone last fragment nor the later good message logs anything
    // about the rebuild.
    EXPECT_EQ(countLogs("rebuild process"), 1);
}

// Byte 500 of the middle fragment is corrupted, so that fragment fails xor8 and the last fragment
// then arrives out of sequence. The rebuild buffer must then hold only zeros, and a later message
// fed in 100-byte calls must arrive whole.
TEST_F(lib_ulink_receive, CorruptFragmentLeavesNothingOfItInTheRebuild)
{
    const Bytes first = patternBytes(3000, 5);
    std::vector<Bytes> frames = sendFrames(first, LIB_ULINK_DATA_TYPE_BINARY);
    ASSERT_EQ(frames.size(), 3u);
    frames[1][500] ^= 0x10;
    for (const Bytes &f : frames)
        receiver.feed(f, 100);
    EXPECT_EQ(countLogs("ctrl packet data xor8 fail"), 1);
    EXPECT_EQ(countLogs("rebuild process, error seq num!!!\n"), 1);
    EXPECT_TRUE(receiver.packets.empty());
    const lib_ulink *r = receiver.get();
    // Every byte of the rebuild buffer is counted, so one leftover non-zero byte fails this check.
    EXPECT_EQ(std::count(r->rebuild_buffer, r->rebuild_buffer + sizeof r->rebuild_buffer, 0),
              long(sizeof r->rebuild_buffer));

    const Bytes second = patternBytes(3000, 6);
    receiver.feed(sendStream(second, LIB_ULINK_DATA_TYPE_BINARY), 100);
    ASSERT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(receiver.packets[0].payload, second);
}

// Broken fragment sequences, each followed by a good packet: whole frames in
// one call take the parser's whole-frame path, one byte per call the byte
// path, a frame per call both; all three leave the same packets and log
// lines, and the stream goes on after each.
struct BrokenSequence
{
    const char *name;
    std::vector<size_t> order;   // indexes into the message's frames, as sent
    int flipPayloadOfFrame;      // -1: none
    bool breakLastEndCode;
    // Sent encrypted: 5000 bytes pad to 5008 and gain a 16-byte IV for 5024, made of three
    // 1382-byte pieces and one of 878.
    size_t payloadLength;
    size_t lastPiece;            // bytes the message's last fragment carries
    bool arrives;                // the message itself is dispatched
    const char *log;             // a line each feed logs once, or null
};

void PrintTo(const BrokenSequence &c, std::ostream *os)
{
    *os << c.name;
}

class lib_ulink_broken_sequence : public lib_ulink_receive, public ::testing::WithParamInterface<BrokenSequence>
{
};

TEST_P(lib_ulink_broken_sequence, EveryWayOfFeedingGivesTheSamePacketsAndLogs)
{
    const BrokenSequence c = GetParam();
    const Bytes payload = patternBytes(c.payloadLength, 9);
    std::vector<Bytes> frames = sendFrames(payload);
    // Every index the case's order uses must exist among the frames sent.
    ASSERT_GT(frames.size(), *std::max_element(c.order.begin(), c.order.end()));
    // Checks that the case's assumed piece size holds, so a change in fragment size fails here
    // first.
    ASSERT_EQ(payloadOf(frames.back()).size(), c.lastPiece);
    if (c.flipPayloadOfFrame >= 0)
        frames[size_t(c.flipPayloadOfFrame)][20] ^= 0x04;
    if (c.breakLastEndCode)
        frames.back().back() = 0x80;
    std::vector<Bytes> stream;
    for (size_t index : c.order)
        stream.push_back(frames[index]);
    // A later unfragmented packet still arrives.
    stream.push_back(sendStream({6, 5}));

    std::vector<std::vector<ReceivedPacket>> packets;
    std::vector<std::vector<std::string>> texts;
    // The first way passes the whole stream in calls of LIB_ULINK_RECEIVE_MAX_LEN bytes, the
    // second one byte per call, and 0 means one call per frame.
    for (const size_t chunk : {size_t(LIB_ULINK_RECEIVE_MAX_LEN), size_t(1), size_t(0)}) {
        clearLogs();
        // A new link for each way keeps a half-built rebuild from one way out of the next.
        TestLink link;
        Bytes all;
        for (const Bytes &frame : stream) {
            if (chunk == 0)
                link.feed(frame);
            all.insert(all.end(), frame.begin(), frame.end());
        }
        if (chunk != 0)
            link.feed(all, chunk);
        packets.push_back(link.packets);
        texts.emplace_back();
        for (const LogLine &line : logs())
            texts.back().push_back(line.text);
        if (c.log)
            EXPECT_EQ(countLogs(c.log), 1) << "chunk " << chunk;
        else
            EXPECT_TRUE(logs().empty()) << "chunk " << chunk << ": " << logs().front().text;
    }
    std::vector<Bytes> expected;
    if (c.arrives)
        expected.push_back(payload);
    expected.push_back({6, 5});
    for (size_t way = 0; way < packets.size(); ++way) {
        std::vector<Bytes> payloads;
        for (const ReceivedPacket &p : packets[way])
            payloads.push_back(p.payload);
        EXPECT_EQ(payloads, expected) << "way " << way;
        // Every way must log the same lines in the same order as the first.
        EXPECT_EQ(texts[way], texts[0]) << "way " << way;
    }
}

// 6880 bytes encrypt to 6912: five full pieces of 1382 bytes and a last
// piece of two.
INSTANTIATE_TEST_SUITE_P(
    Fragments, lib_ulink_broken_sequence,
    ::testing::Values(
        BrokenSequence{"ShortLastPiece", {0, 1, 2, 3, 4, 5}, -1, false, 6880, 2, true, nullptr},
        BrokenSequence{"PiecesOutOfOrder", {0, 2, 1, 3}, -1, false, 5000, 878, false,
                       "rebuild process, error seq num!!!\n"},
        BrokenSequence{"LostPiece", {0, 1, 3}, -1, false, 5000, 878, false, "rebuild process, error seq num!!!\n"},
        BrokenSequence{"LostLastPiece", {0, 1, 2}, -1, false, 5000, 878, false, nullptr},
        BrokenSequence{"CorruptPiece", {0, 1, 2, 3}, 1, false, 5000, 878, false, "ctrl packet data xor8 fail"},
        BrokenSequence{"BrokenEndCodeOfTheLastPiece", {0, 1, 2, 3}, -1, true, 5000, 878, false,
                       "second end code[0x80] != 0x88, fail\n"}),
    [](const ::testing::TestParamInfo<BrokenSequence> &info) { return std::string(info.param.name); });

// A 1382-byte first fragment starts a rebuild. A fragment from another link, flagged both first
// and last, is then refused with a log line. The sender's 100-byte last fragment completes the
// message at 1382 + 100 = 1482 bytes.
TEST_F(lib_ulink_receive, FragmentMarkedFirstAndLastIsRefusedWhileTheRebuildGoesOn)
{
    const Bytes piece = patternBytes(1382);
    ASSERT_EQ(lib_ulink_send_fragment(sender, &kReceiveZeroHead, 0, 4, 0, 14, piece.data(), 1382, 1, 0, 0, 0), 0);
    TestLink other;
    ASSERT_EQ(lib_ulink_send_fragment(other, &kReceiveZeroHead, 0, 4, 0, 14, piece.data(), 10, 1, 1, 0, 0), 0);
    ASSERT_EQ(lib_ulink_send_fragment(sender, &kReceiveZeroHead, 0, 4, 0, 14, piece.data(), 100, 0, 1, 0, 0), 0);
    receiver.feed(sender.frames[0]);
    receiver.feed(other.frames[0]);
    receiver.feed(sender.frames[1]);
    EXPECT_EQ(countLogs("lib_ulink_fragment_packet_rebuild_process, wrong fragment flag\n"), 1);
    ASSERT_EQ(receiver.packets.size(), 1u);
    EXPECT_EQ(receiver.packets[0].payload.size(), 1482u);
}

// One first fragment, ten middle ones and a one-byte last one total 11 × 1382 + 1 = 15203 bytes.
// The overflow is logged once, nothing is dispatched, and rebuild_length returns to 0.
TEST_F(lib_ulink_receive, RebuildNeverOverflowsItsBuffer)
{
    const Bytes piece = patternBytes(1382);
    lib_ulink_send_fragment(sender, &kReceiveZeroHead, 0, 4, 0, 14, piece.data(), 1382, 1, 0, 0, 0);
    for (int i = 0; i < 10; ++i)
        lib_ulink_send_fragment(sender, &kReceiveZeroHead, 0, 4, 0, 14, piece.data(), 1382, 0, 0, 0, 0);
    lib_ulink_send_fragment(sender, &kReceiveZeroHead, 0, 4, 0, 14, piece.data(), 1, 0, 1, 0, 0);
    for (const Bytes &f : sender.frames)
        receiver.feed(f);
    EXPECT_EQ(countLogs("lib_ulink_fragment_packet_rebuild_process, over rebuild buf size\n"), 1);
    EXPECT_TRUE(receiver.packets.empty());
    EXPECT_EQ(receiver.get()->rebuild_length, 0u);
}

// A receiver with encryption off refuses an encrypted payload with one error line, but still
// delivers the heartbeat, which arrives with module 6, group 3 and an empty payload.
TEST_F(lib_ulink_receive, EncryptedPayloadNeedsEncryptionOnTheReceiver)
{
    TestLink plain({.encrypt = false});
    plain.feed(sendStream({1, 2, 3}));
    EXPECT_TRUE(plain.packets.empty());
    EXPECT_EQ(countLogs("received encrypted packet but encryption not enabled\n"), 1);
    EXPECT_EQ(logs().at(0).level, LIB_ULINK_LOG_ERR);

    // An encrypted type with an empty payload carries nothing to decrypt.
    plain.feed(heartbeat());
    ASSERT_EQ(plain.packets.size(), 1u);
    EXPECT_EQ(plain.packets[0].module, 6);
    EXPECT_EQ(plain.packets[0].group, 3);
    EXPECT_TRUE(plain.packets[0].payload.empty());
}

TEST_F(lib_ulink_receive, UndecryptablePayloadIsDropped)
{
    uint8_t otherKey[16];
    std::memcpy(otherKey, lib_ulink_default_aes_key, 16);
    otherKey[0] ^= 1;
    // The sender seals with the default key, so wrongKey decrypts with a key that differs in one
    // bit. The 40 JSON bytes seal to 48 + 16 = 64.
    TestLink wrongKey({.key = otherKey});
    TestLink clear({.encrypt = false});

    const Bytes json(40, '{');
    // Wrong key (nearly always a bad padding), and cipher text whose length
    // is no block multiple.
    wrongKey.feed(sendStream(json));
    clear.frames.clear();
    // A link with encryption off sends 20 raw bytes under type 5, so the receiver tries to decrypt
    // 20 bytes.
    lib_ulink_send_packet(clear, &kReceiveZeroHead, 5, 4, 0, 14, json.data(), 20);
    receiver.feed(clear.frames.at(0));

    EXPECT_TRUE(receiver.packets.empty());
    EXPECT_EQ(countLogs("decrypt failed, cipher_len: 20\n"), 1);
    // A wrong key's padding can pass by chance; in that case the payload must simply differ from
    // the JSON.
    if (wrongKey.packets.empty())
        EXPECT_EQ(countLogs("decrypt failed, cipher_len: 64\n"), 1);
    else
        EXPECT_NE(wrongKey.packets[0].payload, json);
}

// Five heartbeat bytes leave the parser mid-frame. A 13831-byte call must then return -1 and leave
// parse_state and packet_index as they were, so the rest of the heartbeat still completes the
// packet. A zero length with a real pointer returns 0, a null pointer returns -1, and a disabled
// link refuses data.
TEST_F(lib_ulink_receive, OversizedCallIsRefusedWithoutTouchingTheParser)
{
    const Bytes hb = heartbeat();
    receiver.feed(Bytes(hb.begin(), hb.begin() + 5));
    const uint32_t state = receiver.get()->parse_state;
    const uint16_t index = receiver.get()->packet_index;

    const Bytes big(13831, 0x55);
    EXPECT_EQ(lib_ulink_receive_data(receiver, big.data(), uint16_t(big.size())), -1);
    EXPECT_EQ(receiver.get()->parse_state, state);
    EXPECT_EQ(receiver.get()->packet_index, index);
    EXPECT_EQ(lib_ulink_receive_data(receiver, hb.data(), 0), 0);
    EXPECT_EQ(lib_ulink_receive_data(receiver, nullptr, 0), -1);

    receiver.feed(Bytes(hb.begin() + 5, hb.end()));
    EXPECT_EQ(receiver.packets.size(), 1u);

    lib_ulink_disable(receiver);
    EXPECT_EQ(lib_ulink_receive_data(receiver, hb.data(), uint16_t(hb.size())), -1);
}

// Good low-speed control and data frames each log their finish line, but no low-speed frame, good
// or broken, reaches packets. A control frame with a flipped payload byte fails xor8, and a data
// frame with a flipped header bit fails the header check.
TEST_F(lib_ulink_receive, LowSpeedFramesAreCheckedAndEndWithTheirLogLine)
{
    const Bytes payload = patternBytes(30);
    lib_ulink_send_ctrl_packet(sender, &kReceiveZeroHead, 9, 0, 2, payload.data(), 30);
    lib_ulink_send_data_packet(sender, &kReceiveZeroHead, 31, payload.data(), 30);
    Bytes badCtrl = sender.frames[0];
    badCtrl[20] ^= 1;
    Bytes badHead = sender.frames[1];
    badHead[4] ^= 0x20; // command value bit of the data packet

    receiver.feed(sender.stream());
    EXPECT_EQ(countLogs("ctrl packet recv finish...\n"), 1);
    EXPECT_EQ(countLogs("data packet recv finish...\n"), 1);
    receiver.feed(badCtrl);
    EXPECT_EQ(countLogs("ctrl packet data xor8 fail"), 1);
    receiver.feed(badHead);
    EXPECT_EQ(countLogs("data packet head xor fail"), 1);
    EXPECT_TRUE(receiver.packets.empty());

    // After a low-speed frame the parser still finds high-speed ones.
    receiver.feed(heartbeat());
    EXPECT_EQ(receiver.packets.size(), 1u);
}

TEST_F(lib_ulink_receive, WithoutReceiveCallbackPacketsGoToTheCommandTable)
{
    // Without a receive callback the link records no packets. The heartbeat request is answered
    // with one frame whose length field of 10 means a header and no payload.
    TestLink tableLink({.useReceiveCallback = false});
    tableLink.feed(heartbeat());
    EXPECT_TRUE(tableLink.packets.empty());
    ASSERT_EQ(tableLink.frames.size(), 1u) << "the heartbeat request is answered";
    EXPECT_EQ(lengthField(tableLink.frames[0]), 10u);
    EXPECT_TRUE(logs().empty());

    // A rebuilt packet takes the same way: binary data for an image command
    // reaches its handler, which refuses the data type.
    tableLink.feed(sendStream(patternBytes(4000)));
    EXPECT_EQ(countLogs("error data type , 4"), 1);
}

} // namespace
