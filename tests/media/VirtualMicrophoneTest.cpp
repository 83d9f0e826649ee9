// The virtual microphone against a simulated driver that checks the
// protocol: the driver's fill level decides how many blocks a sending cycle
// writes, the FIFO keeps its bound, every driver failure has its line, and
// the threads start, stop and restart cleanly.
#include "app/code/controller/media/WinVirtualMicrophone.h"

#include "frameworks/qt/tool/MonotonicClock.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "vmic/SimulatedVirtualMicDriver.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

// Reaches into the microphone's internals, so tests can run initialisation, frame intake and
// single sending cycles on the test thread without its worker threads.
struct WinVirtualMicrophoneTestAccess
{
    // What startWork and its initialisation task prepare, on this thread.
    static void init(WinVirtualMicrophone &mic)
    {
        mic.makeResampler();
        mic.initVirtualMicrophone();
    }
    static void feed(WinVirtualMicrophone &mic, vx::FramePtr frame) { mic.onFrame(std::move(frame)); }
    // One sending cycle. Returns false when a driver call fails.
    static bool cycle(WinVirtualMicrophone &mic) { return mic.sendBlocks(); }
    static bool ready(const WinVirtualMicrophone &mic) { return mic.driverReady; }
    static int fifoSize(WinVirtualMicrophone &mic)
    {
        // Reads under the microphone's mutex so the FIFO does not change mid-read. -1 means there
        // is no FIFO.
        std::lock_guard lock(mic.mutex);
        return mic.fifo ? av_audio_fifo_size(mic.fifo) : -1;
    }
};

namespace {

using Access = WinVirtualMicrophoneTestAccess;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using namespace std::chrono_literals;

// Bytes per driver block: 1024 stereo S32 samples × 8 bytes = 8192.
constexpr std::size_t kBlock = 8192;
constexpr int kBlockSamples = 1024;

// A mixer frame of `samples` stereo S32 samples; the left and right values
// of sample i are 2·(first + i) and 2·(first + i) + 1.
vx::FramePtr mixerFrame(int first, int samples)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
    AVFrame *audio = av_frame_alloc();
    audio->format = AV_SAMPLE_FMT_S32;
    audio->sample_rate = 48000;
    audio->nb_samples = samples;
    av_channel_layout_default(&audio->ch_layout, 2);
    EXPECT_EQ(av_frame_get_buffer(audio, 0), 0);
    // Packed S32 stereo: data[0] holds interleaved left and right values.
    auto *data = reinterpret_cast<std::int32_t *>(audio->data[0]);
    for (int i = 0; i < samples; ++i) {
        data[2 * i] = 2 * (first + i);
        data[2 * i + 1] = 2 * (first + i) + 1;
    }
    frame->frame = audio;
    return frame;
}

// The samples of `bytes` as the mixer frames above numbered them: the
// sample number of each left value, checking its right partner.
std::vector<int> sampleNumbers(const std::vector<std::uint8_t> &bytes)
{
    std::vector<int> numbers;
    // Steps 8 bytes per stereo sample and ignores a partial trailing sample. For example, left
    // 2048 with right 2049 gives sample 1024.
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::int32_t left = 0;
        std::int32_t right = 0;
        std::memcpy(&left, &bytes[at], 4);
        std::memcpy(&right, &bytes[at + 4], 4);
        EXPECT_EQ(right, left + 1);
        numbers.push_back(left / 2);
    }
    return numbers;
}

// count values starting at first: range(0, 3) is {0, 1, 2}.
std::vector<int> range(int first, int count)
{
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers[static_cast<std::size_t>(i)] = first + i;
    return numbers;
}

class VirtualMicrophone : public ::testing::Test
{
protected:
    FakeClock clock;
    // The driver reads time through vx::clock::nowMs, which the tests move with clock.advance.
    vmic::SimulatedVirtualMicDriver driver{[] { return std::int64_t(vx::clock::nowMs()); }};
    LogCapture log;
};

