#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QByteArray>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace tavro::test {

TestEnvironment::TestEnvironment()
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/tavro-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_root = QString::fromLocal8Bit(pattern);

    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &f : folders) {
        const QString path = m_root + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        ::chmod(path.toLocal8Bit().constData(), 0700);
        qputenv(f.variable, path.toLocal8Bit());
    }
    // Anything that still reads HOME lands inside the private folder as well.
    qputenv("HOME", (m_root + QStringLiteral("/home")).toLocal8Bit());
    QDir().mkpath(m_root + QStringLiteral("/home"));
}

TestEnvironment::~TestEnvironment()
{
    QDir(m_root).removeRecursively();
}

int runTestMain(int argc, char **argv, bool gui,
                const std::function<int(int &argc, char **argv)> &runWithApplication)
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

    TestEnvironment environment;
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runWithApplication(argc, argv);
}

bool useDisplayWhenThereIsOne()
{
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return display;
}

} // namespace tavro::test
