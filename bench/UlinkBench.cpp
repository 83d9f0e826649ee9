// Throughput of the network device link: build+encrypt and parse+decrypt of
// one payload, each against bare AES-128-CBC on the same bytes doing the
// work the link must do and no more. Sending, the link draws a random IV and
// makes, keys and frees a cipher context for every packet, and so does the
// bare encryption. Receiving, the link keys its cipher state once and sets
// each packet's IV on it, and so does the bare decryption; the link also
// finds the frames, checks them, joins the fragments and hands the packet
// on. The cipher is fetched once on both sides.
//
// The four sides take turns in rounds, each a block of packets timed in the
// calling thread's processor time, and the median of the rounds' ratios is
// judged: a disturbed stretch of the machine meets both sides of a ratio.
#include "lib_ulink.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const lib_ulink_head_info kZeroHead{0, 0, 0};
// Rounds of the four sides, and the payload bytes of one side's block.
constexpr int kRounds = 201;
constexpr size_t kBlockBytes = 2 * 1024 * 1024;

int64_t g_frames = 0;
int64_t g_packets = 0;
Bytes g_stream;

int countFrame(lib_ulink_init_info, const uint8_t *frame, uint16_t length)
{
    benchmark::DoNotOptimize(frame[length - 1]);
    ++g_frames;
    return 0;
}

int keepFrame(lib_ulink_init_info, const uint8_t *frame, uint16_t length)
{
    g_stream.insert(g_stream.end(), frame, frame + length);
    ++g_frames;
    return 0;
}

int countPacket(lib_ulink *, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t *payload, uint16_t length)
{
    benchmark::DoNotOptimize(payload[length]);
    ++g_packets;
    return 0;
}

lib_ulink *makeLink(lib_ulink_send_cb send, lib_ulink_recv_cb receive)
{
    lib_ulink_init_info info{};
    info.send_cb = send;
    info.recv_cb = receive;
    std::memcpy(info.aes_key, lib_ulink_default_aes_key, sizeof info.aes_key);
    info.encrypt_enable = 1;
    info.encrypt_mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
    lib_ulink *link = lib_ulink_create(&info);
    if (link == nullptr || lib_ulink_enable(link) != 0)
        throw std::runtime_error("no link");
    return link;
}

Bytes payloadOf(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 31 + 7);
    return b;
}

// The four sides for one payload size; each block sends or receives
// `packets` packets and returns its processor time, or -1 when a packet
// failed.
class Sides
{
public:
    explicit Sides(size_t n)
        : n_(n)
        , packets_(int(kBlockBytes / n))
        , payload_(payloadOf(n))
        , cipher_(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr))
        , sender_(makeLink(countFrame, nullptr))
        , receiver_(makeLink(countFrame, countPacket))
        , encrypted_(n + 32)
        , decrypted_(n + 32)
        , decryption_(EVP_CIPHER_CTX_new())
    {
        if (!cipher_ || !decryption_
            || EVP_DecryptInit_ex2(decryption_, cipher_, lib_ulink_default_aes_key, nullptr, nullptr) != 1)
            throw std::runtime_error("no cipher");
        // The link's own frames of one encrypted packet, as a device sends
        // them.
        lib_ulink *framer = makeLink(keepFrame, nullptr);
        g_stream.clear();
        lib_ulink_send_packet(framer, &kZeroHead, LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED, 4, 0, 14, payload_.data(),
                              uint32_t(n));
        lib_ulink_destroy(framer);
        stream_ = g_stream;
        // The same payload sealed once for the bare decryption.
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int len1 = 0, len2 = 0;
        sealed_.resize(n + 32);
        RAND_bytes(sealed_.data(), 16);
        EVP_EncryptInit_ex2(ctx, cipher_, lib_ulink_default_aes_key, sealed_.data(), nullptr);
        EVP_EncryptUpdate(ctx, sealed_.data() + 16, &len1, payload_.data(), int(n));
        EVP_EncryptFinal_ex(ctx, sealed_.data() + 16 + len1, &len2);
        EVP_CIPHER_CTX_free(ctx);
        sealed_.resize(size_t(16 + len1 + len2));
    }
    ~Sides()
    {
        EVP_CIPHER_CTX_free(decryption_);
        lib_ulink_destroy(receiver_);
        lib_ulink_destroy(sender_);
        EVP_CIPHER_free(cipher_);
    }
    Sides(const Sides &) = delete;
    Sides &operator=(const Sides &) = delete;

    size_t payload() const { return n_; }
    int packets() const { return packets_; }

    double linkBuildEncrypt()
    {
        bool ok = true;
        const double time = bench::timed([&] {
            for (int i = 0; i < packets_; ++i)
                ok = lib_ulink_send_packet(sender_, &kZeroHead, LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED, 4, 0, 14,
                                           payload_.data(), uint32_t(n_))
                        == 0
                  && ok;
        });
        return ok ? time : -1;
    }

    double rawEncrypt()
    {
        bool ok = true;
        const double time = bench::timed([&] {
            for (int i = 0; i < packets_; ++i) {
                uint8_t *iv = encrypted_.data();
                ok = RAND_bytes(iv, 16) == 1 && ok;
                EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
                int len1 = 0, len2 = 0;
                ok = ctx && EVP_EncryptInit_ex2(ctx, cipher_, lib_ulink_default_aes_key, iv, nullptr) == 1
                  && EVP_EncryptUpdate(ctx, encrypted_.data() + 16, &len1, payload_.data(), int(n_)) == 1
                  && EVP_EncryptFinal_ex(ctx, encrypted_.data() + 16 + len1, &len2) == 1 && ok;
                EVP_CIPHER_CTX_free(ctx);
                benchmark::DoNotOptimize(encrypted_.data());
            }
        });
        return ok ? time : -1;
    }

    double linkParseDecrypt()
    {
        const int64_t before = g_packets;
        const double time = bench::timed([&] {
            for (int i = 0; i < packets_; ++i)
                lib_ulink_receive_data(receiver_, stream_.data(), uint16_t(stream_.size()));
        });
        return g_packets - before == packets_ ? time : -1;
    }

    double rawDecrypt()
    {
        bool ok = true;
        const double time = bench::timed([&] {
            for (int i = 0; i < packets_; ++i) {
                int len1 = 0, len2 = 0;
                ok = EVP_DecryptInit_ex2(decryption_, nullptr, nullptr, sealed_.data(), nullptr) == 1
                  && EVP_DecryptUpdate(decryption_, decrypted_.data(), &len1, sealed_.data() + 16,
                                       int(sealed_.size() - 16))
                         == 1
                  && EVP_DecryptFinal_ex(decryption_, decrypted_.data() + len1, &len2) == 1 && ok;
                benchmark::DoNotOptimize(decrypted_.data());
            }
        });
        return ok ? time : -1;
    }

