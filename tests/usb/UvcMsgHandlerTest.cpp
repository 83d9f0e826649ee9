/*
 * Drives UsbUvcMsgHandler's worker loop through FakeLookup and checks what it did in three ways:
 * the per-camera CallLog text, the ResultLog callbacks, and the "Msg in queue:" lines caught by
 * UsbLogSink. Most tests first hold the loop inside one camera's lookup with closeGate and
 * waitEntered. They then queue more requests while it is blocked and call openGate, so the queued
 * requests are processed together from a known state. The merge cases are table-driven. The other
 * tests cover the sixteen-camera limit, requests for cameras that cannot be served, shutdown,
 * lookup replacement, and the UsbUvcAsyncCtrl wrappers over every control kind.
 */
#include "UvcTestSupport.h"

#include "frameworks/qt/device/usb_device/UsbUvcAsyncCtrl.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

using namespace uvctest;
using tavro::test::FakeClock;

namespace {

constexpr std::uint32_t kPrimer = 100; // holds the loop in its first batch
constexpr std::uint32_t kCamera = 2;

// "type:msg:repeat:val:source" of every executed message of the given
// camera's kinds, from the handler's "Msg in queue:" lines.
std::vector<std::string> executed(const UsbLogSink &sink, int skipKind)
{
    // Capture groups are 1 type, 2 msg, 3 repeat, 4 val, 5 isAuto and 6 source; begin and end are
    // matched but not kept, and isAuto is left out of the output. A Brightness Set of 20 with
    // repeat 1 and source 0 therefore becomes "1:1:1:20:0".
    static const std::regex line(R"(^Msg in queue:UvcMsg\(type: (\d+), msg: (\d+), begin: -?\d+, end: -?\d+, )"
                                 R"(repeat: (\d+), val: (-?\d+), isAuto: ([01]), source: (\d+)\)$)");
    std::vector<std::string> out;
    for (const auto &text : sink.lines()) {
        std::smatch m;
        // Skipping skipKind removes the primer's Iris requests, so only the camera under test is
        // listed.
        if (!std::regex_match(text, m, line) || std::stoi(m[2]) == skipKind)
            continue;
        out.push_back(m[1].str() + ":" + m[2].str() + ":" + m[3].str() + ":" + m[4].str() + ":" + m[6].str());
    }
    return out;
}

// One sendMsg for kCamera. advanceMs moves the FakeClock first, which is how the cases put gets 2
// or 5 ms apart; isAuto is always false here.
struct Step {
    UvcType type;
    UvcKind kind;
    std::int32_t val = 0;
    UvcParamSource source = UvcParamSource::Internal;
    qint64 advanceMs = 0; // clock advance before the request
};

// calls is the expected CallLog text for kCamera, where each "|" opens a batch, and results is its
// callback count. A set reports nothing itself and its read-back get does, so two folded sets
// expect one result.
struct MergeCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> executed; // this batch, then the read-backs
    const char *calls;
    std::size_t results;
};

constexpr auto Get = UvcType::Get;
constexpr auto Set = UvcType::Set;
constexpr auto B = UvcKind::Brightness;
constexpr auto C = UvcKind::Contrast;
constexpr auto G = UvcKind::Gain;
constexpr auto User = UvcParamSource::UserModify;
constexpr auto Internal = UvcParamSource::Internal;

