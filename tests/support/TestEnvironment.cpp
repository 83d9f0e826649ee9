#include "TestEnvironment.h"

#include "SkipGate.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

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

namespace {

// Puts the configuration folder back as each test found it: files the test
// made go, files it changed or removed get their content back. Folders stay,
// since singletons that made one keep writing into it. The tests of one
// executable may then share a process, each reading only its own files.
class ConfigFolderRestorer : public ::testing::EmptyTestEventListener
{
public:
    explicit ConfigFolderRestorer(QString folder) : m_folder(std::move(folder)) {}

    void OnTestStart(const ::testing::TestInfo &) override { m_before = snapshot(); }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const QHash<QString, QByteArray> after = snapshot();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!m_before.contains(it.key()))
                QFile::remove(it.key());
        }
        for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) {
            const auto now = after.constFind(it.key());
            if (now != after.cend() && *now == *it)
                continue;
            QFile file(it.key());
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(*it);
        }
        m_before.clear();
    }

private:
    QHash<QString, QByteArray> snapshot() const
    {
        QHash<QString, QByteArray> files;
        QDirIterator it(m_folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return files;
    }

    QString m_folder;
    QHash<QString, QByteArray> m_before;
};

} // namespace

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
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new ConfigFolderRestorer(environment.root() + QStringLiteral("/config")));
    auto *skips = new SkipGate(readAllowedSkips(allowedSkipsPath()));
    listeners.Append(skips);
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = runWithApplication(argc, argv);
    // A skip the allow-list does not name fails the process like a failure.
    if (result == 0 && skips->notAllowed() > 0)
        result = 1;
    // An entry of its own that only skipped, for an allowed reason, says so
    // with the code its entry reads as a skip; a failure keeps its own code.
    if (result == 0 && skips->allowed() > 0) {
        bool given = false;
        const int skipCode = qEnvironmentVariableIntValue("TAVRO_ALLOWED_SKIP_EXIT_CODE", &given);
        if (given && skipCode > 0)
            result = skipCode;
    }
    delete listeners.Release(skips);
    return result;
}

bool useDisplayWhenThereIsOne()
{
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return display;
}

} // namespace tavro::test
