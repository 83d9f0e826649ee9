// Payload encryption: sizes, fresh IVs and what is refused.
#include "UlinkTestLink.h"

#include "lib_ulink_crypto.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ulinktest;

namespace {

// Builds an enabled AES-128-CBC context with a copy of the library's default key unless the caller
// passes another mode or flag. Every other field is value-initialised to zero, so the decryption
// pointer starts null as if init had never been called.
lib_ulink_crypto_ctx makeContext(int32_t mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC, int32_t enabled = 1)
{
    lib_ulink_crypto_ctx ctx{};
    ctx.mode = mode;
    ctx.enabled = enabled;
    std::memcpy(ctx.key, lib_ulink_default_aes_key, sizeof ctx.key);
    return ctx;
}

// Pins the library's default key to a fixed 16-byte value, so any change to that array fails here
// before it breaks interoperation with devices.
TEST(lib_ulink_crypto, DefaultKeyIsTheDevicesKey)
{
    EXPECT_EQ(std::memcmp(lib_ulink_default_aes_key, "Hb4r-Ws9q-Tn2kZy", 16), 0);
}

// The sealed length is a 16-byte IV plus the plaintext padded to the next 16-byte multiple, and a
// length already on a multiple gains a whole block. For example, 0 and 15 give 16+16=32, 16 and 17
// give 16+32=48, and 13791 pads to 13792 for 13808. Each case is also encrypted and decrypted
// back.
TEST(lib_ulink_crypto, EncryptedLengthGainsIvAndPadding)
{
    const lib_ulink_crypto_ctx ctx = makeContext();
    const struct
    {
        uint32_t plain, sealed;
    } cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {17, 48}, {13791, 13808}};
    for (const auto &c : cases) {
        EXPECT_EQ(lib_ulink_aes_encrypted_len(c.plain), c.sealed);
        const Bytes plain = patternBytes(c.plain);
        // An empty Bytes may give a null data(), so the zero-length case passes the address of a
        // local byte instead.
        const uint8_t none = 0;
        Bytes sealed(c.sealed);
        uint32_t sealedLen = 0;
        ASSERT_EQ(lib_ulink_aes_encrypt(&ctx, plain.empty() ? &none : plain.data(), c.plain, sealed.data(), c.sealed,
                                        &sealedLen),
                  0)
            << c.plain;
        EXPECT_EQ(sealedLen, c.sealed);
        Bytes back(c.sealed);
        uint32_t backLen = 0;
        // The room given to decrypt is the cipher text without its IV. backLen comes back shorter
        // than that by the padding removed.
        ASSERT_EQ(lib_ulink_aes_decrypt(&ctx, sealed.data(), sealedLen, back.data(), sealedLen - 16, &backLen), 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);
    }
}

// The 17-byte JSON text pads to 32 bytes, so each sealed copy is 48 bytes. The two copies must
// differ in their first 16 bytes, the IV, and therefore as wholes, yet both must decrypt to the
// same text.
TEST(lib_ulink_crypto, EveryEncryptionDrawsAFreshIv)
{
    const lib_ulink_crypto_ctx ctx = makeContext();
    const std::string text = "{\"brightness\":50}";
    const auto *plain = reinterpret_cast<const uint8_t *>(text.data());
    Bytes a(48), b(48);
    uint32_t lenA = 0, lenB = 0;
    ASSERT_EQ(lib_ulink_aes_encrypt(&ctx, plain, uint32_t(text.size()), a.data(), 48, &lenA), 0);
    ASSERT_EQ(lib_ulink_aes_encrypt(&ctx, plain, uint32_t(text.size()), b.data(), 48, &lenB), 0);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 16), Bytes(b.begin(), b.begin() + 16));
    EXPECT_NE(a, b);
    ASSERT_EQ(lenA, 48u);
    ASSERT_EQ(lenB, 48u);
    for (const Bytes *sealed : {&a, &b}) {
        Bytes back(32);
        uint32_t backLen = 0;
        ASSERT_EQ(lib_ulink_aes_decrypt(&ctx, sealed->data(), 48, back.data(), 32, &backLen), 0);
        EXPECT_EQ(std::string(back.begin(), back.begin() + backLen), text);
    }
}

