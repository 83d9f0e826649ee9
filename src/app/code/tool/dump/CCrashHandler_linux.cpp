// The crash path on Linux. A failing thread may hold any lock (the
// allocator's included), so the handlers only use async-signal-safe calls:
// they fill a record of their own, wake the dump thread through a pipe and
// wait for it on another pipe. The dump itself is written with plain system
// calls from preallocated memory, so that it also works from a handler when
// there is no dump thread.
#include "CCrashHandler.h"

#include "app/code/tool/log/VXLogger.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kRecordSlots = 8;
constexpr int kMaxFrames = 64;
constexpr int kDoneWaitMs = 15000;
// Once the dump is on disk: how long the dump thread may take to log it and
// write out the queued log lines.
constexpr int kLogWaitMs = 3000;
// How long the dump thread waits for the logger's locks.
constexpr std::chrono::milliseconds kLoggerLockWait{200};
constexpr size_t kPathBytes = 4096;

enum class Reason : int
{
    Signal,
    Terminate,
    AllocationFailure,
};

// One failing thread's account. A thread owns its slot from the moment it
// claims it, so two threads failing at once never write into one record.
struct CrashRecord
{
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 complete
    Reason reason = Reason::Signal;
    int signal = 0;
    int code = 0;
    void *address = nullptr;
    void *instruction = nullptr;
    pid_t thread = 0;
    timespec when{};
    int frames = 0;
    void *stack[kMaxFrames] = {};
};

CrashRecord records[kRecordSlots];

// Filled once at installation, read by the handlers.
char folderBytes[kPathBytes];
char applicationBytes[256];
long utcOffsetSeconds = 0;

int requestPipe[2] = {-1, -1};
// The dump thread writes one byte when the dump is on disk and closes its end
// when it is done logging.
int donePipe[2] = {-1, -1};
std::atomic<pid_t> dumpThreadId{0};
std::atomic<bool> dumpThreadRunning{false};

int quitPipe[2] = {-1, -1};
// SIGINT and SIGTERM received so far. Only the event loop reads the quit
// pipe, and a quit step may hold it: a second signal does not wait for it.
std::atomic<int> quitSignals{0};

char lastDumpPath[kPathBytes];
// The dump thread's outcome, for the failing thread to report when the dump
// thread cannot.
std::atomic<int> lastDumpResult{0};
std::atomic<int> lastDumpError{0};
std::atomic<bool> dumpLineWritten{false};

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

// --- async-signal-safe text output

struct Writer
{
    int fd;
    bool failed = false;

    void bytes(const char *data, size_t length)
    {
        while (length > 0) {
            const ssize_t written = ::write(fd, data, length);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                failed = true;
                return;
            }
            data += written;
            length -= size_t(written);
        }
    }
    Writer &text(const char *value)
    {
        bytes(value, std::strlen(value));
        return *this;
    }
    Writer &decimal(long long value)
    {
        char buffer[24];
        int at = int(sizeof(buffer));
        const bool negative = value < 0;
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            buffer[--at] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative)
            buffer[--at] = '-';
        bytes(buffer + at, sizeof(buffer) - size_t(at));
        return *this;
    }
    Writer &hex(unsigned long long value)
    {
        char buffer[18] = {'0', 'x'};
        for (int i = 0; i < 16; ++i)
            buffer[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
        bytes(buffer, sizeof(buffer));
        return *this;
    }
    Writer &twoDigits(int value)
    {
        const char digits[2] = {char('0' + value / 10 % 10), char('0' + value % 10)};
        bytes(digits, 2);
        return *this;
    }
};

// Appends to a fixed buffer; the result is always terminated.
struct PathBuilder
{
    char *out;
    size_t capacity;
    size_t length = 0;

    void text(const char *value)
    {
        while (*value && length + 1 < capacity)
            out[length++] = *value++;
        out[length] = '\0';
    }
    void number(long long value)
    {
        char buffer[24];
        int at = int(sizeof(buffer)) - 1;
        buffer[at] = '\0';
        if (value < 0)
            value = 0;
        do {
            buffer[--at] = char('0' + value % 10);
            value /= 10;
        } while (value && at > 0);
        text(buffer + at);
    }
    void digits(int value, int count)
    {
        char buffer[8];
        for (int i = count - 1; i >= 0; --i) {
            buffer[i] = char('0' + value % 10);
            value /= 10;
        }
        buffer[count] = '\0';
        text(buffer);
    }
};

