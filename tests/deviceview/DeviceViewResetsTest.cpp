// The device view controller's resets and restores against simulated
// cameras under the real USB device manager: what reaches the cameras, in
// which order, and the completions that come back.

#include "ViewFixture.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "support/FakeV4l2Device.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <functional>
#include <optional>
#include <vector>

using namespace deviceview_test;
using tavro::test::FakeHidCommand;
using tavro::test::HidBytes;

namespace {

class DeviceViewResetsTest : public ViewFixture
{
protected:
    // Runs the fixture's own setup first, then logs every reset completion as "reset <type>" and
    // every UVC change as "uvc <serial> <key>" into trace. The lambdas are bound to context_, so
    // they disconnect when the fixture is destroyed.
    void SetUp() override
    {
        ViewFixture::SetUp();
        QObject::connect(c, &C::sigResetComplete, &context_,
                         [this](C::ResetType type) { trace << QStringLiteral("reset %1").arg(type); });
        QObject::connect(c, &C::sigUvcChanged, &context_, [this](uint index, FilterParamKey key, UVCParameter) {
            trace << QStringLiteral("uvc %1 %2").arg(nameOf(index)).arg(int(key));
        });
    }

    // Turns a device index back into its camera's serial for the trace lines. An index that
    // matches no camera, such as 999, shows as "?".
    QString nameOf(uint index) const
    {
        for (const Camera &camera : cameras) {
            if (camera.index == index)
                return QString::fromStdString(camera.serial);
        }
        return QStringLiteral("?");
    }

    // Reads the camera's zoom and focus into its map, so that a restore has
    // their ranges; clears the trace.
    void loadZoomAndFocus(const Camera &camera)
    {
        c->getUvc(FilterParamKey::Zoom, camera.index);
        c->getUvc(FilterParamKey::Focus, camera.index);
        // The reads run on the runner, so it has to be drained before the map can be checked. The
        // Zoom entry must be there for a later restore to find the zoom range.
        ASSERT_TRUE(Access::drainRunner(*c, kWaitMs));
        ASSERT_TRUE(Access::deviceConfig(*c, camera.index).uvcParamsMap.contains(FilterParamKey::Zoom));
        // Clearing here keeps the "uvc" lines from these reads out of whatever the caller checks
        // next.
        trace.clear();
    }

    void drain() { ASSERT_TRUE(Access::drainRunner(*c, kWaitMs)); }

    // Gives, in write order, every value the camera received for that control id. Tests take its
    // size before an action and compare it afterwards to count the new writes.
    std::vector<std::int32_t> writes(const Camera &camera, std::uint32_t id)
    {
        return Rig::instance().writes(camera, id);
    }

