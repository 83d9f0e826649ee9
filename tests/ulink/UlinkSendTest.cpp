// Instances, frame building, fragmentation and the send-side limits.
#include "UlinkTestLink.h"

#include "lib_ulink_send_cmd.h"

#include <gtest/gtest.h>

using namespace ulinktest;

namespace {

// All-zero head info, used wherever a test does not care about the head fields.
const lib_ulink_head_info kSendZeroHead{0, 0, 0};

class lib_ulink_send : public ::testing::Test
{
protected:
    void SetUp() override { clearLogs(); }
};

TEST_F(lib_ulink_send, HeartbeatRequestIsFramedByteForByte)
{
    TestLink link;
    ASSERT_EQ(lib_ulink_send_heart_beat_get_cmd(link, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, &kSendZeroHead), 0);
    ASSERT_EQ(link.frames.size(), 1u);
    const Bytes expected{0x55, 0x66, 0x0A, 0x00, 0x00, 0x00, 0xA0, 0x06, 0x03, 0x00, 0x05, 0x00, 0x77, 0x88};
    EXPECT_EQ(link.frames[0], expected);
}

TEST_F(lib_ulink_send, HeadInfoReachesCommandAndFlagsBytes)
{
    TestLink link;
    // Only the low three bits of the values and the low bit of the flag count.
    const lib_ulink_head_info head{0x0D, 0x0B, 3};
    ASSERT_EQ(lib_ulink_send_packet(link, &head, 1, 0x24, 7, 9, nullptr, 0), 0);
    const Bytes &f = link.frames.at(0);
    // 0x0B keeps only its low three bits, 3, which land in the top three bits of byte 7; of 0x24
    // only 4 is expected in the low bits.
    EXPECT_EQ(f[7], (3 << 5) | 0x04);       // command value 3, module 4
    // 0x0D keeps its low three bits, 5, in the top of byte 10, and the flag 3 keeps only its low
    // bit, which gives 0x10.
    EXPECT_EQ(f[10] & 0xF0, (5 << 5) | 0x10); // flags value 5, response
    uint8_t check = 0;
    // xor4 folds every nibble; over the nine header bytes from offset 2 the check nibble cancels
    // the rest, so a correct header gives 0.
    lib_ulink_xor4(&check, f.data() + 2, 9);
    EXPECT_EQ(check, 0) << "with its check nibble the header folds to 0";
}

struct SplitCase
{
    // Raw payload length before any encryption.
    uint32_t length;
    bool encrypt;
    // Expected sizes after encryption; an encrypted payload grows to a multiple of 16 plus a
    // 16-byte IV.
    std::vector<uint16_t> pieces; // payload bytes per frame
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.length << (c.encrypt ? "_encrypted" : "_plain");
}

class lib_ulink_split : public lib_ulink_send, public ::testing::WithParamInterface<SplitCase>
{
};

TEST_P(lib_ulink_split, PayloadGoesOutInFramesOfTheRightSize)
{
    const SplitCase c = GetParam();
    TestLink link({.encrypt = c.encrypt});
    const uint8_t type = c.encrypt ? LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED : LIB_ULINK_DATA_TYPE_BINARY;
    const Bytes payload = patternBytes(c.length);
    // A plain single frame carries up to 1386 bytes: 2 + 10 header + 1386 + 2 = 1400. A fragment
    // carries up to 1382: 2 + 14 + 1382 + 2 = 1400.
    ASSERT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, type, 4, 0, 14, payload.data(), c.length), 0);
    ASSERT_EQ(link.frames.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
        const Bytes &f = link.frames[i];
        EXPECT_LE(f.size(), 1400u);
        EXPECT_EQ(seqField(f), i);
        EXPECT_EQ(payloadOf(f).size(), c.pieces[i]) << "frame " << i;
        // Only fragments use the 14-byte header and set bit 0 of byte 6. Bit 1 marks the first
        // fragment, bit 2 the last, and the top three bits carry the data type.
        if (c.pieces.size() > 1) {
            const uint8_t typeByte = f[6];
            EXPECT_EQ(typeByte & 1, 1);
            EXPECT_EQ((typeByte >> 1) & 1, i == 0 ? 1 : 0) << "first flag of frame " << i;
            EXPECT_EQ((typeByte >> 2) & 1, i + 1 == c.pieces.size() ? 1 : 0) << "last flag of frame " << i;
            EXPECT_EQ(typeByte >> 5, type);
            // The length field counts header plus payload but not the two bytes at each end.
            EXPECT_EQ(lengthField(f), c.pieces[i] + 14);
        } else {
            EXPECT_EQ(lengthField(f), c.pieces[i] + 10);
        }
    }
    // Encrypted fragments hold ciphertext, so only plain payloads can be rejoined and compared.
    if (!c.encrypt) {
        Bytes joined;
        for (const Bytes &f : link.frames) {
            const Bytes p = payloadOf(f);
            joined.insert(joined.end(), p.begin(), p.end());
        }
        EXPECT_EQ(joined, payload);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, lib_ulink_split,
    ::testing::Values(SplitCase{1386, false, {1386}}, SplitCase{1387, false, {1382, 5}},
                      SplitCase{13820, false, std::vector<uint16_t>(10, 1382)},
                      SplitCase{13791, true, {1382, 1382, 1382, 1382, 1382, 1382, 1382, 1382, 1382, 1370}},
                      SplitCase{1359, true, {1376}}, SplitCase{1360, true, {1382, 10}}));

