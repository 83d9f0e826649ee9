#include "VXLogger.h"

#include "app/code/tool/thread/ThreadUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

struct LogEntry
{
    QString logName;
    QString line;
};

// Everything below lives until the process ends: messages keep arriving from
// static destructors after main() has returned.
struct WriterState
{
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<LogEntry> queue;
    bool running = false;
    std::thread *thread = nullptr;
};

std::atomic<WriterState *> g_writer{nullptr};
std::atomic<int> g_level{0};

// Serialises every write and rotation of the log files, so that a line
// written by a logging thread never races the writer's rotation.
std::mutex &fileMutex()
{
    static std::mutex &mutex = *new std::mutex;
    return mutex;
}

std::mutex &folderMutex()
{
    static std::mutex &mutex = *new std::mutex;
    return mutex;
}

QString *&folderHolder()
{
    static QString *folder = nullptr;
    return folder;
}

// Guards the body of the handler, the separator count and the media list.
QBasicMutex g_handlerMutex;
int g_separatorInterval = vx::log::kDefaultSeparatorInterval;
int g_lineCounter = 0;

QStringList &mediaSources()
{
    static QStringList &sources = *new QStringList;
    return sources;
}

// Source files whose messages belong to the media log.
const char *const kMediaSourceFiles[] = {
    "VXQaudioOutput",
    "WinVirtualMicrophone",
    "VXStream",
    "StreamMultipleAudioSyncHandler",
    "AvDeviceManager",
    "VXMediaController",
    "AudioCapturer",
    "WinVirtualCamera",
    "VideoCapturer",
    "VideoEffectManager",
    "VXMediaRecorder",
    "MediaCapturer",
    "CanvasCapture",
    "VXAudioMixer",
    "AudioPullDevice",
    "AudioPullBuffer",
    "RistStreamStats",
    "SRCDriftCompensator",
};

// The handler also serves the messages of static destructors after main()
// has returned: it must not rely on objects that die at exit, such as
// namespace-scope strings, the locale's formatting data or static regular
// expressions with destructors.
QString mainLogName()
{
    return QStringLiteral("TAVROSTUDIO");
}

QString mediaLogName()
{
    return QStringLiteral("av");
}

QString clockTime()
{
    const QTime now = QTime::currentTime();
    return QString::asprintf("%02d:%02d:%02d.%03d", now.hour(), now.minute(), now.second(), now.msec());
}

QString dateAndTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second());
}

void writeToStdout(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void warnOnStdout(const QString &error)
{
    writeToStdout("[Warn]" + error.toUtf8() + "\n");
    std::fflush(stdout);
}

QString levelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[D]");
    case QtWarningMsg:
        return QStringLiteral("[W]");
    case QtCriticalMsg:
        return QStringLiteral("[C]");
    case QtFatalMsg:
        return QStringLiteral("[F]");
    case QtInfoMsg:
        return QStringLiteral("[I]");
    }
    return QString();
}

// A Windows or a forward-slash path reduced to the file's bare name.
QString bareFileName(const char *file)
{
    QString name = QString::fromUtf8(file);
    if (name.isEmpty())
        return name;
    static const QRegularExpression &upToLastBackslash = *new QRegularExpression(QStringLiteral(".+\\\\"));
    name.remove(upToLastBackslash);
    return name.split(QLatin1Char('/')).last();
}

// The decorated signature reduced to the function's bare name.
QString bareFunctionName(const char *function)
{
    QString name = QString::fromUtf8(function);
    if (!name.isEmpty() && name.contains(QLatin1Char('('))) {
        name = name.left(name.indexOf(QLatin1Char('(')));
        name = name.split(QLatin1Char(' ')).last();
    }
    return name.split(QStringLiteral("::")).last();
}

QString separatorText()
{
    return QStringLiteral("\r\n==================== %1 ====================\r\n\r\n").arg(dateAndTime());
}

void writeEntries(const std::deque<LogEntry> &entries)
{
    for (const LogEntry &entry : entries)
        writeLogToFile(entry.line, entry.logName);
}

