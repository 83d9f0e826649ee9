// Runs the main-page test in a child process on the X display with Qt's xcb
// platform (the test processes otherwise use the offscreen platform, which
// has no window to grab).

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

TEST(MainPage, ShowsTheOpenedCameraInAnXcbChild)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(TAVRO_MAIN_PAGE_CHILD),
                {QStringLiteral("--gtest_filter=AvDeviceEngineTest.MainPageShowsTheOpenedCamera")});
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