TEST_F(VirtualMicrophone, InitialisationOpensTheDriverFileAndSetsItsDepth)
{
    WinVirtualMicrophone mic;
    Access::init(mic);
    EXPECT_TRUE(Access::ready(mic));
    // Appended to the device path to form the opened path.
    const std::u16string suffix = u"\\VirtualMircophone";
    EXPECT_EQ(driver.openedPath(), driver.devicePath() + suffix);
    // Depth 2: the driver holds two blocks.
    EXPECT_EQ(driver.depth(), 2u);
    EXPECT_EQ(log.count(QtInfoMsg, "av_samples_get_buffer_size: 8192"), 1);
    // 10240 samples of space is ten 1024-sample blocks. The full-FIFO test below fills exactly
    // that without a pop.
    EXPECT_EQ(log.count(QtInfoMsg, "av_audio_fifo_space 10240"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "CreateFileW success"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "Set driver buf frame count: 2"), 1);
    const QStringList path = log.matching(QtInfoMsg, "driverSymbolicLink:");
    ASSERT_EQ(path.size(), 1);
    // The logged path shows the backslash escaped and ends with a quote.
    EXPECT_TRUE(path[0].endsWith("\\\\VirtualMircophone\"")) << path[0].toStdString();
    EXPECT_TRUE(driver.violations().empty());
}

struct InitFailure
{
    const char *name;
    // Sets up the driver failure before initialisation.
    void (*arrange)(vmic::SimulatedVirtualMicDriver &driver);
    std::vector<std::pair<QtMsgType, const char *>> lines;
    bool opened; // the driver file was opened (and closed again)
};

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const InitFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

class VirtualMicrophoneInit : public VirtualMicrophone, public ::testing::WithParamInterface<InitFailure>
{
};

TEST_P(VirtualMicrophoneInit, LeavesNoDriverAndDropsFrames)
{
    GetParam().arrange(driver);
    WinVirtualMicrophone mic;
    Access::init(mic);
    EXPECT_FALSE(Access::ready(mic));
    for (const auto &[type, text] : GetParam().lines)
        EXPECT_EQ(log.count(type, QString::fromUtf8(text)), 1) << text;
    // The driver is opened once only in cases that got past the file open, and it is closed again
    // in every case.
    EXPECT_EQ(driver.opens(), GetParam().opened ? 1 : 0);
    EXPECT_FALSE(driver.isOpen());

    Access::feed(mic, mixerFrame(0, 2048));
    // 2048 samples fed with no driver still leave the FIFO at 0.
    EXPECT_EQ(Access::fifoSize(mic), 0) << "frames are dropped without a driver";
}

// Each case names its log lines and whether the file was opened. The last lambda names each
// instance after the case.
INSTANTIATE_TEST_SUITE_P(
    Failures, VirtualMicrophoneInit,
    ::testing::Values(
        InitFailure{"NotInstalled", [](vmic::SimulatedVirtualMicDriver &d) { d.setPresent(false); },
                    {{QtInfoMsg, "No HDEVINFO available for this GUID"},
                     {QtCriticalMsg, "getDriverSymbolicLinkName failed"}},
                    false},
        InitFailure{"NoInterface", [](vmic::SimulatedVirtualMicDriver &d) { d.setInterfaceCount(0); },
                    {{QtInfoMsg, "No SP_INTERFACE_DEVICE_DATA available for this GUID instance"},
                     {QtCriticalMsg, "getDriverSymbolicLinkName failed"}},
                    false},
        InitFailure{"FileNotFound", [](vmic::SimulatedVirtualMicDriver &d) { d.setOpenError(ENOENT); },
                    {{QtCriticalMsg, "\\VirtualMircophone\". Error code: 2\n"},
                     {QtCriticalMsg, "The specified file was not found."}},
                    false},
        InitFailure{"AccessDenied", [](vmic::SimulatedVirtualMicDriver &d) { d.setOpenError(EACCES); },
                    {{QtCriticalMsg, "Unable to open file \""}, {QtCriticalMsg, "Error code: 13\n"}},
                    false},
        InitFailure{"DepthRefused", [](vmic::SimulatedVirtualMicDriver &d) { d.setDepthError(EIO); },
                    {{QtInfoMsg, "CreateFileW success"}, {QtCriticalMsg, "DeviceIoControl failed. Error code: 5"}},
                    true},
        InitFailure{"PathTooLong",
                    [](vmic::SimulatedVirtualMicDriver &d) {
                        // With the suffix and its terminator one unit more
                        // than the 2048-unit buffer holds.
                        d.setDevicePath(std::u16string(2048 - 18, u'x'));
                    },
                    {{QtCriticalMsg, "driverSymbolicLink too long"}},
                    false}),
    [](const ::testing::TestParamInfo<InitFailure> &info) { return info.param.name; });

