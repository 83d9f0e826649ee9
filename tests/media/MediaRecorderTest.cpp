/*
 * Tests the recorder end to end: each test sets a path, starts it, feeds real-time canvas video
 * and mixed audio into its receivers through an OutputFeeder, stops it, then checks the written
 * files by probing them. Its answers and reports are gathered in a SignalLog through direct
 * connections, and the framework's and FFmpeg's lines are gathered through a LogCapture. The
 * captured lines expose the synchroniser's internal steps, such as xrun gaps, accepted audio
 * counts and drop rates. The receivers exist only once a start has succeeded, so feeding always
 * follows startWork.
 */
#include "AvProbe.h"
#include "LogCapture.h"
#include "MediaOutputTestSupport.h"
#include "TempDir.h"
#include "app/code/controller/media/VXMediaRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::media;
using tavro::test::LogCapture;
using tavro::test::TempDir;
using tavro::test::av::probe;
using tavro::test::av::probeStream;

// TearDown destroys the recorder while `emitted`, `log` and `dir` still exist, because its last
// signals reach lambdas that hold `emitted` by reference.
class MediaRecorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        recorder = std::make_unique<VXMediaRecorder>();
        recorder->setEncodeParam(outputConfig());
        recordReports(recorder.get(), emitted);
        // Direct connections add the entry on the emitting thread before the emit returns, so a
        // start's answer is already in the log when startWork returns; a success reads "start 1
        // 0".
        QObject::connect(
            recorder.get(), &VXMediaRecorder::sigStartResp, recorder.get(),
            [this](bool ok, int code) { emitted.add(QStringLiteral("start %1 %2").arg(ok).arg(code)); },
            Qt::DirectConnection);
    }
    void TearDown() override { recorder.reset(); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Starts a recording and feeds it until `length` has passed.
    void record(std::chrono::milliseconds length)
    {
        recorder->startWork(0);
        ASSERT_EQ(emitted.startingWith("start").size(), 1u);
        ASSERT_EQ(emitted.startingWith("start")[0], "start 1 0");
        // The receivers are taken only after the start, since before it they do not lock; stop
        // joins both feeding threads, so nothing is sent once record returns.
        OutputFeeder feeder(recorder->getVideoReceiver(), recorder->getAudioReceiver());
        std::this_thread::sleep_for(length);
        feeder.stop();
    }

    FrameworkLogToQt frameworkLog;
    LogCapture log;
    TempDir dir;
    SignalLog emitted;
    std::unique_ptr<VXMediaRecorder> recorder;
};