private:
    const size_t n_;
    const int packets_;
    const Bytes payload_;
    EVP_CIPHER *cipher_;
    lib_ulink *sender_;
    lib_ulink *receiver_;
    Bytes stream_;
    Bytes sealed_;
    Bytes encrypted_;
    Bytes decrypted_;
    EVP_CIPHER_CTX *decryption_;
};

} // namespace

// Goal: the link at least 70 % of bare AES-128-CBC's packets per second for
// 13 KB payloads, each way; 1 KB is printed beside it. 13 KB is the largest
// round size that still fits one receive call once encrypted and framed.
int main()
{
    bench::Goals goals;
    for (const size_t n : {size_t(1024), size_t(13 * 1024)}) {
        Sides sides(n);
        const std::vector<bench::TimedBlock> turns{[&] { return sides.linkBuildEncrypt(); },
                                                   [&] { return sides.rawEncrypt(); },
                                                   [&] { return sides.linkParseDecrypt(); },
                                                   [&] { return sides.rawDecrypt(); }};
        // Warms the caches, the allocator and the clock's frequency.
        bench::inTurns(turns, 5);
        const std::vector<std::vector<double>> times = bench::inTurns(turns, kRounds);
        const std::string size = std::to_string(n / 1024) + " KB";
        if (times.empty()) {
            goals.failed("a packet of " + size + " failed");
            continue;
        }
        const char *names[] = {"link build and encrypt", "bare encrypt", "link parse and decrypt", "bare decrypt"};
        std::printf("%s payloads, %d packets per block, medians of %d rounds:\n", size.c_str(), sides.packets(),
                    kRounds);
        for (std::size_t side = 0; side < times.size(); ++side) {
            const double perPacket = bench::median(times[side]) / sides.packets();
            std::printf("  %-24s %8.0f ns per packet, %7.0f MB/s\n", names[side], perPacket * 1e9,
                        double(sides.payload()) / perPacket / 1e6);
        }
        // Packets per second of the link over the bare side's: the bare
        // side's time over the link's.
        const double sending = bench::medianRatio(times[1], times[0]);
        const double receiving = bench::medianRatio(times[3], times[2]);
        const std::string sendingWhat = "link build and encrypt / bare encrypt at " + size + ", packets per second";
        const std::string receivingWhat = "link parse and decrypt / bare decrypt at " + size + ", packets per second";
        if (n == 13 * 1024) {
            goals.atLeast(sendingWhat, sending, 0.7);
            goals.atLeast(receivingWhat, receiving, 0.7);
        } else {
            std::printf("  %s: %.2fx; %s: %.2fx\n", sendingWhat.c_str(), sending, receivingWhat.c_str(), receiving);
        }
    }
    return goals.finish();
}