    // Completions and UVC changes in arrival order, in the format built in SetUp. Tests clear it
    // before each action they check.
    QStringList trace;

private:
    // Only receives the connections made in SetUp, so they live exactly as long as the fixture.
    QObject context_;
};

// Lists the sync-queue entries of one device as "step=value", keeping queue order and skipping
// other devices. A device with nothing pending gives an empty list.
QStringList pendingOf(C &c, quint32 index)
{
    QStringList steps;
    for (const C::HidSyncEntry &entry : Access::hidSyncQueue(c)) {
        if (entry.deviceIndex == index)
            steps << QStringLiteral("%1=%2").arg(entry.step).arg(entry.value);
    }
    return steps;
}

TEST_F(DeviceViewResetsTest, FactoryResetNotice)
{
    Rig::instance().setRoll(roll(), 2);
    QSignalSpy light(c, &C::sigSetLightMode);
    QSignalSpy flips(c, &C::sigGetReverseSta);
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();

    // Nothing while the firmware is upgraded.
    Access::setUpgradeMode(*c, true);
    emit bus->sigUvcReset(int(roll().index));
    // Draining before checking means the empty results show that nothing was sent at all, not
    // merely that it had not been sent yet.
    drain();
    EXPECT_TRUE(writes(roll(), V4L2_CID_BRIGHTNESS).empty());
    EXPECT_TRUE(Rig::instance().rollWrites(roll()).empty());
    EXPECT_TRUE(trace.isEmpty());
    EXPECT_EQ(light.count(), 0);
    Access::setUpgradeMode(*c, false);

    // A camera that keeps its flips in the roll control also gets its
    // picture upright and the light mode.
    emit bus->sigUvcReset(int(roll().index));
    // This is checked without a drain, so the default writes, the flip signal and the light mode
    // have to happen while the signal is being handled.
    EXPECT_FALSE(writes(roll(), V4L2_CID_BRIGHTNESS).empty());
    // Every control to its default, then the picture upright.
    EXPECT_EQ(Rig::instance().rollWrites(roll()), (std::vector<int>{0, 0}));
    ASSERT_EQ(flips.count(), 1);
    EXPECT_EQ(flips.at(0).at(0).value<ReverseType>(), ReverseType::Normal);
    EXPECT_FALSE(flips.at(0).at(1).toBool());
    EXPECT_EQ(light.count(), 1);
    EXPECT_EQ(trace.value(0), "reset 3");

    // Another camera does not.
    emit bus->sigUvcReset(int(b().index));
    EXPECT_FALSE(writes(b(), V4L2_CID_BRIGHTNESS).empty());
    EXPECT_EQ(light.count(), 1);
    EXPECT_EQ(flips.count(), 1);
    // Work queued by the second reset is drained before the test ends.
    drain();
}

TEST_F(DeviceViewResetsTest, TabsResetQueuesTheImageFocusAndFilterRestores)
{
    // One case per row: the camera's position in cameras, whether it keeps its HID control, and
    // the completion types expected once the queues are worked off.
    struct Row
    {
        const char *name;
        int camera;
        bool withHid;
        QStringList completions; // after the immediate "reset 3"
    };
    const Row rows[] = {
        // Its assistants report when its chain is answered.
        {"chained camera", 0, true, {"reset 1"}},
        {"roll camera", 2, true, {"reset 0", "reset 2", "reset 1"}},
        {"without HID control", 2, false, {"reset 0", "reset 2", "reset 1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Camera &camera = cameras[std::size_t(row.camera)];
        // The erase is never undone, so a row without HID control must come after every row that
        // needs the control for the same camera.
        if (!row.withHid)
            Access::hidControls(*c).erase(camera.index);
        trace.clear();
        QMetaObject::invokeMethod(c, "onResetTabs", Q_ARG(uint, camera.index));
        // Only "reset 3" is there right away. The other completions arrive only after the runner
        // is drained and pending events are processed.
        EXPECT_EQ(trace, QStringList{"reset 3"});
        drain();
        QCoreApplication::processEvents();
        QStringList completions;
        // Only the "reset" lines are compared. The "uvc" lines from the restores are left out,
        // because this row checks completions alone.
        for (const QString &line : std::as_const(trace)) {
            if (line.startsWith("reset"))
                completions << line;
        }
        EXPECT_EQ(completions, QStringList{"reset 3"} + row.completions);
    }

    // A device that is not listed is left alone.
    trace.clear();
    QMetaObject::invokeMethod(c, "onResetTabs", Q_ARG(uint, 999u));
    drain();
    EXPECT_TRUE(trace.isEmpty());
}

// Answers as a camera does for the steps of a focus restore's chain: a set
// with its status (after the type byte where the command carries one), a
// query with a value.
std::optional<HidBytes> answerChainStep(const FakeHidCommand &command)
{
    const HidBytes &head = command.head;
    // This byte is echoed back in the answers that carry one. With an empty payload it is 0.
    const std::uint8_t first = command.payload.empty() ? 0 : command.payload[0];
    if (head == HidBytes{9, 2, 1, 1})
        return HidBytes{0, 0, 0, 0};
    if (head == HidBytes{9, 4, 0, 2})
        return HidBytes{0, 0, 0, 0, 0};
    if (head == HidBytes{9, 4, 2, 1})
        return HidBytes{first, 1};
    if (head == HidBytes{9, 4, 2, 0} || head == HidBytes{9, 4, 0, 7} || head == HidBytes{9, 4, 0, 8})
        return HidBytes{first, 0};
    // Each of these heads is answered with a single status byte.
    for (const HidBytes &set : {HidBytes{9, 2, 1, 0}, HidBytes{9, 4, 0, 1}, HidBytes{9, 4, 0, 3}, HidBytes{9, 4, 0, 13}}) {
        if (head == set)
            return HidBytes{0};
    }
    // Any other head gets no answer from this handler.
    return std::nullopt;
}

TEST_F(DeviceViewResetsTest, AChainedCamerasFocusRestoreEndsWhenItsChainIsAnswered)
{
    a().hid->setHandler(&answerChainStep);
    QSignalSpy ended(c, &C::sigResetComplete);
    c->restoreDefaultFocus(a().index, true);
    // The completion only comes once the handler has answered every step of the chain. The wait
    // fails after kWaitMs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.contains("reset 2"); }, kWaitMs));
    // An empty list shows that no step of this camera was left in the sync queue.
    EXPECT_TRUE(pendingOf(*c, a().index).isEmpty());
    // Privacy time, palm gesture on, automatic flip off, focus and metering
    // centred, focus unlocked: each sent once its step before was answered.
    QStringList sets;
    // Only the set commands are kept and queries are dropped, so the exact order of the sets can
    // be compared.
    for (const QString &command : commands(a())) {
        if (command.startsWith("09 02 01 00") || command.startsWith("09 04 02 00") ||
            command.startsWith("09 04 00 08") || command.startsWith("09 04 00 01") ||
            command.startsWith("09 04 00 03") || command.startsWith("09 04 00 0d"))
            sets << command;
    }
    EXPECT_EQ(sets, (QStringList{"09 02 01 00 | 00 00 00 00", "09 04 02 00 | 02 01", "09 04 00 08 | 04 00",
                                 "09 04 00 01 | 00 00 00 00 00", "09 04 00 03 | 00 00 00 00 00",
                                 "09 04 00 0d | 00"}));
}

TEST_F(DeviceViewResetsTest, RestoresWriteTheZoomBeforeTheirHidWork)
{
    using C = VXDeviceViewController;
    // Each camera's map then holds a zoom range, and the restores use its minimum.
    for (const Camera &camera : cameras)
        loadZoomAndFocus(camera);
    const QString R = QString::fromStdString(roll().serial);
    const QString A = QString::fromStdString(a().serial);
    struct Row
    {
        const char *name;
        std::function<void(C &)> restore;
        QStringList trace;
        quint32 device;
        QStringList pending;
    };
    const quint32 ia = a().index;
    const quint32 ir = roll().index;
    const Row rows[] = {
        {"focus of the roll camera", [ir](C &c) { c.restoreDefaultFocus(ir, true); },
         {"uvc " + R + " 11", "uvc " + R + " 10", "reset 2"}, ir, {"99=1"}},
        {"PTZ, pending kept", [ia](C &c) { c.restorePtzControl(ia, false); }, {"uvc " + A + " 10", "reset 2"}, ia,
         {"99=1", "16=0", "3=0", "4=0", "5=0", "6=0", "0=0"}},
        {"PTZ, pending cleared", [ia](C &c) { c.restorePtzControl(ia, true); }, {"uvc " + A + " 10", "reset 2"}, ia,
         {"16=0", "3=0", "4=0", "5=0", "6=0", "0=0"}},
        {"PTZ of the main page", [](C &c) { c.restorePtzControlForMainPage(); }, {"uvc " + A + " 10"}, ia,
         {"16=0", "14=0"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The queue is seeded with a step-99 entry for the row's device to show whether the
        // restore keeps or clears earlier pending steps. For example, "PTZ, pending kept" still
        // lists "99=1" ahead of its own steps, while "pending cleared" does not.
        Access::setHidSyncQueue(*c, {{row.device, 99, 1}});
        // The baseline count lets the check after the drain look only at the write this restore
        // makes.
        const std::size_t zoomWrites = writes(row.device == ia ? a() : roll(), V4L2_CID_ZOOM_ABSOLUTE).size();
        trace.clear();
        row.restore(*c);
        drain();
        QCoreApplication::processEvents();
        // The comparison is exact, so the zoom's "uvc" lines have to come before any completion.
        EXPECT_EQ(trace, row.trace);
        EXPECT_EQ(pendingOf(*c, row.device), row.pending);
        // Fully out: the camera's own minimum.
        const std::vector<std::int32_t> zoom = writes(row.device == ia ? a() : roll(), V4L2_CID_ZOOM_ABSOLUTE);
        // Each restore must make exactly one new zoom write, and its value must be 0.
        ASSERT_EQ(zoom.size(), zoomWrites + 1);
        EXPECT_EQ(zoom.back(), 0);
    }

    // A device that is not listed gets no zoom write.
    trace.clear();
    c->restorePtzControl(999, true);
    drain();
    QCoreApplication::processEvents();
    // For an unlisted device the completion still arrives, but no "uvc" line comes before it.
    EXPECT_EQ(trace, QStringList{"reset 2"});
}

TEST_F(DeviceViewResetsTest, RemoteResetBringsTheWholeViewBack)
{
    // The model stores rotation and flips under the camera's serial.
    const QString key = QString::fromStdString(a().serial);
    VXModelManager *model = VXModelManager::getInstance();
    loadZoomAndFocus(a());
    c->setScalingFactor(1.5, false, true, 0);
    model->updateRotationType(key, 2);
    model->updateHorizontalFlip(key, true);
    model->updateVerticalFlip(key, true);
    c->setIsMuteMonitor(true, false);
    // This is set to false so the reset can be seen putting it back to true.
    Access::isBaseViewExtended(*c) = false;
    // The spies are made after the setup calls, so they count only what the remote reset emits.
    QSignalSpy rotation(c, &C::sigSetRotationType);
    QSignalSpy horizontal(c, &C::sigHorizontalFlipToggled);
    QSignalSpy vertical(c, &C::sigVerticalFlipToggled);
    QSignalSpy muted(c, &C::sigIsMuteMonitorChanged);
    const std::size_t zoomWrites = writes(a(), V4L2_CID_ZOOM_ABSOLUTE).size();

    emit RemoteControl::getInstance()->sigResetRemote(0);
    // These are checked before any drain, so the view state is restored while the signal is being
    // handled. The zoom write and the motor commands are checked only after the drain.
    EXPECT_EQ(trace.value(0), "reset 3");
    EXPECT_DOUBLE_EQ(c->getScalingFactor(), 1.0);
    EXPECT_EQ(model->getRotationType(key), 0);
    EXPECT_FALSE(model->getHorizontalFlip(key));
    EXPECT_FALSE(model->getVerticalFlip(key));
    ASSERT_EQ(rotation.count(), 1);
    EXPECT_EQ(rotation.at(0).at(0).toInt(), 0);
    ASSERT_EQ(horizontal.count(), 1);
    EXPECT_FALSE(horizontal.at(0).at(0).toBool());
    ASSERT_EQ(vertical.count(), 1);
    EXPECT_FALSE(vertical.at(0).at(0).toBool());
    ASSERT_EQ(muted.count(), 1);
    EXPECT_FALSE(muted.at(0).at(0).toBool());
    EXPECT_FALSE(Access::audio(*c).isMuteMonitor);
    EXPECT_TRUE(Access::isBaseViewExtended(*c));

    drain();
    EXPECT_EQ(writes(a(), V4L2_CID_ZOOM_ABSOLUTE).size(), zoomWrites + 1);
    QStringList motors;
    for (const QString &command : sentBefore(a())) {
        if (command.startsWith("09 63 01"))
            motors << command;
    }
    // The list is compared exactly, so the tilt command must be sent before the pan command, and
    // each only once.
    EXPECT_EQ(motors, (QStringList{kTiltHome, kPanHome}));
}

TEST_F(DeviceViewResetsTest, HidResetActsOnTheNamedOrTheControlledCamera)
{
    // The commands that every HID reset must send, in this order.
    const QStringList reset = {
        "09 04 00 01 | 00 00 00 00 00", "09 04 00 03 | 00 00 00 00 00", "09 04 00 0d | 00",
        "09 04 00 0b | 00 00 00 00 00", "09 04 00 09 | 00",             "09 05 00 03 | 02",
    };
    // With no index given, the commands reach a() and nothing reaches b().
    QMetaObject::invokeMethod(c, "onHidReset");
    EXPECT_EQ(sentBefore(a()), reset);
    EXPECT_TRUE(sentBefore(b()).isEmpty());

    // The records are cleared so that each case sees only the commands it causes.
    a().hid->clearRecords();
    b().hid->clearRecords();
    QMetaObject::invokeMethod(c, "onHidReset", Q_ARG(uint, b().index));
    EXPECT_EQ(sentBefore(b()), reset);
    EXPECT_TRUE(sentBefore(a()).isEmpty());

    a().hid->clearRecords();
    // An index that is not listed sends nothing.
    QMetaObject::invokeMethod(c, "onHidReset", Q_ARG(uint, 999u));
    EXPECT_TRUE(sentBefore(a()).isEmpty());
}

} // namespace
