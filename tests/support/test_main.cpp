#include "TestEnvironment.h"

#include <gtest/gtest.h>

#ifdef TAVRO_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
constexpr bool kGui = true;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
constexpr bool kGui = false;
#endif

int main(int argc, char **argv)
{
    return tavro::test::runTestMain(argc, argv, kGui, [](int &argc, char **argv) {
        TestApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
