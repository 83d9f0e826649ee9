// Start-up hands the FIC760x driver's device services to the USB device
// manager, which then lists a camera in upgrade mode by the real product id
// in its flash.
#include "FicFixtures.h"

#include "app/code/LifecycleSteps.h"
#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"
#include "usb/UsbDeviceManagerFixture.h"

namespace {

class Fic760xUpgradeServices : public UsbDeviceManagerTest
{
protected:
    void TearDown() override
    {
        UsbDeviceManagerTest::TearDown();
        setFic760xCameraOpener({});
    }

    tavro::test::SimFic760x chip;
};

TEST_F(Fic760xUpgradeServices, ManagerListsTheUpgradeModeCameraAfterStartUp)
{
    tree.addCamera("1-6", kFicVendor, kFicUpgrade, "", "Upgrade", {"video0"});
    chip.devicePath = "\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-6";
    const std::vector<uint8_t> memory = tavro::test::makeCustomerMemory(1, "328F00C0");
    std::copy(memory.begin(), memory.end(), chip.flash.begin() + 0x55000);
    setFic760xCameraOpener([this](const QString &node, FicMoniker **moniker, FicFilter **filter) {
        if (node != "/dev/video0")
            return -1;
        *moniker = chip.moniker();
        *filter = chip.filter();
        return 0;
    });

    lifecycle::installUpgradeModuleFactories();
    start();
    EXPECT_EQ(events->take(), (QStringList{"added 7609/00c0/ #1", "list"}));
    EXPECT_EQ(log.count(QtInfoMsg, "addFic760xDevice vid: 1d6b pid: 7609 realProductId: c0"), 1);
}

} // namespace
