#pragma once

#include "RunGuardBase.h"

#include <memory>

class QLockFile;
class QQmlEngine;
class QQuickWindow;

// The guard as a lock file in the user's runtime folder, named after a hash
// of the key. The lock belongs to the process that holds it: a lock left by
// a process that no longer runs is taken over, so a crash never blocks the
// next start.
class RunGuardLinux : public RunGuardBase
{
public:
    explicit RunGuardLinux(const QString &key);
    ~RunGuardLinux() override;

    bool tryToRun() override;
    void release() override;
    // Writes the message to standard error and, where there is a screen to
    // show it on, shows it in a message box until the user closes it.
    void showAlreadyRunningMessage() override;

    // "<sha1 hex of key + "_runGuardMutex">.lock" in the runtime folder.
    const QString &lockFilePath() const { return m_lockFilePath; }

    // The message, in the language the edition flag of the internal.json
    // file selects: Chinese unless the file holds "internal": false.
    static QString alreadyRunningText(const QString &key, const QString &internalJsonPath);
    // "config/internal.json" beside the running executable.
    static QString shippedInternalJsonPath();
    // The message box, created visible on the engine.
    static QQuickWindow *createMessageBox(QQmlEngine &engine, const QString &title, const QString &text);

private:
    QString m_lockFilePath;
    std::unique_ptr<QLockFile> m_lock;
};
