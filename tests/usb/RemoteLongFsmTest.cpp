/*
 * Drives the long-press machine by hand. A fixture owns a fresh RemoteLongFsm, a fake clock and
 * two signal spies; it presses and releases keys through remoteEventTrigger and calls the tick
 * slot at chosen instants. Expectations are on the count and arguments of the long-press and
 * repeat signals and on debug log lines. From the cases, a key held 1500 ms gives one long press
 * and then one repeat per 20 ms of total hold, counted by elapsed time rather than by ticks, until
 * 20 s. Holds are kept apart per vid, pid, serial number and key.
 */
#include "frameworks/qt/device/usb_device/RemoteLongFsm.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tavro::test::FakeClock;
using tavro::test::LogCapture;

constexpr unsigned short kVid = 0x328F;
constexpr unsigned short kPid = 0x00DB;

// A machine of its own per test; ticks are run by hand at instants the test
// sets on the fake clock, never by the 50 ms timer.
class RemoteLong : public ::testing::Test
{
protected:
    // The spies connect on construction, so they record from the first press. This needs fsm
    // declared before them, which the member order below keeps.
    RemoteLong() : longs(&fsm, &RemoteLongFsm::remoteLongSig), repeats(&fsm, &RemoteLongFsm::remoteRepeatSig)
    {
        start = clock.now();
    }

    // Moves the clock to `ms` after the test's start.
    void at(qint64 ms) { clock.advance(start + ms - clock.now()); }
    // The tick slot is invoked by name through the meta-object system. With the machine in this
    // thread the call runs directly, so its signals are already in the spies when tickAt returns.
    void tickAt(qint64 ms)
    {
        at(ms);
        QMetaObject::invokeMethod(&fsm, "remoteTickTrigger");
    }
    void ticksEvery50(qint64 fromMs, qint64 toMs)
    {
        for (qint64 t = fromMs; t <= toMs; t += 50)
            tickAt(t);
    }
    void press(KeyType key, const QString &sn = "SN1", ValType val = ValDown)
    {
        fsm.remoteEventTrigger(kVid, kPid, sn, key, val);
    }
    void release(KeyType key, const QString &sn = "SN1") { fsm.remoteEventTrigger(kVid, kPid, sn, key, ValUp); }

    // A new hold of one key from now on: ticks at the given instants after
    // the press, the release (if any) just after the instant given.
    void hold(KeyType key, const std::vector<qint64> &ticks, std::optional<qint64> releaseAt)
    {
        // Each hold starts 1 s past the current time, so the clock only moves forward and a new
        // case's instants come after everything earlier.
        start = clock.now() + 1000;
        at(0);
        press(key);
        bool released = false;
        for (qint64 t : ticks) {
            // The release goes in just before the first tick later than releaseAt, so a tick at
            // exactly releaseAt still sees the key held. If every tick is earlier, the release
            // follows the last one.
            if (releaseAt && !released && t > *releaseAt) {
                at(*releaseAt);
                release(key);
                released = true;
            }
            tickAt(t);
        }
        if (releaseAt && !released) {
            at(*releaseAt);
            release(key);
        }
    }

    // Signal arguments are vid, pid, serial number and key, as the comparison in the first test
    // spells out.
    static QString snOf(const QList<QVariant> &signal) { return signal.at(2).toString(); }
    static int keyOf(const QList<QVariant> &signal) { return signal.at(3).toInt(); }

    LogCapture log;
    FakeClock clock;
    qint64 start = 0;
    RemoteLongFsm fsm;
    QSignalSpy longs;
    QSignalSpy repeats;
};

// For example, every50(0, 1450, {1500, 1550}) gives 0, 50, …, 1450 and then 1500 and 1550; the
// extras need not follow the 50 ms step.
std::vector<qint64> every50(qint64 fromMs, qint64 toMs, std::initializer_list<qint64> more = {})
{
    std::vector<qint64> ticks;
    for (qint64 t = fromMs; t <= toMs; t += 50)
        ticks.push_back(t);
    ticks.insert(ticks.end(), more);
    return ticks;
}

