// One live target through its states, over the real AV device manager with
// the media controller's reports played by the test and a scripted
// live-platform boundary.

#include "OutputVMSupport.h"
#include "ScriptedLivePlatform.h"

#include "app/code/view_model/output/LiveConfig/LiveItem.h"

#include "support/LogCapture.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using tavro::test::LogCapture;
using tavro::test::OutputRequestBed;
using tavro::test::ScriptedLivePlatform;

namespace {

const QString kServer = QStringLiteral("rtmp://127.0.0.1:1935/live");
const QString kCustomUrl = kServer + QStringLiteral("/custom-key");
const QString kOtherUrl = QStringLiteral("rtmp://127.0.0.1:1935/live/other-key");

void report(const QString &url, qulonglong ms)
{
    emit OutputRequestBed::controller()->sigPusherTimeRecv(url, ms);
}

} // namespace

TEST(LiveItem, StartsStreamsAndStops)
{
    using Step = std::function<void(LiveItem &, ScriptedLivePlatform &)>;
    const Step start = [](LiveItem &item, ScriptedLivePlatform &) { item.setPlaying(true); };
    const Step stop = [](LiveItem &item, ScriptedLivePlatform &) { item.setPlaying(false); };
    const auto ready = [](const char *platform, QString key) {
        return [platform, key](LiveItem &, ScriptedLivePlatform &platforms) {
            emit platforms.sigStreamReady(QString::fromLatin1(platform), kServer, key);
        };
    };
    const auto timeReport = [](QString url, qulonglong ms) {
        return [url, ms](LiveItem &, ScriptedLivePlatform &) { report(url, ms); };
    };
    const auto pusherFailed = [](QString url) {
        return [url](LiveItem &, ScriptedLivePlatform &) { emit OutputRequestBed::manager()->pusherFailed(url); };
    };

    struct Case
    {
        const char *what;
        QString platform;
        QString url;
        bool relogin;
        QList<Step> steps;
        bool playing;
        bool connecting;
        QString finalUrl;
        // The manager's requests, "failed" where the item gave up.
        QStringList events;
        QStringList calls;
    };
    const Case cases[] = {
        {"custom: a report of 0 is no proof, the next one is",
         "Customized", kCustomUrl, false,
         {start, timeReport(kCustomUrl, 0)},
         true, true, kCustomUrl, {"push:" + kCustomUrl + ":1"}, {}},
        {"custom: streaming after the first time",
         "Customized", kCustomUrl, false,
         {start, timeReport(kCustomUrl, 0), timeReport(kCustomUrl, 1000)},
         true, false, kCustomUrl, {"push:" + kCustomUrl + ":1"}, {}},
        {"custom: another URL's failure and report change nothing",
         "Customized", kCustomUrl, false,
         {start, pusherFailed(kOtherUrl), timeReport(kOtherUrl, 1000)},
         true, true, kCustomUrl, {"push:" + kCustomUrl + ":1"}, {}},
        {"custom: its pusher failed",
         "Customized", kCustomUrl, false,
         {start, timeReport(kCustomUrl, 1000), pusherFailed(kCustomUrl)},
         false, false, kCustomUrl, {"push:" + kCustomUrl + ":1", "push:" + kCustomUrl + ":0"}, {}},
        {"custom: stopped by the user",
         "Customized", kCustomUrl, false,
         {start, stop},
         false, false, kCustomUrl, {"push:" + kCustomUrl + ":1", "push:" + kCustomUrl + ":0"}, {}},
        {"custom: no URL gives up at once, nothing to stop",
         "Customized", QString(), false,
         {start},
         false, false, QString(), {"failed"}, {}},
        {"custom: an address without its scheme is no push, nothing pushed",
         "Customized", "127.0.0.1:1935/live/custom-key", false,
         {start},
         false, false, "127.0.0.1:1935/live/custom-key", {"failed", "push:127.0.0.1:1935/live/custom-key:0"}, {}},
        {"custom: a scheme without its slashes is no push either",
         "Customized", "rtmp:127.0.0.1:1935/live/custom-key", false,
         {start},
         false, false, "rtmp:127.0.0.1:1935/live/custom-key",
         {"failed", "push:rtmp:127.0.0.1:1935/live/custom-key:0"}, {}},
        {"custom: the scheme in any case pushes",
         "Customized", "RTMP://127.0.0.1:1935/live/custom-key", false,
         {start},
         true, true, "RTMP://127.0.0.1:1935/live/custom-key", {"push:RTMP://127.0.0.1:1935/live/custom-key:1"}, {}},
        {"platform: waits for its key, another platform's answer is not it",
         "YouTube", QString(), false,
         {start, ready("Twitch", "twitch-key")},
         true, true, QString(), {}, {"requestStream:YouTube"}},
        {"platform: the answer matches ignoring case",
         "YouTube", QString(), false,
         {start, ready("youtube", "fresh-key")},
         true, true, kServer + "/fresh-key", {"push:" + kServer + "/fresh-key:1"}, {"requestStream:YouTube"}},
        {"platform: an empty key pushes to the server URL",
         "YouTube", QString(), false,
         {start, ready("YouTube", QString())},
         true, true, kServer, {"push:" + kServer + ":1"}, {"requestStream:YouTube"}},
        {"platform: an expired token is renewed first",
         "YouTube", QString(), true,
         {start, ready("YouTube", "fresh-key")},
         true, true, kServer + "/fresh-key", {"push:" + kServer + "/fresh-key:1"},
         {"refreshPlatformToken:YouTube"}},
        {"platform: an answer after the stop is ignored",
         "YouTube", kServer + "/old-key", false,
         {start, stop, ready("YouTube", "fresh-key")},
         false, false, kServer + "/old-key", {"push:" + kServer + "/old-key:0"}, {"requestStream:YouTube"}},
        {"platform: the key could not be had",
         "YouTube", QString(), false,
         {start, [](LiveItem &, ScriptedLivePlatform &platforms) {
              emit platforms.sigStreamFailed(QStringLiteral("YOUTUBE"), QStringLiteral("quota"));
          }},
         false, false, QString(), {}, {"requestStream:YouTube"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OutputRequestBed bed;
        ScriptedLivePlatform platforms;
        if (c.relogin)
            platforms.expire(c.platform);
        LiveItem item;
        item.setPlatform(c.platform);
        item.setRtmpUrl(c.url);
        QObject::connect(&item, &LiveItem::startFailed, [&] { bed.requests << QStringLiteral("failed"); });
        for (const Step &step : c.steps) {
            step(item, platforms);
            OutputRequestBed::settle();
        }
        EXPECT_EQ(item.playing(), c.playing);
        EXPECT_EQ(item.connecting(), c.connecting);
        EXPECT_EQ(item.rtmpUrl(), c.finalUrl);
        EXPECT_EQ(item.playTimeStr(), QStringLiteral("00:00:00"));
        EXPECT_EQ(bed.requests, c.events);
        EXPECT_EQ(platforms.calls, c.calls);
    }
}

TEST(LiveItem, NoFirstReportInTimeGivesUpOnceThenStops)
{
    LiveItem::setConnectTimeoutForTesting(300);
    const auto restore = qScopeGuard([] { LiveItem::setConnectTimeoutForTesting(std::nullopt); });
    OutputRequestBed bed;
    ScriptedLivePlatform platforms;
    LogCapture log;
    for (const char *platform : {"Customized", "YouTube"}) {
        SCOPED_TRACE(platform);
        bed.requests.clear();
        LiveItem item;
        item.setPlatform(QString::fromLatin1(platform));
        item.setRtmpUrl(kCustomUrl);
        QObject::connect(&item, &LiveItem::startFailed, [&] { bed.requests << QStringLiteral("failed"); });
        item.setPlaying(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item.playing(); }, 5000));
        OutputRequestBed::settle();
        EXPECT_FALSE(item.connecting());
        // A platform never got its key: nothing was pushed before the stop.
        QStringList expected{"failed", "push:" + kCustomUrl + ":0"};
        if (QLatin1String(platform) == QLatin1String("Customized"))
            expected.prepend("push:" + kCustomUrl + ":1");
        EXPECT_EQ(bed.requests, expected);
        // A late report does not bring it back.
        report(kCustomUrl, 2000);
        EXPECT_FALSE(item.playing());
    }
    EXPECT_EQ(log.count(QtWarningMsg, "[LiveItem] Connection timeout after 300 ms"), 2);
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(QLatin1String("custom-key"))) << entry.text.toStdString();
}
