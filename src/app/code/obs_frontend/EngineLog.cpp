/*
 * Writes the engine's log messages to a text file named from the local start time, putting a
 * timestamp on each line. openEngineLogFile opens that file, prunes old logs by the timestamp read
 * back from their names, and installs engineLogHandler with the stream as its parameter. The
 * handler formats each message, copies it to stderr while a tracer is attached, drops near-copies
 * of the previous message after a fixed number of repeats, and writes the rest under fileMutex.
 * The repeat state is file-scope and guarded by repeatMutex. disableEngineLog silences the handler
 * until the tests' reset.
 */
#include "EngineLog.h"

#include "EnginePaths.h"

#include <util/base.h>
#include <util/bmem.h>

#include <QString>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMessageBufferSize = 8192;
// How many near-repeats after the first message are still written before the rest are held back.
constexpr int kRepeatsWritten = 30;
// Messages with the same format whose character sums differ by less than this count as repeats.
constexpr long kNearRepeatSumDistance = 765;

// Atomic, so every message can check it without taking a lock.
std::atomic<bool> logDisabled{false};

std::mutex debuggerMutex;
std::mutex repeatMutex;
std::mutex fileMutex;

// Guarded by repeatMutex.
const char *lastFormat = nullptr;
long lastSum = 0;
// Near-repeats seen since the last distinct message, including ones that were held back.
int repeatCount = 0;

// A tracer attached to this process, as its status file names it.
bool debuggerAttached()
{
    // Read again for every message, so a tracer that attaches or detaches later takes effect right
    // away.
    FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // strtol skips the blanks after the colon; a TracerPid of 0 means no tracer.
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

void mirrorToDebugger(const char *text)
{
    std::lock_guard<std::mutex> lock(debuggerMutex);
    // The text goes through UTF-16 as the debugger output would take it;
    // an undecodable message yields nothing to send.
    const QString wide = QString::fromUtf8(text);
    if (wide.isEmpty())
        return;
    const QByteArray bytes = (wide + QLatin1Char('\n')).toUtf8();
    // A newline is appended and stderr flushed, so each message is out before the call returns.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

long characterSum(const char *text)
{
    long sum = 0;
    for (const char *p = text; *p; ++p)
        sum += static_cast<signed char>(*p);
    return sum;
}

// Tokens as the engine's base lexer reads a name: runs of digits, runs of
// ASCII letters, single other characters; white space between them skipped.
class NameTokens
{
public:
    explicit NameTokens(const char *text) : m_p(text) {}

    // The next token when it is a digit run, appended to `digits`.
    bool digits(std::string &digits)
    {
        skipSpace();
        // On failure, the position stays past any skipped white space; digits are appended without
        // a separator.
        if (!std::isdigit(static_cast<unsigned char>(*m_p)))
            return false;
        while (std::isdigit(static_cast<unsigned char>(*m_p)))
            digits += *m_p++;
        return true;
    }

    // The next token when it is exactly the character `c`.
    bool character(char c)
    {
        skipSpace();
        if (*m_p != c)
            return false;
        ++m_p;
        return true;
    }

private:
    void skipSpace()
    {
        while (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n')
            ++m_p;
    }

    const char *m_p;
};

} // namespace

std::string engineLogFileName(const struct tm &t)
{
    char name[256];
    // The fields are zero-padded, so the joined numbers that parseLogFileTimestamp reads grow with
    // time; the %c writes a space between date and time.
    std::snprintf(name, sizeof name, "%d-%02d-%02d%c%02d-%02d-%02d.%s", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, ' ', t.tm_hour, t.tm_min, t.tm_sec, "txt");
    return name;
}

void openEngineLogFile(std::fstream &logFile, uint32_t maxLogs)
{
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const std::string name = engineLogFileName(local);

    char *path = engineLogPathDup(name.c_str());
    // trunc creates or empties the file; if there is no path, the file stays closed and only the
    // error is logged.
    if (path)
        logFile.open(path, std::ios::in | std::ios::out | std::ios::trunc);
    bfree(path);

    if (!logFile.is_open()) {
        blog(LOG_ERROR, "Failed to open log file");
        return;
    }
    char *root = engineLogPathDup(nullptr);
    // Pruning runs after opening, so the new file is counted.
    if (root)
        pruneOldEngineLogs(root, maxLogs, name);
    bfree(root);
    // The handler keeps the address of logFile, so that stream must outlive the handler's
    // installation.
    base_set_log_handler(engineLogHandler, &logFile);
}

void pruneOldEngineLogs(const std::string &root, uint32_t maxLogs, const std::string &keep)
{
    std::error_code error;
    fs::directory_iterator it(fs::path(root), error);
    if (error)
        return;

    uint32_t count = 0;
    uint64_t oldestStamp = 0;
    std::string oldest;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const std::string name = it->path().filename().string();
        // Hidden entries, directories and names that do not parse are neither counted nor removed.
        if (name.empty() || name.front() == '.' || it->is_directory(error))
            continue;
        const uint64_t stamp = parseLogFileTimestamp(name.c_str());
        if (stamp == 0)
            continue;
        ++count;
        // Only the single oldest file is tracked, so at most one file is removed per call: with
        // maxLogs 3 and five logs, four remain.
        if (oldest.empty() || stamp < oldestStamp) {
            oldestStamp = stamp;
            oldest = name;
        }
    }
    // The running start's own file counts but is never deleted: an open
    // file would lose every line written to it from now on.
    if (count > maxLogs && !oldest.empty() && oldest != keep)
        fs::remove(fs::path(root) / oldest, error);
}

std::string logTimeString()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The millisecond part of the current second.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    struct tm local {};
    localtime_r(&seconds, &local);

    char buffer[80];
    size_t length = std::strftime(buffer, sizeof buffer, "%T", &local);
    // "%T" writes 8 characters such as 01:02:03, leaving room for ".004"; if strftime fails, the
    // result is an empty string.
    if (length > 0 && sizeof buffer - length > 5)
        std::snprintf(buffer + length, sizeof buffer - length, ".%03u", unsigned(millis));
    else
        buffer[length] = '\0';
    return buffer;
}