// Type 1 is Set and 0 is Get, kind 1 is Brightness, 2 Contrast and 10 Gain, and source 1 is
// UserModify and 0 Internal. In SetBetweenSets the Contrast set keeps the Brightness sets apart,
// and the two Brightness read-backs fold into one with repeat 1 that runs after Contrast's. In
// SearchStopsAtTheFirstOldGet the first Brightness get is 5 ms older than the third, so nothing
// folds, just as in GetsFiveMsApartStay.
const MergeCase kMergeCases[] = {
    {"TwoSetsFoldIntoTheSecondValue", {{Set, B, 10}, {Set, B, 20}}, {"1:1:1:20:0", "0:1:0:0:0"}, "| s1=20 | g1", 1},
    {"MergedSetKeepsTheQueuedSource",
     {{Set, B, 10, User}, {Set, B, 20, Internal}},
     {"1:1:1:20:1", "0:1:0:0:1"},
     "| s1=20 | g1",
     1},
    {"SetBetweenSetsStopsTheMergeAndReadBacksMoveBehind",
     {{Set, B, 1}, {Set, C, 2}, {Set, B, 3}},
     {"1:1:0:1:0", "1:2:0:2:0", "1:1:0:3:0", "0:2:0:0:0", "0:1:1:0:0"},
     "| s1=1 s2=2 s1=3 | g2 g1",
     2},
    {"SetThenGetStayApart", {{Set, B, 5}, {Get, B}}, {"1:1:0:5:0", "0:1:0:0:0", "0:1:0:0:0"}, "| s1=5 g1 | g1", 2},
    {"GetsTwoMsApartFold", {{Get, G}, {Get, G, 0, Internal, 2}}, {"0:10:1:0:0"}, "| g10", 1},
    {"GetsFiveMsApartStay", {{Get, G}, {Get, G, 0, Internal, 5}}, {"0:10:0:0:0", "0:10:0:0:0"}, "| g10 g10", 2},
    {"FoldedGetMovesToTheBack", {{Get, B}, {Get, C}, {Get, B}}, {"0:2:0:0:0", "0:1:1:0:0"}, "| g2 g1", 2},
    {"SearchStopsAtTheFirstOldGet",
     {{Get, B}, {Get, C, 0, Internal, 5}, {Get, B}},
     {"0:1:0:0:0", "0:2:0:0:0", "0:1:0:0:0"},
     "| g1 g2 g1",
     3},
};

// gtest finds this by argument-dependent lookup and prints each case by its name.
void PrintTo(const MergeCase &c, std::ostream *os)
{
    *os << c.name;
}

class UvcMsgHandlerMerge : public ::testing::TestWithParam<MergeCase>
{
};

} // namespace

TEST_P(UvcMsgHandlerMerge, QueuedRequestsExecuteAsMerged)
{
    const MergeCase &c = GetParam();
    FakeClock clock;
    UsbLogSink sink;
    auto lookupPtr = std::make_shared<FakeLookup>();
    FakeLookup &lookup = *lookupPtr;
    ResultLog results;
    lookup.add(kPrimer);
    lookup.add(kCamera);
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(lookupPtr);
    handler.setCallback(results.callback());

    // The loop blocks inside kPrimer's lookup, and waitEntered confirms it has arrived there, so
    // every step below lands in kCamera's queue before any of them runs.
    lookup.closeGate(kPrimer);
    ASSERT_EQ(handler.sendMsg(camera(kPrimer), Get, UvcKind::Iris, 0, false, Internal), 0);
    ASSERT_TRUE(lookup.waitEntered());
    for (const Step &step : c.steps) {
        clock.advance(step.advanceMs);
        ASSERT_EQ(handler.sendMsg(camera(kCamera), step.type, step.kind, step.val, false, step.source), 0);
    }
    lookup.openGate();

    // The batches run on the loop's thread, so the test waits for the full text; on timeout the
    // actual text is printed.
    ASSERT_TRUE(lookup.log(kCamera).waitFor(c.calls)) << lookup.log(kCamera).text();
    ASSERT_TRUE(results.waitFor(kCamera, c.results));
    // Nothing more follows: a few more rounds through the loop add nothing.
    for (int round = 0; round < 3; ++round) {
        const auto before = results.of(kPrimer).size();
        ASSERT_EQ(handler.sendMsg(camera(kPrimer), Get, UvcKind::Iris, 0, false, Internal), 0);
        // Each round waits for one more primer result, so the loop has passed through at least one
        // more batch before the exact comparisons below.
        ASSERT_TRUE(results.waitFor(kPrimer, before + 1));
    }
    // The text is checked again after the rounds, so any call that arrived after waitFor matched
    // would show up here.
    EXPECT_EQ(lookup.log(kCamera).text(), c.calls);
    EXPECT_EQ(results.of(kCamera).size(), c.results);
    EXPECT_EQ(executed(sink, static_cast<int>(UvcKind::Iris)), c.executed);
}