// Cipher lengths of zero, of 16 (an IV and nothing after it), and of 31 or 33 (not a block
// multiple) must all return -1. The 0xEE fill and the 99 sentinel show whether the output buffer
// or the length was written before refusing.
TEST(lib_ulink_crypto, MalformedCipherTextIsRefusedWithoutTouchingTheOutput)
{
    const lib_ulink_crypto_ctx ctx = makeContext();
    const Bytes in = patternBytes(64);
    for (uint32_t length : {16u, 31u, 33u, 0u}) {
        Bytes out(64, 0xEE);
        uint32_t outLen = 99;
        EXPECT_EQ(lib_ulink_aes_decrypt(&ctx, in.data(), length, out.data(), 64, &outLen), -1) << length;
        EXPECT_EQ(out, Bytes(64, 0xEE));
        EXPECT_EQ(outLen, 99u);
    }
    // Room for less than the cipher text is refused up front.
    Bytes out(64);
    uint32_t outLen = 0;
    // 48 bytes of input leave 48 − 16 = 32 bytes of cipher text, so a room of 31 is one byte
    // short.
    EXPECT_EQ(lib_ulink_aes_decrypt(&ctx, in.data(), 48, out.data(), 31, &outLen), -1);
}

// Flips the top bit of the key's last byte. Each loop pass seals again with a fresh IV, so every
// decryption under the wrong key produces different garbled padding. At least 8 refusals in 16
// tries are required.
TEST(lib_ulink_crypto, WrongKeyFailsThePaddingCheck)
{
    const lib_ulink_crypto_ctx ctx = makeContext();
    lib_ulink_crypto_ctx other = makeContext();
    other.key[15] ^= 0x80;
    const Bytes plain = patternBytes(100);
    Bytes sealed(128);
    uint32_t sealedLen = 0;
    ASSERT_EQ(lib_ulink_aes_encrypt(&ctx, plain.data(), 100, sealed.data(), 128, &sealedLen), 0);
    // The padding of a wrong key's output can pass by chance (up to about one
    // try in 16 when only the last byte's range is checked); a majority of
    // refusals over many independent encryptions cannot come by chance.
    int refused = 0;
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(lib_ulink_aes_encrypt(&ctx, plain.data(), 100, sealed.data(), 128, &sealedLen), 0);
        Bytes out(128);
        uint32_t outLen = 0;
        // The comparison yields 1 for each refused decryption and 0 otherwise, so refused counts
        // the failures.
        refused += lib_ulink_aes_decrypt(&other, sealed.data(), sealedLen, out.data(), 128, &outLen) == -1;
    }
    EXPECT_GE(refused, 8);
}

// A context with mode 2, or with the enabled flag at 0, must be refused by both encrypt and
// decrypt. A null context must be refused by encrypt and by init. A normally built context must
// init and deinit with 0.
TEST(lib_ulink_crypto, ContextMustBeEnabledInModeOne)
{
    const Bytes plain = patternBytes(10);
    Bytes out(32);
    uint32_t outLen = 0;
    for (const lib_ulink_crypto_ctx &ctx : {makeContext(2, 1), makeContext(1, 0)}) {
        EXPECT_EQ(lib_ulink_aes_encrypt(&ctx, plain.data(), 10, out.data(), 32, &outLen), -1);
        EXPECT_EQ(lib_ulink_aes_decrypt(&ctx, out.data(), 32, out.data(), 32, &outLen), -1);
    }
    EXPECT_EQ(lib_ulink_aes_encrypt(nullptr, plain.data(), 10, out.data(), 32, &outLen), -1);
    EXPECT_EQ(lib_ulink_crypto_init(nullptr), -1);
    lib_ulink_crypto_ctx ctx = makeContext();
    EXPECT_EQ(lib_ulink_crypto_init(&ctx), 0);
    EXPECT_EQ(lib_ulink_crypto_deinit(&ctx), 0);
}

