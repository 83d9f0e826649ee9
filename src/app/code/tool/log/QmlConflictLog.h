#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

// A message handler in front of the others that catches the QML engine's
// reports of clashing type and module registrations (which it gives only as
// message text) and keeps each, with the reporting thread's stack, in a
// file of its own. It never logs through Qt itself, which would call it
// again, and its own failures are silent.

// Passes the message on to the handler installed before it, then records it
// when it holds one of the clash phrases.
void qmlConflictMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Echoes "[QML_CONFLICT] <text>" to standard error and appends one record
// (time, message, stack) to the conflict log, when its path is set and the
// file opens. Records are written one at a time.
void appendQmlConflictLog(const QString &text);

namespace vx::qmlconflict {

// The three phrases, in the order they are looked for.
bool isConflictMessage(const QString &text);

// Installs qmlConflictMessageHandler and keeps what it replaced as the
// handler every message goes on to.
void installHandler();

// Full path of the conflict log; empty: records are dropped.
void setLogPath(const QString &path);
QString logPath();

// What a symbol look-up found for a return address.
struct FrameSymbol
{
    bool found = false;
    std::string name;
    bool hasLine = false;
    std::string file;
    unsigned long line = 0;
};
using SymbolResolver = FrameSymbol (*)(quint64 address);

// The look-up used for the stack's frames; null restores the system's.
void setSymbolResolver(SymbolResolver resolver);
// The system's: the exported name of the enclosing symbol, demangled; no
// source lines.
FrameSymbol systemSymbol(quint64 address);

// One frame's line of the record.
std::string frameLine(unsigned index, quint64 address, const FrameSymbol &symbol);

// Fills frames with up to max return addresses of the calling thread,
// innermost first; their count.
int captureStack(void **frames, int max);

} // namespace vx::qmlconflict
