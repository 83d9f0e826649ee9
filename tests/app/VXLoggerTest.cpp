/*
 * Tests the logger by building Qt log contexts by hand and passing them to logMessageHandler, then
 * reading the files it writes in a temporary folder: TAVROSTUDIO.log for the main log and av.log
 * for the media log. Each test calls LogInit with a folder and a threshold, logs, and then calls
 * stopLogWriter before reading, so that every queued line is on disk. The helpers cut the time
 * prefix off each line, so whole logs can be compared as short joined strings. The tests cover the
 * line format, the threshold, the routing between the two logs, separators, the banner, rotation
 * of full files, and the ordering and flushing of the writer.
 */
#include "app/code/tool/log/VXLogger.h"

#include "support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using tavro::test::TempDir;

namespace {

// Builds the context that a qInfo-style call would carry, with category "default", so a test can
// pick any file, line and function, null ones included, without needing a real call site.
void logAt(QtMsgType type, const char *file, int line, const char *function, const QString &text)
{
    const QMessageLogContext context(file, line, function, "default");
    logMessageHandler(type, context, text);
}

// The name has no extension: "TAVROSTUDIO" is the main log and "av" the media log.
QString readLog(const TempDir &dir, const QString &name)
{
    return QString::fromUtf8(dir.read(name + QStringLiteral(".log")));
}

// The texts of the formatted lines of a log, in order, with "SEP" for each
// separator; blank lines left out.
QStringList tokens(const QString &log)
{
    // Everything up to the first space is dropped, which removes the bracketed prefix. For
    // example, "[10:00:00.123][I][42][main.cpp:1][f] l1" becomes "l1". A line with no space is
    // kept whole, because indexOf returns -1.
    QStringList result;
    static const QRegularExpression separator(
        QStringLiteral("^==================== \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ====================$"));
    // Lines in the log end in CRLF, so splitting on "\n" alone would leave a trailing "\r" on
    // every token.
    for (const QString &line : log.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        if (separator.match(line).hasMatch())
            result << QStringLiteral("SEP");
        else
            result << line.mid(line.indexOf(QLatin1Char(' ')) + 1);
    }
    return result;
}

// Joins the tokens with '|' into a std::string, so that a failing EXPECT_EQ prints the whole
// sequence on one readable line.
std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('|')).toStdString();
}

// For example, name "TAVROSTUDIO" and index 3 give the rotated file TAVROSTUDIO_3.log.
QString rotated(const TempDir &dir, const QString &name, int index)
{
    return dir.filePath(QStringLiteral("%1_%2.log").arg(name).arg(index));
}

