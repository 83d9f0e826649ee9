/*
 * Tests two process-wide model singletons: the AV property store, which keeps one QVariant per
 * integer key and reads it back through typed getters with fallbacks, and the UI-to-AV converter,
 * which keeps per-camera input parameters, the output resolution and frame rate, and derives
 * output encoding parameters from a settings provider. Both singletons persist between tests, so
 * each test uses its own camera indexes and restores any output resolution it changes. Signal
 * spies and a log capture check what each call announces and logs. Direct-connected receivers and
 * several threads check that announcements are made without the converter's lock held and that
 * concurrent registrations survive fallbacks.
 */
#include "app/code/LifecycleSteps.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/AvGlobalProperties.h"
#include "app/code/model/UIToAVConverter.h"

#include "support/LogCapture.h"

#include <QPoint>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using tavro::test::LogCapture;

namespace {

// Prefix of the critical line the converter logs for a refused or unknown camera index; tests
// count its occurrences in the captured log.
const QString kInvalidCamIndex = QStringLiteral("Invalid camIndex:");

// ---------------------------------------------------------------------------
// The AV property store

TEST(AvGlobalProperties, StartsEmptyAndKeepsTheLastValueOfAKey)
{
    // The store must be created before getInstance is used; later tests in this file reuse the
    // same instance without creating it again.
    lifecycle::createAvGlobalProperties();
    AvGlobalProperties *store = AvGlobalProperties::getInstance();

    // A monitor output made before the first monitoring change stays quiet.
    EXPECT_FALSE(store->getProperty(AvPropertyKey::Listen).isValid());
    // An absent key answers whichever default is passed, so false and true both come back
    // unchanged.
    EXPECT_FALSE(store->getBoolProperty(AvPropertyKey::Listen, false));
    EXPECT_TRUE(store->getBoolProperty(AvPropertyKey::Listen, true));

    // The second set replaces the first, so the stored QVariant is the bool false.
    store->setProperty(AvPropertyKey::Listen, true);
    store->setProperty(AvPropertyKey::Listen, false);
    EXPECT_EQ(store->getProperty(AvPropertyKey::Listen), QVariant(false));
    EXPECT_FALSE(store->getBoolProperty(AvPropertyKey::Listen, true));
}

TEST(AvGlobalProperties, TypedReadersFallBackForAbsentOrUnfitValues)
{
    AvGlobalProperties *store = AvGlobalProperties::getInstance();
    // Keys 1, 2 and 3 are set here, while key 9 is never set and serves as the absent case.
    store->setProperty(1, QStringLiteral("not a number"));
    store->setProperty(2, QPoint(1, 2)); // no bool form
    store->setProperty(3, 42u);

    // Text that does not parse as a number reads as 0 through both the int and the uint readers.
    EXPECT_EQ(store->getIntProperty(1), 0);
    EXPECT_EQ(store->getUIntProperty(1), 0u);
    EXPECT_EQ(store->getStringProperty(1), QStringLiteral("not a number"));
    // A QPoint has no bool conversion, so the passed default is returned in both calls.
    EXPECT_TRUE(store->getBoolProperty(2, true));
    EXPECT_FALSE(store->getBoolProperty(2, false));
    EXPECT_EQ(store->getIntProperty(3), 42);
    EXPECT_EQ(store->getUIntProperty(3), 42u);
    // The uint 42 reads back as its decimal text.
    EXPECT_EQ(store->getStringProperty(3), QStringLiteral("42"));
    // A key that was never set reads as an empty QString and as 0.
    EXPECT_EQ(store->getStringProperty(9), QString());
    EXPECT_EQ(store->getIntProperty(9), 0);
}

// ---------------------------------------------------------------------------
// Per-camera input parameters

UIToAVConverter *converter()
{
    // The converter is shared by every test, so registered cameras and the output resolution carry
    // over from one test to the next.
    return UIToAVConverter::getInstance();
}

// A test that moves the output puts back the converter's initial 1080p at
// 30 fps for the tests after it.
struct InitialOutputRestored
{
    // Runs when the test's scope ends, including after a failed ASSERT returns early from the
    // test.
    ~InitialOutputRestored() { converter()->setOutputResolution(QStringLiteral("1080P"), 30); }
};

TEST(UIToAVConverter, CameraZeroIsRefusedAndLogged)
{
    QSignalSpy registered(converter(), &UIToAVConverter::inputParamsRegistered);
    LogCapture log;
    // Fields in order: width, height, fps, bitrate, RIST buffer in ms, portrait; the test of
    // repeated registrations reads each of them back.
    converter()->setInputParams(0, AvInputParams{1280, 720, 25, 3000, 500, true});
    EXPECT_EQ(log.count(QtCriticalMsg, kInvalidCamIndex), 1);
    converter()->removeInputParams(0);
    EXPECT_EQ(log.count(QtCriticalMsg, kInvalidCamIndex), 2);

    log.clear();
    // After the log is cleared, this single resolution query for camera 0 logs the invalid-index
    // line twice and still announces nothing.
    EXPECT_EQ(converter()->getInputResolution(0), std::make_pair(1920, 1080));
    EXPECT_EQ(log.count(QtCriticalMsg, kInvalidCamIndex), 2);
    EXPECT_EQ(registered.count(), 0);
    EXPECT_FALSE(converter()->hasInputParams(0));
    // Nothing was stored for it.
    EXPECT_EQ(converter()->getInputBitrate(0), 1);
}

TEST(UIToAVConverter, AResolutionAskedBeforeRegistrationStoresDefaultsWithoutRegistering)
{
    QSignalSpy registered(converter(), &UIToAVConverter::inputParamsRegistered);
    LogCapture log;
    // Asking for an unregistered camera's resolution logs once, stores default parameters and
    // announces the camera, yet leaves it unregistered.
    EXPECT_EQ(converter()->getInputResolution(5), std::make_pair(1920, 1080));
    EXPECT_EQ(log.count(QtCriticalMsg, kInvalidCamIndex), 1);
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.at(0).at(0).toUInt(), 5u);
    EXPECT_FALSE(converter()->hasInputParams(5));