TEST_F(lib_ulink_send, PayloadsOverTheLimitAreRefused)
{
    struct Case
    {
        bool encrypt;
        uint32_t length;
        const char *log;
    } cases[] = {
        {false, 13821, "send data too big : 13821\n"},
        {true, 13792, "send data too big : 13824\n"},
        {true, 20000, "encrypt failed, dat_len: 20000\n"},
    };
    for (const Case &c : cases) {
        clearLogs();
        TestLink link({.encrypt = c.encrypt});
        const Bytes payload = patternBytes(c.length);
        EXPECT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, 4, 4, 0, 14, payload.data(), c.length), -1);
        EXPECT_TRUE(link.frames.empty());
        ASSERT_EQ(logs().size(), 1u) << c.length;
        EXPECT_EQ(logs()[0].level, LIB_ULINK_LOG_ERR);
        EXPECT_EQ(logs()[0].text, c.log);
        // next_seq returns the current number and advances it, so 0 here means nothing was
        // consumed.
        EXPECT_EQ(lib_ulink_next_seq(link), 0) << "a refused send uses no sequence number";
    }
}

TEST_F(lib_ulink_send, OnlyNonEmptyPayloadsOfEncryptedTypesAreEncrypted)
{
    TestLink link;
    const std::string json = "{\"a\":1}";
    const auto *text = reinterpret_cast<const uint8_t *>(json.data());

    ASSERT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, LIB_ULINK_DATA_TYPE_JSON, 1, 0, 4, text, json.size()), 0);
    EXPECT_EQ(payloadOf(link.frames.back()), Bytes(json.begin(), json.end()));

    // An empty payload of an encrypted type goes out empty but keeps its type bits.
    ASSERT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, 1, 0, 4, nullptr, 0), 0);
    EXPECT_TRUE(payloadOf(link.frames.back()).empty()) << "no IV for an empty payload";
    EXPECT_EQ(link.frames.back()[6] >> 5, 5);

    ASSERT_EQ(
        lib_ulink_send_packet(link, &kSendZeroHead, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, 1, 0, 4, text, json.size()), 0);
    const Bytes sealed = payloadOf(link.frames.back());
    // 7 bytes of JSON pad to one 16-byte block, plus the 16-byte IV.
    ASSERT_EQ(sealed.size(), 32u);
    Bytes plain(32);
    uint32_t plainLen = 0;
    ASSERT_EQ(lib_ulink_aes_decrypt(&link.get()->crypto, sealed.data(), uint32_t(sealed.size()), plain.data(),
                                    uint32_t(plain.size()), &plainLen),
              0);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + plainLen), json);
}

TEST_F(lib_ulink_send, SendingNeedsACreatedEnabledInstanceAndValidArguments)
{
    // Created but not enabled: every send entry point refuses, and the sequence number stays
    // untouched.
    TestLink link({.enable = false});
    const uint8_t byte = 1;
    EXPECT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, 1, 0, 0, 0, &byte, 1), -1);
    EXPECT_EQ(lib_ulink_send_fragment(link, &kSendZeroHead, 1, 0, 0, 0, &byte, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(lib_ulink_send_ctrl_packet(link, &kSendZeroHead, 0, 0, 0, &byte, 1), -1);
    EXPECT_EQ(lib_ulink_send_data_packet(link, &kSendZeroHead, 31, &byte, 1), -1);
    EXPECT_TRUE(link.frames.empty());
    EXPECT_EQ(link.get()->send_seq, 0);

    ASSERT_EQ(lib_ulink_enable(link), 0);
    // A null head, a null payload with a nonzero length, or a null instance is refused even when
    // enabled.
    EXPECT_EQ(lib_ulink_send_packet(link, nullptr, 1, 0, 0, 0, &byte, 1), -1);
    EXPECT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, 1, 0, 0, 0, nullptr, 1), -1);
    EXPECT_EQ(lib_ulink_send_packet(nullptr, &kSendZeroHead, 1, 0, 0, 0, &byte, 1), -1);
    EXPECT_TRUE(link.frames.empty());
    EXPECT_TRUE(logs().empty()) << "argument errors are not logged";

    ASSERT_EQ(lib_ulink_disable(link), 0);
    EXPECT_EQ(lib_ulink_send_packet(link, &kSendZeroHead, 1, 0, 0, 0, &byte, 1), -1);

    EXPECT_EQ(lib_ulink_enable(nullptr), -1);
    EXPECT_EQ(lib_ulink_destroy(nullptr), -1);
    EXPECT_EQ(lib_ulink_create(nullptr), nullptr);
}