TEST_F(VirtualMicrophone, LongestPathThatFitsIsOpened)
{
    // 2029 units plus the 18-unit suffix plus the terminator make exactly 2048, so this path fits.
    // One unit more fails, as in PathTooLong.
    driver.setDevicePath(std::u16string(2048 - 19, u'x'));
    WinVirtualMicrophone mic;
    Access::init(mic);
    EXPECT_TRUE(Access::ready(mic));
}

TEST_F(VirtualMicrophone, CycleTopsTheDriverUpToTwoWholeBlocks)
{
    WinVirtualMicrophone mic;
    Access::init(mic);
    ASSERT_TRUE(Access::ready(mic));
    int next = 0;
    // Buffered bytes against blocks written: a whole 8192-byte block goes out only while buffered
    // plus written stays within 16384. For example, 1 + 8192 fits but 1 + 16384 does not, so one
    // block; 8193 + 8192 exceeds 16384, so none.
    for (const auto &[buffered, blocks] : std::vector<std::pair<std::uint32_t, std::size_t>>{
             {0, 2}, {1, 1}, {8192, 1}, {8193, 0}, {16384, 0}}) {
        SCOPED_TRACE(buffered);
        // Three blocks per case, so the FIFO always has more than one cycle can write.
        Access::feed(mic, mixerFrame(next, 3 * kBlockSamples));
        next += 3 * kBlockSamples;
        driver.setBuffered(buffered);
        const std::size_t before = driver.blocksWritten();
        EXPECT_TRUE(Access::cycle(mic));
        EXPECT_EQ(driver.blocksWritten() - before, blocks);
        // Start the next case with an empty FIFO.
        while (Access::fifoSize(mic) >= kBlockSamples) {
            driver.setBuffered(0);
            Access::cycle(mic);
        }
        const int left = Access::fifoSize(mic);
        ASSERT_EQ(left, 0);
    }
    // Whatever was written went out whole and in order.
    EXPECT_EQ(sampleNumbers(driver.received()), range(0, next));
    EXPECT_TRUE(driver.violations().empty());
}

TEST_F(VirtualMicrophone, LessThanOneBlockWritesNothingUntilItIsComplete)
{
    WinVirtualMicrophone mic;
    Access::init(mic);
    // 1000 samples is less than a block, so the cycle writes nothing.
    Access::feed(mic, mixerFrame(0, 1000));
    EXPECT_TRUE(Access::cycle(mic));
    EXPECT_EQ(driver.blocksWritten(), 0u);
    // 1048 samples in total: one block goes out and 24 samples stay.
    Access::feed(mic, mixerFrame(1000, 48));
    EXPECT_TRUE(Access::cycle(mic));
    EXPECT_EQ(driver.blocksWritten(), 1u);
    EXPECT_EQ(sampleNumbers(driver.received()), range(0, 1024));
    EXPECT_EQ(Access::fifoSize(mic), 24);
}