TEST_F(RemoteLong, HoldsGiveOneLongPressAndRepeatsByElapsedTime)
{
    struct Case
    {
        const char *name;
        std::vector<qint64> ticks; // ms after the press
        std::optional<qint64> releaseAt;
        int longPresses;
        int repeatCount;
    };
    // Repeat counts are elapsed ms / 20 − 75, that is one per 20 ms past the 1500 ms threshold. At
    // 1.6 s that gives 80 − 75 = 5, and the uneven case ending at 2001 ms gives 100 − 75 = 25. One
    // late tick at 2.5 s catches up with 125 − 75 = 50. A release at 1650 ms stops at 82 − 75 = 7
    // even though ticks go on to 1800.
    const Case cases[] = {
        {"released before 1.5 s", every50(0, 1450, {1500, 1550}), 1499, 0, 0},
        {"exactly 1.5 s at a tick", every50(0, 1500), std::nullopt, 1, 0},
        {"1.6 s", every50(0, 1600), 1610, 1, 1600000 / 20000 - 75},
        {"uneven ticks", {0, 700, 1400, 1510, 1533, 1599, 1650, 2001}, std::nullopt, 1, 2001000 / 20000 - 75},
        {"tick delayed from 1.4 s to 2.5 s", every50(0, 1400, {2500}), std::nullopt, 1, 50},
        {"released at 1.65 s", every50(0, 1800), 1650, 1, 1650000 / 20000 - 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        longs.clear();
        repeats.clear();
        hold(KeyLeft, c.ticks, c.releaseAt);
        EXPECT_EQ(longs.count(), c.longPresses);
        EXPECT_EQ(repeats.count(), c.repeatCount);
        // This ends the hold for cases without a release; the second release in the other cases is
        // not counted by any expectation.
        release(KeyLeft);
    }
    ASSERT_FALSE(longs.isEmpty());
    EXPECT_EQ(longs.first(), (QList<QVariant>{kVid, kPid, QString("SN1"), int(KeyLeft)}));
    // Six presses log six downs, and the five cases that reach 1.5 s each log one long press.
    EXPECT_EQ(log.count(QtDebugMsg, "Remote down:"), 6);
    EXPECT_EQ(log.count(QtDebugMsg, "Long Pressed:"), 5);
}

TEST_F(RemoteLong, HoldIsForgottenAfterTwentySeconds)
{
    // 20000 ms of hold gives 1000 − 75 = 925 repeats, and the end of the hold is logged once.
    hold(KeyZoomIn, every50(0, 20000), std::nullopt);
    EXPECT_EQ(longs.count(), 1);
    EXPECT_EQ(repeats.count(), 20000000 / 20000 - 75);
    EXPECT_EQ(log.count(QtDebugMsg, "Long Over:"), 1);

    // Past the 20 s limit, further ticks add neither signal, yet the release is still logged as an
    // up.
    ticksEvery50(20050, 21000);
    release(KeyZoomIn);
    EXPECT_EQ(longs.count(), 1);
    EXPECT_EQ(repeats.count(), 20000000 / 20000 - 75);
    EXPECT_EQ(log.count(QtDebugMsg, "Remote up:"), 1);
}

TEST_F(RemoteLong, SecondPressRestartsAndAnyValueButUpIsAPress)
{
    hold(KeyUp, every50(0, 1000), std::nullopt);
    // The second press restarts the hold timer, so the long press comes at 2500 ms (1000 + 1500)
    // and not at 1500 ms.
    press(KeyUp); // again at 1 s, no release in between
    ticksEvery50(1050, 2450);
    EXPECT_EQ(longs.count(), 0);
    tickAt(2500);
    EXPECT_EQ(longs.count(), 1);
    release(KeyUp);

    start = clock.now() + 1000;
    at(0);
    // A value cast from 0 still starts a hold, since any value other than ValUp counts as a press.
    press(KeyDown, "SN1", static_cast<ValType>(0));
    ticksEvery50(0, 1500);
    EXPECT_EQ(longs.count(), 2);
}

TEST_F(RemoteLong, ReceiversHoldTheirKeysApart)
{
    // Serial numbers differing only in case are different receivers.
    press(KeyRight, "sn-a");
    press(KeyRight, "SN-A");
    press(KeyHome, "sn-a");
    ticksEvery50(0, 1500);
    ASSERT_EQ(longs.count(), 3);

    // Deleting receiver "sn-a" drops both of its held keys, one log line each, and leaves "SN-A"
    // alone.
    fsm.onRemoteDel(kVid, kPid, "sn-a");
    EXPECT_EQ(log.count(QtDebugMsg, "Remote del:"), 2);
    longs.clear();
    repeats.clear();
    // SN-A's hold began at 0, so ticks at 1550 and 1600 give 1600 / 20 − 75 = 5 repeats, all for
    // it.
    ticksEvery50(1550, 1600);
    ASSERT_EQ(repeats.count(), 5);
    for (const auto &signal : repeats) {
        EXPECT_EQ(snOf(signal), "SN-A");
        EXPECT_EQ(keyOf(signal), int(KeyRight));
    }
    // An unknown serial number removes nothing and logs nothing.
    fsm.onRemoteDel(kVid, kPid, "sn-b");
    EXPECT_EQ(log.count(QtDebugMsg, "Remote del:"), 2);
}

TEST_F(RemoteLong, SeveralKeysSignalInKeyOrder)
{
    struct Held
    {
        unsigned short vid, pid;
        QString sn;
        KeyType key;
    };
    // In the order expected: ids, then serial number code unit by code unit
    // (upper case first, prefix first), then key as a number.
    const Held expected[] = {
        {0x0001, 0xFFFF, "z", KeyHome},   {0x328F, 0x0001, "b", KeyHome},  {0x328F, 0x00DB, "B", KeyDevice4},
        {0x328F, 0x00DB, "a", KeyRestore}, {0x328F, 0x00DB, "a", KeyZoomIn}, {0x328F, 0x00DB, "ab", KeyRestore},
        {0xFFFF, 0x0000, "", KeyUp},
    };
    // Keys are pressed out of order, so the order of the signals can only come from the machine's
    // own sort.
    for (int i : {4, 0, 6, 2, 5, 1, 3})
        fsm.remoteEventTrigger(expected[i].vid, expected[i].pid, expected[i].sn, expected[i].key, ValDown);
    ticksEvery50(0, 1500);
    ASSERT_EQ(longs.count(), int(std::size(expected)));
    for (int i = 0; i < longs.count(); ++i) {
        SCOPED_TRACE(i);
        const Held &h = expected[i];
        EXPECT_EQ(longs.at(i), (QList<QVariant>{h.vid, h.pid, h.sn, int(h.key)}));
    }
}

// The program's machine lives until the process exits, after the
// application object.
TEST(RemoteLongInstance, OneMachinePerProcess)
{
    LogCapture log;
    RemoteLongFsm *fsm = RemoteLongFsm::getInstance();
    EXPECT_EQ(fsm, RemoteLongFsm::getInstance());
    fsm->initialize();
    EXPECT_EQ(log.count(QtDebugMsg, "RemoteLongFsm initialize"), 1);
}

} // namespace
