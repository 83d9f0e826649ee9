// The adapter choice with this machine's real OpenGL (Mesa's software
// renderer on the test display), and its place in the program's start-up.
#include "app/code/FileStore/FileStoreManager.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Outcome of one child run: finished is false only when the 60 s wait ran out and the child was
// killed, exitCode keeps -1 until read back, and output holds standard output and standard error
// together.
struct ProbeRun
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Tests skip when DISPLAY is unset or empty, because the child is forced onto the xcb platform,
// which needs an X server to open a real OpenGL context.
bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

ProbeRun runOnDisplay(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets the full inherited environment, but the platform is always overridden to xcb,
    // so it renders on the display even if the test runner selected another platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    // With the channels merged, one string carries every line the child wrote, and each failed
    // assertion can print all of it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProbeRun run;
    run.finished = process.waitForFinished(60000);
    // On timeout the child is killed and waited for again, so the QProcess is not destroyed while
    // the child still runs; the exit code read afterwards then belongs to the killed child.
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

} // namespace

// With no hardware adapter the selector takes the single-adapter path and forces nothing. The
// first-frame watchdog must stay quiet, and the ready callback must report measured as 1 with a
// LUID string of 0:0. The probe prints that line as "ready <measured> <luid> <name>", and the
// leading newline makes the match start at the beginning of a line.
TEST(GpuDesktop, SoftwareRendererIsMeasuredAfterTheFirstFrame)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    const ProbeRun run = runOnDisplay(QStringLiteral(TAVRO_GPU_PROBE), {QStringLiteral("verify")});
    // Once the child has timed out, the later checks would only test a partial log, so the test
    // stops here.
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // No render node on this machine: the single-adapter path, nothing forced.
    EXPECT_TRUE(run.output.contains(QStringLiteral("[software]"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[GpuSelect] 硬件显卡仅 0 块，跳过强制与探测"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[GpuSelect] 本次不强制适配器，Qt/OBS/美颜一起走系统默认卡")));
    EXPECT_FALSE(run.output.contains(QStringLiteral("首帧看门狗")));
    EXPECT_TRUE(run.output.contains(QStringLiteral("[GpuSelect] VERIFY QQuickWindow: 本次未强制适配器，Qt 实际落在 \"")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("\nready 1 0:0 "))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("等待 Qt 实测适配器超时")));
}

TEST(GpuDesktop, ProbesSucceedOnTheSystemsAdapters)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    // In rhi mode the exit code is 0 only when the offscreen probe succeeded.
    const ProbeRun rhi = runOnDisplay(QStringLiteral(TAVRO_GPU_PROBE), {QStringLiteral("rhi")});
    EXPECT_EQ(rhi.exitCode, 0) << rhi.output.toStdString();
    EXPECT_TRUE(rhi.output.contains(QStringLiteral("[GpuSelect] 二级探测落在 \""))) << rhi.output.toStdString();

    // In egl mode the exit code is the number of adapters that failed, so 0 means every listed
    // adapter passed. Each line reads "egl <description> <ok> <reason>", so the trailing 1 is the
    // software adapter's success.
    const ProbeRun egl = runOnDisplay(QStringLiteral(TAVRO_GPU_PROBE), {QStringLiteral("egl")});
    EXPECT_EQ(egl.exitCode, 0) << egl.output.toStdString();
    EXPECT_TRUE(egl.output.contains(QStringLiteral("egl Mesa software renderer 1"))) << egl.output.toStdString();
}

// The app probe loads the main QML page and closes it. The test then checks, in the main log file,
// that the start-up lines listed below appear in this order, each after the one before.
TEST(GpuDesktop, StartupRunsCrashHandlerFirewallAndGpuInOrder)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    const ProbeRun run = runOnDisplay(QStringLiteral(TAVRO_APP_PROBE),
                                      {QStringLiteral("run"), QStringLiteral("qrc:/qml/Page/Main.qml"), QStringLiteral("close")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    QFile file(FileStoreManager::getLogPath() + QStringLiteral("/TAVROSTUDIO.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const QStringList order = {
        QStringLiteral("] [CrashHandler] WER LocalDumps configured: \""),
        QStringLiteral("] [Firewall] total=0 matched=0 | "),
        QStringLiteral("] [Startup] Firewall status: \"enabled[domain:0 private:0 public:0] allow[domain:0 private:0 "
                       "public:0] block[domain:0 private:0 public:0] currentProfile:[private] coversCurrentProfile:1\""),
        QStringLiteral("] [GpuSelect] ================ GPU DIAGNOSTIC BEGIN ================"),
        QStringLiteral("] [GpuSelect] graphics API 已定死为 OpenGL（QQuickWindow::setGraphicsApi）"),
        QStringLiteral("] [GpuSelect] ================ GPU DIAGNOSTIC END =================="),
        QStringLiteral("] [GpuSelect] window watcher installed"),
        QStringLiteral("] [GpuSelect] 已订阅 Qt 实测适配器（超时 5000ms）"),
        QStringLiteral("] [GpuSelect] 实测适配器已确定："),
        QStringLiteral("] [GpuSelect] initAfterUI 启动，适配器来源 = Qt 实测值"),
        QStringLiteral("] APP exit 0"),
    };
    qsizetype previous = -1;
    for (const QString &line : order) {
        // Each search starts one character past the previous match, so a line found only earlier
        // in the log still fails the order check.
        const qsizetype at = log.indexOf(line, previous + 1);
        EXPECT_GT(at, previous) << line.toStdString() << "\n" << log.toStdString();
        // A missing line (-1) fails the EXPECT but leaves previous where it was, so the lines
        // after it are still checked against the last line that was found.
        if (at >= 0)
            previous = at;
    }
    // No line in the log may carry the "[C]" marker.
    EXPECT_FALSE(log.contains(QStringLiteral("[C]"))) << log.toStdString();
    // The main window's scene graph goes with the window at a normal exit.
    EXPECT_FALSE(log.contains(QStringLiteral("场景图已失效"))) << log.toStdString();
}
