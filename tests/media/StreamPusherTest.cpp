/*
 * Tests how VXStreamPusher handles output URLs, first against a loopback port with no listener and
 * then against a local RTMP server. The fixture gives every test a fresh pusher with the shared
 * encode configuration. It joins the pusher's reports, start answers and empty signal into one
 * SignalLog through direct connections, so the entries keep their emission order whatever thread
 * emits them. Each test drives addPusher, removePusher, startWork or stopWork and checks the
 * recorded text, the captured log lines, getPusherUrls and isWorking. Recordings on the server are
 * probed for video and audio streams. Tests that use stream keys end by checking that no key
 * reached the log.
 */
#include "AvProbe.h"
#include "LogCapture.h"
#include "MediaOutputTestSupport.h"
#include "PeerSupport.h"
#include "RtmpServer.h"
#include "app/code/controller/media/VXStreamPusher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaType>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::media;
using tavro::test::LogCapture;
using tavro::test::av::probe;
using tavro::test::av::probeStream;

// rtmp://127.0.0.1:<port>/live/<key> on a port nobody listens on.
QString refusedUrl(const QString &key)
{
    // Static, so the port is picked on the first call and every later refused URL reuses it. Two
    // keys then differ only in the path after "/live/".
    static const int port = tavro::test::freeLoopbackPort(SOCK_STREAM);
    return QStringLiteral("rtmp://127.0.0.1:%1/live/").arg(port) + key;
}

class StreamPusher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sets up FFmpeg with error-level logging before any pusher exists.
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        pusher = std::make_unique<VXStreamPusher>();
        // Every test's outputs start from this shared configuration.
        pusher->setEncodeParam(outputConfig());
        // Per the tests' checks, the "stop", "event" and "time" entries come from here; the two
        // connections below add "start" and "empty".
        recordReports(pusher.get(), emitted);
        QObject::connect(
            pusher.get(), &VXStreamPusher::sigStartResp, pusher.get(),
            [this](const QString &url, bool ok, int code) {
                // Builds "start <ok> <code> <url>", where the bool prints as 0 or 1. Split on
                // spaces, field 2 is the code, as in "start 1 0 <url>" for a successful
                // connection.
                emitted.add(QStringLiteral("start %1 %2 ").arg(ok).arg(code) + url);
            },
            Qt::DirectConnection);
        QObject::connect(
            pusher.get(), &VXStreamPusher::sigResEmpty, pusher.get(), [this] { emitted.add(QStringLiteral("empty")); },
            Qt::DirectConnection);
    }
    // Destroys the pusher while the log and signal log its lambdas write into still exist.
    void TearDown() override { pusher.reset(); }

    void expectNoKeyLogged(const QStringList &keys) const { tavro::test::media::expectNoKeyLogged(log, keys); }

    FrameworkLogToQt frameworkLog;
    // Captured log lines, which the tests count by level and substring.
    LogCapture log;
    // Ordered text record of everything the pusher emitted.
    SignalLog emitted;
    std::unique_ptr<VXStreamPusher> pusher;
};

