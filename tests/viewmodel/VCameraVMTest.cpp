// The virtual-camera view model: one request per change of its switch, and
// the restart that hands the single-instance guard to the new process.

#include "OutputVMSupport.h"

#include "app/code/tool/RunGuardLinux.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"

#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::LogCapture;
using tavro::test::OutputRequestBed;

// Five calls with true, true, false, false, true give three requests, "virtual:1", "virtual:0",
// "virtual:1", because a repeated value sends nothing; the bed records every request the view
// model sends.
TEST(VCameraVM, EachChangeOfTheSwitchIsOneRequest)
{
    OutputRequestBed bed;
    VCameraVM *vm = VCameraVM::getInstance();
    EXPECT_EQ(vm->vCameraName(), QCoreApplication::applicationName());
    EXPECT_EQ(vm->getMacOsBundleIdentifier(), vm->vCameraName());
    EXPECT_FALSE(vm->openVirtualCameraNotOpenDlg());
    for (bool running : {true, true, false, false, true})
        vm->setRunning(running);
    EXPECT_EQ(bed.requests, QStringList({"virtual:1", "virtual:0", "virtual:1"}));
}

TEST(VCameraVM, RestartHandsTheGuardToTheNewProcess)
{
    const QString key = QStringLiteral("vcam-restart");
    RunGuardLinux guard(key);
    // This process takes the guard first, so the restart has a held guard to give up.
    ASSERT_TRUE(guard.tryToRun());
    VCameraVM *vm = VCameraVM::getInstance();
    // The view model must know the guard in order to release it before the new process starts.
    vm->setRunGuard(&guard);

    struct Case
    {
        const char *what;
        bool starts;
    };
    for (const Case c : {Case{"the new process starts", true}, Case{"it does not start", false}}) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        QStringList started;
        bool guardFreeAtStart = false;
        int quits = 0;
        // The first hook receives the program that restartApp starts. It checks from a second
        // guard object whether the key is free at that moment, then reports whether the start
        // worked. The second hook counts quit requests.
        vm->setRestartHooksForTesting(
            [&](const QString &program) {
                started << program;
                RunGuardLinux newProcess(key);
                guardFreeAtStart = newProcess.tryToRun();
                newProcess.release();
                return c.starts;
            },
            [&] { ++quits; });
        QElapsedTimer elapsed;
        elapsed.start();
        // The guard has to be released before the start hook runs, or guardFreeAtStart stays
        // false.
        vm->restartApp();
        EXPECT_EQ(started, QStringList{QCoreApplication::applicationFilePath()});
        EXPECT_TRUE(guardFreeAtStart);
        EXPECT_EQ(log.count(QtInfoMsg, "appPath:" + QCoreApplication::applicationFilePath()), 1);
        RunGuardLinux another(key);
        if (c.starts) {
            EXPECT_EQ(quits, 0);
            // No quit is requested during restartApp itself; it arrives later from a timer, about
            // half a second after the call.
            EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
            // Qt's coarse timers may fire a little early.
            EXPECT_GE(elapsed.elapsed(), 450);
            // This process no longer holds the guard.
            EXPECT_TRUE(another.tryToRun());
            another.release();
            // Takes the guard back so the next case starts from the same state.
            EXPECT_TRUE(guard.tryToRun());
        } else {
            // After a failed start no quit arrives within a second, one warning is logged, and
            // this process holds the guard again.
            QTest::qWait(1000);
            EXPECT_EQ(quits, 0);
            EXPECT_EQ(log.count(QtWarningMsg, "could not start"), 1);
            // Still the one copy that runs.
            EXPECT_FALSE(another.tryToRun());
        }
    }
    // Detaches the guard before it goes out of scope, since the singleton outlives this test.
    vm->setRunGuard(nullptr);
}
