// The QML conflict handler: which messages it records, the record's layout
// and stack, the echo on standard error, its place in front of the file
// logger, and records written from two threads at once.

#include "app/code/LifecycleSteps.h"
#include "app/code/tool/log/QmlConflictLog.h"
#include "app/code/tool/log/VXLogger.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <unistd.h>

using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

// Standard error goes to a temporary file while the object lives.
class StderrCapture
{
public:
    StderrCapture()
        : m_file(std::tmpfile())
    {
        // Output already buffered in stderr is flushed first, so it goes to the real stream and
        // not into the capture file.
        std::fflush(stderr);
        // The original descriptor 2 is kept as a duplicate, so the destructor can point stderr
        // back at it.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // The buffer is flushed, the original descriptor restored and its duplicate closed. fclose
        // then removes the tmpfile.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        std::fclose(m_file);
    }

    QByteArray text() const
    {
        std::fflush(stderr);
        QFile file;
        // A QFile opened on a descriptor does not close it by default, so the capture keeps
        // working after this read.
        if (!file.open(::fileno(m_file), QIODevice::ReadOnly))
            return {};
        // The descriptor's offset sits at the end after the writes, so it must be moved back to
        // read from the start. Writes that come later still append at the end.
        file.seek(0);
        return file.readAll();
    }

private:
    std::FILE *m_file;
    int m_saved = -1;
};

int recordCount(const QByteArray &log)
{
    // Counts whole records by their header line.
    return int(log.count("] QML_CONFLICT_DETECTED\n"));
}

// Frame 0 has a symbol and a source line, frame 1 a symbol only, the rest
// nothing.
vx::qmlconflict::FrameSymbol scriptedSymbol(quint64)
{
    // The thread_local counter never resets. In the thread using this resolver, call 0 gives a
    // symbol with src/writer.cpp:42, call 1 a symbol without source, and every later call an empty
    // symbol. Only the first record in that thread gets scripted names.
    static thread_local int calls = 0;
    vx::qmlconflict::FrameSymbol symbol;
    const int call = calls++;
    if (call == 0)
        symbol = {true, "record::writer(int)", true, "src/writer.cpp", 42};
    else if (call == 1)
        symbol = {true, "record::caller()", false, {}, 0};
    return symbol;
}

} // namespace

// Matching goes by phrase, not by message type: a debug message is recorded and a critical one is
// not. The phrase match is case-sensitive, so "Protected Module" is passed by. Every message still
// reaches the next handler exactly once, and only recorded ones are echoed to stderr with the
// [QML_CONFLICT] prefix.
TEST(QmlConflictLog, RecordsTheThreePhrasesAndPassesEverythingOn)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("qml_conflict.log"));
    vx::qmlconflict::setLogPath(path);
    LogCapture log;
    vx::qmlconflict::installHandler();

    const struct
    {
        QtMsgType type;
        const char *text;
        bool recorded;
    } cases[] = {
        {QtWarningMsg, "qrc:/Main.qml: Type Card has already been used for type registration", true},
        {QtWarningMsg, "Cannot register type in protected module \"QtQuick\"", true},
        {QtDebugMsg, "RegularExpressionValidator is not a type", true},
        {QtWarningMsg, "Cannot register type in Protected Module \"QtQuick\"", false},
        {QtCriticalMsg, "an ordinary failure", false},
    };
    StderrCapture err;
    int expected = 0;
    for (const auto &c : cases) {
        const QMessageLogContext context("Main.qml", 1, "f", "default");
        qt_message_output(c.type, context, QString::fromUtf8(c.text));
        expected += c.recorded ? 1 : 0;
        // The record count is cumulative: after the third message 3 records are expected, and the
        // last two messages keep it at 3.
        EXPECT_EQ(recordCount(dir.read(QStringLiteral("qml_conflict.log"))), expected) << c.text;
        EXPECT_EQ(log.count(c.type, QString::fromUtf8(c.text)), 1) << c.text;
        EXPECT_EQ(err.text().contains("[QML_CONFLICT] " + QByteArray(c.text) + '\n'), c.recorded) << c.text;
    }
}

// A record starts with a blank line and a millisecond timestamp header, then the message, the
// stack title, the numbered frames and a closing dash line. A frame with source shows file:line,
// one without shows its 16-digit hex address, and the ü survives the UTF-8 write.
TEST(QmlConflictLog, RecordLayout)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("qml_conflict.log"));
    vx::qmlconflict::setLogPath(path);
    vx::qmlconflict::setSymbolResolver(scriptedSymbol);
    appendQmlConflictLog(QStringLiteral("Type Gauge has already been used for type registration (ü)"));
    // Back to the system resolver, which the second half relies on for real, demangled names.
    vx::qmlconflict::setSymbolResolver(nullptr);

    const QString record = QString::fromUtf8(dir.read(QStringLiteral("qml_conflict.log")));
    static const QRegularExpression layout(QStringLiteral(
        "^\\n\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] QML_CONFLICT_DETECTED\\n"
        "MSG: Type Gauge has already been used for type registration \\(ü\\)\\n"
        "--- Stack Trace ---\\n"
        "  \\[ 0\\] record::writer\\(int\\)  \\(src/writer\\.cpp:42\\)\\n"
        "  \\[ 1\\] record::caller\\(\\)  \\(0x[0-9a-f]{16}\\)\\n"
        "((  \\[ ?\\d+\\] 0x[0-9a-f]{16}\\n)+)"
        "-------------------\\n$"));
    const QRegularExpressionMatch match = layout.match(record);
    ASSERT_TRUE(match.hasMatch()) << record.toStdString();
    // Numbered on from 2, without gaps.
    const QStringList rest = match.captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < rest.size(); ++i)
        EXPECT_TRUE(rest.at(i).startsWith(QStringLiteral("  [%1] ").arg(i + 2, 2))) << rest.at(i).toStdString();
    // At most 64 frames per record, counting the two scripted ones.
    EXPECT_LE(rest.size() + 2, 64);

    // Appended, never truncated; the system's names are demangled, and the
    // code that logged is on the stack.
    LogCapture log;
    vx::qmlconflict::installHandler();
    // Goes through the installed handler, so the second record is appended after the first and its
    // stack holds the Qt logging call.
    qWarning("Type Gauge has already been used for type registration");
    const QByteArray both = dir.read(QStringLiteral("qml_conflict.log"));
    EXPECT_EQ(recordCount(both), 2);
    EXPECT_TRUE(both.contains("] QMessageLogger::warning(char const*, ...) const  (0x")) << both.toStdString();
}