// Writes whatever the writer has not taken yet, then the given entries, in
// the calling thread. Used when no writer runs any more, and for fatal
// messages, which must be on disk before the process ends.
void writeNowInOrder(std::deque<LogEntry> entries)
{
    WriterState *writer = g_writer.load();
    if (!writer) {
        std::lock_guard<std::mutex> fileLock(fileMutex());
        writeEntries(entries);
        return;
    }
    std::unique_lock<std::mutex> lock(writer->mutex);
    std::deque<LogEntry> pending;
    pending.swap(writer->queue);
    // Taken before the writer mutex is released: a batch the writer took
    // earlier is finished first, so every file keeps the order of queueing.
    std::lock_guard<std::mutex> fileLock(fileMutex());
    lock.unlock();
    writeEntries(pending);
    writeEntries(entries);
}

void queueForBoth(const QString &line, std::deque<LogEntry> *syncEntries)
{
    if (syncEntries) {
        syncEntries->push_back({mainLogName(), line});
        syncEntries->push_back({mediaLogName(), line});
        return;
    }
    enqueueLogLine(line, mainLogName());
    enqueueLogLine(line, mediaLogName());
}

// Polls: neither lock type waits with a deadline in the forms used here.
template <typename Lock>
bool lockFreeBefore(Lock &lock, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (lock.try_lock()) {
            lock.unlock();
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

bool loggerLocksFree(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!lockFreeBefore(g_handlerMutex, deadline) || !lockFreeBefore(folderMutex(), deadline)
        || !lockFreeBefore(fileMutex(), deadline))
        return false;
    WriterState *writer = g_writer.load();
    return !writer || lockFreeBefore(writer->mutex, deadline);
}

void setLogDir(const QString &folder)
{
    std::lock_guard<std::mutex> lock(folderMutex());
    QString *&holder = folderHolder();
    if (!holder)
        holder = new QString;
    *holder = folder;
}

void setLogLevel(int level)
{
    g_level.store(level);
}

void setLogSeparatorInterval(int lines)
{
    QMutexLocker locker(&g_handlerMutex);
    g_separatorInterval = lines;
    g_lineCounter = 0;
}

QString logFilePath(const QString &logName, int index)
{
    QString folder;
    {
        std::lock_guard<std::mutex> lock(folderMutex());
        if (!folderHolder())
            return QString();
        folder = *folderHolder();
    }
    if (index == 0)
        return QStringLiteral("%1/%2.log").arg(folder, logName);
    return QStringLiteral("%1/%2_%3.log").arg(folder, logName).arg(index);
}

void writeLogToFile(const QString &line, const QString &logName)
{
    const QString current = logFilePath(logName, 0);
    if (current.isEmpty()) {
        warnOnStdout(QStringLiteral("No file name specified"));
        return;
    }

    bool startAnew = false;
    if (QFileInfo(current).size() > vx::log::kRotateSize) {
        // Free the oldest slot that can be freed; a file that refuses to go
        // costs one slot of history instead of stopping the rotation.
        int freeSlot = 0;
        for (int n = vx::log::kRotatedFiles; n >= 1; --n) {
            const QString path = logFilePath(logName, n);
            if (!QFileInfo::exists(path) || QFile::remove(path)) {
                freeSlot = n;
                break;
            }
        }
        for (int n = freeSlot - 1; n >= 0; --n)
            QFile::rename(logFilePath(logName, n), logFilePath(logName, n + 1));
        // Nothing made room for the current file: start it again rather than
        // let it grow without bound.
        startAnew = QFileInfo(current).size() > vx::log::kRotateSize;
    }

    QFile file(current);
    const QIODevice::OpenMode mode =
        startAnew ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append);
    if (!file.open(mode)) {
        warnOnStdout(file.errorString());
        return;
    }
    file.write(line.toUtf8());
    file.close();
}

void enqueueLogLine(const QString &line, const QString &logName)
{
    WriterState *writer = g_writer.load();
    if (!writer) {
        std::lock_guard<std::mutex> fileLock(fileMutex());
        writeLogToFile(line, logName);
        return;
    }
    std::unique_lock<std::mutex> lock(writer->mutex);
    if (writer->running) {
        writer->queue.push_back({logName, line});
        lock.unlock();
        writer->condition.notify_one();
        return;
    }
    lock.unlock();
    writeNowInOrder({{logName, line}});
}

