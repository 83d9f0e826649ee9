// The shared test main must isolate every test process: its own writable
// folders, a private runtime folder, and the right application object.
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#ifdef TAVRO_TEST_GUI
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

TEST(TestHarness, EachProcessGetsPrivateFoldersAndAnApplication)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
#ifdef TAVRO_TEST_GUI
    EXPECT_NE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
#endif
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(config.contains(QStringLiteral("tavro-test-")));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(config));
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_TRUE(QFileInfo(qEnvironmentVariable(variable)).isDir()) << variable;

    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    EXPECT_EQ(runtime.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    tavro::test::TempDir dir;
    const QString written = dir.write(QStringLiteral("a/b.json"), "{}");
    EXPECT_TRUE(written.startsWith(dir.path()));
    EXPECT_EQ(dir.read(QStringLiteral("a/b.json")), QByteArray("{}"));
}