INSTANTIATE_TEST_SUITE_P(Cases, UvcMsgHandlerMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UvcMsgHandlerSlots, SixteenCamerasAtMostAndRemovalFreesASlotAndItsQueue)
{
    UsbLogSink sink;
    auto lookupPtr = std::make_shared<FakeLookup>();
    FakeLookup &lookup = *lookupPtr;
    ResultLog results;
    for (std::uint32_t i = 0; i <= 17; ++i)
        lookup.add(i);
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(lookupPtr);
    handler.setCallback(results.callback());

    // Camera 0 holds the loop, so cameras 0 to 15 take sixteen slots while their requests wait in
    // their queues.
    lookup.closeGate(0);
    ASSERT_EQ(handler.sendMsg(camera(0), Get, B, 0, false, Internal), 0);
    ASSERT_TRUE(lookup.waitEntered());
    for (std::uint32_t i = 1; i < 16; ++i)
        ASSERT_EQ(handler.sendMsg(camera(i), Get, B, 0, false, Internal), 0);

    // A seventeenth camera gets -1 and exactly one "Device map over" line, while camera 1, which
    // already has a slot, can still queue more.
    EXPECT_EQ(handler.sendMsg(camera(16), Get, B, 0, false, Internal), -1);
    EXPECT_EQ(sink.count("Device map over"), 1);
    EXPECT_EQ(handler.sendMsg(camera(1), Set, B, 3, false, Internal), 0) << "cameras with a slot go on";

    // Removing camera 4 drops its queued get without running it and frees its slot; camera 16 then
    // takes that slot, so camera 17 is still refused.
    handler.removeDevice(camera(4));
    EXPECT_EQ(handler.sendMsg(camera(16), Get, B, 0, false, Internal), 0);
    EXPECT_EQ(handler.sendMsg(camera(17), Get, B, 0, false, Internal), -1);
    lookup.openGate();

    for (std::uint32_t i : {0u, 1u, 15u, 16u})
        ASSERT_TRUE(results.waitFor(i, 1)) << i;
    // Camera 1's get and set run in one batch, and the set's read-back runs in the next.
    ASSERT_TRUE(lookup.log(1).waitFor("| g1 s1=3 | g1"));
    // Empty text means camera 4 was never looked up at all.
    EXPECT_EQ(lookup.log(4).text(), "") << "the removed camera's request was dropped";
    EXPECT_EQ(lookup.log(17).text(), "");
}

TEST(UvcMsgHandlerDrop, CamerasTheManagerCannotServeAreDroppedSilently)
{
    UsbLogSink sink;
    auto lookupPtr = std::make_shared<FakeLookup>();
    FakeLookup &lookup = *lookupPtr;
    ResultLog results;
    lookup.add(1);
    // Camera 2 is never added, so getDeviceByIndex fails for it, and camera 3 gets a null control;
    // sendMsg still returns 0 for both.
    lookup.add(3, /*withCtrl=*/false); // listed, but its control cannot be made
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(lookupPtr);
    handler.setCallback(results.callback());

    // Camera 2 was unplugged: the manager no longer lists it.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(handler.sendMsg(camera(2), Set, B, 1, false, Internal), 0);
        EXPECT_EQ(handler.sendMsg(camera(3), Get, B, 0, false, Internal), 0);
        EXPECT_EQ(handler.sendMsg(camera(1), Get, B, 0, false, Internal), 0);
        // Camera 1 is queued last in each round, and waiting for its result lets each round be
        // handled before the next one is sent.
        ASSERT_TRUE(results.waitFor(1, static_cast<std::size_t>(round) + 1));
    }
    EXPECT_TRUE(results.of(2).empty());
    EXPECT_TRUE(results.of(3).empty());
    // Three lines, one per round, show that the queue line is written only for the camera whose
    // lookup and control both succeeded.
    EXPECT_EQ(sink.count("Msg in queue:"), 3) << "only camera 1's requests ran";
}