TEST_F(MediaRecorder, RecordsAPlayableFileWithBothStreamsAndAnswersEachStartAndStopOnce)
{
    const QString file = path("TAVRO-REC-20240101-101010.mp4");
    recorder->setPath(file);
    // A stop before any start must stay silent and must not create the streams.
    recorder->stopWork();
    EXPECT_TRUE(emitted.entries().empty()) << "a stop before any start answers nothing";
    EXPECT_FALSE(recorder->getVideoReceiver().lock());
    EXPECT_FALSE(recorder->getAudioReceiver().lock());

    recorder->startWork(0);
    EXPECT_TRUE(recorder->isWorking());
    // A second start while recording must not produce a second answer.
    recorder->startWork(0);
    ASSERT_EQ(emitted.answers(), std::vector<QString>{"start 1 0"});
    {
        OutputFeeder feeder(recorder->getVideoReceiver(), recorder->getAudioReceiver());
        // The feeder is destroyed at the end of this scope, so sending has ended before the stops
        // below.
        ASSERT_TRUE(emitted.waitForTime(file, 1500));
    }
    recorder->stopWork();
    // The duplicate stop checks that only one stop answer is emitted.
    recorder->stopWork();
    EXPECT_FALSE(recorder->isWorking());
    ASSERT_EQ(emitted.startingWith("stop").size(), 1u);
    EXPECT_EQ(emitted.startingWith("stop")[0], "stop " + file);

    // At least what was reported written is in the file.
    const QJsonObject probed = probe(file.toStdString());
    ASSERT_FALSE(probeStream(probed, "video").isEmpty()) << file.toStdString();
    ASSERT_FALSE(probeStream(probed, "audio").isEmpty());
    EXPECT_EQ(probeStream(probed, "video")["width"].toInt(), kCanvasWidth / 2);
    // 1.45 rather than 1.5 leaves room between the reported 1500 ms of video and the container's
    // duration.
    EXPECT_GE(probed["format"].toObject()["duration"].toString().toDouble(), 1.45);

    // The synchroniser's reports came through as signals, with the file.
    EXPECT_FALSE(emitted.startingWith(QStringLiteral("event %1 0 0").arg(int(PUSHER_EVENT_VIDEO_ACCEPTED))).empty());
    EXPECT_FALSE(emitted.startingWith(QStringLiteral("event %1 0 0").arg(int(PUSHER_EVENT_AUDIO_ACCEPTED))).empty());
    const std::vector<QString> times = emitted.startingWith("time ");
    ASSERT_FALSE(times.empty());
    EXPECT_TRUE(times.back().endsWith(" " + file)) << times.back().toStdString();
    // The logged line for this event has an empty url and must appear once per recording.
    EXPECT_EQ(log.count(QtInfoMsg, "Pusher event, url:, event:" + QString::number(PUSHER_EVENT_VIDEO_ACCEPTED)), 1);

    // The streams stay for the next recording.
    EXPECT_TRUE(recorder->getVideoReceiver().lock());
    EXPECT_TRUE(recorder->getAudioReceiver().lock());
}

TEST_F(MediaRecorder, SegmentedRecordingReportsTheSegmentOpenAtStop)
{
    const QString configured = path("TAVRO-REC-20240101-101010.mkv");
    recorder->setPath(configured);
    // The argument 1 starts the segmented recording this test is named after; 0 elsewhere records
    // one file.
    recorder->startWork(1);
    ASSERT_EQ(emitted.answers(), std::vector<QString>{"start 1 0"});
    {
        // Until the first file is finished, and a little into the next.
        OutputFeeder feeder(recorder->getVideoReceiver(), recorder->getAudioReceiver());
        ASSERT_TRUE(emitted.waitFor(QStringLiteral("event %1 ").arg(int(PUSHER_EVENT_SEGMENT_COMPLETED))));
        std::this_thread::sleep_for(500ms);
    }
    recorder->stopWork();

    const QStringList files = QDir(dir.path()).entryList({"TAVRO-REC-*.mkv"}, QDir::Files, QDir::Name);
    // QDir::Name sorts the segments by name; at least one must have closed and a next one been
    // opened.
    ASSERT_GE(files.size(), 2) << files.join(' ').toStdString();
    const std::vector<QString> closed =
        emitted.startingWith(QStringLiteral("event %1 0 0 ").arg(int(PUSHER_EVENT_SEGMENT_COMPLETED)));
    // Each file but the one still open at stop has a completed event.
    EXPECT_EQ(closed.size(), std::size_t(files.size() - 1));
    QStringList finished;
    for (const QString &event : closed) {
        // Entries read "event 10 0 0 <path>", so section 4 onward is the whole path, spaces
        // included.
        const QString file = event.section(' ', 4);
        EXPECT_TRUE(QFileInfo(file).isFile()) << event.toStdString();
        finished << QFileInfo(file).fileName();
        // A local path is logged as it is.
        EXPECT_EQ(log.count(QtInfoMsg, "Pusher event, url:" + file + ", event:10, errType:0, errCode:0"), 1);
    }

    ASSERT_EQ(emitted.startingWith("stop").size(), 1u);
    // mid(5) drops the "stop " prefix, leaving the reported path.
    const QString reported = emitted.startingWith("stop ")[0].mid(5);
    EXPECT_TRUE(files.contains(QFileInfo(reported).fileName())) << reported.toStdString();
    EXPECT_FALSE(finished.contains(QFileInfo(reported).fileName())) << "the open segment was reported, not a closed one";
    EXPECT_EQ(log.count(QtInfoMsg, "VXMediaRecorder::stopWork - using actual path:"), 1);
    // Every finished file is complete.
    for (const QString &name : finished) {
        const QJsonObject probed = probe(path(name).toStdString());
        EXPECT_FALSE(probeStream(probed, "video").isEmpty()) << name.toStdString();
        EXPECT_FALSE(probeStream(probed, "audio").isEmpty()) << name.toStdString();
    }
}

