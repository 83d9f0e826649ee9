// The test main of the application-object tests: the application object of
// the process is the program's own.
#include "app/code/VXApplication.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char **argv)
{
    bool listingOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listingOnly = true;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly)
        return RUN_ALL_TESTS();

    tavro::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The check that construction starts goes to a loopback port where
    // nothing listens; the tests start their own checks.
    VXApplication::setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:1/update.json"));
    VXApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
