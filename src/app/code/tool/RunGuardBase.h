#pragma once

#include <QString>

// Lets one copy of the program run per user. The copy that holds the guard
// keeps it for its whole run; releasing it lets a new copy start (used before
// the program restarts itself).
class RunGuardBase
{
public:
    explicit RunGuardBase(const QString &key)
        : m_key(key)
    {
    }
    virtual ~RunGuardBase() = default;

    RunGuardBase(const RunGuardBase &) = delete;
    RunGuardBase &operator=(const RunGuardBase &) = delete;

    // True when this process may run: it holds the guard now (also when it
    // held it already), or the guard could not be set up at all.
    virtual bool tryToRun() = 0;
    virtual void release() = 0;
    // Tells the user that the program is already running; returns when the
    // user has acknowledged it.
    virtual void showAlreadyRunningMessage() = 0;

    const QString &key() const { return m_key; }

private:
    QString m_key;
};