void makeSized(const QString &path, qint64 size)
{
    // QFile::resize on the new file sets its length directly, so a test can produce a file of an
    // exact size without writing that many bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", so a comparison shows that marker rather
    // than an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(VXLoggerFormat, LinesCarryTimeLevelThreadAndPlace)
{
    TempDir dir;
    // Threshold 1 drops only QtDebugMsg, whose value is 0. An empty version string writes no
    // banner box.
    LogInit(dir.path(), 1, QString());

    const struct
    {
        QtMsgType type;
        const char *file;
        int line;
        const char *function;
        const char *text;
        const char *expected; // after the time
    } cases[] = {
        {QtInfoMsg, "C:\\work\\src\\app\\code\\main.cpp", 391, "int main(int, char**)", "t-info",
         "[I][%1][main.cpp:391][main] t-info"},
        {QtWarningMsg, "/src/app/code/VXApplication.cpp", 12, "void VXApplication::quitLater()", "t-member",
         "[W][%1][VXApplication.cpp:12][quitLater] t-member"},
        {QtCriticalMsg, "qrc:/qml/Main.qml", 5, nullptr, "t-qml", "[C][%1][Main.qml:5][] t-qml"},
        {QtWarningMsg, "app\\code\\Lambda.cpp", 931, "auto __cdecl main::<lambda_1>::operator ()(void) const",
         "t-lambda", "[W][%1][Lambda.cpp:931][] t-lambda"},
        {QtWarningMsg, nullptr, 0, nullptr, "t-noplace", "[W][%1] t-noplace"},
    };
    for (const auto &c : cases)
        logAt(c.type, c.file, c.line, c.function, QString::fromUtf8(c.text));
    // Dropped below the threshold, and an empty text: a bare line end.
    logAt(QtDebugMsg, "main.cpp", 1, "int main()", QStringLiteral("t-debug"));
    // This message has an empty text. It is why the log ends in " t-noplace\r\n\r\n": the last
    // formatted line, followed by a bare line end.
    logAt(QtInfoMsg, "main.cpp", 1, "int main()", QString());
    // Lines are written by a writer from a queue. Stopping the writer first means the whole log is
    // in the file before it is read.
    stopLogWriter();

    const QString log = readLog(dir, QStringLiteral("TAVROSTUDIO"));
    // The thread field is the operating-system thread id of the thread that logged, printed as an
    // unsigned decimal.
    const QString thread = QString::number(static_cast<unsigned>(gettid()));
    for (const auto &c : cases) {
        const QString expected = QString::fromUtf8(c.expected).arg(thread);
        // The pattern anchors at the start of the log or after a newline. It then requires an
        // hh:mm:ss.mmm time stamp, the escaped expected text, and the CRLF that ends the line.
        const QRegularExpression line(QStringLiteral("(^|\\n)\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]")
                                      + QRegularExpression::escape(expected) + QStringLiteral("\\r\\n"));
        EXPECT_TRUE(line.match(log).hasMatch()) << c.text << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("t-debug")));
    EXPECT_TRUE(log.endsWith(QStringLiteral(" t-noplace\r\n\r\n")));
    // The media log must also end in a blank line.
    EXPECT_TRUE(readLog(dir, QStringLiteral("av")).endsWith(QStringLiteral("\r\n\r\n")));
}

TEST(VXLoggerFormat, ThresholdComparesTypeValues)
{
    TempDir dir;
    // The threshold compares raw QtMsgType values, not severity. QtFatalMsg is 3, which is below
    // 4, so it is dropped. QtInfoMsg is 4, so it passes.
    LogInit(dir.path(), 4, QString());
    logAt(QtFatalMsg, "main.cpp", 1, "int main()", QStringLiteral("t-fatal")); // 3 < 4: dropped
    logAt(QtInfoMsg, "main.cpp", 1, "int main()", QStringLiteral("t-info"));
    // With threshold 2, QtWarningMsg (value 1) is dropped and QtCriticalMsg (value 2) is kept.
    setLogLevel(2);
    logAt(QtWarningMsg, "main.cpp", 1, "int main()", QStringLiteral("t-warning"));
    logAt(QtCriticalMsg, "main.cpp", 1, "int main()", QStringLiteral("t-critical"));
    stopLogWriter();

    QStringList lines = tokens(readLog(dir, QStringLiteral("TAVROSTUDIO")));
    // Even at threshold 4, the logger's own Qt version line is written and is the first token.
    lines.removeFirst(); // the Qt version
    EXPECT_EQ(joined(lines), "t-info|t-critical");
}