void logWriterThread()
{
    setCurrentThreadName("[Log][writer]");
    WriterState *writer = g_writer.load();
    for (;;) {
        std::unique_lock<std::mutex> lock(writer->mutex);
        while (writer->queue.empty()) {
            if (!writer->running)
                return;
            writer->condition.wait(lock);
        }
        std::deque<LogEntry> batch;
        batch.swap(writer->queue);
        std::lock_guard<std::mutex> fileLock(fileMutex());
        lock.unlock();
        writeEntries(batch);
    }
}

void stopLogWriter()
{
    WriterState *writer = g_writer.load();
    if (!writer)
        return;
    {
        std::lock_guard<std::mutex> lock(writer->mutex);
        if (!writer->running)
            return;
        writer->running = false;
    }
    writer->condition.notify_all();
    if (writer->thread && writer->thread->joinable())
        writer->thread->join();
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (int(type) < g_level.load())
        return;

    QMutexLocker locker(&g_handlerMutex);
    // A fatal message ends the process as soon as this returns: its line and
    // everything queued before it are written here and now.
    std::deque<LogEntry> syncEntries;
    std::deque<LogEntry> *sync = type == QtFatalMsg ? &syncEntries : nullptr;

    if (text.isEmpty()) {
        queueForBoth(QStringLiteral("\r\n"), sync);
        if (sync)
            writeNowInOrder(std::move(syncEntries));
        return;
    }

    QString place;
    QString fileName;
    if (context.line > 0) {
        fileName = bareFileName(context.file);
        place = QStringLiteral("[%1:%2][%3]")
                    .arg(fileName)
                    .arg(context.line)
                    .arg(bareFunctionName(context.function));
    }
    const QString thread = QStringLiteral("[%1]").arg(static_cast<unsigned>(gettid()));
    const QString time = QStringLiteral("[%1]").arg(clockTime());
    const QString line =
        QStringLiteral("%1%2%3%4 %5").arg(time, levelTag(type), thread, place, text) + QStringLiteral("\r\n");

    writeToStdout(line.toLocal8Bit() + "\n");
    std::fflush(stdout);

    if (g_separatorInterval > 0) {
        if (++g_lineCounter >= g_separatorInterval) {
            g_lineCounter = 0;
            queueForBoth(separatorText(), sync);
        }
    }

    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString sourceName = dot >= 0 ? fileName.left(dot) : fileName;
    if (sourceName == QLatin1String("VXLogger")) {
        queueForBoth(line, sync);
    } else {
        const QString logName = mediaSources().contains(sourceName) ? mediaLogName() : mainLogName();
        if (sync)
            syncEntries.push_back({logName, line});
        else
            enqueueLogLine(line, logName);
    }
    if (sync)
        writeNowInOrder(std::move(syncEntries));
}

void LogInit(const QString &logDir, int level, const QString &version)
{
    if (level >= 0)
        setLogLevel(level);
    if (!logDir.isEmpty())
        setLogDir(logDir);

    WriterState *writer = g_writer.load();
    if (!writer) {
        writer = new WriterState;
        g_writer.store(writer);
    }
    if (!writer->thread) {
        {
            std::lock_guard<std::mutex> lock(writer->mutex);
            writer->running = true;
        }
        try {
            writer->thread = new std::thread(logWriterThread);
        } catch (const std::system_error &) {
            // Without a writer every line is written by the thread that logs it.
            std::lock_guard<std::mutex> lock(writer->mutex);
            writer->running = false;
        }
    }

    {
        QMutexLocker locker(&g_handlerMutex);
        for (const char *name : kMediaSourceFiles)
            mediaSources().append(QString::fromLatin1(name));
    }

    qInstallMessageHandler(logMessageHandler);

    if (!version.isEmpty()) {
        const QString title = QStringLiteral("  TAVRO STUDIO V%1").arg(version);
        const QString dateLine =
            QStringLiteral("  Date: %1").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        const int width = int(qMax(title.size(), dateLine.size())) + 2;
        const QString border = QStringLiteral("        +%1+").arg(QString(width, QLatin1Char('-')));
        for (int i = 0; i < 3; ++i)
            qInfo("%s", "");
        qInfo().noquote() << QStringLiteral("\r\n%1\r\n        |%2|\r\n        |%3|\r\n%4")
                                 .arg(border, title.leftJustified(width, QLatin1Char(' ')),
                                      dateLine.leftJustified(width, QLatin1Char(' ')), border);
    }
    qInfo() << "Qt version: " << qVersion();
}
