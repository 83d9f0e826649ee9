// The device page's one-shot settings (HDMI orientation, HDR and
// multi-spectral colour), the UVC view model's locks and Sonix persistence,
// and every image setting without a controlled camera.

#include "UvcConfigVMSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/view_model/device/DetailEnhancementVM.h"
#include "app/code/view_model/device/HdmiOutputVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <linux/videodev2.h>

using namespace uvc_vm_test;
using tavro::test::LogCapture;
using namespace VXHidCmdHelper;

namespace {

// A registered camera that is not plugged in.
VideoDeviceInfo record(const QString &key, int type, int index)
{
    // Unlike the device page helper's cameraRecord, this record has no name, package number or
    // firmware. Only key, type, USB connection, state and index are set.
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(type));
    device.setConnectedType(ConnectedType::USB_CONNECTED);
    device.setConnectedSta(ConnectedSta::Connected);
    device.setDeviceIndex(index);
    return device;
}

} // namespace

// The orientation list is the same with or without a camera. Each choice goes out as a HID command
// whose value is its key.
TEST(HdmiOutputVM, OffersTheFiveOrientationsAndSendsTheChosenOneAsItsByte)
{
    const OwnCameras own;
    HdmiOutputVM hdmi;
    // The keys run from 0 to 4 in list order, so Rotate270 carries key 4. That is the value
    // expected in both HDMI direction commands.
    const QVariantList expected{
        QVariantMap{{"key", 0}, {"labelKey", "HdmiOrientationAuto"}},
        QVariantMap{{"key", 1}, {"labelKey", "HdmiOrientationRotate0"}},
        QVariantMap{{"key", 2}, {"labelKey", "HdmiOrientationRotate90"}},
        QVariantMap{{"key", 3}, {"labelKey", "HdmiOrientationRotate180"}},
        QVariantMap{{"key", 4}, {"labelKey", "HdmiOrientationRotate270"}},
    };
    EXPECT_EQ(hdmi.orientationList(), expected) << "whatever the camera";

    const Camera camera = bed().add(kSwitchingCamera, "HDMI");
    EXPECT_EQ(hdmi.orientationList(), expected);
    LogCapture log;
    DetailEnhancementVM detail;
    // Setting the same orientation twice sends the command twice, because the view model does not
    // drop repeats.
    hdmi.setOrientation(HdmiOutputVM::Rotate270);
    hdmi.setOrientation(HdmiOutputVM::Rotate270);
    detail.setMultiSpectral(true);
    detail.setHdr(true);
    detail.setHdr(false);
    // Commands from the HDMI and detail view models reach the camera in call order. HDR true then
    // false becomes values 1 then 0.
    EXPECT_EQ(hidCommands(camera), (QStringList{hidCommand(CMD_SET_HDMI_VIDEO_DIR_VAL, 4), hidCommand(CMD_SET_HDMI_VIDEO_DIR_VAL, 4),
                                             hidCommand(CMD_SET_MULTI_SPECTRAL_FUNC_VAL, 1),
                                             hidCommand(CMD_SET_HDR_STA_VAL, 1), hidCommand(CMD_SET_HDR_STA_VAL, 0)}));
    EXPECT_EQ(log.count(QtInfoMsg, "[HdmiOutputVM] setOrientation: Rotate270"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "[DetailEnhancementVM] setMultiSpectral: true"), 1);
    // Only the second HDR call is counted in the log. Each call logs its own value, so "setHdr:
    // false" appears once.
    EXPECT_EQ(log.count(QtInfoMsg, "[DetailEnhancementVM] setHdr: false"), 1);
}

TEST(ImageSettings, WithoutAControlledCameraNothingIsSent)
{
    const OwnCameras own;
    // Plugged in, but not registered: no camera is controlled.
    const Camera unlisted = bed().add(kSwitchingCamera, "LOOSE", false);
    // The plugged camera is not in the registry, so the registry reports no controlled key.
    ASSERT_TRUE(registry().getControlledDeviceKey().isEmpty());
    LogCapture log;
    HdmiOutputVM hdmi;
    DetailEnhancementVM detail;
    UvcConfigVM vm;
    QSignalSpy mode(&vm, &UvcConfigVM::antiFlickerAutoModeChanged);
    // Writes from constructing the view models are cleared, so the check below sees only what the
    // calls that follow would write.
    bed().v4l2().clearWrites();

    hdmi.setOrientation(HdmiOutputVM::Auto);
    detail.setMultiSpectral(false);
    detail.setHdr(true);
    vm.changeUvcParam("Brightness", 90, false);
    vm.changeActiveAntiFlicker("60Hz");
    vm.changeActiveFilterKey("Bright");
    vm.commitSonixParam("Brightness");
    vm.setAntiFlickerAutoMode(true);
    vm.setAntiFlickerAutoMode(false);
    EXPECT_FALSE(vm.hasAntiFlickerAutoCapability());

    EXPECT_TRUE(hidCommands(unlisted).isEmpty());
    // Even a direct filter change aimed at the unlisted key writes nothing through V4L2.
    filters().changeUvcParam(unlisted.key, FilterParamKey::Brightness, 1, false);
    EXPECT_TRUE(bed().v4l2().writes().empty());
    // Both auto-mode calls are dropped without a controlled camera. The value stays true, and
    // antiFlickerAutoModeChanged never fires.
    EXPECT_TRUE(vm.antiFlickerAutoMode());
    EXPECT_EQ(mode.size(), 0);
    EXPECT_TRUE(vm.effectUvcParamList().isEmpty());
    // With no parameters loaded, exposure and focus both read as automatic.
    EXPECT_TRUE(vm.exposureIsAuto()) << "an empty list reads automatic";
    EXPECT_TRUE(vm.focusIsAuto());
    EXPECT_EQ(vm.activeFilterKey(), QString());
    // The folding of the page's section is the view model's own.
    QSignalSpy folded(&vm, &UvcConfigVM::exposureSectionOpenChanged);
    EXPECT_TRUE(vm.exposureSectionOpen());
    // Folding the section works without a camera. Two calls with false emit only one signal,
    // because only a change signals.
    vm.setExposureSectionOpen(false);
    vm.setExposureSectionOpen(false);
    EXPECT_FALSE(vm.exposureSectionOpen());
    EXPECT_EQ(folded.size(), 1);
    // Each image setting without a target logs one warning naming its view model and method.
    for (const char *warning : {"[HdmiOutputVM] setOrientation: no controlled device",
                                "[DetailEnhancementVM] setMultiSpectral: no controlled device",
                                "[DetailEnhancementVM] setHdr: no controlled device"})
        EXPECT_EQ(log.count(QtWarningMsg, warning), 1) << warning;
    // The capability check logs at info level, not as a warning.
    EXPECT_EQ(log.count(QtInfoMsg, "[UvcConfigVM] hasAntiFlickerAutoCapability: device not found, return false"), 1);
    // The no-device path of setOrientation logs no info line at all, only the warning checked
    // above.
    EXPECT_EQ(log.count(QtInfoMsg, "setOrientation:"), 0);
}