void copyText(char *target, size_t capacity, const QByteArray &value)
{
    const size_t length = std::min(size_t(value.size()), capacity - 1);
    std::memcpy(target, value.constData(), length);
    target[length] = '\0';
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Calendar date of a day count since 1970-01-01.
void civilFromDays(long long days, int *year, int *month, int *day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    *month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    *year = int(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

struct LocalTime
{
    int year, month, day, hour, minute, second;
};

// Local time of the failure. From a handler the time zone rules cannot be
// consulted (they take a lock), so the offset of the start is used there.
LocalTime localTime(const timespec &when, bool inHandler)
{
    LocalTime local{};
    tm broken{};
    const time_t seconds = when.tv_sec;
    if (!inHandler && localtime_r(&seconds, &broken)) {
        local = {broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec};
        return local;
    }
    const long long shifted = (long long)(when.tv_sec) + utcOffsetSeconds;
    long long days = shifted / 86400;
    long long rest = shifted % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    civilFromDays(days, &local.year, &local.month, &local.day);
    local.hour = int(rest / 3600);
    local.minute = int(rest / 60 % 60);
    local.second = int(rest % 60);
    return local;
}

void makeFolders(char *path)
{
    for (char *at = path + 1; *at; ++at) {
        if (*at != '/')
            continue;
        *at = '\0';
        ::mkdir(path, 0700);
        *at = '/';
    }
    ::mkdir(path, 0700);
}

void copyFile(Writer &out, const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.text("(unreadable)\n");
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.bytes(buffer, size_t(got));
    }
    ::close(fd);
}

void writeRecord(Writer &out, const CrashRecord &record)
{
    out.text("\n--- thread ").decimal(record.thread).text(" ");
    char comm[64];
    PathBuilder path{comm, sizeof(comm)};
    path.text("/proc/self/task/");
    path.number(record.thread);
    path.text("/comm");
    copyFile(out, comm);

    switch (record.reason) {
    case Reason::Signal:
        out.text("reason: ").text(signalName(record.signal)).text(" (signal ").decimal(record.signal);
        out.text(", code ").decimal(record.code).text(")\n");
        if (record.signal != SIGABRT)
            out.text("fault address: ").hex(reinterpret_cast<unsigned long long>(record.address)).text("\n");
        if (record.instruction)
            out.text("instruction: ").hex(reinterpret_cast<unsigned long long>(record.instruction)).text("\n");
        break;
    case Reason::Terminate:
        out.text("reason: std::terminate\n");
        break;
    case Reason::AllocationFailure:
        out.text("reason: allocation failure (operator new)\n");
        break;
    }
    out.text("backtrace:\n");
    if (record.frames > 0)
        backtrace_symbols_fd(const_cast<void *const *>(record.stack), record.frames, out.fd);
}

enum class DumpResult
{
    Written,
    CreateFailed,
    WriteFailed,
};

// Writes the dump of the record in the given slot, with every other
// complete record after it. Safe to call from a handler.
DumpResult writeDumpToFile(int slot, bool inHandler, int *error)
{
    const CrashRecord &first = records[slot];
    const LocalTime local = localTime(first.when, inHandler);

    char folder[kPathBytes];
    std::memcpy(folder, folderBytes, sizeof(folder));
    makeFolders(folder);

    PathBuilder path{lastDumpPath, sizeof(lastDumpPath)};
    path.text(folderBytes);
    path.text("/");
    path.text(applicationBytes);
    path.text("-");
    path.digits(local.year, 4);
    path.digits(local.month, 2);
    path.digits(local.day, 2);
    path.text("-");
    path.digits(local.hour, 2);
    path.digits(local.minute, 2);
    path.digits(local.second, 2);
    path.text(".dmp");

    const int fd = ::open(lastDumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno;
        return DumpResult::CreateFailed;
    }
    Writer out{fd};
    out.text("crash dump of ").text(applicationBytes).text("\n");
    out.text("process: ").decimal(::getpid()).text("\n");
    out.text("time: ").decimal(local.year).text("-").twoDigits(local.month).text("-").twoDigits(local.day);
    out.text(" ").twoDigits(local.hour).text(":").twoDigits(local.minute).text(":").twoDigits(local.second).text("\n");
    writeRecord(out, first);
    for (int i = 0; i < kRecordSlots; ++i) {
        if (i != slot && records[i].state.load(std::memory_order_acquire) == 2)
            writeRecord(out, records[i]);
    }
    out.text("\n--- memory map\n");
    copyFile(out, "/proc/self/maps");
    *error = out.failed ? errno : 0;
    ::close(fd);
    return out.failed ? DumpResult::WriteFailed : DumpResult::Written;
}

// The outcome line, with plain writes: also from a handler, and from the dump
// thread when the logger is out of reach.
void writeResultLine(DumpResult result, int error)
{
    Writer err{STDERR_FILENO};
    switch (result) {
    case DumpResult::Written:
        err.text("[CrashHandler] Dump written: \"").text(lastDumpPath).text("\"\n");
        break;
    case DumpResult::CreateFailed:
        err.text("[CrashHandler] CreateFile failed: \"").text(lastDumpPath).text("\"\n");
        break;
    case DumpResult::WriteFailed:
        err.text("[CrashHandler] MiniDumpWriteDump failed, error=").decimal(error).text("\n");
        break;
    }
}

int claimRecord()
{
    for (int i = 0; i < kRecordSlots; ++i) {
        int expected = 0;
        if (records[i].state.compare_exchange_strong(expected, 1))
            return i;
    }
    return -1;
}

void completeRecord(int slot, Reason reason)
{
    CrashRecord &record = records[slot];
    record.reason = reason;
    record.thread = currentThreadId();
    clock_gettime(CLOCK_REALTIME, &record.when);
    record.frames = backtrace(record.stack, kMaxFrames);
    record.state.store(2, std::memory_order_release);
}

enum class DumpThreadState
{
    DumpWritten, // the dump is on disk; the thread is logging it
    Finished,    // the thread closed its end
    NoAnswer,    // the time passed, or the pipe failed
};

// Waits for the next sign of the dump thread. Two failing threads may wait
// at once: the one that misses the byte waits on for the end.
DumpThreadState waitForDumpThread(int timeoutMs, int *result)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long passed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        const int remaining = int(timeoutMs - passed);
        if (remaining <= 0) {
            *result = 0;
            return DumpThreadState::NoAnswer;
        }
        pollfd waitFor{donePipe[0], POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, remaining);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            *result = -errno;
            return DumpThreadState::NoAnswer;
        }
        if (ready == 0)
            continue;
        char byte = 0;
        const ssize_t got = ::read(donePipe[0], &byte, 1);
        if (got == 1)
            return DumpThreadState::DumpWritten;
        if (got == 0)
            return DumpThreadState::Finished;
        if (errno != EAGAIN && errno != EINTR) {
            *result = -errno;
            return DumpThreadState::NoAnswer;
        }
    }
}

