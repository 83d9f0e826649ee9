/*
 * Tests UsbMicCtrlLinux, which controls the capture volume and mute of one microphone through a
 * fake ALSA mixer and reports every change through a callback, including changes made by others.
 * The fixture builds two identical USB cameras with microphones and a built-in card; a USB
 * microphone is located by its ids and serial, a built-in one by the card in its path. Reports
 * records callback calls from the control's own thread so a test can wait for a matching one. The
 * tests cover lookup, volume and mute, change reports, a card without a capture switch, failed
 * setup, and teardown while changes are still arriving.
 */
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrlLinux.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "support/FakeAlsaMixer.h"
#include "support/SysfsTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using tavro::test::FakeAlsaMixer;
using tavro::test::SysfsTree;

namespace {

// The arguments of one callback call: the control's index, mute state, volume as scalar and in dB.
struct Report {
    unsigned index;
    bool muted;
    float scalar;
    float db;
};

// Thread-safe store of reports, filled by the control's callback and read by the test thread.
class Reports
{
public:
    // The callback captures this, so the Reports object must outlive every control using it; the
    // fixture declares it after the mixer and keeps it for the whole test.
    MicStateCallback callback()
    {
        return [this](unsigned index, bool muted, float scalar, float db) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({index, muted, scalar, db});
            cv_.notify_all();
        };
    }
    // Waits for a report that satisfies `match`.
    template <typename Match> bool waitFor(Match match)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Searches every report received so far, so one that arrived before waitFor was called
        // still counts; gives up after 5 seconds.
        return cv_.wait_for(lock, 5s, [&] {
            for (const auto &r : reports_) {
                if (match(r))
                    return true;
            }
            return false;
        });
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Report> reports_;
};

// A USB microphone of the cameras' ids with the given serial.
VXMicDevice usbMic(const std::string &serial)
{
    // The card name in the path matches no card; the test relies on the control finding the card
    // by ids and serial instead.
    VXMicDevice mic("Cam One", "hw:CARD=whatever,DEV=0", {});
    mic.vendorId = 0x328F;
    mic.productId = 0x0100;
    mic.serialNumber = serial;
    return mic;
}

// Both camera cards carry the same long name "Cam One", so only the serial tells them apart.
class UsbMicCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two identical cameras with microphones, and the machine's own.
        tree.addCamera("1-1", 0x328F, 0x0100, "AAA", "Cam One", {"video0"});
        tree.addCameraMicrophone("1-1", 1, "CamOne");
        tree.addCamera("1-2", 0x328F, 0x0100, "BBB", "Cam One", {"video1"});
        tree.addCameraMicrophone("1-2", 2, "CamOne_1");
        tree.addSoundCard(tree.addPlatformDevice("0000:00:1f.3"), 0, "PCH");
        alsa.addCard(0, "PCH", "HDA Intel PCH");
        alsa.addCard(1, "CamOne", "Cam One");
        alsa.addCard(2, "CamOne_1", "Cam One");
    }

    SysfsTree tree;
    FakeAlsaMixer alsa;
    Reports reports;
};

} // namespace

// The serial "BBB" leads to the second camera's card, CamOne_1, and not to the first card of that
// name.
TEST_F(UsbMicCtrlTest, FindsTheCardByUsbIdsAndSerial)
{
    UsbMicCtrlLinux second(7, usbMic("BBB"), reports.callback());
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(second.index, 7u);
    // The mixer device is the card part of the path without ",DEV=0".
    EXPECT_EQ(second.mixerDevice(), "hw:CARD=CamOne_1");

    VXMicDevice builtIn("HDA Intel PCH", "hw:CARD=PCH,DEV=0", {});
    UsbMicCtrlLinux own(8, builtIn, reports.callback());
    ASSERT_TRUE(own.isReady());
    // A microphone without USB ids uses the card named in its own path.
    EXPECT_EQ(own.mixerDevice(), "hw:CARD=PCH");
}