// Lock properties are driven by the device-control facade's signals. They only count when the
// controlled camera supports the lock extension.
TEST(UvcConfigVM, LocksFollowTheFacadeOnCamerasWithTheExtensionOnly)
{
    const OwnCameras own;
    startBareRegistry();
    // Three registered, unplugged cameras: one webcam and two Sonix cameras. Locks from one Sonix
    // camera must not reach the other.
    registry().addVideoDevice(record("WEB", kWebcam, 40));
    registry().addVideoDevice(record("SNX", kSonixCamera, 41));
    registry().addVideoDevice(record("SNX2", kSonixCamera, 42));
    control("WEB", 40);
    LogCapture log;
    UvcConfigVM vm;
    DeviceControlManage *facade = DeviceControlManage::getInstance();
    QSignalSpy supports(&vm, &UvcConfigVM::supportsUvcExtLockChanged);
    QSignalSpy exposure(&vm, &UvcConfigVM::exposureLockChanged);

    EXPECT_FALSE(vm.supportsUvcExtLock());
    // On a camera without the extension, the lock request is refused with a warning and the
    // property stays false.
    vm.setExposureLock(true);
    EXPECT_FALSE(vm.exposureLock());
    EXPECT_EQ(log.count(QtWarningMsg, "sendSetExposureLock device does not support UVC_EXT_LOCK:"), 1);

    // Moving control to a Sonix camera makes the extension supported and emits the change once.
    control("SNX", 41);
    EXPECT_TRUE(vm.supportsUvcExtLock());
    EXPECT_EQ(supports.size(), 1);
    // The chip cannot be reached: the lock waits for the camera's word.
    vm.setExposureLock(true);
    EXPECT_FALSE(vm.exposureLock());
    emit facade->sigUvcExtExposureLockChanged("SNX2", true);
    EXPECT_FALSE(vm.exposureLock()) << "another camera's lock";
    emit facade->sigUvcExtExposureLockChanged("SNX", true);
    EXPECT_TRUE(vm.exposureLock());
    // A repeated report of the same lock value is absorbed without a second signal.
    emit facade->sigUvcExtExposureLockChanged("SNX", true);
    EXPECT_EQ(exposure.size(), 1) << "only a change signals";
    QSignalSpy whiteBalance(&vm, &UvcConfigVM::whiteBalanceLockChanged);
    QSignalSpy focus(&vm, &UvcConfigVM::focusLockChanged);
    // Exposure is already true, so this load changes only white balance, to true. Focus stays
    // false, and only the white-balance spy counts.
    emit facade->sigUvcExtLockStatusLoaded("SNX", true, true, false);
    EXPECT_TRUE(vm.whiteBalanceLock());
    EXPECT_FALSE(vm.focusLock());
    EXPECT_EQ(exposure.size(), 1);
    EXPECT_EQ(whiteBalance.size(), 1);
    EXPECT_EQ(focus.size(), 0);
    emit facade->sigUvcExtFocusLockChanged("SNX", true);
    emit facade->sigUvcExtWhiteBalanceLockChanged("SNX", false);
    EXPECT_TRUE(vm.focusLock());
    EXPECT_FALSE(vm.whiteBalanceLock());

    // Only a camera of the Sonix family keeps a value through a reopen.
    const QString debounce = QStringLiteral("commitSonixParam: (re)start reopen debounce for Sonix device");
    // The reopen debounce starts only while a Sonix camera is controlled. Its log line names the
    // device key and the UVC key.
    vm.commitSonixParam("Brightness");
    EXPECT_EQ(log.count(QtInfoMsg, debounce + ", deviceKey:SNX uvcKey:0"), 1)
        << log.matching(QtInfoMsg, "commitSonixParam").join('\n').toStdString();
    control("WEB", 40);
    EXPECT_FALSE(vm.supportsUvcExtLock());
    // Once control moves back to the webcam, commitSonixParam logs no debounce line, so the count
    // stays at one.
    vm.commitSonixParam("Brightness");
    EXPECT_EQ(log.count(QtInfoMsg, debounce), 1);
}
