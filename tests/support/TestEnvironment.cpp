#include "TestEnvironment.h"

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

} // namespace tavro::test