// Installed before any log path exists, the handler still echoes to stderr and passes the message
// on, but writes no file. Once LogInit and the chaining have run, the handler sits in front of the
// file logger and writes records to the directory it was given.
TEST(QmlConflictLog, FrontOfTheDefaultHandlerThenOfTheLogger)
{
    TempDir dir;
    const QString logDir = dir.path() + QLatin1Char('/'); // as the file store gives it
    StderrCapture err;
    LogCapture before;

    lifecycle::installQmlConflictHandler();
    qWarning("early: Type A has already been used for type registration");
    EXPECT_EQ(before.count(QtWarningMsg, QStringLiteral("early:")), 1);
    EXPECT_TRUE(err.text().contains("[QML_CONFLICT] early: Type A"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()); // no path yet: no file

    LogInit(logDir, 1, QString());
    lifecycle::chainQmlConflictHandler(logDir);
    // logDir already ends in '/', so the expected path holds a double slash, exactly as the
    // chaining builds it.
    EXPECT_EQ(vx::qmlconflict::logPath(), logDir + QStringLiteral("/qml_conflict.log"));
    qWarning("late: Type B has already been used for type registration");
    qDebug("late: RegularExpressionValidator is not a type");
    // The writer is stopped before the main log is read, so the file is not read while the writer
    // is still running.
    stopLogWriter();

    const QByteArray mainLog = dir.read(QStringLiteral("TAVROSTUDIO.log"));
    EXPECT_TRUE(mainLog.contains("late: Type B")) << mainLog.toStdString();
    EXPECT_FALSE(mainLog.contains("late: RegularExpressionValidator")); // below the threshold
    const QByteArray conflicts = dir.read(QStringLiteral("qml_conflict.log"));
    EXPECT_EQ(recordCount(conflicts), 2);
    EXPECT_TRUE(conflicts.contains("MSG: late: Type B has already been used for type registration\n"));
    EXPECT_TRUE(conflicts.contains("MSG: late: RegularExpressionValidator is not a type\n"));
    // The early record was made before any path was set and is never written later.
    EXPECT_FALSE(conflicts.contains("early:"));
}

TEST(QmlConflictLog, RecordsFromTwoThreadsStayWhole)
{
    TempDir dir;
    vx::qmlconflict::setLogPath(dir.filePath(QStringLiteral("qml_conflict.log")));
    constexpr int kEach = 25;
    // Both threads write 25 records each through the same path at the same time, and every record
    // must come out unbroken.
    const auto report = [](const char *who) {
        for (int i = 0; i < kEach; ++i)
            appendQmlConflictLog(QStringLiteral("%1 %2 has already been used for type registration").arg(who).arg(i));
    };
    std::thread first(report, "first");
    std::thread second(report, "second");
    first.join();
    second.join();

    // Each record: blank line, header, message, stack title, frames, dashes.
    const QStringList lines = QString::fromUtf8(dir.read(QStringLiteral("qml_conflict.log"))).split(QLatin1Char('\n'));
    static const QRegularExpression frame(QStringLiteral("^  \\[ ?\\d+\\] "));
    int records = 0;
    int i = 0;
    // The file ends in '\n', so the split leaves one trailing empty string. The loop stops when
    // only that remains, for example at i == 7 of 8 lines after a single 7-line record.
    while (i + 1 < lines.size()) {
        ASSERT_TRUE(lines.at(i).isEmpty()) << i;
        ASSERT_TRUE(lines.at(i + 1).endsWith(QStringLiteral("] QML_CONFLICT_DETECTED"))) << i;
        ASSERT_TRUE(lines.at(i + 2).startsWith(QStringLiteral("MSG: "))) << i;
        ASSERT_EQ(lines.at(i + 3), QStringLiteral("--- Stack Trace ---")) << i;
        i += 4;
        while (i < lines.size() && frame.match(lines.at(i)).hasMatch())
            ++i;
        // A frame run that reached the end of the file would mean a record without its closing
        // line.
        ASSERT_LT(i, lines.size());
        ASSERT_EQ(lines.at(i), QStringLiteral("-------------------")) << i;
        ++i;
        ++records;
    }
    // 2 × 25 = 50 whole records, none lost or merged.
    EXPECT_EQ(records, 2 * kEach);
}
