#pragma once

#include <QDateTime>
#include <QString>

// Leaves a dump in the dump folder when the program crashes: fatal signals
// (segmentation fault, bus error, illegal instruction, arithmetic fault,
// abort), std::terminate and allocation failure. The handlers only record
// what failed and wake a dump thread, which writes a text dump (the failure,
// the failing thread's backtrace and the memory map, never memory contents);
// then the process ends with exit code 1. SIGINT and SIGTERM are no crashes:
// the first quits the event loop, so the program shuts down in order; a
// second one ends the process at once, as if it were not handled.
//
// Everything is class-wide so that the plain signal handlers can reach it;
// the handlers stay installed for the rest of the process.
class CCrashHandler
{
public:
    explicit CCrashHandler(const QString &dumpFolder);
    virtual ~CCrashHandler();

    CCrashHandler(const CCrashHandler &) = delete;
    CCrashHandler &operator=(const CCrashHandler &) = delete;

    // The crash settings, the dump thread, and the handlers that hold for
    // the whole process. Needs the application object for the orderly quit.
    void installProcessHandlers();
    // std::terminate, and the fault signals with an alternate stack for the
    // calling thread, so that a stack overflow there still leaves a dump.
    // Every other thread gets its own stack as it names itself
    // (setCurrentThreadName).
    void installThreadHandlers();

    // Records the dump folder in the crash settings of the registry.
    static void setupWER();

    // "<folder>/<application>-<yyyyMMdd-HHmmss>.dmp"
    static QString dumpFilePath(const QString &folder, const QString &applicationName, const QDateTime &time);
    // The crash settings key of an executable file name.
    static QString werKeyPath(const QString &executableFileName);

    static QString dumpFolder();

private:
    static void initDumpThread();
};