    log.clear();
    // These come from the defaults stored by the resolution query, not from fallbacks: 4500
    // differs from the unknown-camera fallback of 1, and none of these reads logs.
    EXPECT_EQ(converter()->getInputBitrate(5), 4500);
    EXPECT_EQ(converter()->getInputFps(5), 30);
    EXPECT_EQ(converter()->getInputRistBufferMs(5), 1000);
    EXPECT_EQ(log.entries().size(), 0);
}

TEST(UIToAVConverter, GettersOfAnUnknownCameraAnswerFallbacksAndRegisterNothing)
{
    QSignalSpy registered(converter(), &UIToAVConverter::inputParamsRegistered);
    LogCapture log;
    // Each of the four getters logs once for an unknown camera and stores nothing.
    EXPECT_EQ(converter()->getInputBitrate(7), 1);
    EXPECT_EQ(converter()->getInputFps(7), 30);
    EXPECT_EQ(converter()->getInputRistBufferMs(7), 1000);
    EXPECT_FALSE(converter()->getIsPortrait(7));
    EXPECT_EQ(log.count(QtCriticalMsg, kInvalidCamIndex), 4);
    EXPECT_FALSE(converter()->hasInputParams(7));
    EXPECT_EQ(registered.count(), 0);
    // Still unknown: asking the resolution falls back and announces it.
    converter()->getInputResolution(7);
    // Only the resolution getter stores defaults and announces the camera.
    EXPECT_EQ(registered.count(), 1);
}

TEST(UIToAVConverter, RegistrationsAreAnnouncedEveryTimeAndTakenBack)
{
    QSignalSpy registered(converter(), &UIToAVConverter::inputParamsRegistered);
    const AvInputParams params{1280, 720, 25, 3000, 500, true};
    converter()->setInputParams(3, params);
    converter()->setInputParams(3, params);
    // Setting identical parameters twice announces twice, and a removal announces nothing.
    EXPECT_EQ(registered.count(), 2);
    EXPECT_TRUE(converter()->hasInputParams(3));
    EXPECT_EQ(converter()->getInputResolution(3), std::make_pair(1280, 720));
    EXPECT_EQ(converter()->getInputFps(3), 25);
    EXPECT_EQ(converter()->getInputBitrate(3), 3000);
    EXPECT_EQ(converter()->getInputRistBufferMs(3), 500);
    EXPECT_TRUE(converter()->getIsPortrait(3));

    converter()->removeInputParams(3);
    EXPECT_FALSE(converter()->hasInputParams(3));
    EXPECT_EQ(converter()->getInputBitrate(3), 1);
    EXPECT_EQ(registered.count(), 2);
}

