#pragma once

// Locks and the command-driven worker thread of the DirectShow base
// classes.

#include "dshow/wintypes.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// A lock the same thread may take again.
class CCritSec
{
public:
    CCritSec() = default;
    CCritSec(const CCritSec &) = delete;
    CCritSec &operator=(const CCritSec &) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a CCritSec for its scope.
class CAutoLock
{
public:
    explicit CAutoLock(CCritSec *lock)
        : m_lock(lock)
    {
        m_lock->Lock();
    }
    ~CAutoLock() { m_lock->Unlock(); }
    CAutoLock(const CAutoLock &) = delete;
    CAutoLock &operator=(const CAutoLock &) = delete;

private:
    CCritSec *m_lock;
};

// A worker thread that is driven by commands: a caller hands one command at
// a time to the worker with CallWorker and waits for its reply; the worker
// takes commands with GetRequest (waiting) or looks for one with
// CheckRequest (not waiting, the command stays pending) and answers with
// Reply. A caller never waits for a reply from a worker that has ended.
class CAMThread
{
public:
    CAMThread() = default;
    virtual ~CAMThread();
    CAMThread(const CAMThread &) = delete;
    CAMThread &operator=(const CAMThread &) = delete;

    // Starts the worker; false when it is already running or cannot start.
    bool Create();
    // Waits for the worker to end; it must have been told to end.
    void Close();
    bool ThreadExists() const;

    // Hands the command to the worker and returns its reply; E_FAIL as a
    // DWORD when there is no worker or it ended without replying.
    DWORD CallWorker(DWORD dwParam);

    DWORD GetRequest();
    bool CheckRequest(DWORD *pParam);
    void Reply(DWORD dw);

protected:
    // The worker's body; its result is the thread's exit code.
    virtual DWORD ThreadProc() = 0;

    // Serialises the callers of CallWorker.
    CCritSec m_AccessLock;

private:
    void run();

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_requestPending = false;
    DWORD m_param = 0;
    bool m_replied = false;
    DWORD m_reply = 0;
};