// An initialised context keys its decryption state once: every packet after
// it, one that was refused and a key changed since included, comes out as a
// state keyed for that packet alone gives it.
TEST(lib_ulink_crypto, KeyedStateDecryptsEachPacketAsAFreshOne)
{
    lib_ulink_crypto_ctx ctx = makeContext();
    ASSERT_EQ(lib_ulink_crypto_init(&ctx), 0);
    // init must leave a non-null decryption state in the context. deinit, at the end of this test,
    // must set it back to null.
    ASSERT_NE(ctx.decryption, nullptr);
    lib_ulink_crypto_ctx otherKey = makeContext();
    otherKey.key[0] ^= 0x5A;

    // Sizes the output with lib_ulink_aes_encrypted_len so exactly one sealed packet fits, then
    // trims the buffer to the length the call reports.
    const auto seal = [](const lib_ulink_crypto_ctx &with, const Bytes &plain) {
        Bytes sealed(lib_ulink_aes_encrypted_len(uint32_t(plain.size())));
        uint32_t sealedLen = 0;
        EXPECT_EQ(lib_ulink_aes_encrypt(&with, plain.data(), uint32_t(plain.size()), sealed.data(),
                                        uint32_t(sealed.size()), &sealedLen),
                  0);
        sealed.resize(sealedLen);
        return sealed;
    };
    // Gives decrypt as much room as the cipher text and returns its result. On failure the
    // plaintext is left empty, so two refusals compare equal.
    const auto open = [](const lib_ulink_crypto_ctx &with, const Bytes &sealed, Bytes &plain) {
        plain.assign(sealed.size(), 0);
        uint32_t plainLen = 0;
        const int result =
            lib_ulink_aes_decrypt(&with, sealed.data(), uint32_t(sealed.size()), plain.data(), uint32_t(plain.size()),
                                  &plainLen);
        plain.resize(result == 0 ? plainLen : 0);
        return result;
    };

    // Flipping the low bit of the last cipher byte garbles the whole decrypted last block, which
    // holds the padding. This packet tests the state left behind after a failed decryption.
    Bytes tampered = seal(ctx, patternBytes(100, 4));
    tampered.back() ^= 0x01;
    const struct
    {
        Bytes sealed;
        const char *what;
    } packets[] = {
        {seal(ctx, patternBytes(13791, 1)), "largest payload"},
        {seal(ctx, patternBytes(1, 2)), "one byte"},
        {tampered, "last block changed"},
        {seal(ctx, patternBytes(32, 3)), "after a refused packet"},
        {seal(otherKey, patternBytes(48, 5)), "another key's packet"},
        {seal(ctx, patternBytes(700, 6)), "after another key's packet"},
    };
    for (const auto &packet : packets) {
        Bytes keyed, fresh;
        const lib_ulink_crypto_ctx plainContext = makeContext();
        // Each packet is opened both by the initialised ctx and by a never-initialised context
        // built just for it. Equal results and equal plaintexts show that the kept state carries
        // nothing over from earlier packets.
        EXPECT_EQ(open(ctx, packet.sealed, keyed), open(plainContext, packet.sealed, fresh)) << packet.what;
        EXPECT_EQ(keyed, fresh) << packet.what;
    }

    // A key changed after init is the one used.
    std::memcpy(ctx.key, otherKey.key, sizeof ctx.key);
    Bytes back;
    // The packet sealed with otherKey opens only if ctx decrypts with the key it holds now, not
    // the one it held at init.
    ASSERT_EQ(open(ctx, seal(otherKey, patternBytes(64, 7)), back), 0);
    EXPECT_EQ(back, patternBytes(64, 7));
    EXPECT_EQ(lib_ulink_crypto_deinit(&ctx), 0);
    EXPECT_EQ(ctx.decryption, nullptr);
}

TEST(lib_ulink_crypto, OutputOneByteShortIsRefusedBeforeAnyIvIsDrawn)
{
    const lib_ulink_crypto_ctx ctx = makeContext();
    const Bytes plain = patternBytes(20);
    Bytes out(48, 0xEE);
    uint32_t outLen = 0;
    // 20 bytes seal to 16 + 32 = 48 bytes, so a room of 47 must be refused. The unchanged 0xEE
    // fill shows that no IV was written before the size check.
    EXPECT_EQ(lib_ulink_aes_encrypt(&ctx, plain.data(), 20, out.data(), 47, &outLen), -1);
    EXPECT_EQ(out, Bytes(48, 0xEE)) << "no IV was written";
}

// 40 bytes pad to 48 and gain a 16-byte IV for 64. Output made with the bare default key must open
// both through a context holding that key and through decrypt_with_key, each into 48 bytes of
// room.
TEST(lib_ulink_crypto, BareKeyVariantsMatchTheContextOnes)
{
    const lib_ulink_crypto_ctx ctx = makeContext();
    const Bytes plain = patternBytes(40);
    Bytes sealed(64);
    uint32_t sealedLen = 0;
    ASSERT_EQ(lib_ulink_aes_encrypt_with_key(lib_ulink_default_aes_key, plain.data(), 40, sealed.data(), 64,
                                             &sealedLen),
              0);
    Bytes back(48);
    uint32_t backLen = 0;
    ASSERT_EQ(lib_ulink_aes_decrypt(&ctx, sealed.data(), sealedLen, back.data(), 48, &backLen), 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);
    ASSERT_EQ(lib_ulink_aes_decrypt_with_key(lib_ulink_default_aes_key, sealed.data(), sealedLen, back.data(), 48,
                                             &backLen),
              0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);
}

} // namespace