TEST(VXLoggerRouting, MediaSourcesGoToTheMediaLog)
{
    TempDir dir;
    LogInit(dir.path(), 1, QString());
    const struct
    {
        const char *file;
        int line;
        bool main;
        bool media;
    } cases[] = {
        {"D:\\proj\\src\\VXAudioMixer.cpp", 10, false, true},
        {"/src/app/code/controller/media/AudioPullBuffer.h", 10, false, true},
        {"/src/app/code/main.cpp", 10, true, false},
        {"/src/app/code/tool/log/VXLogger.h", 10, true, true},
        {"/src/vxaudiomixer.cpp", 10, true, false},
        {"/src/VXAudioMixer.cpp", 0, true, false}, // no source line, no file name
    };
    // The same running index n is rebuilt in the check loop, so each case finds its own message.
    int n = 0;
    for (const auto &c : cases)
        logAt(QtInfoMsg, c.file, c.line, "void f()", QStringLiteral("route-%1").arg(n++));
    stopLogWriter();

    // The expected routing is decided by the file name, and the match is case-sensitive. Names
    // like VXAudioMixer.cpp and AudioPullBuffer.h go only to the media log. VXLogger.h goes to
    // both logs. A lower-case vxaudiomixer.cpp, and a message without a source line, go only to
    // the main log.
    const QStringList mainLog = tokens(readLog(dir, QStringLiteral("TAVROSTUDIO")));
    const QStringList mediaLog = tokens(readLog(dir, QStringLiteral("av")));
    n = 0;
    for (const auto &c : cases) {
        const QString text = QStringLiteral("route-%1").arg(n++);
        EXPECT_EQ(mainLog.contains(text), c.main) << c.file;
        EXPECT_EQ(mediaLog.contains(text), c.media) << c.file;
    }
    // The logger's own lines reach both logs.
    EXPECT_TRUE(mainLog.first().startsWith(QStringLiteral("Qt version:  ")));
    EXPECT_TRUE(mediaLog.first().startsWith(QStringLiteral("Qt version:  ")));
}

TEST(VXLoggerSeparator, StandsBeforeEveryNthFormattedLineInBothLogs)
{
    TempDir dir;
    LogInit(dir.path(), 1, QString());
    // A separator is expected once in every three counted lines.
    setLogSeparatorInterval(3);

    const char *const mainFile = "/src/main.cpp";
    const char *const mediaFile = "/src/VXMediaController.cpp";
    logAt(QtInfoMsg, mainFile, 1, "f()", QStringLiteral("l1"));
    // A dropped message and an empty text are not counted toward the separator interval.
    logAt(QtDebugMsg, mainFile, 1, "f()", QStringLiteral("dropped")); // not counted
    logAt(QtInfoMsg, mainFile, 1, "f()", QString());                  // not counted
    logAt(QtInfoMsg, mediaFile, 1, "f()", QStringLiteral("l2"));
    logAt(QtInfoMsg, mainFile, 1, "f()", QStringLiteral("l3"));
    logAt(QtInfoMsg, mediaFile, 1, "f()", QStringLiteral("l4"));
    logAt(QtInfoMsg, mainFile, 1, "f()", QStringLiteral("l5"));
    logAt(QtInfoMsg, mediaFile, 1, "f()", QStringLiteral("l6"));
    logAt(QtInfoMsg, mainFile, 1, "f()", QStringLiteral("l7"));
    stopLogWriter();

    QStringList mainLog = tokens(readLog(dir, QStringLiteral("TAVROSTUDIO")));
    QStringList mediaLog = tokens(readLog(dir, QStringLiteral("av")));
    mainLog.removeFirst(); // the Qt version
    mediaLog.removeFirst();
    // The expected logs fit a single count kept over both logs, in which the Qt version line
    // counts as 1. Then l1 is 2 and l2 is 3, so a separator follows in both logs and appears
    // before l3 and l4. After that, l5 is 6, so the next separator appears before l7 and l6.
    EXPECT_EQ(joined(mainLog), "l1|SEP|l3|l5|SEP|l7");
    EXPECT_EQ(joined(mediaLog), "l2|SEP|l4|SEP|l6");
}

TEST(VXLoggerBanner, BoxWithVersionAndDate)
{
    TempDir dir;
    LogInit(dir.path(), 1, QStringLiteral("1.0"));
    stopLogWriter();

    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Each border line is eight spaces, then '+', then 21 dashes, then '+'.
    const QString border = QStringLiteral("        +") + QString(21, QLatin1Char('-')) + QLatin1Char('+');
    const QString box = QStringLiteral("\r\n%1\r\n        |  TAVRO STUDIO V1.0  |\r\n        |  Date: %2   |\r\n%1\r\n")
                            .arg(border, date);
    for (const QString &name : {QStringLiteral("TAVROSTUDIO"), QStringLiteral("av")}) {
        const QString log = readLog(dir, name);
        // Each log opens with three blank lines, and the first formatted line follows them.
        EXPECT_TRUE(log.startsWith(QStringLiteral("\r\n\r\n\r\n["))) << log.toStdString();
        // The box follows the "[LogInit] " place of its line. It carries "V" plus the given
        // version and today's date, and it is the same in both logs.
        EXPECT_TRUE(log.contains(QStringLiteral("[LogInit] ") + box)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("[LogInit] Qt version:  ") + QString::fromLatin1(qVersion())));
    }
}

