#include "UpgradeRig.h"
#include "support/FreshRegistry.h"

namespace {

// Each test meets the upgrade as a fresh process does: no session, no
// camera listed or registered, nothing cached or out at the manager, and a
// server that has heard nothing yet.
class FreshUpgrade : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        using namespace upgrade_test;
        DeviceUpgradeHelper::resetForTests();
        rig().unplugAll();
        // A camera the registry still holds a record of asks its versions
        // again when it comes back, into the next test's reports.
        tavro::test::resetRegistryIfStarted();
        HidConfigManage::getInstance()->resetForTests();
        VXDeviceUpgradeManager::resetForTests();
        rig().forgetRecords();
    }
};

[[maybe_unused]] const bool s_freshUpgrade = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUpgrade);
    return true;
}();

} // namespace
