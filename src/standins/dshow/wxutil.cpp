/*
 * Runs a CAMThread worker and passes one command at a time between caller and worker through
 * m_mutex and the m_changed condition variable, with m_running, m_requestPending and m_replied
 * recording where the exchange stands.
 */
#include "dshow/wxutil.h"

CAMThread::~CAMThread()
{
    Close();
}

bool CAMThread::Create()
{
    std::lock_guard lock(m_mutex);
    // A worker that has ended but was not joined by Close still counts, so Create fails until
    // Close runs.
    if (m_thread.joinable())
        return false;
    m_running = true;
    m_requestPending = false;
    m_replied = false;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        m_running = false;
        return false;
    }
    return true;
}

void CAMThread::run()
{
    ThreadProc();
    std::lock_guard lock(m_mutex);
    // Clearing m_running and waking waiters lets a CallWorker blocked on a worker that ended
    // without replying return E_FAIL.
    m_running = false;
    m_changed.notify_all();
}

void CAMThread::Close()
{
    // Joining from the worker itself would throw, so a worker closing itself is left unjoined.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool CAMThread::ThreadExists() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

DWORD CAMThread::CallWorker(DWORD dwParam)
{
    // m_AccessLock keeps a second caller from overwriting m_param while a command is pending.
    CAutoLock access(&m_AccessLock);
    std::unique_lock lock(m_mutex);
    if (!m_running)
        return static_cast<DWORD>(E_FAIL);
    m_param = dwParam;
    m_requestPending = true;
    m_replied = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_replied || !m_running; });
    if (!m_replied) {
        m_requestPending = false;
        return static_cast<DWORD>(E_FAIL);
    }
    return m_reply;
}

DWORD CAMThread::GetRequest()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_requestPending; });
    return m_param;
}

bool CAMThread::CheckRequest(DWORD *pParam)
{
    std::lock_guard lock(m_mutex);
    if (!m_requestPending)
        return false;
    if (pParam)
        *pParam = m_param;
    return true;
}

void CAMThread::Reply(DWORD dw)
{
    std::lock_guard lock(m_mutex);
    m_requestPending = false;
    m_reply = dw;
    m_replied = true;
    m_changed.notify_all();
}
