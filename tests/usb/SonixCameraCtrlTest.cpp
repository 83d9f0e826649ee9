/*
 * Exercises SonixCameraCtrl and the camera listing against a simulated chip. The fixture resets
 * the simulator, routes USB log lines into a vector, attaches one chip at /dev/video2, and builds
 * controls through enumSonixCameras and createOne. Tests set chip registers, flash, descriptors
 * and failure lists directly, then check return codes, register contents and exact log lines. From
 * the cases, 0 means success, -1 an SDK failure or exception, and -2 a write whose read-back does
 * not match.
 */
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "standins/sonix/SonixCameraSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using sonix_sim::Op;

// One simulated chip attached to the SDK, a control for it, and the lines
// the USB layer logged.
class SonixChip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sonix_sim::reset();
        // Lines are appended under logMutex, the same lock that logged takes. TearDown installs an
        // empty callback so nothing writes into the vector after the fixture ends.
        setUsbPrintFunc([this](LogLevel level, const std::string &text) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.emplace_back(level, text);
        });
        chip = std::make_shared<sonix_sim::Chip>();
        // The device path is the node followed by the two ids, as the gone camera's path in the
        // last test spells out. The listing keys the camera by its node.
        chip->devicePath = sonix_sim::devicePathFor("/dev/video2", 0x0C45, 0x6377);
        sonix_sim::attach(chip);
    }
    void TearDown() override
    {
        setUsbPrintFunc({});
        sonix_sim::reset();
    }

    // This lists the attached cameras afresh and makes a control for /dev/video2, or returns null
    // when the listing lacks it. The caller owns what createOne returns.
    std::unique_ptr<SonixCameraCtrl> control(bool upgradeMode = false)
    {
        std::unordered_map<std::string, SonixCamInfo> cameras;
        EXPECT_EQ(enumSonixCameras(cameras), 0);
        const auto found = cameras.find("/dev/video2");
        if (found == cameras.end())
            return nullptr;
        return std::unique_ptr<SonixCameraCtrl>(found->second.createOne(upgradeMode));
    }

    // The match is exact on level and whole text, so expected strings must carry every field in
    // the control's own hex format.
    bool logged(LogLevel level, const std::string &text)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::any_of(log.begin(), log.end(),
                           [&](const auto &line) { return line.first == level && line.second == text; });
    }

    std::shared_ptr<sonix_sim::Chip> chip;
    std::mutex logMutex;
    std::vector<std::pair<LogLevel, std::string>> log;
};