// The fake card spans -40 to 10 dB in raw steps 0 to 100, i.e. 2 raw steps per dB.
TEST_F(UsbMicCtrlTest, VolumeMuteAndCachedRange)
{
    UsbMicCtrlLinux mic(1, usbMic("AAA"), reports.callback());
    ASSERT_TRUE(mic.isReady());

    float min = 0, max = 0, step = 0;
    ASSERT_EQ(mic.getVolumeRange(min, max, step), 0);
    EXPECT_FLOAT_EQ(min, -40.0f);
    EXPECT_FLOAT_EQ(max, 10.0f);
    EXPECT_FLOAT_EQ(step, 0.5f);
    ASSERT_EQ(mic.getVolumeRange(min, max, step), 0);
    // The second range query is served from the cache.
    EXPECT_EQ(alsa.dbRangeReads("CamOne"), 1) << "the range is read from the card once";

    float scalar = 0, db = 0;
    ASSERT_EQ(mic.setVolumeScalar(0.25f), 0);
    // The scalar maps linearly onto the raw range: 0.25 of 100 is 25.
    EXPECT_EQ(alsa.element("CamOne").raw, 25);
    ASSERT_EQ(mic.getVolumeScalar(scalar), 0);
    EXPECT_FLOAT_EQ(scalar, 0.25f);
    // A scalar outside 0 to 1 is refused with -1.
    EXPECT_EQ(mic.setVolumeScalar(1.5f), -1);
    ASSERT_EQ(mic.setVolumeDb(0.0f), 0);
    // 0 dB lies 40 dB above the minimum; 40 times 2 raw steps per dB gives 80.
    EXPECT_EQ(alsa.element("CamOne").raw, 80);
    ASSERT_EQ(mic.getVolumeDb(db), 0);
    EXPECT_FLOAT_EQ(db, 0.0f);

    std::int32_t muted = -1;
    ASSERT_EQ(mic.getMute(muted), 0);
    EXPECT_EQ(muted, 0);
    ASSERT_EQ(mic.setMute(true), 0);
    // Muting turns the capture switch off, so switchOn 0 means muted.
    EXPECT_EQ(alsa.element("CamOne").switchOn, 0);
    ASSERT_EQ(mic.getMute(muted), 0);
    EXPECT_EQ(muted, 1);
    EXPECT_EQ(alsa.element("CamOne_1").switchOn, 1) << "the other camera's microphone is untouched";
}

// The callback fires for changes made through the control and for changes made directly on the
// mixer.
TEST_F(UsbMicCtrlTest, ChangesAreReportedWhoeverMadeThem)
{
    UsbMicCtrlLinux mic(3, usbMic("AAA"), reports.callback());
    ASSERT_TRUE(mic.isReady());

    ASSERT_EQ(mic.setMute(true), 0);
    // No volume was set, so the card's raw 50 reads as scalar 0.5 and -40 + 50 / 2 = -15 dB.
    EXPECT_TRUE(reports.waitFor([](const Report &r) {
        return r.index == 3 && r.muted && r.scalar == 0.5f && r.db == -15.0f;
    }));

    // The system mixer or another program.
    alsa.externalSetSwitch("CamOne", 1);
    alsa.externalSetVolume("CamOne", 100);
    // Raw 100 is scalar 1 and -40 + 100 / 2 = 10 dB; the switch turned on reads as not muted.
    EXPECT_TRUE(reports.waitFor([](const Report &r) { return !r.muted && r.scalar == 1.0f && r.db == 10.0f; }));
}

// Without a capture switch, mute is read live as off, setting it fails, and volume changes are
// still reported.
TEST_F(UsbMicCtrlTest, AMicrophoneWithoutCaptureSwitchReadsLiveAndReportsItsVolume)
{
    alsa.removeCaptureSwitch("CamOne");
    UsbMicCtrlLinux mic(4, usbMic("AAA"), reports.callback());
    ASSERT_TRUE(mic.isReady());

    std::int32_t muted = -1;
    ASSERT_EQ(mic.getMute(muted), 0);
    EXPECT_EQ(muted, 0);
    // With no switch, setMute fails with -1.
    EXPECT_EQ(mic.setMute(true), -1) << "there is nothing to mute with";

    alsa.externalSetVolume("CamOne", 100);
    // The change is reported even though this card has no capture switch.
    EXPECT_TRUE(reports.waitFor([](const Report &r) { return r.index == 4 && !r.muted && r.scalar == 1.0f; }));
}