TEST_F(lib_ulink_send, SequenceNumberWrapsAfter65535)
{
    TestLink link;
    // The counter is 16 bits wide, so after 65535 the next frame carries 0.
    link.get()->send_seq = 65535;
    ASSERT_EQ(lib_ulink_send_heart_beat_get_cmd(link, 5, &kSendZeroHead), 0);
    ASSERT_EQ(lib_ulink_send_heart_beat_get_cmd(link, 5, &kSendZeroHead), 0);
    EXPECT_EQ(seqField(link.frames[0]), 65535);
    EXPECT_EQ(seqField(link.frames[1]), 0);
    EXPECT_EQ(lib_ulink_next_seq(link), 1);
    EXPECT_EQ(lib_ulink_next_seq(link), 2);
}

TEST_F(lib_ulink_send, FragmentAndLowSpeedFramesStayWithinTheirBuffers)
{
    TestLink link;
    const Bytes big = patternBytes(1383);
    // A fragment takes at most 1382 payload bytes; a ctrl packet at most 249 and a data packet at
    // most 251. One byte more is refused.
    EXPECT_EQ(lib_ulink_send_fragment(link, &kSendZeroHead, 0, 1, 2, 3, big.data(), 1383, 1, 0, 0, 0), -1);
    EXPECT_EQ(lib_ulink_send_ctrl_packet(link, &kSendZeroHead, 1, 2, 3, big.data(), 250), -1);
    EXPECT_EQ(lib_ulink_send_data_packet(link, &kSendZeroHead, 31, big.data(), 252), -1);
    EXPECT_TRUE(link.frames.empty());

    ASSERT_EQ(lib_ulink_send_ctrl_packet(link, &kSendZeroHead, 9, 0, 2, big.data(), 249), 0);
    ASSERT_EQ(lib_ulink_send_data_packet(link, &kSendZeroHead, 31, big.data(), 251), 0);
    const Bytes &ctrl = link.frames[0];
    // At their limits both low-speed kinds give 260-byte frames with a length field of 256.
    EXPECT_EQ(ctrl.size(), 256u + 4);
    EXPECT_EQ(Bytes(ctrl.begin(), ctrl.begin() + 2), (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(Bytes(ctrl.end() - 2, ctrl.end()), (Bytes{0xCC, 0xDD}));
    EXPECT_EQ(lengthField(ctrl), 256);
    EXPECT_EQ(ctrl[4], 9);
    EXPECT_EQ(link.frames[1].size(), 256u + 4);
    EXPECT_EQ(lib_ulink_next_seq(link), 0) << "low-speed frames carry no sequence number";
}

TEST_F(lib_ulink_send, CheckValuesAndByteHelpers)
{
    const uint8_t data[] = {0x12, 0x34, 0xF0};
    uint8_t out = 0xEE;
    // out starts as 0xEE but the result is the plain XOR of the data, so the old value is
    // overwritten, not folded in.
    ASSERT_EQ(lib_ulink_xor8(&out, data, 3), 0);
    EXPECT_EQ(out, 0x12 ^ 0x34 ^ 0xF0);
    ASSERT_EQ(lib_ulink_xor4(&out, data, 3), 0);
    // xor4 folds the nibbles 1, 2, 3, 4, F and 0 of the three bytes.
    EXPECT_EQ(out, 1 ^ 2 ^ 3 ^ 4 ^ 0xF ^ 0);
    const Bytes longRun = patternBytes(1001);
    uint8_t expected = 0;
    for (uint8_t b : longRun)
        expected ^= b;
    ASSERT_EQ(lib_ulink_xor8(&out, longRun.data(), int32_t(longRun.size())), 0);
    EXPECT_EQ(out, expected);
    // A negative length counts as empty and yields 0 with success, while reverse_bytes refuses a
    // negative length.
    ASSERT_EQ(lib_ulink_xor8(&out, data, -1), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(lib_ulink_xor8(nullptr, data, 3), -1);
    EXPECT_EQ(lib_ulink_xor4(&out, nullptr, 3), -1);

    uint8_t buf[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(lib_ulink_reverse_bytes(buf, 5), 0);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{5, 4, 3, 2, 1}));
    EXPECT_EQ(lib_ulink_reverse_bytes(buf, -1), -1);
}

TEST_F(lib_ulink_send, LogLinesAreCutAndLevelsCapped)
{
    TestLink link;
    const std::string longText(3000, 'x');
    ASSERT_EQ(lib_ulink_log(link, 42, "%s", longText.c_str()), 0);
    ASSERT_EQ(logs().size(), 1u);
    // Levels above 7 are capped to 7, and the text is cut to 1023 characters.
    EXPECT_EQ(logs()[0].level, 7);
    EXPECT_EQ(logs()[0].text.size(), 1023u);
    EXPECT_EQ(lib_ulink_log(link, 3, nullptr), -1);
    EXPECT_EQ(lib_ulink_log(nullptr, 3, "x"), -1);

    // With no log callback set, logging fails with -1.
    lib_ulink_init_info silent{};
    lib_ulink *quiet = lib_ulink_create(&silent);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(lib_ulink_log(quiet, 3, "x"), -1);
    lib_ulink_destroy(quiet);
}

} // namespace
