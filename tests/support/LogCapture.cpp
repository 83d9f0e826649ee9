#include "LogCapture.h"

#include <QDeadlineTimer>

#include <mutex>

namespace tavro::test {
namespace {
// Guards the pointer together with every use of what it points to: a
// background thread may be inside the handler while the capture goes away,
// and must not lock or append to a capture being destroyed.
std::mutex g_activeMutex;
LogCapture *g_active = nullptr;
}

LogCapture::LogCapture()
{
    {
        std::lock_guard<std::mutex> lock(g_activeMutex);
        g_active = this;
    }
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    std::lock_guard<std::mutex> lock(g_activeMutex);
    if (g_active == this)
        g_active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> active(g_activeMutex);
    LogCapture *capture = g_active;
    if (!capture)
        return;
    QMutexLocker locker(&capture->m_mutex);
    capture->m_entries.append({type, text});
    capture->m_added.wakeAll();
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

bool LogCapture::waitFor(const QString &contains, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_mutex);
    for (;;) {
        int found = 0;
        for (const Entry &e : m_entries)
            found += e.text.contains(contains) ? 1 : 0;
        if (found >= count)
            return true;
        if (!m_added.wait(&m_mutex, deadline))
            return false;
    }
}

} // namespace tavro::test