TEST_F(MediaRecorder, AFailedStartLeavesNothingRunningAndALaterStartWorks)
{
    // A folder nobody can create files in, whoever runs the test.
    const QString blocker = dir.write("not-a-folder", "x");
    recorder->setPath(blocker + "/TAVRO-REC-20240101-101010.mp4");
    recorder->startWork(0);

    const std::vector<QString> answers = emitted.entries();
    ASSERT_EQ(answers.size(), 1u);
    // The answer reads "start 0 <code>", so section 2 is the negative code.
    const int code = answers[0].section(' ', 2).toInt();
    EXPECT_TRUE(answers[0].startsWith("start 0 ")) << answers[0].toStdString();
    EXPECT_LT(code, 0);
    EXPECT_NE(code, -1) << "the FFmpeg code of the open, not the initialisation failure";
    EXPECT_FALSE(recorder->isWorking());
    // No consumer thread: the streams were never made.
    EXPECT_FALSE(recorder->getVideoReceiver().lock());
    // The synchroniser stopped its threads and is gone.
    EXPECT_EQ(log.count(QtInfoMsg, "VXSyncer::stop 1"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "~VXSyncer()"), 1);
    // A stop after a failed start answers nothing, so the log still holds only the failed start.
    recorder->stopWork();
    EXPECT_EQ(emitted.entries().size(), 1u);

    // Cleared so that the start assertions inside record count only the second attempt.
    emitted.clear();
    const QString file = path("TAVRO-REC-20240101-101011.mp4");
    recorder->setPath(file);
    record(2500ms);
    recorder->stopWork();
    EXPECT_EQ(emitted.startingWith("stop"), std::vector<QString>{"stop " + file});
    EXPECT_FALSE(probeStream(probe(file.toStdString()), "video").isEmpty());
}

TEST_F(MediaRecorder, AudioSwitchesAndXrunsReachTheSynchroniser)
{
    const QString file = path("TAVRO-REC-20240101-101010.mkv");
    recorder->setPath(file);
    recorder->startWork(0);
    ASSERT_TRUE(recorder->isWorking());
    // Video off changes nothing but the flag: pictures are still written.
    recorder->setVideoEnabled(false);
    EXPECT_FALSE(recorder->isVideoEnabled());
    OutputFeeder feeder(recorder->getVideoReceiver(), recorder->getAudioReceiver());
    ASSERT_TRUE(emitted.waitForTime(file, 500));

    recorder->setAudioEnabled(false);
    EXPECT_FALSE(recorder->isAudioEnabled());
    // The audio sent counters bracket the switched-off stretch; 800 ms at one frame per 20 ms
    // gives about 40 frames.
    const int offAt = feeder.audioSent();
    std::this_thread::sleep_for(800ms);
    const int onAt = feeder.audioSent();
    EXPECT_EQ(log.count(QtInfoMsg, "notifyXrun: xrun gap pending"), 0);
    recorder->setAudioEnabled(true);
    // Turning audio back on marks the silence as a gap.
    EXPECT_EQ(log.count(QtInfoMsg, "notifyXrun: xrun gap pending"), 1);

    // A mixer frame after an xrun marks one more, before it is pushed.
    feeder.markXrun();
    // Waits until the gap line has been logged twice, once for the switch and once for the marked
    // mixer frame.
    ASSERT_TRUE(log.waitFor("notifyXrun: xrun gap pending", 2, 20000));
    std::this_thread::sleep_for(800ms);
    feeder.stop();
    recorder->stopWork();

    EXPECT_EQ(log.count(QtInfoMsg, "notifyXrun: xrun gap pending"), 2);
    // The frames sent while audio was off never reached the time line: of
    // those from the first picture on, the switched-off stretch is missing.
    const QStringList received = log.matching(QtInfoMsg, "===recvAudioFrames_ count:");
    const QStringList first = log.matching(QtInfoMsg, "===videoPtsFirst_:");
    ASSERT_EQ(received.size(), 1);
    ASSERT_EQ(first.size(), 1);
    // The last colon-separated field of the line is the number of audio frames the synchroniser
    // accepted.
    const int accepted = received[0].section(':', -1).toInt();
    // The first picture's pts is the token after the first colon, up to the next space.
    const std::int64_t videoFirst = first[0].section(':', 1, 1).section(' ', 0, 0).toLongLong();
    // The number of audio frames with pts before the first picture, rounded up: if videoFirst is
    // start + 50, (50 + 19) / 20 = 3, namely the frames at start, start + 20 and start + 40.
    const int beforeVideo = int(std::max<std::int64_t>(0, (videoFirst - feeder.startMs() + 19) / 20));
    const int offFrames = onAt - offAt;
    // A stretch of at least 20 frames gives the bound below room to show that the off frames were
    // dropped.
    ASSERT_GT(offFrames, 20);
    // Half the off frames are allowed as slack around the switches; with 150 sent, 3 before the
    // picture and 40 off, at most 127 may be accepted.
    EXPECT_LE(accepted, feeder.audioSent() - beforeVideo - offFrames / 2)
        << "sent " << feeder.audioSent() << ", " << beforeVideo << " before the first picture, " << offFrames
        << " while off";
    EXPECT_GT(accepted, 0);
}

