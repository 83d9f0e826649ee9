/*
 * Forwards every Qt message to the handler it replaced. When the text holds a QML
 * registration-clash phrase, it echoes the text on standard error and, once a log path is set,
 * appends a timestamped entry with the calling thread's stack. The platform's captureStack gives
 * the frames, the injected resolver or systemSymbol names them, and frameLine formats them. The
 * path and resolver share the record mutex, so the setters may run while a record is being
 * written.
 */
#include "QmlConflictLog.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Deeper stacks keep only their 64 innermost frames.
constexpr int kMaxFrames = 64;

// The handler reads this without a lock while installHandler may store it, hence atomic.
std::atomic<QtMessageHandler> g_previous{nullptr};
// One record at a time: two reporting threads would otherwise mix their
// lines in the file. Also guards the path and the resolver.
std::mutex g_recordMutex;
QString g_logPath;
vx::qmlconflict::SymbolResolver g_resolver = nullptr;

// The debugger output of this platform.
void debugOutput(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The first snprintf call only measures the text. The buffer is one byte longer for the terminator
// and is trimmed after filling: a 26-character frame line gets a 27-byte buffer, then is resized
// to 26. A formatting error or empty result gives an empty string.
template <typename... Args>
std::string format(const char *pattern, Args... args)
{
    const int size = std::snprintf(nullptr, 0, pattern, args...);
    if (size <= 0)
        return {};
    std::string text(size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.resize(size_t(size));
    return text;
}

} // namespace

void qmlConflictMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Forwarded first, so the usual output appears even when recording is slow or fails.
    if (const QtMessageHandler previous = g_previous.load())
        previous(type, context, text);
    if (vx::qmlconflict::isConflictMessage(text))
        appendQmlConflictLog(text);
}

void appendQmlConflictLog(const QString &text)
{
    const QByteArray message = text.toLocal8Bit();
    // The lock also covers the standard-error echo, so the three pieces of one echo stay together.
    const std::lock_guard<std::mutex> lock(g_recordMutex);
    debugOutput(QByteArrayLiteral("[QML_CONFLICT] "));
    debugOutput(message);
    debugOutput(QByteArrayLiteral("\n"));
    if (g_logPath.isEmpty())
        return;
    // Opened and closed for each record; the "e" in the mode asks glibc for close-on-exec.
    std::FILE *file = std::fopen(QFile::encodeName(g_logPath).constData(), "ae");
    if (!file)
        return;

    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    std::fprintf(file, "\n[%04d-%02d-%02d %02d:%02d:%02d.%03d] QML_CONFLICT_DETECTED\n", date.year(), date.month(),
                 date.day(), time.hour(), time.minute(), time.second(), time.msec());
    std::fputs("MSG: ", file);
    std::fwrite(message.constData(), 1, size_t(message.size()), file);
    std::fputs("\n--- Stack Trace ---\n", file);

    void *frames[kMaxFrames];
    // Captured inside the logging code, so the innermost frames are the logger's own.
    const int count = vx::qmlconflict::captureStack(frames, kMaxFrames);
    const vx::qmlconflict::SymbolResolver resolve = g_resolver ? g_resolver : vx::qmlconflict::systemSymbol;
    for (int i = 0; i < count; ++i) {
        const quint64 address = quint64(reinterpret_cast<quintptr>(frames[i]));
        const std::string line = vx::qmlconflict::frameLine(unsigned(i), address, resolve(address));
        std::fputs(line.c_str(), file);
    }
    std::fputs("-------------------\n", file);
    std::fflush(file);
    std::fclose(file);
}

namespace vx::qmlconflict {

bool isConflictMessage(const QString &text)
{
    for (const char *phrase :
         {"protected module", "RegularExpressionValidator", "has already been used for type registration"}) {
        // Case-sensitive substring test; the first phrase found is enough.
        if (text.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

void installHandler()
{
    const QtMessageHandler previous = qInstallMessageHandler(qmlConflictMessageHandler);
    // Installed again with nothing in between: passing messages on to
    // itself would never end.
    if (previous != qmlConflictMessageHandler)
        g_previous.store(previous);
}

void setLogPath(const QString &path)
{
    const std::lock_guard<std::mutex> lock(g_recordMutex);
    g_logPath = path;
}

QString logPath()
{
    const std::lock_guard<std::mutex> lock(g_recordMutex);
    return g_logPath;
}

void setSymbolResolver(SymbolResolver resolver)
{
    const std::lock_guard<std::mutex> lock(g_recordMutex);
    g_resolver = resolver;
}

std::string frameLine(unsigned index, quint64 address, const FrameSymbol &symbol)
{
    const auto raw = static_cast<unsigned long long>(address);
    // With a source line a frame prints as "  [ 3] name  (file.cpp:42)". Without a line, the
    // 16-digit hex address follows the name. An unresolved frame shows only the address.
    if (symbol.found && symbol.hasLine)
        return format("  [%2u] %s  (%s:%lu)\n", index, symbol.name.c_str(), symbol.file.c_str(), symbol.line);
    if (symbol.found)
        return format("  [%2u] %s  (0x%016llx)\n", index, symbol.name.c_str(), raw);
    return format("  [%2u] 0x%016llx\n", index, raw);
}

} // namespace vx::qmlconflict