TEST(VXLoggerRotation, FullLogMovesDownAndTheOldestGoes)
{
    TempDir dir;
    const QString main = QStringLiteral("TAVROSTUDIO");
    // One byte over kRotateSize, so this file is rotated when LogInit writes to it.
    makeSized(dir.filePath(QStringLiteral("TAVROSTUDIO.log")), vx::log::kRotateSize + 1);
    for (int n = 1; n <= 10; ++n)
        dir.write(QStringLiteral("TAVROSTUDIO_%1.log").arg(n), QByteArray("old-") + QByteArray::number(n));
    // Exactly at the limit: not rotated yet.
    makeSized(dir.filePath(QStringLiteral("av.log")), vx::log::kRotateSize);

    // Rotation is checked when a line is written. The Qt version line is what triggers it here.
    LogInit(dir.path(), 1, QString()); // its Qt version line goes to both logs
    stopLogWriter();

    // The full file becomes slot 1. Slots 1 to 9 each move up by one number, and the old slot 10
    // is removed rather than moved to 11.
    EXPECT_EQ(QFileInfo(rotated(dir, main, 1)).size(), vx::log::kRotateSize + 1);
    for (int n = 2; n <= 10; ++n)
        EXPECT_EQ(contentOf(rotated(dir, main, n)), QByteArray("old-") + QByteArray::number(n - 1)) << n;
    EXPECT_FALSE(QFileInfo::exists(rotated(dir, main, 11)));
    EXPECT_TRUE(readLog(dir, main).contains(QStringLiteral("Qt version:")));
    // After rotation, the new main file holds only the lines written since.
    EXPECT_LT(QFileInfo(dir.filePath(QStringLiteral("TAVROSTUDIO.log"))).size(), 1000);

    EXPECT_FALSE(QFileInfo::exists(rotated(dir, QStringLiteral("av"), 1)));
    // At exactly kRotateSize the file is not rotated, so the new line is appended and the file
    // ends up over the limit.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("av.log"))).size(), vx::log::kRotateSize);
}

TEST(VXLoggerRotation, GapMovesUpOneNumber)
{
    TempDir dir;
    const QString main = QStringLiteral("TAVROSTUDIO");
    makeSized(dir.filePath(QStringLiteral("TAVROSTUDIO.log")), vx::log::kRotateSize + 1);
    // Slot 5 is left empty on purpose, to leave a gap in the numbering.
    for (int n = 1; n <= 10; ++n) {
        if (n != 5)
            dir.write(QStringLiteral("TAVROSTUDIO_%1.log").arg(n), QByteArray("old-") + QByteArray::number(n));
    }
    LogInit(dir.path(), 1, QString());
    stopLogWriter();

    // Every existing slot moves up by one and the gap moves with them, from 5 to 6. So 4 goes to 5
    // and 6 to 9 go to 7 to 10.
    EXPECT_FALSE(QFileInfo::exists(rotated(dir, main, 6)));
    EXPECT_EQ(contentOf(rotated(dir, main, 5)), QByteArray("old-4"));
    EXPECT_EQ(contentOf(rotated(dir, main, 7)), QByteArray("old-6"));
    EXPECT_EQ(contentOf(rotated(dir, main, 10)), QByteArray("old-9"));
    EXPECT_EQ(QFileInfo(rotated(dir, main, 1)).size(), vx::log::kRotateSize + 1);
}