// A receiver connected directly reads the converter from inside the
// announcement: the lock is no longer held.
TEST(UIToAVConverter, ReceiversConnectedDirectlyMayReadTheConverter)
{
    const InitialOutputRestored restored;
    int seenFps = 0;
    bool seenRegistered = false;
    std::pair<int, int> seenOutput;
    // Destroying this context at the end of the test disconnects both lambdas before the locals
    // they capture go out of scope.
    QObject context;
    QObject::connect(converter(), &UIToAVConverter::inputParamsRegistered, &context,
                     [&](uint camIndex) {
                         seenFps = converter()->getInputFps(camIndex);
                         seenRegistered = converter()->hasInputParams(camIndex);
                     },
                     Qt::DirectConnection);
    QObject::connect(converter(), &UIToAVConverter::outputResChanged, &context,
                     [&](std::pair<int, int>) { seenOutput = converter()->getOutputResolution(); },
                     Qt::DirectConnection);

    converter()->setInputParams(4, AvInputParams{1920, 1080, 60, 4500, 1000, false});
    EXPECT_EQ(seenFps, 60);
    EXPECT_TRUE(seenRegistered);
    // Camera 8 is unknown, so the receiver reads the stored default fps of 30 while the camera
    // still counts as unregistered.
    converter()->getInputResolution(8);
    EXPECT_EQ(seenFps, 30);
    EXPECT_FALSE(seenRegistered);
    converter()->setOutputResolution(QStringLiteral("720P"), 30);
    EXPECT_EQ(seenOutput, std::make_pair(1280, 720));
}

// Registrations, fallbacks and removals race on shared camera indexes; a
// camera registered by one thread while another asks its resolution ends up
// with its own parameters and counted as registered.
TEST(UIToAVConverter, ConcurrentCallsKeepEveryRegistration)
{
    LogCapture log; // the fallbacks log, from every thread
    constexpr uint kCameras = 64;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        // Each round takes a fresh block of 64 cameras starting at 100 plus 64 per round; the
        // third thread's block is the next round's first block, and that thread leaves it removed.
        const uint base = 100 + uint(round) * kCameras;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            // Every thread spins until go is set so that the three start together and their calls
            // interleave.
            while (!go) {}
            for (uint cam = base; cam < base + kCameras; ++cam)
                converter()->setInputParams(cam, AvInputParams{640, 360, 15, 800 + int(cam), 200, false});
        });
        threads.emplace_back([&] {
            while (!go) {}
            for (uint cam = base; cam < base + kCameras; ++cam)
                converter()->getInputResolution(cam);
        });
        threads.emplace_back([&] {
            while (!go) {}
            for (uint cam = base + kCameras; cam < base + 2 * kCameras; ++cam) {
                converter()->setInputParams(cam, AvInputParams{});
                converter()->removeInputParams(cam);
                converter()->getOutputParams();
            }
        });
        go = true;
        for (std::thread &thread : threads)
            thread.join();

        for (uint cam = base; cam < base + kCameras; ++cam) {
            // ASSERT stops at the first failing camera and streams its index; passing requires
            // that no fallback replaced a registration.
            ASSERT_TRUE(converter()->hasInputParams(cam)) << cam;
            ASSERT_EQ(converter()->getInputResolution(cam), std::make_pair(640, 360)) << cam;
            ASSERT_EQ(converter()->getInputBitrate(cam), 800 + int(cam)) << cam;
        }
    }
}

// ---------------------------------------------------------------------------
// Output resolution and output parameters

TEST(UIToAVConverter, OutputResolutionFollowsNamesAndTheCanvas)
{
    const InitialOutputRestored restored;
    EXPECT_EQ(converter()->getOutputResolution(), std::make_pair(1920, 1080));
    EXPECT_EQ(converter()->getOutputFps(), 30);
    QSignalSpy changed(converter(), &UIToAVConverter::outputResChanged);

    // "4K" maps to 3840x2160, and the frame rate is taken as given.
    converter()->setOutputResolution(QStringLiteral("4K"), 60);
    EXPECT_EQ(converter()->getOutputResolution(), std::make_pair(3840, 2160));
    EXPECT_EQ(converter()->getOutputFps(), 60);

    // Names are matched exactly; another one still sets the frame rate.
    converter()->setOutputResolution(QStringLiteral("1080p"), 25);
    // An unmatched name yields 0x0.
    EXPECT_EQ(converter()->getOutputResolution(), std::make_pair(0, 0));
    EXPECT_EQ(converter()->getOutputFps(), 25);

    // A canvas resolution set through the global signal hub replaces the output resolution and
    // keeps the frame rate; here width 1080 and height 1920 give a portrait output.
    VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution({1080, 1920});
    EXPECT_EQ(converter()->getOutputResolution(), std::make_pair(1080, 1920));
    EXPECT_EQ(converter()->getOutputFps(), 25);

    // One announcement each for 4K, the unmatched name and the canvas, with the canvas size last.
    ASSERT_EQ(changed.count(), 3);
    using Resolution = std::pair<int, int>;
    EXPECT_EQ(changed.at(2).at(0).value<Resolution>(), std::make_pair(1080, 1920));
}