TEST_F(StreamPusher, EmptyAndRepeatedUrlsAreRefusedWithoutAnswer)
{
    log.clear();
    // An empty URL is refused before anything is logged or emitted.
    EXPECT_FALSE(pusher->addPusher(QString()));
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_FALSE(pusher->isWorking());

    // A refused connection: the URL stays listed and keeps the inputs running.
    const QString url = refusedUrl("REFUSEDKEY1");
    EXPECT_FALSE(pusher->addPusher(url));
    ASSERT_EQ(emitted.entries().size(), 1u);
    const QString answer = emitted.entries()[0];
    EXPECT_TRUE(answer.startsWith("start 0 -")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(" " + url));
    // Field 2 is the connection's result code, which must not be the -1 placeholder.
    EXPECT_NE(answer.section(' ', 2, 2).toInt(), -1) << "the FFmpeg code of the connection";
    EXPECT_EQ(pusher->getPusherUrls(), QSet<QString>{url});
    EXPECT_TRUE(pusher->isWorking());
    EXPECT_EQ(log.count(QtInfoMsg, "push error, path:"), 1);
    // The failed output's cleanup is seen through the synchroniser's stop line.
    EXPECT_EQ(log.count(QtInfoMsg, "VXSyncer::stop 1"), 1) << "the failed output stopped the synchroniser";

    // A URL already listed is refused with a debug line only, and no second start answer.
    EXPECT_FALSE(pusher->addPusher(url));
    EXPECT_EQ(emitted.entries().size(), 1u);
    EXPECT_EQ(log.count(QtDebugMsg, "Url contains:"), 1);

    // Removing it answers like any last URL and leaves the pusher idle.
    EXPECT_FALSE(pusher->removePusher(refusedUrl("OTHERKEY")));
    EXPECT_TRUE(pusher->removePusher(url));
    // For the last URL, "empty" is emitted before that URL's "stop" entry.
    EXPECT_EQ(emitted.entries(), (std::vector<QString>{answer, "empty", "stop " + url}));
    EXPECT_TRUE(pusher->getPusherUrls().isEmpty());
    EXPECT_FALSE(pusher->isWorking());
    // Removing a URL that is no longer listed returns false and emits nothing.
    EXPECT_FALSE(pusher->removePusher(url));
    EXPECT_EQ(emitted.entries().size(), 3u);
    // The stream key appears in signals but never in the log.
    expectNoKeyLogged({"REFUSEDKEY1"});
}

TEST_F(StreamPusher, StopWorkRemovesEveryUrlAndReportsEmptyBeforeTheLast)
{
    // startWork with no URLs does not make the pusher work.
    pusher->startWork();
    EXPECT_FALSE(pusher->isWorking());
    const QStringList urls = {refusedUrl("KEYA"), refusedUrl("KEYB"), refusedUrl("KEYC")};
    for (const QString &url : urls)
        pusher->addPusher(url);
    ASSERT_EQ(pusher->getPusherUrls().size(), 3);
    // Drops the three failed start answers, so only stopWork's answers remain.
    emitted.clear();

    pusher->stopWork();
    const std::vector<QString> answers = emitted.entries();
    ASSERT_EQ(answers.size(), 4u);
    QStringList stopped;
    // URLs may stop in any order, but "empty" always comes third, just before the last stop. So
    // entries 0, 1 and 3 are the stops.
    for (std::size_t i : {0u, 1u, 3u}) {
        ASSERT_TRUE(answers[i].startsWith("stop ")) << answers[i].toStdString();
        // mid(5) strips "stop " and leaves the URL.
        stopped << answers[i].mid(5);
    }
    EXPECT_EQ(answers[2], "empty");
    // Sorting removes the dependence on removal order. urls is already sorted because the keys
    // share a prefix and end A, B, C.
    stopped.sort();
    EXPECT_EQ(stopped, urls);
    EXPECT_FALSE(pusher->isWorking());
}

TEST_F(StreamPusher, TwoUrlsOnOneServerBothReceiveTheProgram)
{
    tavro::test::RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    const QString first = QString::fromStdString(server.url("FIRSTKEY123"));
    const QString second = QString::fromStdString(server.url("SECONDKEY456"));

    // As the media controller does it: the adds on a pool thread.
    bool added[2] = {false, false};
    // The thread is joined before any check. Through the direct connections, the start answers are
    // recorded on that thread.
    std::thread([&] {
        added[0] = pusher->addPusher(first);
        added[1] = pusher->addPusher(second);
    }).join();
    ASSERT_TRUE(added[0]);
    ASSERT_TRUE(added[1]);
    EXPECT_EQ(emitted.startingWith("start"),
              (std::vector<QString>{"start 1 0 " + first, "start 1 0 " + second}));
    // One "push frame res" line per output, both at 640x360.
    EXPECT_EQ(log.count(QtInfoMsg, "push frame res std::pair(640,360)"), 2);
    EXPECT_TRUE(pusher->isWorking());
    {
        // Each output reports its own progress.
        OutputFeeder feeder(pusher->getVideoReceiver(), pusher->getAudioReceiver());
        // The feeder pushes frames into both receivers while it is in scope. Each URL has to
        // produce its own progress entry within a second.
        EXPECT_TRUE(emitted.waitForTime(first, 1000));
        EXPECT_TRUE(emitted.waitForTime(second, 1000));
    }

    emitted.clear();
    EXPECT_TRUE(pusher->removePusher(first));
    // answers() keeps only the answer entries. With the second output still running, no "empty" is
    // sent yet.
    EXPECT_EQ(emitted.answers(), std::vector<QString>{"stop " + first});
    EXPECT_TRUE(pusher->isWorking());
    EXPECT_TRUE(pusher->removePusher(second));
    EXPECT_EQ(emitted.answers(), (std::vector<QString>{"stop " + first, "empty", "stop " + second}));
    EXPECT_FALSE(pusher->isWorking());

    // Waits for the server to see the disconnect before the recordings are probed.
    ASSERT_TRUE(server.waitForLog("disconnect", 10s));
    for (const char *key : {"FIRSTKEY123", "SECONDKEY456"}) {
        // Each key has its own recording, and each must hold both a video and an audio stream.
        const QJsonObject probed = probe(server.recordPath(key));
        EXPECT_FALSE(probeStream(probed, "video").isEmpty()) << key;
        EXPECT_FALSE(probeStream(probed, "audio").isEmpty()) << key;
    }
    expectNoKeyLogged({"FIRSTKEY123", "SECONDKEY456"});
}

