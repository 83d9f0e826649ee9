// Throughput of the network device link: build+encrypt and parse+decrypt of
// one payload, side by side with bare AES-128-CBC on the same bytes doing the
// same per-packet work (a fresh cipher context, and on the sending side a
// random IV, with the cipher fetched once).
#include "lib_ulink.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const lib_ulink_head_info kZeroHead{0, 0, 0};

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

// MB/s of payload, packets per second and, for the link, frames per second.
void report(benchmark::State &state, size_t payload, int64_t frames = -1)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
    state.counters["packets/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (frames >= 0)
        state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_LinkBuildEncrypt(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const Bytes payload = payloadOf(n);
    lib_ulink *link = makeLink(countFrame, nullptr);
    g_frames = 0;
    for (auto _ : state) {
        if (lib_ulink_send_packet(link, &kZeroHead, LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED, 4, 0, 14, payload.data(),
                                  uint32_t(n)) != 0)
            state.SkipWithError("send failed");
    }
    report(state, n, g_frames);
    lib_ulink_destroy(link);
}

void BM_RawEncrypt(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const Bytes payload = payloadOf(n);
    Bytes out(n + 32);
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    for (auto _ : state) {
        uint8_t *iv = out.data();
        RAND_bytes(iv, 16);
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int len1 = 0, len2 = 0;
        EVP_EncryptInit_ex2(ctx, cipher, lib_ulink_default_aes_key, iv, nullptr);
        EVP_EncryptUpdate(ctx, out.data() + 16, &len1, payload.data(), int(n));
        EVP_EncryptFinal_ex(ctx, out.data() + 16 + len1, &len2);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, n);
    EVP_CIPHER_free(cipher);
}

void BM_LinkParseDecrypt(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const Bytes payload = payloadOf(n);
    lib_ulink *sender = makeLink(keepFrame, nullptr);
    g_stream.clear();
    g_frames = 0;
    lib_ulink_send_packet(sender, &kZeroHead, LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED, 4, 0, 14, payload.data(),
                          uint32_t(n));
    lib_ulink_destroy(sender);
    const Bytes stream = g_stream;
    const int64_t framesPerPacket = g_frames;

    lib_ulink *receiver = makeLink(countFrame, countPacket);
    g_packets = 0;
    for (auto _ : state)
        lib_ulink_receive_data(receiver, stream.data(), uint16_t(stream.size()));
    if (g_packets != int64_t(state.iterations()))
        state.SkipWithError("packets lost");
    report(state, n, int64_t(state.iterations()) * framesPerPacket);
    lib_ulink_destroy(receiver);
}

void BM_RawDecrypt(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const Bytes payload = payloadOf(n);
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    Bytes sealed(n + 32);
    {
        RAND_bytes(sealed.data(), 16);
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int len1 = 0, len2 = 0;
        EVP_EncryptInit_ex2(ctx, cipher, lib_ulink_default_aes_key, sealed.data(), nullptr);
        EVP_EncryptUpdate(ctx, sealed.data() + 16, &len1, payload.data(), int(n));
        EVP_EncryptFinal_ex(ctx, sealed.data() + 16 + len1, &len2);
        EVP_CIPHER_CTX_free(ctx);
        sealed.resize(size_t(16 + len1 + len2));
    }
    Bytes out(sealed.size());
    for (auto _ : state) {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int len1 = 0, len2 = 0;
        EVP_DecryptInit_ex2(ctx, cipher, lib_ulink_default_aes_key, sealed.data(), nullptr);
        EVP_DecryptUpdate(ctx, out.data(), &len1, sealed.data() + 16, int(sealed.size() - 16));
        if (EVP_DecryptFinal_ex(ctx, out.data() + len1, &len2) != 1)
            state.SkipWithError("bad padding");
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, n);
    EVP_CIPHER_free(cipher);
}

// 1 KB and 13 KB payloads; 13 KB is the largest round size that still fits
// one receive call once encrypted and framed.
BENCHMARK(BM_LinkBuildEncrypt)->Arg(1024)->Arg(13 * 1024);
BENCHMARK(BM_RawEncrypt)->Arg(1024)->Arg(13 * 1024);
BENCHMARK(BM_LinkParseDecrypt)->Arg(1024)->Arg(13 * 1024);
BENCHMARK(BM_RawDecrypt)->Arg(1024)->Arg(13 * 1024);

} // namespace

// Goal: the link at least 70 % of bare AES-128-CBC for 13 KB payloads, each
// way.
int main(int argc, char **argv)
{
    bench::Goals goals;
    const bench::BenchmarkResults results = bench::runBenchmarks(argc, argv, goals);
    const std::string size = std::to_string(13 * 1024);
    const std::pair<const char *, const char *> pairs[] = {{"BM_LinkBuildEncrypt", "BM_RawEncrypt"},
                                                           {"BM_LinkParseDecrypt", "BM_RawDecrypt"}};
    for (const auto &[link, raw] : pairs) {
        const double *linkRate = bench::counterOf(results, std::string(link) + "/" + size, "packets/s");
        const double *rawRate = bench::counterOf(results, std::string(raw) + "/" + size, "packets/s");
        if (linkRate && rawRate && *rawRate > 0)
            goals.atLeast(std::string(link) + " / " + raw + " at 13 KB, packets per second", *linkRate / *rawRate,
                          0.7);
    }
    return goals.finish();
}