// A microphone whose card is missing or has no capture element is not ready, logs one warning, and
// fails every call with -1.
TEST_F(UsbMicCtrlTest, NotReadyWithoutCardOrCaptureElement)
{
    VXMicDevice noElement("Playback only", "hw:CARD=NoCapture,DEV=0", {});
    alsa.addCard(9, "NoCapture", "Playback only", /*hasCaptureElement=*/false);

    std::vector<std::string> lines;
    setUsbPrintFunc([&](LogLevel level, const std::string &text) {
        lines.push_back(std::to_string(level) + " " + text);
    });
    // Serial "ZZZ" matches no camera, so no card is found.
    UsbMicCtrlLinux unplugged(1, usbMic("ZZZ"), reports.callback());
    UsbMicCtrlLinux withoutElement(2, noElement, reports.callback());
    setUsbPrintFunc({});
    EXPECT_EQ(lines, (std::vector<std::string>{"2 Failed to find the sound card of the microphone",
                                               "2 Failed to open the capture mixer"}));

    for (UsbMicCtrl *mic : {static_cast<UsbMicCtrl *>(&unplugged), static_cast<UsbMicCtrl *>(&withoutElement)}) {
        EXPECT_FALSE(mic->isReady());
        float a = 0, b = 0, c = 0;
        std::int32_t muted = 0;
        EXPECT_EQ(mic->getVolumeRange(a, b, c), -1);
        EXPECT_EQ(mic->getVolumeScalar(a), -1);
        EXPECT_EQ(mic->setVolumeScalar(0.5f), -1);
        EXPECT_EQ(mic->getVolumeDb(a), -1);
        EXPECT_EQ(mic->setVolumeDb(0.0f), -1);
        EXPECT_EQ(mic->getMute(muted), -1);
        EXPECT_EQ(mic->setMute(true), -1);
    }
    // Neither failed setup leaves a mixer open.
    EXPECT_EQ(alsa.openMixers(), 0);
}

// After the control is destroyed no callback may run, even while another thread keeps changing the
// volume, and the mixer must be closed.
TEST_F(UsbMicCtrlTest, NoReportAfterTeardownEvenWithChangesInFlight)
{
    std::atomic<bool> destroyed{false};
    std::atomic<int> lateReports{0};
    std::atomic<int> reportsSeen{0};
    auto mic = std::make_unique<UsbMicCtrlLinux>(1, usbMic("AAA"), [&](unsigned, bool, float, float) {
        if (destroyed)
            ++lateReports;
        ++reportsSeen;
        std::this_thread::sleep_for(1ms); // keep a report in flight while the object goes
    });
    ASSERT_TRUE(mic->isReady());

    std::atomic<bool> stop{false};
    std::thread otherProgram([&] {
        long level = 0;
        while (!stop)
            alsa.externalSetVolume("CamOne", level++ % 100);
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (reportsSeen < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Destruction happens while reports are still coming in, after at least three have been seen.
    mic.reset();
    // Set only after reset returns, so a callback running during destruction is not counted, only
    // one that runs afterwards.
    destroyed = true;
    for (int i = 0; i < 20; ++i)
        alsa.externalSetVolume("CamOne", i);
    stop = true;
    otherProgram.join();

    EXPECT_GE(reportsSeen.load(), 3);
    // A report after the destructor returned would have used a callback whose captures may already
    // be gone.
    EXPECT_EQ(lateReports.load(), 0);
    EXPECT_EQ(alsa.openMixers(), 0);
}
