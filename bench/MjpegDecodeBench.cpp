// MJPEG camera frames decoded into frame-pool frames by the capture's turbo
// path (lend a pool frame, check the header, decode into its planes, give it
// back), next to a bare tjDecompressToYUVPlanes of the same frames into
// planes of the same layout, timed in the same run.
//
// The two take turns in rounds, each a block of the eight frames timed in
// the calling thread's processor time (both decode on the calling thread),
// in an order that rotates, and the median of the rounds' ratios is judged.
#include "FramePoolManager.h"
#include "TjpgDecoder.h"
#include "ffmpeg_compat.h"

#include "BenchGoals.h"

#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Jpeg = std::vector<unsigned char>;

constexpr int kFrames = 8;
constexpr int kRounds = 31;

// A camera-like picture: smooth gradients, edges and fine texture, so that
// the entropy decoder has realistic work.
std::vector<Jpeg> cameraFrames(int width, int height, int count)
{
    std::vector<unsigned char> y(static_cast<std::size_t>(width) * height);
    std::vector<unsigned char> u(static_cast<std::size_t>(width / 2) * (height / 2));
    std::vector<unsigned char> v(u.size());
    tjhandle handle = tjInitCompress();
    std::vector<Jpeg> frames;
    std::uint32_t noise = 12345;
    for (int n = 0; n < count; ++n) {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                noise = noise * 1664525u + 1013904223u;
                const int edge = ((col + n * 16) / 96 + row / 96) % 2 ? 40 : 0;
                y[static_cast<std::size_t>(row) * width + col] =
                    static_cast<unsigned char>(40 + (col * 120) / width + (row * 60) / height + edge + (noise >> 29));
            }
        for (int row = 0; row < height / 2; ++row)
            for (int col = 0; col < width / 2; ++col) {
                u[static_cast<std::size_t>(row) * (width / 2) + col] = static_cast<unsigned char>(100 + col % 40);
                v[static_cast<std::size_t>(row) * (width / 2) + col] = static_cast<unsigned char>(140 - row % 30);
            }
        const unsigned char *planes[3] = {y.data(), u.data(), v.data()};
        int strides[3] = {width, width / 2, width / 2};
        unsigned char *out = nullptr;
        unsigned long size = 0;
        if (tjCompressFromYUVPlanes(handle, planes, width, strides, height, TJSAMP_420, &out, &size, 85, 0) == 0)
            frames.emplace_back(out, out + size);
        tjFree(out);
    }
    tjDestroy(handle);
    return frames;
}

// The two sides at one size in turns: their times by side (pool, bare) and
// round, or empty when a frame did not decode.
std::vector<std::vector<double>> decodeInTurns(int width, int height)
{
    const std::vector<Jpeg> frames = cameraFrames(width, height, kFrames);
    if (frames.size() != std::size_t(kFrames))
        return {};
    FramePoolManager *pool = FramePoolManager::getInstance();
    constexpr unsigned kCamera = 1;
    TjpgDecoder decoder({});

    // The bare decoder writes into planes laid out as the pool's.
    std::vector<unsigned char> bare(static_cast<std::size_t>(3840) * 3840 * 3 / 2);
    unsigned char *barePlanes[3] = {bare.data(), bare.data() + 3840 * 3840, bare.data() + 3840 * 3840 + 1920 * 1920};
    int bareStrides[3] = {width, width / 2, width / 2};
    tjhandle handle = tjInitDecompress();

    // Warm both sides up: every pool buffer and the bare planes touched once.
    for (int i = 0; i < FramePoolManager::kCapacity; ++i) {
        AVFrame *frame = pool->getFrame(kCamera, width, height);
        decoder.decode(frames[0].data(), frames[0].size(), frame, width, height);
        pool->returnFrame(kCamera, frame);
    }
    tjDecompressToYUVPlanes(handle, frames[0].data(), frames[0].size(), barePlanes, width, bareStrides, height, 0);

    const std::vector<bench::TimedBlock> sides{
        [&] {
            bool ok = true;
            const double time = bench::timed([&] {
                for (const Jpeg &jpeg : frames) {
                    AVFrame *frame = pool->getFrame(kCamera, width, height);
                    ok = frame && decoder.decode(jpeg.data(), jpeg.size(), frame, width, height) && ok;
                    pool->returnFrame(kCamera, frame);
                }
            });
            return ok ? time : -1.0;
        },
        [&] {
            bool ok = true;
            const double time = bench::timed([&] {
                for (const Jpeg &jpeg : frames)
                    ok = tjDecompressToYUVPlanes(handle, jpeg.data(), jpeg.size(), barePlanes, width, bareStrides,
                                                 height, 0) == 0
                      && ok;
            });
            return ok ? time : -1.0;
        }};
    const bool warm = !bench::inTurns(sides, 1).empty();
    std::vector<std::vector<double>> times = warm ? bench::inTurns(sides, kRounds) : std::vector<std::vector<double>>{};
    tjDestroy(handle);
    return times;
}

} // namespace

// Goal: decoding into pool frames at least 90 % of the bare decoder's rate.
int main()
{
    bench::Goals goals;
    for (const auto &[width, height, name] : {std::tuple{1920, 1080, "1080p"}, std::tuple{3840, 2160, "4K"}}) {
        const std::vector<std::vector<double>> times = decodeInTurns(width, height);
        const std::string what = std::string(name) + " into pool frames / bare decoder, frames per second";
        if (times.empty()) {
            goals.failed(what + ": a frame did not compress or decode");
            continue;
        }
        std::printf("%s, %d frames per block, medians of %d rounds: into pool frames %.1f fps, bare decoder %.1f fps\n",
                    name, kFrames, kRounds, kFrames / bench::median(times[0]), kFrames / bench::median(times[1]));
        // Frames per second into pool frames over the bare decoder's: the
        // bare decoder's time over the pool's.
        goals.atLeast(what, bench::medianRatio(times[1], times[0]), 0.9);
    }
    return goals.finish();
}
