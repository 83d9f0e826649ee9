#pragma once

// The media engine's own log: one text file per program start in the engine
// log root, old files pruned by count, floods of near-identical messages
// collapsed into a summary line. Engine messages never reach the program's
// Qt log; while a tracer (debugger) is attached to the process they are also
// written to standard error.

#include <cstdarg>
#include <cstdint>
#include <fstream>
#include <string>

// "%d-%02d-%02d %02d-%02d-%02d.txt" of the given local time.
std::string engineLogFileName(const struct tm &localTime);

// Opens the file of this start (truncated) in the engine log root, prunes
// old files down to `maxLogs` (global.ini "General"/"MaxLogs") and installs the handler with the stream as user data. When the
// file cannot be opened the engine logs "Failed to open log file" to its
// default handler and nothing is installed.
void openEngineLogFile(std::fstream &logFile, uint32_t maxLogs);

// Deletes the file with the smallest name stamp in `root` when more than
// `maxLogs` files carry a stamp. `keep` (a name in `root`) is never deleted,
// even when it is the oldest: it is the file this run writes to.
void pruneOldEngineLogs(const std::string &root, uint32_t maxLogs, const std::string &keep);

// The handler installed with base_set_log_handler; `param` is the stream.
void engineLogHandler(int level, const char *format, va_list args, void *param);

// True when the message is suppressed as the 31st or later near-repeat of
// the previous one. Writes the summary of suppressed repeats when a
// different message ends a run of them.
bool isRepeatedLogEntry(std::fstream &logFile, const char *format, const char *text);

// prefix + line + end of line, flushed, under the file lock.
void writeEngineLogLine(std::fstream &logFile, const std::string &prefix, const std::string &line);

// The local time now as HH:MM:SS.mmm.
std::string logTimeString();

// The year, month, day, hour, minute and second digit runs of a log file
// name joined into one number; 0 when the name does not match or the value
// does not fit.
uint64_t parseLogFileTimestamp(const char *name);

// From now on the handler drops every message.
void disableEngineLog();

// Forgets the previous message and lets the handler write again; tests only.
void resetEngineLogStateForTests();
