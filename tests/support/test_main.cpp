#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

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
    const int result = tavro::test::runTestMain(argc, argv, kGui, [](int &argc, char **argv) {
        TestApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
#ifdef TAVRO_TEST_ENGINE
    // The media engine is never shut down and its threads still run: the
    // exit handlers would tear the graphics stack down under them. The
    // results are written and the private folder is gone by now.
    std::fflush(nullptr);
    _exit(result);
#endif
    return result;
}
