#include "TestEnvironment.h"

#include "app/code/tool/thread/BlockingTaskPool.h"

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
        const int result = RUN_ALL_TESTS();
        // The program's blocking tasks end while the application object and
        // the singletons they use are still there, as the tasks on Qt's own
        // pool do when the application object goes.
        blockingTaskPool().waitForDone(30000);
        return result;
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