TEST(UvcMsgHandlerDrop, WithoutCallbackRequestsStillExecuteAndReadBack)
{
    auto lookupPtr = std::make_shared<FakeLookup>();
    FakeLookup &lookup = *lookupPtr;
    lookup.add(1);
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(lookupPtr);
    // isAuto true appears as the trailing "a", and even with no callback set the read-back get
    // still runs.
    ASSERT_EQ(handler.sendMsg(camera(1), Set, B, 7, true, Internal), 0);
    EXPECT_TRUE(lookup.log(1).waitFor("| s1=7a | g1")) << lookup.log(1).text();
}

TEST(UvcMsgHandlerShutdown, FinishesTheRunningBatchAndDropsTheRest)
{
    auto lookupPtr = std::make_shared<FakeLookup>();
    FakeLookup &lookup = *lookupPtr;
    ResultLog results;
    for (std::uint32_t i = 0; i <= 16; ++i)
        lookup.add(i);
    // The handler is heap-allocated so that another thread can run its destructor while this
    // thread keeps calling sendMsg.
    auto *handler = new UsbUvcMsgHandler;
    handler->setDeviceLookup(lookupPtr);
    handler->setCallback(results.callback());

    lookup.closeGate(0);
    ASSERT_EQ(handler->sendMsg(camera(0), Get, B, 0, false, Internal), 0);
    ASSERT_TRUE(lookup.waitEntered());
    for (std::uint32_t i = 1; i < 16; ++i)
        ASSERT_EQ(handler->sendMsg(camera(i), Set, B, 1, false, Internal), 0);
    // A seventeenth camera is refused while the handler runs...
    ASSERT_EQ(handler->sendMsg(camera(16), Get, B, 0, false, Internal), -1);

    // The destructor starts while the loop is still blocked in camera 0's lookup. Camera 16's
    // sendMsg changing from -1 to 0 is taken as the sign that shutdown has begun.
    std::thread destroyer([handler] { delete handler; });
    // ...and accepted without effect once shutdown began.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (handler->sendMsg(camera(16), Get, B, 0, false, Internal) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    EXPECT_EQ(handler->sendMsg(camera(1), Get, B, 0, false, Internal), 0);
    lookup.openGate();
    destroyer.join();

    // Opening the gate lets camera 0's batch finish with one get and its callback. Cameras 1 to
    // 15's queued sets and the later requests are never looked up.
    EXPECT_EQ(lookup.log(0).text(), "| g1") << "the batch in progress was finished";
    EXPECT_EQ(results.of(0).size(), 1u);
    for (std::uint32_t i = 1; i <= 16; ++i)
        EXPECT_EQ(lookup.log(i).text(), "") << i;
}

TEST(UvcMsgHandlerLookup, AReplacedLookupLivesUntilTheBatchUsingItEnds)
{
    auto first = std::make_shared<FakeLookup>();
    first->add(1);
    // held keeps a raw pointer for gate control after first is reset, and watch shows when the
    // last owner has let go.
    FakeLookup *const held = first.get();
    const std::weak_ptr<FakeLookup> watch = first;
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(first);

    held->closeGate(1);
    ASSERT_EQ(handler.sendMsg(camera(1), Get, B, 0, false, Internal), 0);
    ASSERT_TRUE(held->waitEntered());
    // The device manager replaces and drops its lookup while the loop is
    // inside a batch that uses it.
    auto second = std::make_shared<FakeLookup>();
    second->add(1);
    handler.setDeviceLookup(second);
    first.reset();
    // Both the test's and the handler's references have been dropped, so only the blocked batch
    // can be keeping the lookup alive.
    ASSERT_FALSE(watch.expired());
    held->openGate();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Once the gate opens, the batch ends and releases the lookup, which must happen within the
    // deadline.
    while (!watch.expired()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch kept the lookup";
        std::this_thread::yield();
    }

    ASSERT_EQ(handler.sendMsg(camera(1), Get, C, 0, false, Internal), 0);
    // A later request goes through the second lookup, which its own log shows.
    EXPECT_TRUE(second->log(1).waitFor("| g2")) << second->log(1).text();
}