TEST_F(VirtualMicrophone, FullFifoDropsItsOldestBlockBeforeAppending)
{
    WinVirtualMicrophone mic;
    Access::init(mic);
    // Ten blocks fill the 10240-sample FIFO exactly, so nothing is popped.
    for (int block = 0; block < 10; ++block)
        Access::feed(mic, mixerFrame(block * kBlockSamples, kBlockSamples));
    EXPECT_EQ(log.count(QtInfoMsg, "Pop before push"), 0);
    // 512 more samples find no space. Block 0 is popped, leaving 9 blocks plus 512 samples.
    Access::feed(mic, mixerFrame(10 * kBlockSamples, 512));
    EXPECT_EQ(log.count(QtInfoMsg, "Pop before push, space: 0"), 1);
    EXPECT_EQ(Access::fifoSize(mic), 9 * kBlockSamples + 512);

    // The driver plays everything out, one block per 1024 samples of time.
    for (int i = 0; i < 20 && Access::fifoSize(mic) >= kBlockSamples; ++i) {
        EXPECT_TRUE(Access::cycle(mic));
        clock.advance(22);
    }
    // Block 0 was dropped, so blocks 1–9 arrive: samples 1024 to 10239.
    EXPECT_EQ(sampleNumbers(driver.received()), range(kBlockSamples, 9 * kBlockSamples));
    EXPECT_TRUE(driver.violations().empty());
}

