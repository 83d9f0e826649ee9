#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

// The process-wide sink of every Qt log message: one line per message, echoed
// to standard output and appended by one background writer to
// "<folder>/TAVROSTUDIO.log" (the main log) or "<folder>/av.log" (the media
// log, chosen by the source file of the message). Each file rotates past
// 10 MiB into ten numbered files, and a separator with the date stands before
// every 10,000th line.
//
// Line: "[hh:mm:ss.zzz][L][thread][file:line][function] text", thread being
// the kernel's numeric thread id; the place is left out for messages without
// a source line.

// Sets the folder (when not empty) and the threshold (when not negative),
// starts the writer once per process, installs the handler and logs the
// banner (when the version is not empty) and the Qt version.
void LogInit(const QString &logDir, int level, const QString &version);

// Writes everything still queued, stops the writer and waits for it. Later
// lines are written by the thread that logs them.
void stopLogWriter();

// For the crash path: a thread that failed inside the logger holds its locks
// for good, and logging from another thread would then wait for ever. True
// when each lock of the logger could be taken within `wait` (and was
// released again at once).
bool loggerLocksFree(std::chrono::milliseconds wait);

void setLogDir(const QString &folder);
// Messages whose type value (debug 0, warning 1, critical 2, fatal 3, info 4)
// is lower are dropped.
void setLogLevel(int level);
// Lines between separators; 0 or less turns them off. Restarts the count.
void setLogSeparatorInterval(int lines);

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Hands the line to the writer, or writes it at once when no writer runs.
void enqueueLogLine(const QString &line, const QString &logName);
// Rotates the log when it has grown past the limit and appends the line.
void writeLogToFile(const QString &line, const QString &logName);
// The current file (index 0) or a rotated one (1 newest to 10 oldest); empty
// while no folder is set.
QString logFilePath(const QString &logName, int index);
void logWriterThread();

namespace vx::log {

constexpr qint64 kRotateSize = 10 * 1024 * 1024;
constexpr int kRotatedFiles = 10;
constexpr int kDefaultSeparatorInterval = 10000;

} // namespace vx::log
