// The device page's module tree as the controlled camera supports it, over
// the real registry, module tree and capability table.

#include "DevicePageVMSupport.h"

#include "app/code/view_model/device/DeviceModuleConfigVM.h"


#include <memory>

using namespace device_page_test;

namespace {

// "group: child child ..." per published group.
QStringList outline(const QList<QVariantMap> &groups)
{
    QStringList lines;
    for (const QVariantMap &group : groups) {
        QStringList children;
        for (const QVariant &child : group.value("children").toList())
            children.append(child.toMap().value("value").toString());
        lines.append(group.value("value").toString() + ": " + children.join(' '));
    }
    return lines;
}

DeviceModuleConfig node(const char *value, std::uint64_t mask, QList<DeviceModuleConfig> children = {})
{
    DeviceModuleConfig module =
        DeviceModuleManage::addModule(QString::fromLatin1(value), mask, CapabilityMatch::All, QString(), QString());
    module.setChildren(children);
    return module;
}

} // namespace

// Each case pairs a device type with the expected outline of its groups, checked against the tree
// the module manager holds. The last case, 0xFFFF, expects an empty list rather than a fallback
// tree.
TEST(DeviceModuleConfigVM, EachTypeGetsTheGroupsAndModulesItsCapabilitiesAllow)
{
    // With the registry fresh and no camera plugged, nothing is controlled, so the published list
    // starts empty before any type is asked for.
    startFreshBareRegistry();
    DeviceModuleConfigVM vm;
    EXPECT_TRUE(vm.controlledDeviceModules().isEmpty()) << "no controlled device";
    const QList<DeviceModuleConfig> tree = DeviceModuleManage::getInstance()->getModules();
    // Children are listed in tree order. 0x116 and 0xDD share the view group but differ in their
    // assistance and status modules. 0xDB keeps only the wired status module, and 0xFFFF keeps
    // nothing.
    const struct
    {
        int type;
        QStringList groups;
    } cases[] = {
        {0x116,
         {"view: deviceMode cloudControl presetPos",
          "effects: focusMode focus uvcParamExposure uvcAdvanceAntiFlicker uvcParamColor uvcAdvanceTitle "
          "uvcAdvanceLowLight effectsRestore",
          "assistance: microphoneWired audioMode autoPrivacy gestureControl ledIndicatorBrightness",
          "status: wiredDeviceStatus"}},
        {0xDD,
         {"view: deviceMode cloudControl presetPos",
          "effects: meter uvcParamExposure uvcAdvanceAntiFlicker uvcParamColor uvcAdvanceTitle uvcAdvanceHDR "
          "effectsRestore",
          "assistance: microphoneWireless gestureControl autoRotate sdRecordingQty powerOnWhenUsbConnect "
          "autoPowerOff ledIndicatorBrightness singleClickSetOfPower",
          "status: deviceInfo wifiInfo sdInfo deviceRemove"}},
        {0xFC,
         {"effects: meter focusMode focus uvcParamExposure uvcAdvanceAntiFlicker uvcParamColor uvcAdvanceTitle "
          "effectsRestore",
          "advanced: colorGradingSimple detailEnhancement",
          "assistance: microphoneWired unionRemote cameraDirection hdmiOutput", "status: wiredDeviceStatus"}},
        {0xDB, {"status: wiredDeviceStatus"}},
        {0xFFFF, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Connected and Init are checked against the same expectation, so for these types the
        // connection state never changes which groups or modules survive.
        for (ConnectedSta sta : {ConnectedSta::Connected, ConnectedSta::Init}) {
            const QList<QVariantMap> groups = vm.getModulesByDeviceType(tree, DeviceType(c.type), sta);
            EXPECT_EQ(outline(groups), c.groups);
            for (const QVariantMap &group : groups) {
                // QVariantMap keys come back sorted, so the five keys of every group are compared
                // in alphabetical order.
                EXPECT_EQ(group.keys(), (QStringList{"children", "fixedBottom", "icon", "label", "value"}));
                // The icon path is built from the group's value: a group "status" expects
                // ".../device_opt/status.svg".
                EXPECT_EQ(group.value("icon").toString(),
                          "qrc:res2/data/image/icon/device_page/device_opt/" + group.value("value").toString() +
                              ".svg");
                EXPECT_FALSE(group.value("label").toString().isEmpty());
                EXPECT_EQ(group.value("fixedBottom"), QVariant(false));
                for (const QVariant &child : group.value("children").toList()) {
                    const QVariantMap module = child.toMap();
                    // Every module below a group has the same shape: an empty label, the bare icon
                    // "qrc", fixedBottom false and an empty children list.
                    EXPECT_EQ(module.value("label"), QVariant(QString()));
                    EXPECT_EQ(module.value("icon"), QVariant("qrc"));
                    EXPECT_EQ(module.value("fixedBottom"), QVariant(false));
                    EXPECT_EQ(module.value("children"), QVariant(QVariantList()));
                }
            }
        }
    }
    // Labels are the groups' translation keys.
    EXPECT_EQ(vm.getModulesByDeviceType(tree, DeviceType(0xDB), ConnectedSta::Connected)[0].value("label"),
              QVariant("Status"));
}

// Nested nodes with hand-set masks show that a node survives because of what its children keep,
// not because of its own mask.
TEST(DeviceModuleConfigVM, AGroupIsDecidedByItsChildrenAtEveryLevel)
{
    startFreshBareRegistry();
    DeviceModuleConfigVM vm;
    // Type 0xDB has the wired-status bit (26) but not the information bit (27).
    DeviceModuleConfig unsupported = node("unsupported", 0, {node("info", CAP_DEVICE_INFO)});
    // This node matches type 0xDB on its own through Any on the wired-status bit. It must still
    // vanish, because its only child needs the information bit.
    unsupported.setCapability(CAP_WIRED_DEVICE_STATUS, CapabilityMatch::Any);
    // Under "outer", "info" fails. "inner" needs the information bit itself, yet it is kept
    // because its child "wired" passes. The last "wired" passes directly, which gives "outer:
    // inner wired".
    const QList<DeviceModuleConfig> tree{
        unsupported,
        node("outer", 0,
             {node("info", CAP_DEVICE_INFO), node("inner", CAP_DEVICE_INFO, {node("wired", CAP_WIRED_DEVICE_STATUS)}),
              node("wired", CAP_WIRED_DEVICE_STATUS)}),
    };
    const QList<QVariantMap> groups = vm.getModulesByDeviceType(tree, DeviceType(0xDB), ConnectedSta::Connected);
    ASSERT_EQ(outline(groups), (QStringList{"outer: inner wired"}));
    // The first child of "outer" is "inner". Its own children are outlined to show that the
    // pruning went one level deeper.
    const QVariantMap inner = groups[0].value("children").toList()[0].toMap();
    EXPECT_EQ(outline({inner}), (QStringList{"inner: wired"}));
}

// The view model follows the registry's controlled device. It republishes on record updates for
// that device only, and only where the type or state changed.
TEST(DeviceModuleConfigVM, FollowsTheControlledDevicesTypeAndState)
{
    startFreshBareRegistry();
    // Two registered cameras with types 0x116 and 0xDD. GIMBAL is controlled before the view model
    // exists.
    registry().addVideoDevice(cameraRecord("GIMBAL", 0x116, 5));
    registry().addVideoDevice(cameraRecord("WIRELESS", 0xDD, 6));
    control("GIMBAL", 5);
    // A device controlled at start-up gets its tree at once.
    DeviceModuleConfigVM vm;
    const QList<QVariantMap> gimbal = vm.controlledDeviceModules();
    // Four groups matches the 0x116 case of the first test, so the tree is built in the
    // constructor.
    ASSERT_EQ(gimbal.size(), 4);
    // The spy starts after construction, so only changes made from here are counted.
    QSignalSpy published(&vm, &DeviceModuleConfigVM::controlledDeviceModulesChanged);

    // Switching control to the 0xDD camera publishes exactly once, with its four groups.
    control("WIRELESS", 6);
    ASSERT_EQ(published.size(), 1);
    const QList<QVariantMap> wireless = vm.controlledDeviceModules();
    EXPECT_EQ(outline(wireless).last(), "status: deviceInfo wifiInfo sdInfo deviceRemove");

    // Updates of the controlled record: an alias leaves the list alone; a
    // connection state republishes the same list; a type change a new one.
    VideoDeviceInfo device = *registry().getVideoDeviceByKey("WIRELESS");
    // A changed custom name alone is not a reason to publish.
    device.setCustomDeviceName("Desk");
    ASSERT_TRUE(registry().updateVideoDeviceByKey("WIRELESS", device));
    EXPECT_EQ(published.size(), 1);
    device.setConnectedSta(ConnectedSta::Init);
    // The state change republishes, and the list stays equal to the earlier one for 0xDD.
    ASSERT_TRUE(registry().updateVideoDeviceByKey("WIRELESS", device));
    EXPECT_EQ(published.size(), 2);
    EXPECT_EQ(vm.controlledDeviceModules(), wireless);
    device.setDeviceType(DeviceType(0xDB));
    // Changing the type to 0xDB republishes with only the wired status group.
    ASSERT_TRUE(registry().updateVideoDeviceByKey("WIRELESS", device));
    EXPECT_EQ(published.size(), 3);
    EXPECT_EQ(outline(vm.controlledDeviceModules()), (QStringList{"status: wiredDeviceStatus"}));
    // The state slot is there for callers; the registry's own state signal
    // is not connected to it (its record update already republishes).
    registry().updateDeviceConnectedSta("WIRELESS", ConnectedSta::Connected);
    // The count stays at three: a direct state update on the registry does not reach the view
    // model.
    EXPECT_EQ(published.size(), 3);

    // Another device's update, or a controlled device without a record,
    // keeps what is published.
    VideoDeviceInfo other = *registry().getVideoDeviceByKey("GIMBAL");
    other.setDeviceType(DeviceType(0xDD));
    // GIMBAL is no longer controlled, so its type change is ignored.
    ASSERT_TRUE(registry().updateVideoDeviceByKey("GIMBAL", other));
    // GHOST has no registry record. Controlling it leaves the last published 0xDB list in place.
    control("GHOST", 99);
    EXPECT_EQ(published.size(), 3);
    EXPECT_EQ(outline(vm.controlledDeviceModules()), (QStringList{"status: wiredDeviceStatus"}));
}

// QML reads the list property as a JS array of maps. It can index groups and their children
// directly.
TEST(DeviceModuleConfigVM, QmlWalksTheTree)
{
    startFreshBareRegistry();
    registry().addVideoDevice(cameraRecord("WIRELESS", 0xDD, 6));
    control("WIRELESS", 6);
    DeviceModuleConfigVM vm;
    QQmlEngine engine;
    // The view model is published as a context property named deviceModuleConfigVM. For 0xDD,
    // index 3 is the status group.
    const std::unique_ptr<QObject> object = createInQml(engine, "deviceModuleConfigVM", &vm, R"(
        import QtQml
        QtObject {
            property int groups: deviceModuleConfigVM.controlledDeviceModules.length
            property string lastGroup: deviceModuleConfigVM.controlledDeviceModules[3].label
            property string firstModule: deviceModuleConfigVM.controlledDeviceModules[3].children[0].value
        }
    )");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("groups").toInt(), 4);
    // With no translation loaded, the label is the group's translation key "Status".
    EXPECT_EQ(object->property("lastGroup").toString(), "Status");
    EXPECT_EQ(object->property("firstModule").toString(), "deviceInfo");
}
