// The test side runs like every other test executable (listing first, then
// a private environment and an application object); the program side makes
// no application of its own and keeps the test side's folders, so that the
// program it starts finds what an earlier start left there.
#include "JourneyHarness.h"

#include "app/code/AppMain.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (tavro::journey::inProgram()) {
        ::testing::InitGoogleTest(&argc, argv);
        // Ends as the program's main ends it.
        endProcess(RUN_ALL_TESTS());
    }
    return tavro::test::runTestMain(argc, argv, false, [](int &argc, char **argv) {
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
