/*
 * Tests the byte ring buffer and the pull-mode QIODevice that reads audio from it. The ring keeps
 * one byte of its capacity unused and takes a write only when all of it fits. In the device tests
 * the test writes to the ring directly and calls readData the way the sink's pull thread does. The
 * device gives silence until the watermark is buffered, pads short reads with zeros, and calls the
 * frame-consumed callback once for each frame's worth of bytes it accounts for. It also catches up
 * on the frames asked for during empty reads.
 */
#include "app/code/controller/media/AudioPullDevice.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

using tavro::test::LogCapture;

namespace {

// The frame size every device test sets and sizes its ring by.
constexpr std::size_t kFrame = 7680;

// Bytes count up from first (1, 2, 3, …), so any reordering or loss shows up when the output is
// compared.
std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t first = 1)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(ByteRingBuffer, HoldsOneByteLessThanItsCapacityAndRefusesWritesWhole)
{
    // The extra byte makes room for exactly seven frames: 7 × 7680 = 53760 bytes.
    ByteRingBuffer ring(7 * kFrame + 1);
    const std::vector<std::uint8_t> frame(kFrame, 0x11);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(ring.write(frame.data(), frame.size()), kFrame);
    EXPECT_EQ(ring.available(), 53760u);
    EXPECT_EQ(ring.freeSpace(), 0u);

    std::vector<std::uint8_t> out(1);
    ASSERT_EQ(ring.read(out.data(), 1), 1u);
    EXPECT_EQ(ring.freeSpace(), 1u);
    // 7679 bytes free for a 7680-byte frame: nothing of it goes in.
    ring.reset();
    // 6 × 7680 + 1 = 46081 bytes leaves 53760 − 46081 = 7679 free, one byte short of a frame.
    const std::vector<std::uint8_t> filler(7 * kFrame - kFrame + 1, 0x22);
    ASSERT_EQ(ring.write(filler.data(), filler.size()), filler.size());
    ASSERT_EQ(ring.freeSpace(), kFrame - 1);
    EXPECT_EQ(ring.write(frame.data(), frame.size()), 0u);
    EXPECT_EQ(ring.available(), filler.size());

    // A null pointer or a zero length is refused with 0 and leaves the ring as it was.
    EXPECT_EQ(ring.write(nullptr, 4), 0u);
    EXPECT_EQ(ring.write(frame.data(), 0), 0u);
    EXPECT_EQ(ring.read(nullptr, 4), 0u);
}

TEST(ByteRingBuffer, ReadsAndWritesAcrossTheEndKeepTheOrder)
{
    // Capacity 11 holds 10 bytes.
    ByteRingBuffer ring(11);
    const auto first = counting(8);
    ASSERT_EQ(ring.write(first.data(), 8), 8u);
    std::vector<std::uint8_t> out(8);
    ASSERT_EQ(ring.read(out.data(), 6), 6u);
    // Write position 8 of 11: this write wraps, and so does the read.
    const auto second = counting(7, 100);
    ASSERT_EQ(ring.write(second.data(), 7), 7u);
    std::vector<std::uint8_t> all(20);
    // 2 bytes were left from the first write and 7 came from the second, so 9 of the 20 asked for
    // come back: 7 and 8, then 100 to 106.
    ASSERT_EQ(ring.read(all.data(), all.size()), 9u);
    const std::vector<std::uint8_t> expected{7, 8, 100, 101, 102, 103, 104, 105, 106};
    EXPECT_EQ(std::vector<std::uint8_t>(all.begin(), all.begin() + 9), expected);
    EXPECT_EQ(ring.read(all.data(), 1), 0u);

    // Resizing drops what was held; a capacity of 5 then takes 4 bytes, and a 5-byte write is
    // refused whole.
    ring.resize(5);
    EXPECT_EQ(ring.capacity(), 5u);
    EXPECT_EQ(ring.available(), 0u);
    EXPECT_EQ(ring.write(second.data(), 5), 0u);
    EXPECT_EQ(ring.write(second.data(), 4), 4u);
}

// Reads as the audio sink's pull thread makes them, of exactly the size
// asked (QIODevice::read would round small reads up to its own chunk).
class PulledDevice : public AudioPullDevice
{
public:
    using AudioPullDevice::AudioPullDevice;
    using AudioPullDevice::readData;
};

class AudioPullDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        // Counts how many frames the device reports as consumed.
        device.setFrameConsumedCallback([this] { ++callbacks; });
        device.setFrameBytes(kFrame);
    }

    void fill(std::size_t bytes, std::uint8_t value = 0x5A)
    {
        const std::vector<std::uint8_t> data(bytes, value);
        ASSERT_EQ(ring.write(data.data(), data.size()), bytes);
    }

    qint64 read(std::vector<char> &out, qint64 size)
    {
        // The buffer is pre-filled with 0x7F, so bytes the device writes as silence (0) or data
        // (0x5A) can be told apart from untouched ones.
        out.assign(static_cast<std::size_t>(size), 0x7F);
        return device.readData(out.data(), size);
    }

    // Declared before the device, which keeps its address, so the ring is built first and outlives
    // it.
    ByteRingBuffer ring{7 * kFrame + 1};
    PulledDevice device{&ring};
    int callbacks = 0;
};

