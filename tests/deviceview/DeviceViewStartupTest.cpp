// The device view controller made when the model manager first lists
// cameras plugged in before it: what it builds at its first start, and the
// normal list it falls back to. Each test needs the process's first model
// manager and camera set, so these run one process per test.

#include "DeviceViewOperationsSupport.h"

namespace {

using namespace operations_test;

using DeviceViewStartupTest = DeviceViewOperationsTest;

TEST_F(DeviceViewStartupTest, LastDeviceLeavingASceneSwitchesToTheNormalList)
{
    // Plugged before the model manager is made, so its normal list holds it.
    const Plugged a = plug(0x00C0, "A1");
    C &c = controller();
    ASSERT_EQ(model()->getDeviceSettingMap().size(), 1);
    Access::activeScene(c) = 2;
    Access::deviceListChanged(c, {unattached(1, "192_13455_Z")});

    Trace trace(c);
    Access::deviceListChanged(c, {});
    EXPECT_EQ(Access::activeScene(c), 0);
    EXPECT_EQ(trace.lines.count("active 0"), 1);
    EXPECT_EQ(trace.lines.count("allRemoved"), 0);
    ASSERT_EQ(Access::devices(c).keys(), QList<quint32>{1});
    EXPECT_EQ(Access::devices(c)[1].deviceIndex, a.index);
    EXPECT_EQ(c.getControledDeviceIndex(), a.index);
}

TEST_F(DeviceViewStartupTest, LastDeviceLeavingASceneWithAnEmptyNormalList)
{
    C &c = controller();
    ASSERT_TRUE(model()->getDeviceSettingMap().isEmpty());
    struct Case
    {
        const char *name;
        bool recording;
        int activeAfter;
        int switches;
    };
    const Case cases[] = {
        {"the switch rebuilds nothing", false, 0, 1},
        {"a recording refuses the switch", true, 2, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Access::activeScene(c) = 2;
        Access::isRecording(c) = false;
        Access::deviceListChanged(c, {unattached(1, "192_13455_Z", true)});
        Access::setControlled(c, 7);
        Access::previewed(c) = {7};
        Access::isRecording(c) = test.recording;
        Access::isRecordFollowControlled(c) = true;

        Trace trace(c);
        Access::deviceListChanged(c, {});
        EXPECT_EQ(Access::activeScene(c), test.activeAfter);
        EXPECT_EQ(trace.lines.count("active 0"), test.switches);
        EXPECT_EQ(trace.lines.count("allRemoved"), 0);
        EXPECT_TRUE(Access::devices(c).isEmpty());
        EXPECT_EQ(c.getControledDeviceIndex(), 7u);
        EXPECT_EQ(Access::previewed(c), QList<quint32>{7});
        EXPECT_TRUE(Access::isDeviceConnected(c));
    }
}

TEST_F(DeviceViewStartupTest, ConstructionWithDevicesAlreadyListed)
{
    const Plugged a = plug(0x00C0, "A1");
    const Plugged b = plug(0x00C0, "B2");
    C &c = controller();

    EXPECT_EQ(Access::activeScene(c), 0);
    EXPECT_FALSE(c.isSceneActive());
    EXPECT_EQ(Access::scenes(c).keys(), (QList<int>{0, 2}));
    EXPECT_EQ(Access::scenes(c)[0].devicesCount, 2);
    const DeviceMap &map = Access::devices(c);
    ASSERT_EQ(map.keys(), (QList<quint32>{1, 2}));
    EXPECT_EQ(map[1].deviceIndex, a.index);
    EXPECT_EQ(map[2].deviceIndex, b.index);
    EXPECT_EQ(c.getControledDeviceIndex(), a.index);
    EXPECT_EQ(Access::previewed(c), QList<quint32>{a.index});
    EXPECT_TRUE(Access::isDeviceConnected(c));
    EXPECT_TRUE(Access::isBaseViewExtended(c));

    // While a scene is active the normal list rebuilds nothing.
    Access::activeScene(c) = 2;
    emit model()->sigDeviceSettingMapChanged({{1, listed(1, b)}});
    EXPECT_EQ(map.keys(), (QList<quint32>{1, 2}));
    EXPECT_EQ(map[1].deviceIndex, a.index);

    // The model manager asks the controller: its per-device view settings
    // stay as they are while a scene is active.
    Access::activeScene(c) = 0;
    c.setActiveScene(2);
    model()->updateRotationType(a.key, 3);
    EXPECT_EQ(model()->getRotationType(a.key), 0);
    c.setActiveScene(0);
    model()->updateRotationType(a.key, 3);
    EXPECT_EQ(model()->getRotationType(a.key), 3);
}

} // namespace