TEST_F(MediaRecorder, AudioDropRateReachesTheNextAndTheRunningSynchroniser)
{
    // Stored before any synchroniser exists, so nothing is logged yet.
    recorder->setAudioDropPpm(250.0);
    EXPECT_EQ(log.count(QtInfoMsg, "[VX-ADROP]"), 0) << "no synchroniser yet";
    recorder->setPath(path("TAVRO-REC-20240101-101010.mkv"));
    recorder->startWork(0);
    ASSERT_TRUE(recorder->isWorking());
    // The synchroniser made by the start logs the change from 0 to the stored rate.
    EXPECT_EQ(log.count(QtInfoMsg, "[VX-ADROP] audio drop ppm 0.000000 -> 250.000000"), 1);

    recorder->setAudioDropPpm(500.0);
    // A change while recording reaches the running synchroniser at once.
    EXPECT_EQ(log.count(QtInfoMsg, "[VX-ADROP] audio drop ppm 250.000000 -> 500.000000"), 1);
    recorder->stopWork();

    // The next recording's synchroniser starts from the stored rate.
    recorder->startWork(0);
    // The new synchroniser starts again at 0 and takes the last stored rate, 500.
    EXPECT_EQ(log.count(QtInfoMsg, "[VX-ADROP] audio drop ppm 0.000000 -> 500.000000"), 1);
    recorder->stopWork();
}

TEST_F(MediaRecorder, DestroyingARecordingRecorderAnswersTheStopFirst)
{
    const QString file = path("TAVRO-REC-20240101-101010.mkv");
    recorder->setPath(file);
    recorder->startWork(0);
    ASSERT_TRUE(recorder->isWorking());
    // Starts true so that the check fails if the stop answer never arrives.
    bool destructorLoggedFirst = true;
    QObject::connect(
        recorder.get(), &VXMediaRecorder::sigStopResp, recorder.get(),
        [&](const QString &) { destructorLoggedFirst = log.count(QtInfoMsg, "~VXMediaRecorder()") > 0; },
        Qt::DirectConnection);
    // The recorder is destroyed while recording, with no stopWork before it.
    recorder.reset();
    EXPECT_EQ(emitted.startingWith("stop"), std::vector<QString>{"stop " + file});
    EXPECT_FALSE(destructorLoggedFirst);
    EXPECT_EQ(log.count(QtInfoMsg, "~VXMediaRecorder()"), 1);
}

} // namespace