TEST_F(SonixChip, LockBitsChangeOnlyTheirBitAndVerify)
{
    auto ctrl = control();
    ASSERT_TRUE(ctrl);
    struct Case
    {
        const char *name;
        // This is a pointer to the setter under test, called through .* so one table covers all
        // three lock setters.
        int (SonixCameraCtrl::*set)(bool);
        bool lock;
        std::uint8_t written;
    };
    // Each case starts from 0x05. Focus on sets 0x02, giving 0x07; exposure off clears 0x01,
    // giving 0x04; white balance off clears 0x04, giving 0x01; turning it on again leaves 0x05.
    const Case cases[] = {
        {"focus on", &SonixCameraCtrl::setFocusLock, true, 0x07},
        {"exposure off", &SonixCameraCtrl::setExposureLock, false, 0x04},
        {"white balance off", &SonixCameraCtrl::setWhiteBalanceLock, false, 0x01},
        {"white balance on again", &SonixCameraCtrl::setWhiteBalanceLock, true, 0x05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chip->registers[0x166D] = 0x05;
        EXPECT_EQ(((*ctrl).*c.set)(c.lock), 0);
        EXPECT_EQ(chip->registers[0x166D], c.written);
    }
    // Log levels are plain numbers here: 1 is used for the trace lines of a write, 3 for failures.
    EXPECT_TRUE(logged(1, "setLockBit: read current regVal=0x5, bitMask=0x4, lock=true"));
    EXPECT_TRUE(logged(1, "setLockBit: verify regVal=0x5, expected=0x5"));

    // The focus bit does not take: the read-back tells.
    chip->registers[0x166D] = 0x05;
    // The chip keeps bit 0x02 of this register from changing. The write goes through, but the
    // read-back of 0x5 differs from the expected 0x7 and the setter returns -2.
    chip->readOnlyBits[0x166D] = 0x02;
    EXPECT_EQ(ctrl->setFocusLock(true), -2);
    EXPECT_TRUE(logged(3, "setLockBit: verification failed! expected=0x7, got=0x5"));

    // 0x06 has exposure bit 0x01 clear and bits 0x02 (focus) and 0x04 (white balance) set,
    // matching the three getters below.
    chip->registers[0x166D] = 0x06;
    std::uint8_t whole = 0;
    bool exposure = true, focus = false, whiteBalance = false;
    EXPECT_EQ(ctrl->getAllLockStatus(whole), 0);
    EXPECT_EQ(whole, 0x06);
    EXPECT_EQ(ctrl->getExposureLock(exposure), 0);
    EXPECT_EQ(ctrl->getFocusLock(focus), 0);
    EXPECT_EQ(ctrl->getWhiteBalanceLock(whiteBalance), 0);
    EXPECT_FALSE(exposure);
    EXPECT_TRUE(focus);
    EXPECT_TRUE(whiteBalance);
}

TEST_F(SonixChip, FailuresAreLoggedWithTheSdkErrorCode)
{
    auto ctrl = control();
    ASSERT_TRUE(ctrl);
    chip->registers[0x166D] = 0x01;

    // A failed write returns -1 and leaves the register as it was. It logs the SDK's generic line
    // and then the operation's own line with the error code.
    chip->failing = {Op::AsicRegisterWrite};
    EXPECT_EQ(ctrl->setExposureLock(false), -1);
    EXPECT_TRUE(logged(3, "Error occurred when AsicRegisterWrite"));
    EXPECT_TRUE(logged(3, "asicRegisterWrite LOCK_CTRL, errorCode:-299"));
    EXPECT_EQ(chip->registers[0x166D], 0x01);

    chip->failing = {};
    // An exception from the SDK is caught and reported the same way, with "Exception" in place of
    // "Error" in the first line.
    chip->throwing = {Op::AsicRegisterRead};
    bool locked = false;
    EXPECT_EQ(ctrl->getExposureLock(locked), -1);
    EXPECT_TRUE(logged(3, "Exception occurred when AsicRegisterRead"));
    EXPECT_TRUE(logged(3, "asicRegisterRead LOCK_CTRL, errorCode:-299"));

    // Without an error code from the SDK the operation's own line is left out.
    chip->throwing = {};
    // With GetErrorCode failing too, no code is available, so only the generic line appears.
    chip->failing = {Op::ReadFromSF, Op::GetErrorCode};
    std::string sn;
    EXPECT_EQ(ctrl->readSnFromFlash(sn), -1);
    EXPECT_TRUE(logged(3, "Error occurred when ReadFromSF"));
    for (const auto &line : log)
        EXPECT_EQ(line.second.find("readFromSF for SN"), std::string::npos);

    // A chip error of the SDK's own, here a protected flash.
    chip->failing = {};
    // No failure is set, yet the simulator refuses this erase with its own code, -202. The control
    // logs that code with the address in decimal, 0x10000 being 65536.
    EXPECT_EQ(ctrl->blockEraseSF(0x10000), -1);
    EXPECT_TRUE(logged(3, "Error occurred when block erase SF"));
    EXPECT_TRUE(logged(3, "blockEraseSF addr=65536, errorCode:-202"));
}

TEST_F(SonixChip, PowerLineWriteIsCheckedAgainstTheFrequencyReadBack)
{
    auto ctrl = control();
    ASSERT_TRUE(ctrl);
    // The write lands in 0x166E while the check reads 0x0233. true is accepted when the read-back
    // is 2 and false when it is 1, and the opposite pairing returns -2.
    chip->registers[0x0233] = 2; // the camera runs at 60 Hz
    EXPECT_EQ(ctrl->setPowerLineFrequency(true), 0);
    EXPECT_EQ(chip->registers[0x166E], 1);
    EXPECT_EQ(ctrl->setPowerLineFrequency(false), -2);
    EXPECT_TRUE(logged(3, "setPowerLineFrequency: verification failed! expected=50Hz, got=0x2"));

    chip->registers[0x0233] = 1;
    EXPECT_EQ(ctrl->setPowerLineFrequency(false), 0);
    EXPECT_EQ(ctrl->setPowerLineFrequency(true), -2);
    std::uint8_t value = 0;
    // The getter returns the read-back register as it is, here 1.
    EXPECT_EQ(ctrl->getPowerLineFrequency(value), 0);
    EXPECT_EQ(value, 1);

    chip->failing = {Op::AsicRegisterWrite};
    EXPECT_EQ(ctrl->setPowerLineFrequency(false), -1);
    EXPECT_TRUE(logged(3, "asicRegisterWrite POWERLINE_FREQ, errorCode:-299"));
}

TEST_F(SonixChip, VersionText)
{
    auto ctrl = control();
    ASSERT_TRUE(ctrl);
    // An all-digit text of at least four characters uses its last four: the first digit is the
    // major, the second the minor, and the last two form a number. So "1203" gives 1.2.3 and
    // "12345" gives 2.3.45, while any other text gives 0.0.0.
    const std::pair<const char *, const char *> cases[] = {
        {"1203", "1.2.3"}, {"1234", "1.2.34"}, {"0123", "0.1.23"}, {"V1.0_12345", "0.0.0"},
        {"12345", "2.3.45"}, {"ABCD1234", "0.0.0"}, {"12", "0.0.0"}, {"1234ab", "0.0.0"},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        chip->version = text;
        // This is preset so each case shows the output is overwritten even when the text cannot be
        // parsed.
        std::string version = "unset";
        EXPECT_EQ(ctrl->getVersion(version), 0);
        EXPECT_EQ(version, expected);
    }
    // A failed version read still returns 0, with 0.0.0 and an error line.
    chip->failing = {Op::GetVersion};
    std::string version;
    EXPECT_EQ(ctrl->getVersion(version), 0);
    EXPECT_EQ(version, "0.0.0");
    EXPECT_TRUE(logged(3, "getVersion, errorCode:-299"));
}

TEST_F(SonixChip, FlashRecordsAndDescriptor)
{
    auto ctrl = control();
    ASSERT_TRUE(ctrl);
    // The record is read low byte first: 45 0C becomes 0x0C45 and 77 63 becomes 0x6377.
    const std::uint8_t id[] = {0x45, 0x0C, 0x77, 0x63};
    std::copy(std::begin(id), std::end(id), chip->flash.begin() + 0x40040);
    std::uint16_t vid = 0, pid = 0;
    EXPECT_EQ(ctrl->readVidPidFromFlash(vid, pid), 0);
    EXPECT_EQ(vid, 0x0C45);
    EXPECT_EQ(pid, 0x6377);

    // Twelve non-zero bytes are the whole serial number; a zero ends it early.
    const std::string full = "AB1234567890";
    std::copy(full.begin(), full.end(), chip->flash.begin() + 0x40000);
    std::string sn;
    EXPECT_EQ(ctrl->readSnFromFlash(sn), 0);
    EXPECT_EQ(sn, full);
    // A zero at offset 5 cuts the text to its first five characters.
    chip->flash[0x40000 + 5] = 0;
    EXPECT_EQ(ctrl->readSnFromFlash(sn), 0);
    EXPECT_EQ(sn, "AB123");

    // The PCBA serial number is taken from descriptor 4 as it stands.
    chip->descriptors[4] = "PCBA-0042";
    EXPECT_EQ(ctrl->getPcbaSerialNumber(sn), 0);
    EXPECT_EQ(sn, "PCBA-0042");
}

TEST_F(SonixChip, UpgradeModeAnswersWithoutTheSdk)
{
    auto ctrl = control(true);
    ASSERT_TRUE(ctrl);
    // Calls made while listing and creating are cleared, so any SDK call from the getters below
    // would show up.
    chip->calls.clear();
    std::string version, sn = "unset";
    EXPECT_EQ(ctrl->getVersion(version), 0);
    EXPECT_EQ(version, "0.0.0");
    EXPECT_EQ(ctrl->getPcbaSerialNumber(sn), 0);
    EXPECT_TRUE(sn.empty());
    EXPECT_TRUE(chip->calls.empty());
    EXPECT_EQ(ctrl->reserved4(), -1);
}

// This is a C-style progress callback: the context pointer carries the vector that collects each
// fraction the burner reports.
void recordProgress(void *context, float fraction)
{
    static_cast<std::vector<float> *>(context)->push_back(fraction);
}

TEST_F(SonixChip, FirmwareBurnSequence)
{
    auto ctrl = control();
    ASSERT_TRUE(ctrl);
    // The steps run in the order the test's name gives: status-register protection, write
    // protection, then four blocks 0x10000 apart erased from 0 before the burn.
    EXPECT_EQ(ctrl->setStatusRegBitWP(1), 0);
    EXPECT_EQ(chip->statusRegisterWp, 1);
    EXPECT_EQ(ctrl->setWriteProtectedSF(1), 0);
    for (unsigned address : {0x00000u, 0x10000u, 0x20000u, 0x30000u})
        EXPECT_EQ(ctrl->blockEraseSF(address), 0);
    // The image is 0x2800 bytes of a repeating pattern, so it lies inside the first erased block.
    std::vector<char> image(0x2800);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = char(i * 13);
    std::vector<float> progress;
    EXPECT_EQ(ctrl->burnerFW(image.data(), int(image.size()), 0, recordProgress, &progress, true), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->flash.begin(),
                           [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }));
    ASSERT_FALSE(progress.empty());
    // Progress must never go back and must end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(ctrl->restart(), 0);
    EXPECT_EQ(chip->restarts, 1);

    chip->failing = {Op::Restart};
    EXPECT_EQ(ctrl->restart(), -1);
    EXPECT_TRUE(logged(3, "Error occurred when restart"));
    EXPECT_TRUE(logged(3, "restart, errorCode:-299"));
}

