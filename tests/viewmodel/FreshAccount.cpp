#include "app/code/model/CloudSettings.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/view_model/account/AccountVM.h"

#include <gtest/gtest.h>

namespace {

// Each test meets the account manager, the region and the account view
// model as a fresh process does: nobody signed in, no region provider, no
// error key or countdown left, and the answers to an earlier test's calls
// dropped. Runs after the configuration folder is put back, so a new view
// model reads no cached user the test left.
class FreshAccount : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        AccountVM::resetForTests();
        AuthManager::resetForTests();
        RegionManager::resetForTests();
        CloudSettings::resetAll();
    }
};

[[maybe_unused]] const bool s_freshAccount = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshAccount);
    return true;
}();

} // namespace