// Rotated slots that cannot be removed (here: folders in their place) must
// not let the current file grow without bound.
TEST(VXLoggerRotation, StaysBoundedWhenOldFilesCannotBeRemoved)
{
    const struct
    {
        // Each stuck slot holds a folder named like the log file, with a file inside it.
        int stuckFrom; // slots from this number to 10 cannot be removed
        bool currentMovesToFirst;
    } cases[] = {{10, true}, {1, false}};
    for (const auto &c : cases) {
        TempDir dir;
        const QString main = QStringLiteral("TAVROSTUDIO");
        makeSized(dir.filePath(QStringLiteral("TAVROSTUDIO.log")), vx::log::kRotateSize + 1);
        for (int n = 1; n <= 10; ++n) {
            if (n >= c.stuckFrom)
                dir.write(QStringLiteral("TAVROSTUDIO_%1.log/keep").arg(n), "x");
            else
                dir.write(QStringLiteral("TAVROSTUDIO_%1.log").arg(n), QByteArray("old-") + QByteArray::number(n));
        }
        // Writes directly without LogInit, so there is no banner or version line. The test reads
        // the file right after the call, so the write has finished when writeLogToFile returns.
        setLogDir(dir.path());
        writeLogToFile(QStringLiteral("next line\r\n"), main);

        // In both cases the current file ends up holding only the new line, not the full old
        // content with the new line added.
        EXPECT_EQ(dir.read(QStringLiteral("TAVROSTUDIO.log")), QByteArray("next line\r\n")) << c.stuckFrom;
        EXPECT_TRUE(QFileInfo(rotated(dir, main, 10)).isDir());
        if (c.currentMovesToFirst) {
            EXPECT_EQ(QFileInfo(rotated(dir, main, 1)).size(), vx::log::kRotateSize + 1);
            EXPECT_EQ(contentOf(rotated(dir, main, 9)), QByteArray("old-8"));
        }
    }
}

TEST(VXLoggerWriter, LinesKeepTheirOrderAndReachTheFileAfterStop)
{
    TempDir dir;
    LogInit(dir.path(), 1, QString());
    constexpr int kPerThread = 300;
    // qInfo goes through the installed handler. Each thread numbers its own lines from 0, so the
    // order within a thread can be checked.
    const auto logMany = [](const char *tag) {
        for (int i = 0; i < kPerThread; ++i)
            qInfo("%s-%d", tag, i);
    };
    std::thread first(logMany, "a");
    std::thread second(logMany, "b");
    first.join();
    second.join();
    stopLogWriter();
    // This line is logged after the writer has been stopped. It must still reach the file, and it
    // must be the last line.
    qInfo("after-stop");

    const QStringList lines = tokens(readLog(dir, QStringLiteral("TAVROSTUDIO")));
    for (const char *tag : {"a", "b"}) {
        int next = 0;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String(tag) + QLatin1Char('-'))) {
                // Lines from the two threads may interleave in any way, but each thread's own
                // lines must appear in order, with none missing.
                EXPECT_EQ(line, QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(next++));
            }
        }
        EXPECT_EQ(next, kPerThread);
    }
    EXPECT_EQ(lines.last(), QStringLiteral("after-stop"));
}

// qFatal ends the process as soon as the handler returns: its line and
// everything queued before it must already be on disk.
TEST(VXLoggerWriter, FatalMessageIsWrittenBeforeTheProcessEnds)
{
    TempDir dir;
    // The folder path is taken outside EXPECT_DEATH, so that the parent process can read the log
    // the child process wrote before it died.
    const QString folder = dir.path();
    EXPECT_DEATH(
        {
            LogInit(folder, 1, QString());
            for (int i = 0; i < 2000; ++i)
                qInfo("queued-%d", i);
            qFatal("fatal-end");
        },
        "");

    const QStringList lines = tokens(readLog(dir, QStringLiteral("TAVROSTUDIO")));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("fatal-end"));
    // All 2000 queued lines must be in the file, ahead of the fatal line, even though the process
    // ends as soon as qFatal's handler returns.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^queued-\\d+$"))).size(), 2000);
    EXPECT_TRUE(readLog(dir, QStringLiteral("TAVROSTUDIO")).contains(QStringLiteral("[F][")));
}