namespace {

// Member-function pointers to one get and set pair of UvcAsyncCtrl, called through the base class
// below.
struct AsyncOp {
    int (UvcAsyncCtrl::*get)();
    int (UvcAsyncCtrl::*set)(std::int32_t, bool);
};

#define UVCTEST_ASYNC_OP(Name) AsyncOp{&UvcAsyncCtrl::get##Name, &UvcAsyncCtrl::set##Name},
// The table is generated from UVCTEST_KINDS in list order, so kAsyncOps[k - 1] belongs to kind k.
const AsyncOp kAsyncOps[] = {UVCTEST_KINDS(UVCTEST_ASYNC_OP)};
#undef UVCTEST_ASYNC_OP

} // namespace

TEST(UsbUvcAsyncCtrl, EachOperationQueuesItsControlWithTheSource)
{
    auto lookupPtr = std::make_shared<FakeLookup>();
    FakeLookup &lookup = *lookupPtr;
    ResultLog results;
    lookup.add(1);
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(lookupPtr);
    handler.setCallback(results.callback());
    // usb keeps the derived type so the test can change source between calls, and ctrl calls
    // through the UvcAsyncCtrl interface.
    auto usb = std::make_shared<UsbUvcAsyncCtrl>(camera(1), &handler);
    std::shared_ptr<UvcAsyncCtrl> ctrl = usb;

    std::string expected;
    std::size_t count = 0;
    for (int k = 1; k <= kUvcKindCount; ++k) {
        const AsyncOp &op = kAsyncOps[k - 1];
        const std::string kind = std::to_string(k);
        // For each kind the test sends a get tagged Internal, then a set of k*10 tagged
        // UserModify, automatic for even k. For k = 2 the log grows by "| g2 | s2=20a | g2", and
        // the last result reports Contrast, UserModify and value 20.
        usb->source = UvcParamSource::Internal;
        ASSERT_EQ((ctrl.get()->*op.get)(), 0);
        expected += (expected.empty() ? "" : " ") + std::string("| g") + kind;
        ASSERT_TRUE(results.waitFor(1, ++count));
        usb->source = UvcParamSource::UserModify;
        ASSERT_EQ((ctrl.get()->*op.set)(k * 10, k % 2 == 0), 0);
        expected += " | s" + kind + "=" + std::to_string(k * 10) + (k % 2 == 0 ? "a" : "") + " | g" + kind;
        ASSERT_TRUE(results.waitFor(1, ++count));
        ASSERT_TRUE(lookup.log(1).waitFor(expected)) << lookup.log(1).text();

        const auto got = results.of(1);
        // count - 2 indexes the get's result and count - 1 the set's read-back.
        EXPECT_EQ(got[count - 2].kind, static_cast<UvcKind>(k));
        EXPECT_EQ(got[count - 2].source, UvcParamSource::Internal);
        EXPECT_EQ(got[count - 1].kind, static_cast<UvcKind>(k));
        EXPECT_EQ(got[count - 1].source, UvcParamSource::UserModify);
        EXPECT_EQ(got[count - 1].param.val, k * 10) << "the read-back reports the written value";
    }
}

TEST(UsbUvcAsyncCtrl, SeventeenthCameraIsRefusedByEveryOperation)
{
    auto lookupPtr = std::make_shared<FakeLookup>();
    UsbUvcMsgHandler handler;
    handler.setDeviceLookup(lookupPtr);
    // The lookup lists no camera, yet the sixteen slots stay taken, so every get and set of the
    // seventeenth camera is expected to return -1.
    for (std::uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(UsbUvcAsyncCtrl(camera(i), &handler).getBrightness(), 0);
    UsbUvcAsyncCtrl seventeenth(camera(16), &handler);
    for (const AsyncOp &op : kAsyncOps) {
        EXPECT_EQ((seventeenth.*op.get)(), -1);
        EXPECT_EQ((seventeenth.*op.set)(1, false), -1);
    }
}