TEST(UIToAVConverter, OutputParamsDeriveFromTheOutputSettings)
{
    using Settings = UIToAVConverter::OutputSettings;
    const struct
    {
        const char *name;
        Settings settings;
        AvOutputParams expected;
    } cases[] = {
        {"model manager defaults", Settings{},
         {1, "mp4", "", 26, 15'000'000, 30'000'000, 12'000'000, 7200}},
        {"capability outside the table", Settings{5, 0, 0, 0, 3, "/rec"},
         {1, "mp4", "/rec", 23, 10'000'000, 20'000'000, 10'000'000, 7200}},
        {"highest quality, stereo, mov, 15 minutes", Settings{0, 2, 1, 1, 0, "/rec"},
         {2, "mov", "/rec", 23, 120'000'000, 240'000'000, 110'000'000, 900}},
        {"flv, 30 minutes", Settings{4, 1, 2, 2, 1, ""},
         {1, "flv", "", 23, 10'000'000, 20'000'000, 7'000'000, 1800}},
        {"mkv, 60 minutes", Settings{2, 0, 0, 3, 2, ""},
         {1, "mkv", "", 19, 40'000'000, 80'000'000, 35'000'000, 3600}},
        {"unknown form and time index", Settings{1, 2, 0, 9, 9, ""},
         {1, "mp4", "", 21, 70'000'000, 140'000'000, 55'000'000, 7200}},
        // The settings pages' indexes are single bytes.
        {"indexes taken as bytes", Settings{256 + 3, 256 + 2, 256 + 1, 256 + 2, 256 + 0, ""},
         {2, "flv", "", 24, 30'000'000, 60'000'000, 20'000'000, 900}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The provider returns a copy of this case's settings each time the converter asks for
        // them.
        converter()->setOutputSettingsProvider([settings = c.settings] { return settings; });
        const AvOutputParams params = converter()->getOutputParams();
        EXPECT_EQ(params.channels, c.expected.channels);
        EXPECT_EQ(params.container, c.expected.container);
        EXPECT_EQ(params.outputPath, c.expected.outputPath);
        EXPECT_EQ(params.crf, c.expected.crf);
        EXPECT_EQ(params.maxRate, c.expected.maxRate);
        EXPECT_EQ(params.bufferSize, c.expected.bufferSize);
        EXPECT_EQ(params.targetRate, c.expected.targetRate);
        EXPECT_EQ(params.segmentDurationS, c.expected.segmentDurationS);
    }

    // Without a provider: the model manager's construction defaults.
    converter()->setOutputSettingsProvider(nullptr);
    EXPECT_EQ(converter()->getOutputParams().crf, 26);
}

TEST(UIToAVConverter, QualityLookupLeavesTheOutputsAloneWithoutAMatch)
{
    // Outputs are pre-set to -1 so that any write by the lookup shows.
    int crf = -1;
    qint64 maxRate = -1;
    qint64 targetRate = -1;
    // No table row matches capability 5 with rate index 0, so all three outputs keep -1.
    lookupOutputQuality(5, 0, crf, maxRate, targetRate);
    EXPECT_EQ(crf, -1);
    EXPECT_EQ(maxRate, -1);
    EXPECT_EQ(targetRate, -1);

    lookupOutputQuality(3, 1, crf, maxRate, targetRate);
    EXPECT_EQ(crf, 23);
    EXPECT_EQ(maxRate, 20'000'000);
    EXPECT_EQ(targetRate, 15'000'000);

    // Every row's second rate stays below its ceiling.
    for (const OutputQuality &row : kOutputQualityTable)
        EXPECT_LT(row.targetRate, row.maxRate) << int(row.capabilityIndex) << "/" << int(row.rateIndex);
}

} // namespace
