#include "LogCapture.h"

#include <atomic>

namespace tavro::test {
namespace {
std::atomic<LogCapture *> g_active{nullptr};
}

LogCapture::LogCapture()
{
    g_active.store(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active.store(nullptr);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    LogCapture *capture = g_active.load();
    if (!capture)
        return;
    QMutexLocker locker(&capture->m_mutex);
    capture->m_entries.append({type, text});
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QStringList LogCapture::matching(QtMsgType type, const QString &contains) const
{
    QMutexLocker locker(&m_mutex);
    QStringList found;
    for (const Entry &e : m_entries) {
        if (e.type == type && e.text.contains(contains))
            found.append(e.text);
    }
    return found;
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
}

} // namespace tavro::test