uint64_t parseLogFileTimestamp(const char *name)
{
    if (!name)
        return 0;
    NameTokens tokens(name);
    std::string joined;
    // Matches digits-digits-digits digits-digits-digits and ignores anything after the match, so
    // "1-2-3 4-5-6.txt" joins to 123456.
    const bool matches = tokens.digits(joined) && tokens.character('-') && tokens.digits(joined)
                         && tokens.character('-') && tokens.digits(joined) && tokens.digits(joined)
                         && tokens.character('-') && tokens.digits(joined) && tokens.character('-')
                         && tokens.digits(joined);
    if (!matches)
        return 0;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(joined.c_str(), &end, 10);
    // A digit string too long for 64 bits gives 0, so the file is treated like any other name.
    if (errno == ERANGE || !end || *end)
        return 0;
    return value;
}

void writeEngineLogLine(std::fstream &logFile, const std::string &prefix, const std::string &line)
{
    // Built before locking, so the lock covers only the write; endl flushes every line.
    const std::string text = prefix + line;
    std::lock_guard<std::mutex> lock(fileMutex);
    logFile << text << std::endl;
}

bool isRepeatedLogEntry(std::fstream &logFile, const char *format, const char *text)
{
    const long sum = characterSum(text);
    std::lock_guard<std::mutex> lock(repeatMutex);
    // Formats are compared by address, so repeats must come from the same format pointer; sums of
    // 1000 and 1500 still match.
    if (format == lastFormat && std::labs(sum - lastSum) < kNearRepeatSumDistance) {
        const int taken = repeatCount++;
        // taken runs 0 to 29 for written repeats; from 30 onward each message is held back.
        return taken >= kRepeatsWritten;
    }
    // With 31 held back, repeatCount is 61, so this reports 31 more lines.
    if (repeatCount > kRepeatsWritten) {
        // Taken inside the repeat lock; the file lock is never held while
        // waiting for the repeat lock.
        writeEngineLogLine(logFile, logTimeString() + ": Last log entry repeated for ",
                           std::to_string(repeatCount - kRepeatsWritten) + " more lines");
    }
    lastFormat = format;
    lastSum = sum;
    repeatCount = 0;
    return false;
}

void engineLogHandler(int /*level*/, const char *format, va_list args, void *param)
{
    if (logDisabled.load())
        return;
    auto &logFile = *static_cast<std::fstream *>(param);

    char text[kMessageBufferSize];
    va_list copy;
    // The copy leaves the caller's args untouched; longer messages are cut at the buffer size.
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    text[sizeof text - 1] = '\0';

    // Held-back repeats are still copied to stderr, because that happens before the repeat check.
    if (debuggerAttached())
        mirrorToDebugger(text);

    if (isRepeatedLogEntry(logFile, format, text))
        return;

    const std::string prefix = logTimeString() + ": ";
    const char *start = text;
    // Every line gets the same timestamp; a '\r' before the '\n' is dropped, so "a\r\nb" writes
    // "a" and "b".
    while (const char *feed = std::strchr(start, '\n')) {
        const char *end = feed;
        if (end > start && end[-1] == '\r')
            --end;
        writeEngineLogLine(logFile, prefix, std::string(start, end));
        start = feed + 1;
    }
    // The rest after the last '\n' is written too, which is an empty line when the text ends with
    // one.
    writeEngineLogLine(logFile, prefix, start);
}

void disableEngineLog()
{
    // Messages are dropped from now on; the file stays open and the handler stays installed.
    logDisabled.store(true);
}

void resetEngineLogStateForTests()
{
    // Clears the flag and the repeat memory, so the next message counts as new.
    logDisabled.store(false);
    std::lock_guard<std::mutex> lock(repeatMutex);
    lastFormat = nullptr;
    lastSum = 0;
    repeatCount = 0;
}