TEST_F(AudioPullDeviceTest, PlaysSilenceUntilTheWatermarkIsBuffered)
{
    LogCapture logs;
    device.setWatermark(2 * kFrame);
    fill(2 * kFrame - 1);
    std::vector<char> out;
    // One byte below the watermark, the whole read is silence and the ring is left untouched.
    ASSERT_EQ(read(out, 3840), 3840);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 3840);
    EXPECT_TRUE(device.isBuffering());
    EXPECT_EQ(ring.available(), 2 * kFrame - 1);
    // Buffering runs the clock on free space: one frame's room, one call.
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(logs.count(QtWarningMsg, "Watermark reached"), 0);

    // The single extra byte brings the buffer to exactly 15360 bytes, the watermark, and reading
    // starts.
    fill(1);
    ASSERT_EQ(read(out, 3840), 3840);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A), 3840);
    EXPECT_FALSE(device.isBuffering());
    EXPECT_EQ(logs.count(QtWarningMsg, "[AudioPullDevice] Watermark reached, buffered: 15360 bytes"), 1);

    // A short read is padded with silence and counts whole.
    ring.reset();
    fill(100);
    ASSERT_EQ(read(out, 3840), 3840);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 100, 0x5A), 100);
    EXPECT_EQ(std::count(out.begin() + 100, out.end(), 0), 3740);
    // The earlier 3840-byte data read and this padded read add up to 7680 bytes, one frame, hence
    // the second callback.
    EXPECT_EQ(callbacks, 2);
}

TEST_F(AudioPullDeviceTest, EmptyReadsCatchUpOnTheFramesAskedFor)
{
    LogCapture logs;
    struct Case
    {
        qint64 request;
        int calls;
    };
    // Each empty read reports the frames asked for rounded up: 3840 and 7680 give one frame each,
    // and 15361 gives three.
    for (const Case c : {Case{3840, 1}, Case{7680, 1}, Case{15361, 3}}) {
        callbacks = 0;
        std::vector<char> out;
        EXPECT_EQ(read(out, c.request), 0);
        EXPECT_EQ(callbacks, c.calls) << c.request;
    }
    // The cases run in sequence, so the third is empty read #3.
    EXPECT_EQ(logs.count(QtWarningMsg, "[AudioPullDevice] Empty read # 3 | catch-up: 3 frames"), 1);

    // The fourth in a row goes unlogged; data resets the count.
    std::vector<char> out;
    EXPECT_EQ(read(out, 3840), 0);
    EXPECT_EQ(logs.count(QtWarningMsg, "Empty read # 4"), 0);
    fill(10);
    EXPECT_EQ(read(out, 3840), 3840);
    EXPECT_EQ(read(out, 3840), 0);
    // Data resets the count, so the next empty read is logged as #1 again, which makes two such
    // lines with the first case; the trailing space keeps #1 from matching other counts.
    EXPECT_EQ(logs.count(QtWarningMsg, "Empty read # 1 "), 2);
}

TEST_F(AudioPullDeviceTest, ThreeEmptyReadsHideTheRingUntilTheCountIsCleared)
{
    std::vector<char> out;
    // Two empty reads in a row still leave the ring visible.
    for (int i = 0; i < 2; ++i)
        read(out, 3840);
    fill(kFrame);
    EXPECT_EQ(device.bytesAvailable(), static_cast<qint64>(kFrame));
    ring.reset();
    // The ring is emptied first, so this is a third empty read in a row; after it the device
    // reports nothing available, even once data arrives.
    read(out, 3840);
    fill(kFrame);
    EXPECT_EQ(device.bytesAvailable(), 0);
    device.resetEmptyReads();
    EXPECT_EQ(device.bytesAvailable(), static_cast<qint64>(kFrame));
}

TEST_F(AudioPullDeviceTest, CarriesConsumedBytesOverToTheNextRead)
{
    // Three frames are buffered, so every read below is served from data rather than silence.
    fill(3 * kFrame);
    std::vector<char> out;
    ASSERT_EQ(read(out, 5000), 5000);
    EXPECT_EQ(callbacks, 0);
    ASSERT_EQ(read(out, 5000), 5000);
    // 10000 bytes read make one frame of 7680 and carry 2320 bytes over.
    EXPECT_EQ(callbacks, 1);
    // 2320 bytes carried: 5360 more make the next frame.
    ASSERT_EQ(read(out, 5359), 5359);
    EXPECT_EQ(callbacks, 1);
    ASSERT_EQ(read(out, 1), 1);
    EXPECT_EQ(callbacks, 2);
    // A new frame size starts the count afresh.
    device.setFrameBytes(kFrame);
    ASSERT_EQ(read(out, 7679), 7679);
    EXPECT_EQ(callbacks, 2);
}

TEST(AudioPullDevice, OpensOnlyReadOnlyOnARing)
{
    LogCapture logs;
    ByteRingBuffer ring(16);
    // Any mode other than plain ReadOnly is refused, including ReadOnly with Unbuffered.
    for (const QIODevice::OpenMode mode :
         {QIODevice::OpenMode(QIODevice::WriteOnly), QIODevice::OpenMode(QIODevice::ReadWrite),
          QIODevice::ReadOnly | QIODevice::Unbuffered}) {
        AudioPullDevice device(&ring);
        EXPECT_FALSE(device.open(mode));
        EXPECT_FALSE(device.isOpen());
    }
    EXPECT_EQ(logs.count(QtWarningMsg, "AudioPullDevice only supports ReadOnly mode"), 3);

    // A device without a ring refuses to open and reports nothing available.
    AudioPullDevice orphan(nullptr);
    EXPECT_FALSE(orphan.open(QIODevice::ReadOnly));
    EXPECT_EQ(logs.count(QtWarningMsg, "AudioPullDevice: buffer is null"), 1);
    EXPECT_EQ(orphan.bytesAvailable(), 0);

    AudioPullDevice device(&ring);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_TRUE(device.isSequential());
    // The device is read-only, so QIODevice refuses writes with -1.
    EXPECT_EQ(device.write("x", 1), -1);
}

} // namespace
