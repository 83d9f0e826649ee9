// The recording view model over the real AV device manager and settings:
// the segment length it asks for, its clock across segment files, and how
// the recorder's failures end a recording.

#include "LoadedTranslation.h"
#include "OutputVMSupport.h"

#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/output/Record/RecordVM.h"

#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::LogCapture;
using tavro::test::OutputRequestBed;

namespace {

// Both the time reports and the segment events name this file.
const QString kFile = QStringLiteral("/recordings/canvas.mp4");

// Emitted on the controller as the recorder would report elapsed time.
void reportTime(qulonglong ms)
{
    emit OutputRequestBed::controller()->sigRecordTimeRecv(kFile, ms);
}

void reportEvent(int event, int errCode)
{
    emit OutputRequestBed::controller()->sigRecordSegmentEvent(kFile, event, errCode);
}

} // namespace

TEST(RecordVM, AsksForTheSegmentLengthOfTheSetting)
{
    // The bed records each request as text, e.g. "record:1:900" to start with 900-second segments
    // and "record:0:0" to stop.
    OutputRequestBed bed;
    RecordVM *vm = RecordVM::getInstance();
    const struct
    {
        int setting;
        int seconds;
    } cases[] = {
        {0, 0}, {900, 900}, {1800, 1800}, {3600, 3600}, {7200, 7200}, {82799, 82799}, {82800, 0}, {86399, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        GlobalSettingManage::getInstance()->updateRecordSegDuration(TimeType(c.setting), false);
        // Cleared per case, so only this case's start and stop are compared.
        bed.requests.clear();
        QSignalSpy clock(vm, &RecordVM::recordingDateTimeChanged);
        vm->setRecording(true);
        // A second start adds no request and no clock change.
        vm->setRecording(true);
        EXPECT_EQ(vm->recordingDateTime(), QStringLiteral("00:00:00"));
        vm->setRecording(false);
        EXPECT_EQ(vm->recordingDateTime(), QString());
        EXPECT_EQ(bed.requests, QStringList({QStringLiteral("record:1:%1").arg(c.seconds), "record:0:0"}));
        // Two clock changes: reset to 00:00:00 on start, and cleared on stop.
        ASSERT_EQ(clock.count(), 2);
        EXPECT_EQ(clock.at(0).at(0).toString(), QStringLiteral("00:00:00"));
    }
}

TEST(RecordVM, ClockRunsOnAcrossSegmentFiles)
{
    OutputRequestBed bed;
    RecordVM *vm = RecordVM::getInstance();
    // Not recording: reports are not for this clock.
    reportTime(5000);
    EXPECT_EQ(vm->recordingDateTime(), QString());

    const struct
    {
        const char *what;
        QList<qulonglong> reports;
        QStringList shown;
    } cases[] = {
        {"a new file after two minutes",
         {500, 61000, 120000, 2000, 3000},
         {"00:00:00", "00:01:01", "00:02:00", "00:02:02", "00:02:03"}},
        {"a drop from a second or less is the same file", {800, 200}, {"00:00:00", "00:00:00"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vm->setRecording(true);
        QStringList shown;
        for (qulonglong ms : c.reports) {
            reportTime(ms);
            shown << vm->recordingDateTime();
        }
        EXPECT_EQ(shown, c.shown);
        vm->setRecording(false);
        EXPECT_EQ(vm->recordingDateTime(), QString());
    }
}

TEST(RecordVM, AFailedWriteEndsTheRecordingAndAFullDiskTellsTheUser)
{
    // English text is loaded so the disk-full message can be compared word for word.
    const tavro::test::Translation english(LanguageType::English);
    OutputRequestBed bed;
    RecordVM *vm = RecordVM::getInstance();
    LogCapture log;
    const struct
    {
        const char *what;
        int event;
        int errCode;
        bool stops;
        QStringList errors;
    } cases[] = {
        {"video write, disk full", 3, -28, true, {"Disk space is full. Recording stopped."}},
        {"audio write, I/O error", 6, -5, true, {}},
        {"segment completed", 10, 0, false, {}},
        {"segment switch failed", 11, -28, false, {}},
        {"an event not forwarded", 4, -28, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vm->setRecording(true);
        // Sets the clock to four seconds, so a recording that goes on shows 00:00:04.
        reportTime(4000);
        // Only requests caused by the failure remain.
        bed.requests.clear();
        QSignalSpy errors(vm, &RecordVM::sigRecordError);
        reportEvent(c.event, c.errCode);
        QStringList shown;
        for (const QList<QVariant> &error : errors)
            shown << error.at(0).toString();
        EXPECT_EQ(shown, c.errors);
        EXPECT_EQ(vm->recording(), !c.stops);
        if (c.stops) {
            EXPECT_EQ(vm->recordingDateTime(), QString());
            // A stopping failure sends exactly one stop request.
            EXPECT_EQ(bed.requests, QStringList{"record:0:0"});
        } else {
            EXPECT_EQ(vm->recordingDateTime(), QStringLiteral("00:00:04"));
            EXPECT_TRUE(bed.requests.isEmpty());
        }
        vm->setRecording(false);
    }
    // Each of the three logged failures appears once over all cases.
    EXPECT_EQ(log.count(QtInfoMsg, "[RECORD_ERROR] disk full, event= 3"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[RECORD_ERROR] write error, event= 6 errCode= -5"), 1);
    // A failed segment switch is logged, yet the recording continues.
    EXPECT_EQ(log.count(QtInfoMsg, "[SEGMENT] 分片切换失败, errCode= -28"), 1);

    // A failure reported after the recording ended changes nothing.
    bed.requests.clear();
    QSignalSpy errors(vm, &RecordVM::sigRecordError);
    // A disk-full event after the last stop must neither raise an error nor send a request.
    reportEvent(3, -28);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(bed.requests.isEmpty());
}

TEST(RecordVM, FinishedRecordingsAndScreenshotsReachQml)
{
    OutputRequestBed bed;
    RecordVM *vm = RecordVM::getInstance();
    QSignalSpy finished(vm, &RecordVM::sigRecordFinish);
    emit OutputRequestBed::controller()->sigRecordFinish(kFile);
    // wait runs the event loop until the signal arrives or 5 s pass, so a queued delivery also
    // counts.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.at(0).at(0).toString(), kFile);

    // No folder chosen: the media side picks its own.
    GlobalSettingManage::getInstance()->updateRecordFilePath(QString(), false);
    QSignalSpy asked(OutputRequestBed::manager(), &AvDeviceManager::canvasScreenshot);
    vm->canvasScreenshot();
    ASSERT_EQ(asked.count(), 1);
    // No folder is chosen, so the request carries two empty strings and the format "png".
    EXPECT_EQ(asked.at(0), QList<QVariant>({QString(), QString(), QStringLiteral("png")}));
    QSignalSpy saved(vm, &RecordVM::sigCanvasScreenshotSaved);
    emit OutputRequestBed::controller()->sigCanvasScreenshotSaved(true, QStringLiteral("/pictures/shot.png"));
    // The saved result is forwarded with its success flag and path unchanged.
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_EQ(saved.at(0), QList<QVariant>({true, QStringLiteral("/pictures/shot.png")}));
}