TEST_F(SonixChip, ListingKeysCamerasByTheirVideoNode)
{
    // Same node as the first chip: the later listing wins. A path without
    // USB ids is not listed.
    auto twin = std::make_shared<sonix_sim::Chip>();
    twin->devicePath = sonix_sim::devicePathFor("/dev/video2", 0x0C45, 0x6366);
    twin->name = L"Zweite Kamera";
    twin->extra = L"extra";
    auto anonymous = std::make_shared<sonix_sim::Chip>();
    anonymous->devicePath = L"/dev/video4";
    sonix_sim::attach(twin);
    sonix_sim::attach(anonymous);

    std::unordered_map<std::string, SonixCamInfo> cameras;
    ASSERT_EQ(enumSonixCameras(cameras), 0);
    ASSERT_EQ(cameras.size(), 1u);
    // The surviving entry is the twin. Its pid and its index 1 in the SDK's list show this, and
    // its wide name and extra arrive as narrow strings.
    const SonixCamInfo &info = cameras.at(sonixItemKeyOf("/dev/video2"));
    EXPECT_EQ(info.pid, 0x6366);
    EXPECT_EQ(info.vid, 0x0C45);
    EXPECT_EQ(info.index, 1);
    EXPECT_EQ(info.name, "Zweite Kamera");
    EXPECT_EQ(info.extra, "extra");

    // The control made from the listing addresses that camera.
    std::unique_ptr<SonixCameraCtrl> ctrl(info.createOne(false));
    // The register is set on the twin only, so reading 2 shows the control addresses the twin and
    // not the first chip.
    twin->registers[0x0233] = 2;
    std::uint8_t value = 0;
    EXPECT_EQ(ctrl->getPowerLineFrequency(value), 0);
    EXPECT_EQ(value, 2);

    // A failed listing leaves the map as it was.
    sonix_sim::setEnumerationFails(true);
    EXPECT_EQ(enumSonixCameras(cameras), -1);
    EXPECT_EQ(cameras.size(), 1u);
    sonix_sim::setEnumerationFails(false);
    // An exception during listing is turned into -1 as well.
    sonix_sim::setEnumerationThrows(true);
    EXPECT_EQ(enumSonixCameras(cameras), -1);
}

TEST_F(SonixChip, WithoutSimulatedChipsNothingIsListed)
{
    // With no chips attached, sonixInit still succeeds and the listing is empty, while init and
    // uninit each reach the SDK once.
    sonix_sim::detachAll();
    EXPECT_TRUE(sonixInit());
    std::unordered_map<std::string, SonixCamInfo> cameras;
    EXPECT_EQ(enumSonixCameras(cameras), 0);
    EXPECT_TRUE(cameras.empty());
    sonixUnInit();
    EXPECT_EQ(sonix_sim::initCalls(), 1);
    EXPECT_EQ(sonix_sim::uninitCalls(), 1);

    // A control for a camera that went away fails like any SDK failure.
    SonixCamInfo gone{0x0C45, 0x6377, 0, "gone", "/dev/video2#{vid_0c45&pid_6377}", ""};
    std::unique_ptr<SonixCameraCtrl> ctrl(gone.createOne(false));
    std::uint8_t value = 0;
    EXPECT_EQ(ctrl->getAllLockStatus(value), -1);
    EXPECT_TRUE(logged(3, "Error occurred when AsicRegisterRead"));
}

} // namespace