[[noreturn]] void generateMiniDump(int slot)
{
    const bool haveThread = donePipe[0] >= 0 && dumpThreadRunning.load();
    if (slot < 0) {
        // Every record is taken: a dump is already being written.
        int result = 0;
        if (haveThread && waitForDumpThread(kDoneWaitMs, &result) == DumpThreadState::DumpWritten)
            waitForDumpThread(kLogWaitMs, &result);
        ::_exit(1);
    }
    if (haveThread && currentThreadId() != dumpThreadId.load()) {
        const char request = char(slot);
        while (::write(requestPipe[1], &request, 1) < 0 && errno == EINTR) {
        }
        int result = 0;
        switch (waitForDumpThread(kDoneWaitMs, &result)) {
        case DumpThreadState::NoAnswer: {
            Writer err{STDERR_FILENO};
            err.text("[CrashHandler] Dump thread timeout or error: ").decimal(result).text("\n");
            break;
        }
        case DumpThreadState::DumpWritten:
            // The dump is safe; logging it may hang in the allocator or the
            // logger that this very failure left locked.
            if (waitForDumpThread(kLogWaitMs, &result) != DumpThreadState::Finished && !dumpLineWritten.load())
                writeResultLine(DumpResult(lastDumpResult.load()), lastDumpError.load());
            break;
        case DumpThreadState::Finished:
            break;
        }
    } else {
        int error = 0;
        writeResultLine(writeDumpToFile(slot, true, &error), error);
    }
    ::_exit(1);
}

void onFatalSignal(int signal, siginfo_t *info, void *context)
{
    const int slot = claimRecord();
    if (slot >= 0) {
        CrashRecord &record = records[slot];
        record.signal = signal;
        record.code = info ? info->si_code : 0;
        record.address = info ? info->si_addr : nullptr;
        const auto *user = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
        record.instruction = user ? reinterpret_cast<void *>(user->uc_mcontext.gregs[REG_RIP]) : nullptr;
#elif defined(__aarch64__)
        record.instruction = user ? reinterpret_cast<void *>(user->uc_mcontext.pc) : nullptr;
#else
        (void)user;
#endif
        completeRecord(slot, Reason::Signal);
    }
    generateMiniDump(slot);
}

[[noreturn]] void onFatalCondition(Reason reason)
{
    const int slot = claimRecord();
    if (slot >= 0)
        completeRecord(slot, reason);
    generateMiniDump(slot);
}

[[noreturn]] void onTerminate()
{
    onFatalCondition(Reason::Terminate);
}

void onAllocationFailure()
{
    onFatalCondition(Reason::AllocationFailure);
}