TEST_F(VirtualMicrophone, DriverFailuresEndTheCycleWithTheirLineAndCloseTheDriver)
{
    struct Case
    {
        const char *name;
        void (*arrange)(vmic::SimulatedVirtualMicDriver &driver);
        const char *line;
    };
    for (const Case &c : {Case{"fill level", [](vmic::SimulatedVirtualMicDriver &d) { d.setFillLevelError(EIO); },
                               "DeviceIoControl failed. Error code: 5"},
                          Case{"short write", [](vmic::SimulatedVirtualMicDriver &d) { d.setShortWrite(100, ENOSPC); },
                               "WriteFile Error code: 28, bytes_written:100"}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a new driver, so open state and block counts start clean.
        vmic::SimulatedVirtualMicDriver fresh{[] { return std::int64_t(vx::clock::nowMs()); }};
        WinVirtualMicrophone mic;
        Access::init(mic);
        ASSERT_TRUE(fresh.isOpen());
        Access::feed(mic, mixerFrame(0, kBlockSamples));
        // The failure is set after init and feed, so only the cycle runs into it.
        c.arrange(fresh);
        EXPECT_FALSE(Access::cycle(mic));
        EXPECT_EQ(log.count(QtCriticalMsg, c.line), 1);
        EXPECT_FALSE(fresh.isOpen());
        // The failed cycle counts no block, and the driver ends up closed.
        EXPECT_EQ(fresh.blocksWritten(), 0u);
    }
}

TEST_F(VirtualMicrophone, StreamsTheMixerSamplesInOrderThroughItsThreads)
{
    WinVirtualMicrophone mic;
    std::atomic<int> closes{0};
    QObject::connect(&mic, &WinVirtualMicrophone::sigClose, &mic, [&] { ++closes; }, Qt::DirectConnection);
    mic.startWork();
    EXPECT_TRUE(mic.isWorking());
    ASSERT_TRUE(driver.waitForOpen(10s));
    const vx::FrameSenderHandle receiver = mic.getAudioReceiver();
    ASSERT_TRUE(receiver.lock());

    // 480-sample frames, as a 10 ms mixer cycle gives them; the driver
    // plays whenever the FIFO fills up, so that nothing is dropped.
    constexpr int kFrames = 40;
    // 40 × 480 = 19200 samples make 18 whole blocks (18432). The last 768 samples stay in the
    // FIFO.
    const std::size_t blocks = kFrames * 480 / kBlockSamples;
    // Moves fake time 22 ms and waits up to 5 ms for one more block.
    auto play = [&] {
        clock.advance(22);
        driver.waitForBlocks(driver.blocksWritten() + 1, 5ms);
    };
    for (int i = 0; i < kFrames; ++i) {
        const std::shared_ptr<vx::FrameSender> sender = receiver.lock();
        // Waits until the receiver's queue holds at most 4 frames, so frames are not sent faster
        // than the microphone takes them.
        for (int wait = 0; wait < 1000 && sender->size() > 4; ++wait)
            std::this_thread::sleep_for(1ms);
        sender->send(mixerFrame(i * 480, 480));
        // Plays while four or more blocks are buffered, keeping the ten-block FIFO clear of its
        // drop path.
        for (int wait = 0; wait < 1000 && Access::fifoSize(mic) >= 4 * kBlockSamples; ++wait)
            play();
    }
    for (int wait = 0; wait < 2000 && driver.blocksWritten() < blocks; ++wait)
        play();
    ASSERT_EQ(driver.blocksWritten(), blocks);
    EXPECT_EQ(sampleNumbers(driver.received()), range(0, int(blocks) * kBlockSamples));

    mic.stopWork();
    EXPECT_FALSE(mic.isWorking());
    // sigClose can come after stopWork returns, so this polls for up to 10 s.
    for (int i = 0; i < 1000 && closes == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(driver.closes(), 1);
    EXPECT_TRUE(driver.violations().empty());
}

TEST_F(VirtualMicrophone, RestartOpensTheDriverAgainWithAFreshFifo)
{
    WinVirtualMicrophone mic;
    mic.startWork();
    ASSERT_TRUE(driver.waitForOpen(10s));
    // Held by the driver's full buffer: these stay in the FIFO.
    driver.setBuffered(16384);
    mic.getAudioReceiver().lock()->send(mixerFrame(0, 3000));
    // A second start while working only logs and does not reopen the driver.
    mic.startWork();
    EXPECT_EQ(log.count(QtInfoMsg, "startWork: already working, ignored"), 1);
    EXPECT_EQ(driver.opens(), 1);

    mic.stopWork();
    // Started again before the close ran: it waits for the close.
    mic.startWork();
    EXPECT_EQ(log.count(QtInfoMsg, "closeInternal"), 1);
    ASSERT_TRUE(driver.waitForOpen(10s));
    EXPECT_EQ(driver.opens(), 2);
    EXPECT_EQ(driver.closes(), 1);
    // Waits for the new initialisation to set driverReady before reading the FIFO.
    for (int i = 0; i < 1000 && !Access::ready(mic); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Access::fifoSize(mic), 0) << "the old samples went with the old FIFO";
    mic.stopWork();
}

TEST_F(VirtualMicrophone, WithoutADriverFramesAreDroppedAndStopEndsTheThread)
{
    // With no driver present, initialisation fails as in the NotInstalled case.
    driver.setPresent(false);
    WinVirtualMicrophone mic;
    mic.startWork();
    // Waits up to 10000 ms for the worker's failure line.
    ASSERT_TRUE(log.waitFor("getDriverSymbolicLinkName failed", 1, 10000));
    EXPECT_EQ(log.count(QtInfoMsg, "No HDEVINFO available for this GUID"), 1);
    mic.getAudioReceiver().lock()->send(mixerFrame(0, 4096));
    mic.stopWork();
    EXPECT_FALSE(mic.isWorking());
    EXPECT_EQ(driver.blocksWritten(), 0u);
}

TEST_F(VirtualMicrophone, StopRightAfterStartEndsWithoutWaitingForTheDriver)
{
    // Three rounds of start with an immediate stop.
    for (int round = 0; round < 3; ++round) {
        WinVirtualMicrophone mic;
        mic.startWork();
        mic.stopWork();
        EXPECT_FALSE(mic.isWorking());
    }
    // Each close waited for its initialisation: no driver stayed open.
    EXPECT_FALSE(driver.isOpen());
    // Every driver open was matched by a close.
    EXPECT_EQ(driver.opens(), driver.closes());
}

} // namespace
