#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef TAVRO_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    bool listingOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listingOnly = true;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the executable at test time: answer it before any
    // application object or private folder exists.
    if (listingOnly)
        return RUN_ALL_TESTS();

    tavro::test::TestEnvironment environment;
#ifdef TAVRO_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