void onQuitSignal(int signal)
{
    const int saved = errno;
    if (quitSignals.fetch_add(1) > 0) {
        // Asked again: the process ends now, as the signal ends a program
        // that does not handle it.
        Writer{STDERR_FILENO}
            .text("[CrashHandler] ")
            .text(signal == SIGINT ? "SIGINT" : "SIGTERM")
            .text(" received again, the process ends now\n");
        struct sigaction action{};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        // Blocked while this handler runs: delivered as it returns.
        ::raise(signal);
        errno = saved;
        return;
    }
    const char byte = char(signal);
    if (quitPipe[1] >= 0)
        (void)!::write(quitPipe[1], &byte, 1);
    errno = saved;
}

void installSignal(int signal, void (*handler)(int, siginfo_t *, void *))
{
    struct sigaction action{};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void logResultLine(DumpResult result, int error)
{
    const QString path = QString::fromLocal8Bit(lastDumpPath);
    switch (result) {
    case DumpResult::Written:
        qCritical() << "[CrashHandler] Dump written:" << path;
        break;
    case DumpResult::CreateFailed:
        qWarning() << "[CrashHandler] CreateFile failed:" << path;
        break;
    case DumpResult::WriteFailed:
        qWarning().nospace() << "[CrashHandler] MiniDumpWriteDump failed, error=" << error;
        break;
    }
}

void dumpThreadMain()
{
    dumpThreadId.store(currentThreadId());
    setCurrentThreadName("[Dump][writer]");
    char request = 0;
    ssize_t got = 0;
    do {
        got = ::read(requestPipe[0], &request, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1 && request >= 0 && request < kRecordSlots) {
        int error = 0;
        const DumpResult result = writeDumpToFile(request, false, &error);
        lastDumpResult.store(int(result));
        lastDumpError.store(error);
        const char written = 1;
        while (::write(donePipe[1], &written, 1) < 0 && errno == EINTR) {
        }
        if (loggerLocksFree(kLoggerLockWait)) {
            logResultLine(result, error);
            dumpLineWritten.store(true);
            // What was logged before the crash, and the line above, reach
            // the log file before the process ends.
            stopLogWriter();
        } else {
            // The failing thread died inside the logger: its queued lines
            // cannot be reached, the outcome still can.
            writeResultLine(result, error);
            dumpLineWritten.store(true);
        }
    }
    ::close(donePipe[1]);
}

void createQuitNotifier()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || quitPipe[0] >= 0)
        return;
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        quitPipe[0] = quitPipe[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char received[16];
        const ssize_t got = ::read(quitPipe[0], received, sizeof(received));
        if (got <= 0)
            return;
        qInfo().noquote() << QStringLiteral("[CrashHandler] %1 received, quitting")
                                 .arg(received[0] == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
        QCoreApplication::quit();
    });
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

void CCrashHandler::initDumpThread()
{
    if (requestPipe[0] >= 0)
        return;
    if (::pipe2(requestPipe, O_CLOEXEC) != 0) {
        requestPipe[0] = requestPipe[1] = -1;
        qWarning() << "[CrashHandler] Failed to create dump thread events";
        return;
    }
    if (::pipe2(donePipe, O_CLOEXEC) != 0) {
        ::close(requestPipe[0]);
        ::close(requestPipe[1]);
        requestPipe[0] = requestPipe[1] = donePipe[0] = donePipe[1] = -1;
        qWarning() << "[CrashHandler] Failed to create dump thread events";
        return;
    }
    // The read end does not block: of two failing threads only one gets the
    // byte that says the dump is written.
    ::fcntl(donePipe[0], F_SETFL, O_NONBLOCK);
    try {
        std::thread(dumpThreadMain).detach();
        dumpThreadRunning.store(true);
    } catch (const std::system_error &) {
        // Dumps are then written by the failing thread itself.
    }
}

void CCrashHandler::installProcessHandlers()
{
    copyText(folderBytes, sizeof(folderBytes), QFile::encodeName(dumpFolder()));
    const QString application = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                             : QString::fromLocal8Bit(program_invocation_short_name);
    copyText(applicationBytes, sizeof(applicationBytes), QFile::encodeName(application));
    const time_t now = ::time(nullptr);
    tm local{};
    if (localtime_r(&now, &local))
        utcOffsetSeconds = local.tm_gmtoff;

    setupWER();
    initDumpThread();

    // Loads the unwinder now: its first use allocates, which a handler must not.
    void *frames[2];
    backtrace(frames, 2);

    installSignal(SIGABRT, onFatalSignal);
    installSignal(SIGBUS, onFatalSignal);
    createQuitNotifier();
    std::set_new_handler(onAllocationFailure);
}

void CCrashHandler::installThreadHandlers()
{
    // The other threads get theirs as they name themselves.
    installThreadSignalStack();
    std::set_terminate(onTerminate);
    installSignal(SIGFPE, onFatalSignal);
    installSignal(SIGILL, onFatalSignal);
    installSignal(SIGSEGV, onFatalSignal);
}
