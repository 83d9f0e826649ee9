// The test main of the application-object tests: the application object of
// the process is the program's own.
#include "app/code/VXApplication.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    return tavro::test::runTestMain(argc, argv, true, [](int &argc, char **argv) {
        // The check that construction starts goes to a loopback port where
        // nothing listens; the tests start their own checks.
        VXApplication::setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:1/update.json"));
        VXApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