TEST_F(StreamPusher, AServerThatGoesAwayIsReportedAsAWriteFailure)
{
    tavro::test::RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    const QString url = QString::fromStdString(server.url("KILLEDKEY789"));
    // The controller takes the reports through queued connections.
    QObject controller;
    std::vector<std::pair<int, int>> queued;
    QObject::connect(
        pusher.get(), &VXStreamPusher::sigEventRecv, &controller,
        [&queued](const QString &, PusherEvent_E event, PusherErrType_E type, int) { queued.emplace_back(event, type); },
        Qt::QueuedConnection);
    // Queued connections need these argument types registered by name with the metatype system.
    for (const char *name : {"PusherEvent_E", "PusherErrType_E", "PusherErrInfo_T"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    ASSERT_TRUE(pusher->addPusher(url));
    OutputFeeder feeder(pusher->getVideoReceiver(), pusher->getAudioReceiver());
    // Waits for the first progress report, so the output is writing when the server dies.
    ASSERT_TRUE(emitted.waitFor("time "));
    server.kill();

    // An entry reads "event <event> <type> <code> ... <url>". These prefixes pick out video and
    // audio write failures.
    const QString videoFailed = QStringLiteral("event %1 %2 ").arg(int(PUSHER_EVENT_VIDEO_WRITE_ERROR)).arg(int(VideoWriteFailed));
    const QString audioFailed = QStringLiteral("event %1 %2 ").arg(int(PUSHER_EVENT_AUDIO_WRITE_ERROR)).arg(int(AudioWriteFailed));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<QString> failures;
    // Polls in 200 ms waits for up to 30 s. Each round rescans every entry for a write failure.
    while (failures.empty() && std::chrono::steady_clock::now() < deadline) {
        emitted.waitFor("event ", 200ms);
        for (const QString &entry : emitted.entries())
            if (entry.startsWith(videoFailed) || entry.startsWith(audioFailed))
                failures.push_back(entry);
    }
    // Stops feeding before the assertions, so no more reports arrive during them.
    feeder.stop();
    ASSERT_FALSE(failures.empty());
    // Field 3 is the write call's result, which must be negative.
    EXPECT_LT(failures[0].section(' ', 3, 3).toInt(), 0) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].endsWith(" " + url)) << failures[0].toStdString();
    // Delivers the reports queued to controller.
    QCoreApplication::processEvents();
    const bool delivered = std::any_of(queued.begin(), queued.end(), [](const std::pair<int, int> &report) {
        return report == std::pair<int, int>(PUSHER_EVENT_VIDEO_WRITE_ERROR, VideoWriteFailed) ||
               report == std::pair<int, int>(PUSHER_EVENT_AUDIO_WRITE_ERROR, AudioWriteFailed);
    });
    EXPECT_TRUE(delivered) << queued.size() << " queued reports";
    // The URL stays until the controller removes it.
    EXPECT_EQ(pusher->getPusherUrls(), QSet<QString>{url});
    EXPECT_TRUE(pusher->removePusher(url));
    EXPECT_FALSE(pusher->isWorking());
    expectNoKeyLogged({"KILLEDKEY789"});
}

} // namespace
