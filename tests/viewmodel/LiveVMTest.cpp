// The live list over the real AV device manager (the media controller's
// reports played by the test), a scripted live-platform boundary and the
// test's own configuration folder; and once over the real live-platform
// manager with no platform signed in.

#include "OutputVMSupport.h"
#include "ScriptedLivePlatform.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/controller/live/LivePlatformManager.h"
#include "app/code/model/account/DataProtection.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"

#include "live/LiveTestSupport.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::LogCapture;
using tavro::test::OutputRequestBed;
using tavro::test::ScriptedLivePlatform;

namespace {

const QString kLiveServer = QStringLiteral("rtmp://127.0.0.1:1935/live");
const QString kIcons = QStringLiteral("qrc:res2/data/image/icon/live/");
const QString kCustomIcon = kIcons + QStringLiteral("intel/RTMP.png");

QString livePath()
{
    return QDir::cleanPath(FileStoreManager::getConfigPath() + QStringLiteral("/live.json"));
}

void writeLiveFile(const QByteArray &content)
{
    QFile file(livePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void writeLiveFile(const QJsonArray &targets)
{
    writeLiveFile(QJsonDocument(QJsonObject{{"array", targets}}).toJson());
}

QByteArray readLiveFile()
{
    QFile file(livePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString protectedKey(const QString &key)
{
    return QString::fromLatin1(vx::dataprotection::protect(key.toUtf8()).value().toBase64());
}

// A protected text that does not open here: one bit of it damaged.
QString damagedKey(const QString &key)
{
    QByteArray blob = vx::dataprotection::protect(key.toUtf8()).value();
    blob[blob.size() - 1] = char(blob.at(blob.size() - 1) ^ 1);
    return QString::fromLatin1(blob.toBase64());
}

// A custom target as live.json keeps it.
QJsonObject storedTarget(int id, const QString &url, const QString &key)
{
    return QJsonObject{{"ID", id}, {"RTMPName", QString::number(id)}, {"RTMPURL", url},
                       {"StreamingKey", key}, {"PlatformIcon", "customized"}};
}

// The user's key file taken away, as a key file made anew or another machine
// leaves the texts it protected, until it is put back (at the latest when
// this goes).
class KeyFileAway
{
public:
    KeyFileAway()
    {
        QFile file(path_);
        taken_ = file.open(QIODevice::ReadOnly);
        content_ = file.readAll();
        file.close();
        taken_ = taken_ && QFile::remove(path_);
    }
    ~KeyFileAway() { putBack(); }
    KeyFileAway(const KeyFileAway &) = delete;
    KeyFileAway &operator=(const KeyFileAway &) = delete;

    bool taken() const { return taken_; }
    void putBack()
    {
        if (!taken_)
            return;
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content_);
        taken_ = false;
    }

private:
    const QString path_ = vx::dataprotection::keyFilePath();
    QByteArray content_;
    bool taken_ = false;
};

// One target as the views see it.
QString describe(const LiveItem *item)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(item->id())
        .arg(item->platform(), item->name(), item->rtmpUrl(), item->platformIcon().toString());
}

QStringList describe(const QList<LiveItem *> &items)
{
    QStringList rows;
    for (const LiveItem *item : items)
        rows << describe(item);
    return rows;
}

LiveItem *itemOf(const LiveVM &vm, const QString &platform)
{
    for (LiveItem *item : vm.liveList()) {
        if (item->platform() == platform)
            return item;
    }
    return nullptr;
}

// The live panel's stand-in: its openCustom keeps, in "opened", what the
// form would be opened with, as the JavaScript expression record over the
// arguments (id, name, url, key, iconName, title) gives it.
std::unique_ptr<QObject> recordingPanel(QQmlEngine &engine, const QByteArray &record)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { property string opened\n"
                      "function openCustom(id, name, url, key, iconName, title) { opened = " +
                          record + " } }",
                      QUrl());
    std::unique_ptr<QObject> panel(component.create());
    EXPECT_TRUE(panel) << component.errorString().toStdString();
    return panel;
}

class LiveVMTest : public ::testing::Test
{
protected:
    void SetUp() override { LiveVM::setTimingsForTesting({50, 50}); }
    void TearDown() override
    {
        LiveVM::setTimingsForTesting({});
        LiveVM::setReachabilityForTesting({});
        LiveItem::setConnectTimeoutForTesting(std::nullopt);
    }

    OutputRequestBed bed;
    ScriptedLivePlatform platforms;
};

} // namespace

TEST_F(LiveVMTest, ReadsTheStoredCustomTargets)
{
    writeLiveFile(QJsonArray{
        QJsonObject{{"ID", 3}, {"RTMPName", "A"}, {"RTMPURL", "U"}, {"StreamingKey", protectedKey("k")},
                    {"PlatformIcon", "YouTube"}},
        QJsonObject{{"ID", 1}, {"RTMPName", "B"}, {"RTMPURL", "V"}, {"StreamingKey", ""}},
        // A key that does not open, and nulls: the target stays, with
        // defaults where the file has nothing.
        QJsonObject{{"ID", 2}, {"RTMPName", QJsonValue::Null}, {"RTMPURL", "W"},
                    {"StreamingKey", damagedKey("k")}, {"PlatformIcon", QJsonValue::Null}},
    });
    LogCapture log;
    LiveVM vm;
    EXPECT_EQ(describe(vm.liveList()), QStringList({
                                           "3|Customized|A|U/k|" + kIcons + "YouTube.png",
                                           "1|Customized|B|V|" + kCustomIcon,
                                           "2|Customized||W|" + kIcons + "customized.png",
                                       }));
    EXPECT_EQ(log.count(QtWarningMsg, "stream key of target 2 cannot be read"), 1);
    EXPECT_FALSE(vm.havePlaying());

    vm.customeConfirm(-1, "D", kLiveServer, QString());
    EXPECT_EQ(describe(vm.liveList().last()), "4|Customized|D|" + kLiveServer + "|" + kIcons + "customized.png");
}

TEST_F(LiveVMTest, AFirstStartRestoresSignedInPlatformsAndRefreshesThem)
{
    platforms.signIn("YouTube", "Ann", kLiveServer, "cached-yt");
    platforms.signIn("Facebook", "Ann", kLiveServer, QString()); // nothing cached to restore
    platforms.signIn("Twitch", "Bob", kLiveServer, "cached-tw");
    platforms.expire("Twitch");
    LogCapture log;
    LiveVM vm;
    EXPECT_EQ(log.count(QtWarningMsg, "Coundn't find json file."), 1);
    EXPECT_EQ(describe(vm.liveList()), QStringList({
                                           "0|YouTube|Ann|" + kLiveServer + "/cached-yt|" + kIcons + "intel/YouTube.png",
                                           "1|Twitch|Bob|" + kLiveServer + "/cached-tw|" + kIcons + "intel/Twitch.png",
                                       }));
    for (const LiveItem *item : vm.liveList())
        EXPECT_TRUE(item->needsRefresh());
    EXPECT_TRUE(vm.youtubeLoggedIn());
    EXPECT_FALSE(vm.tiktokLoggedIn());

    // Shortly after the start: fresh stream information for every platform.
    ASSERT_TRUE(QTest::qWaitFor([&] { return platforms.calls.size() == 3; }, 5000));
    EXPECT_EQ(platforms.calls,
              QStringList({"requestStream:YouTube", "refreshPlatformToken:Twitch", "requestStream:Facebook"}));
    emit platforms.sigStreamReady("youtube", kLiveServer, "fresh-yt");
    EXPECT_EQ(vm.liveList().size(), 2);
    EXPECT_EQ(vm.liveList().at(0)->rtmpUrl(), kLiveServer + "/fresh-yt");
    EXPECT_FALSE(vm.liveList().at(0)->needsRefresh());
    EXPECT_TRUE(vm.liveList().at(1)->needsRefresh());

    vm.customeConfirm(-1, "Mine", kLiveServer, "k");
    EXPECT_EQ(vm.liveList().last()->id(), 2);
}

TEST_F(LiveVMTest, ConfirmedTargetsAreStoredWithTheirKeysProtected)
{
    platforms.signIn("YouTube", "Ann", kLiveServer, "cached-yt");
    LogCapture log;
    QStringList before;
    {
        LiveVM vm;
        QSignalSpy listChanged(&vm, &LiveVM::liveListChanged);
        vm.customeConfirm(-1, "Mine", kLiveServer, "secret-key-1");
        vm.customeConfirm(-1, "Second", "rtmp://127.0.0.1:1936/app", QString(), "intel/AmazonLive");
        EXPECT_EQ(listChanged.count(), 2);
        const int mine = vm.liveList().at(1)->id();
        vm.customeConfirm(mine, "Renamed", kLiveServer, "secret-key-2", "YouTube");
        EXPECT_EQ(listChanged.count(), 2);
        before = describe(vm.liveList());
        EXPECT_EQ(before, QStringList({
                              "0|YouTube|Ann|" + kLiveServer + "/cached-yt|" + kIcons + "intel/YouTube.png",
                              "1|Customized|Renamed|" + kLiveServer + "/secret-key-2|" + kIcons + "YouTube.png",
                              "2|Customized|Second|rtmp://127.0.0.1:1936/app|" + kIcons + "intel/AmazonLive.png",
                          }));
    }
    const QByteArray content = readLiveFile();
    EXPECT_FALSE(content.contains("secret-key")) << content.toStdString();
    EXPECT_FALSE(QFile(livePath()).permissions().testAnyFlags(QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QJsonArray stored = QJsonDocument::fromJson(content).object().value("array").toArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).toObject().keys(),
              QStringList({"ID", "PlatformIcon", "RTMPName", "RTMPURL", "StreamingKey"}));
    EXPECT_EQ(stored.at(0).toObject().value("RTMPURL").toString(), kLiveServer);
    // Without a key the address may be the whole push URL: its lone segment
    // is kept as the key.
    EXPECT_EQ(stored.at(1).toObject().value("RTMPURL").toString(), "rtmp://127.0.0.1:1936");
    EXPECT_EQ(vx::dataprotection::unprotectText(stored.at(1).toObject().value("StreamingKey").toString()), "app");
    EXPECT_TRUE(content.contains("\n    ")) << "indented";

    // Read back, the custom targets come first; the platform's follows.
    LiveVM again;
    EXPECT_EQ(describe(again.liveList()).mid(0, 2), before.mid(1));
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(QLatin1String("secret-key"))) << entry.text.toStdString();
}

// The form takes a whole push URL in its address. Whatever the address
// holds, live.json keeps no key of it in the clear, the form shows what the
// file keeps, and after a restart the target pushes as typed.
TEST_F(LiveVMTest, AKeyTypedIntoTheAddressIsStoredProtected)
{
    const struct
    {
        const char *url;
        const char *key;
        // What the file keeps as the address and the form shows in it;
        // protected: kept protected, else in the clear.
        const char *address;
        bool addressProtected;
        // What the form's masked key field shows.
        const char *formKey;
    } cases[] = {
        {"rtmp://127.0.0.1:1935/live/SECRET-A", "", "rtmp://127.0.0.1:1935/live", false, "SECRET-A"},
        {"rtmp://127.0.0.1:1935/SECRET-B?sig=SECRET-C", "", "rtmp://127.0.0.1:1935", false, "SECRET-B?sig=SECRET-C"},
        {"rtmp://127.0.0.1:1935/live?key=SECRET-D", "", "rtmp://127.0.0.1:1935", false, "live?key=SECRET-D"},
        {"rtmp://127.0.0.1:1935/live/SECRET-E", "SECRET-F", "rtmp://127.0.0.1:1935/live", false, "SECRET-E/SECRET-F"},
        {"rtmps://push.example:443/app/SECRET-G/SECRET-H?s=SECRET-I#SECRET-J", "", "rtmps://push.example:443/app",
         false, "SECRET-G/SECRET-H?s=SECRET-I#SECRET-J"},
        {"rtmp://127.0.0.1:1935/live", "SECRET-K", "rtmp://127.0.0.1:1935/live", false, "SECRET-K"},
        // What was typed as the key stays in the key field only.
        {"rtmp://user:SECRET-L@127.0.0.1/live", "SECRET-M", "rtmp://user:SECRET-L@127.0.0.1/live", true, "SECRET-M"},
        {"rtmp://127.0.0.1?key=SECRET-N", "", "rtmp://127.0.0.1?key=SECRET-N", true, ""},
        {"rtmp://127.0.0.1?key=SECRET-O", "SECRET-P", "rtmp://127.0.0.1?key=SECRET-O", true, "SECRET-P"},
        {"rtmp://127.0.0.1:1935", "live/SECRET-R", "rtmp://127.0.0.1:1935", false, "live/SECRET-R"},
        {"rtmp://127.0.0.1:1935/live/", "", "rtmp://127.0.0.1:1935/live/", false, ""},
        // Typed without the scheme: cut as with it.
        {"127.0.0.1:1935/live/SECRET-S", "", "127.0.0.1:1935/live", false, "SECRET-S"},
    };
    const auto push = [](const auto &c) {
        return QString::fromLatin1(c.url) + (*c.key ? QStringLiteral("/") + QLatin1String(c.key) : QString());
    };
    const auto expectNoSecretIn = [](const QByteArray &content) {
        EXPECT_FALSE(content.contains("SECRET")) << content.toStdString();
    };
    LogCapture log;
    const auto expectNoSecretLogged = [&log] {
        for (const LogCapture::Entry &entry : log.entries())
            EXPECT_FALSE(entry.text.contains(QLatin1String("SECRET"))) << entry.text.toStdString();
    };
    {
        LiveVM vm;
        for (const auto &c : cases)
            vm.customeConfirm(-1, QString::number(&c - cases), QString::fromLatin1(c.url), QString::fromLatin1(c.key));
    }
    const QByteArray content = readLiveFile();
    expectNoSecretIn(content);
    const QJsonArray stored = QJsonDocument::fromJson(content).object().value("array").toArray();
    ASSERT_EQ(stored.size(), int(std::size(cases)));

    LiveVM again;
    QQmlEngine engine;
    const std::unique_ptr<QObject> panel = recordingPanel(engine, "url + ' | ' + key");
    ASSERT_TRUE(panel);
    again.setLiveItem(qobject_cast<QQuickItem *>(panel.get()));
    ASSERT_EQ(again.liveList().size(), int(std::size(cases)));
    for (const auto &c : cases) {
        const int i = int(&c - cases);
        SCOPED_TRACE(c.url);
        const QString address = QString::fromLatin1(c.address);
        const QString storedUrl = stored.at(i).toObject().value("RTMPURL").toString();
        EXPECT_EQ(c.addressProtected ? vx::dataprotection::unprotectText(storedUrl).value_or(QString()) : storedUrl,
                  address);
        EXPECT_EQ(again.liveList().at(i)->rtmpUrl(), push(c));
        again.editLive(again.liveList().at(i)->id());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(panel->property("opened").toString(), address + " | " + QLatin1String(c.formKey));
    }

    // A file of an earlier version, a key in an address: pushed as before,
    // written again at once with the key protected, and no more after that.
    writeLiveFile(QJsonArray{
        QJsonObject{{"ID", 1}, {"RTMPName", "Old"}, {"RTMPURL", "rtmp://127.0.0.1:1935/live/SECRET-O?t=SECRET-P"},
                    {"StreamingKey", ""}, {"PlatformIcon", "customized"}},
        QJsonObject{{"ID", 2}, {"RTMPName", "Safe"}, {"RTMPURL", kLiveServer},
                    {"StreamingKey", protectedKey("SECRET-Q")}, {"PlatformIcon", "customized"}},
    });
    const QString rewritten = QStringLiteral("written again with it protected");
    for (int start = 0; start < 2; ++start) {
        expectNoSecretLogged();
        log.clear();
        LiveVM restarted;
        EXPECT_EQ(describe(restarted.liveList()),
                  QStringList({"1|Customized|Old|rtmp://127.0.0.1:1935/live/SECRET-O?t=SECRET-P|" + kIcons +
                                   "customized.png",
                               "2|Customized|Safe|" + kLiveServer + "/SECRET-Q|" + kIcons + "customized.png"}));
        EXPECT_EQ(log.count(QtInfoMsg, rewritten), start == 0 ? 1 : 0);
        expectNoSecretIn(readLiveFile());
    }
    expectNoSecretLogged();
}

// live.json as earlier versions, a key file made anew or another machine
// leave it. Neither a start nor a save loses a key: a stored text that does
// not open stays in the file byte for byte (the form shows it empty, to be
// typed again, and the right key file brings it back), an earlier version's
// key in the clear is read as it was and written back protected, and no key
// is left in the clear.
TEST_F(LiveVMTest, AStartAndASaveLoseNoStoredKeyAndLeaveNoneInTheClear)
{
    // Protected under the key file that is then made anew.
    const QString lostKey = protectedKey("SECRET-LOST");
    const QString lostAddress = protectedKey("rtmp://user:SECRET-PW@127.0.0.1/live/SECRET-WHOLE");
    KeyFileAway keyFile;
    ASSERT_TRUE(keyFile.taken());
    const QString inAddress = kLiveServer + "/SECRET-IN-ADDRESS";
    const struct
    {
        const char *what;
        QJsonArray targets;
        // Per target: its push URL after the start, and what the form shows
        // as "address | key".
        QStringList pushed;
        QStringList form;
        // Stored texts that must stay as they are.
        QStringList kept;
        bool rewrittenAtStart;
    } files[] = {
        {"an earlier version's key in the clear",
         {storedTarget(1, kLiveServer, "SECRET-PLAIN"),
          storedTarget(2, "rtmp://127.0.0.1:1935", "live/SECRET-PLAIN-2")},
         {kLiveServer + "/SECRET-PLAIN", kLiveServer + "/SECRET-PLAIN-2"},
         {kLiveServer + " | SECRET-PLAIN", "rtmp://127.0.0.1:1935 | live/SECRET-PLAIN-2"},
         {},
         true},
        {"a key of another key file beside a key in an address",
         {storedTarget(1, kLiveServer, lostKey), storedTarget(2, inAddress, "")},
         {kLiveServer, inAddress},
         {kLiveServer + " | ", kLiveServer + " | SECRET-IN-ADDRESS"},
         {lostKey},
         true},
        {"an address kept whole that does not open",
         {storedTarget(1, lostAddress, "")},
         {""},
         {" | "},
         {lostAddress},
         false},
    };
    QQmlEngine engine;
    const std::unique_ptr<QObject> panel = recordingPanel(engine, "url + ' | ' + key");
    ASSERT_TRUE(panel);
    for (const auto &file : files) {
        SCOPED_TRACE(file.what);
        writeLiveFile(file.targets);
        const auto expectKept = [&file] {
            const QByteArray content = readLiveFile();
            EXPECT_FALSE(content.contains("SECRET")) << content.toStdString();
            const QJsonArray stored = QJsonDocument::fromJson(content).object().value("array").toArray();
            QStringList texts;
            for (const QJsonValue &element : stored)
                texts << element["RTMPURL"].toString() << element["StreamingKey"].toString();
            for (const QString &kept : file.kept)
                EXPECT_TRUE(texts.contains(kept)) << content.toStdString();
        };
        LogCapture log;
        {
            LiveVM vm;
            vm.setLiveItem(qobject_cast<QQuickItem *>(panel.get()));
            ASSERT_EQ(vm.liveList().size(), file.pushed.size());
            for (int i = 0; i < file.pushed.size(); ++i) {
                EXPECT_EQ(vm.liveList().at(i)->rtmpUrl(), file.pushed.at(i));
                vm.editLive(vm.liveList().at(i)->id());
                QCoreApplication::sendPostedEvents();
                EXPECT_EQ(panel->property("opened").toString(), file.form.at(i));
            }
            EXPECT_EQ(log.count(QtInfoMsg, "written again with it protected"), file.rewrittenAtStart ? 1 : 0);
            EXPECT_EQ(log.count(QtWarningMsg, "must be typed again"), file.kept.size());
            if (file.rewrittenAtStart)
                expectKept();
            // Saved: a new target, and the first one confirmed as the form
            // shows it, renamed.
            vm.customeConfirm(-1, "New", kLiveServer, "SECRET-NEW");
            const QStringList shown = file.form.first().split(" | ");
            vm.customeConfirm(vm.liveList().first()->id(), "Renamed", shown.at(0), shown.at(1));
            expectKept();
        }
        // Read back: the same targets, the saved one after them.
        LiveVM again;
        QStringList pushed;
        for (const LiveItem *item : again.liveList())
            pushed << item->rtmpUrl();
        EXPECT_EQ(pushed, file.pushed + QStringList{kLiveServer + "/SECRET-NEW"});
        for (const LogCapture::Entry &entry : log.entries())
            EXPECT_FALSE(entry.text.contains(QLatin1String("SECRET"))) << entry.text.toStdString();
    }

    // The key file that protected them, back: the last file's address opens
    // again, as whole as it was typed.
    keyFile.putBack();
    LiveVM restored;
    ASSERT_EQ(restored.liveList().size(), 2);
    EXPECT_EQ(restored.liveList().first()->rtmpUrl(), "rtmp://user:SECRET-PW@127.0.0.1/live/SECRET-WHOLE");
}

// What did not open is named on its target for the panel, and stays through
// an edit of the address alone: the key file that protected it, back, brings
// the key back beside the new address. Typed anew, it is no longer missing.
TEST_F(LiveVMTest, WhatDidNotOpenIsNamedAndKeptThroughAnAddressEdit)
{
    const QString lostKey = protectedKey("SECRET-LOST");
    const QString lostAddress = protectedKey("rtmp://user:SECRET-PW@127.0.0.1/live");
    const QString lostBesideAddress = protectedKey("SECRET-BESIDE");
    KeyFileAway keyFile;
    ASSERT_TRUE(keyFile.taken());
    writeLiveFile(QJsonArray{storedTarget(1, kLiveServer, lostKey), storedTarget(2, lostAddress, lostBesideAddress),
                             storedTarget(3, kLiveServer, lostKey),
                             storedTarget(4, kLiveServer, protectedKey("SECRET-OK"))});
    const QString otherServer = QStringLiteral("rtmp://127.0.0.1:1936/app");
    const auto unreadable = [](const LiveVM &vm) {
        QStringList parts;
        for (const LiveItem *item : vm.liveList())
            parts << item->unreadablePart();
        return parts;
    };
    {
        LiveVM vm;
        EXPECT_EQ(unreadable(vm), QStringList({"key", "address", "key", ""}));
        QSignalSpy named(vm.liveList().at(2), &LiveItem::unreadablePartChanged);
        // 1 and 2: the address alone; 3: a key typed into the address,
        // which takes the place of the one that did not open.
        vm.customeConfirm(1, "1", otherServer, QString());
        vm.customeConfirm(2, "2", otherServer, QString());
        vm.customeConfirm(3, "3", otherServer + "/SECRET-TYPED", QString());
        EXPECT_EQ(unreadable(vm), QStringList({"key", "key", "", ""}));
        EXPECT_EQ(named.count(), 1);
        EXPECT_EQ(vm.liveList().at(0)->rtmpUrl(), otherServer);
        const QByteArray content = readLiveFile();
        EXPECT_FALSE(content.contains("SECRET")) << content.toStdString();
        EXPECT_TRUE(content.contains(lostKey.toLatin1()));
        EXPECT_TRUE(content.contains(lostBesideAddress.toLatin1()));
        EXPECT_FALSE(content.contains(lostAddress.toLatin1()));
    }
    {
        LiveVM again;
        EXPECT_EQ(unreadable(again), QStringList({"key", "key", "", ""}));
    }

    // The first key file back: what was typed before it went opens no more,
    // and what it protected opens again.
    keyFile.putBack();
    LiveVM restored;
    ASSERT_EQ(restored.liveList().size(), 4);
    EXPECT_EQ(restored.liveList().at(0)->rtmpUrl(), otherServer + "/SECRET-LOST");
    EXPECT_EQ(restored.liveList().at(1)->rtmpUrl(), otherServer + "/SECRET-BESIDE");
    EXPECT_EQ(unreadable(restored), QStringList({"", "", "key", "key"}));
}

// Damaged, or JSON that is no object: the file is kept aside, and nothing it
// holds reaches the log.
TEST_F(LiveVMTest, AnUnreadableFileIsKeptAsideNotReplaced)
{
    for (const QByteArray &content : {QByteArray("{\"array\": [ {\"ID\": 1, \"StreamingKey\": \"SECRET-A"),
                                     QByteArray("[{\"RTMPURL\": \"rtmp://127.0.0.1/live/SECRET-B\"}]")}) {
        SCOPED_TRACE(content.toStdString());
        writeLiveFile(content);
        LogCapture log;
        LiveVM vm;
        EXPECT_EQ(log.count(QtWarningMsg, "doc is not a json file."), 1);
        EXPECT_TRUE(vm.liveList().isEmpty());
        vm.customeConfirm(-1, "New", kLiveServer, "k");
        QFile kept(livePath() + ".bad");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_EQ(QJsonDocument::fromJson(readLiveFile()).object().value("array").toArray().size(), 1);
        for (const LogCapture::Entry &entry : log.entries())
            EXPECT_FALSE(entry.text.contains(QLatin1String("SECRET"))) << entry.text.toStdString();
    }
}

TEST_F(LiveVMTest, RemovingAPlatformTargetSignsThePlatformOut)
{
    platforms.signIn("Kuaishou", "Ann", kLiveServer, "ks");
    LiveVM vm;
    vm.customeConfirm(-1, "Mine", kLiveServer, "k");
    QSignalSpy listChanged(&vm, &LiveVM::liveListChanged);
    LogCapture log;
    const struct
    {
        const char *what;
        int id;
        QStringList left;
        QStringList calls;
    } cases[] = {
        {"an unknown id", 42, {"Kuaishou", "Customized"}, {}},
        {"a platform target", 0, {"Customized"}, {"logoutPlatform:Kuaishou"}},
        {"a custom target", 1, {}, {"logoutPlatform:Kuaishou"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        listChanged.clear();
        QFile::remove(livePath());
        vm.removeLive(c.id);
        EXPECT_EQ(listChanged.count(), 1);
        QStringList left;
        for (const LiveItem *item : vm.liveList())
            left << item->platform();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(platforms.calls, c.calls);
        EXPECT_TRUE(QFile::exists(livePath()));
    }
    EXPECT_EQ(log.count(QtInfoMsg, "Removed OAuth platform: Kuaishou, logged out to clear credentials"), 1);
    EXPECT_FALSE(vm.kuaishouLoggedIn());
}

TEST_F(LiveVMTest, AddingAndEditingOpenTheRightDialogLater)
{
    platforms.signIn("Kuaishou", "Ann", kLiveServer, "ks");
    platforms.signIn("YouTube", "Ann", kLiveServer, "yt");
    LiveVM vm;
    vm.customeConfirm(-1, "Mine", kLiveServer, "k", "intel/AmazonLive");
    // The start-up refresh of the two platforms is not what is looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return platforms.calls.size() == 2; }, 5000));
    LogCapture log;
    vm.selectLiveAdd("Customized");
    EXPECT_EQ(log.count(QtCriticalMsg, "liveItem_ is nullptr"), 1);

    QQmlEngine engine;
    const std::unique_ptr<QObject> panel =
        recordingPanel(engine, "JSON.stringify([id, name, url, key, iconName, title])");
    ASSERT_TRUE(panel);
    vm.setLiveItem(qobject_cast<QQuickItem *>(panel.get()));
    // The panel's view of the list.
    engine.rootContext()->setContextProperty("liveVM", &vm);
    QQmlComponent view(&engine);
    view.setData("import QtQml\nQtObject { property string names: liveVM.liveList.map(t => t.name + ':' + t.id)"
                 ".join(',') }",
                 QUrl());
    std::unique_ptr<QObject> names(view.create());
    ASSERT_TRUE(names) << view.errorString().toStdString();
    EXPECT_EQ(names->property("names").toString(), "Ann:0,Ann:1,Mine:2");

    const struct
    {
        const char *what;
        std::function<void()> act;
        QString opened;
        const char *warning;
        QStringList calls;
    } cases[] = {
        {"a new custom target", [&] { vm.selectLiveAdd("Customized", "Kick"); },
         R"([-1,"","","","customized","Kick"])", nullptr, {}},
        {"editing a custom target", [&] { vm.editLive(2); },
         R"([2,"Mine","rtmp://127.0.0.1:1935/live","k","intel/AmazonLive",""])", nullptr, {}},
        {"a known platform without an action", [&] { vm.selectLiveAdd("Bilibili"); }, {}, nullptr, {}},
        {"an unknown platform", [&] { vm.selectLiveAdd("Foo"); }, {}, "Bug! No such name. Foo", {}},
        {"a sign-in platform", [&] { vm.selectLiveAdd("Trovo"); }, {}, nullptr, {"loginPlatform:Trovo"}},
        {"editing a platform target without an editor", [&] { vm.editLive(0); }, {}, nullptr, {}},
        {"editing a platform target that is not expected", [&] { vm.editLive(1); }, {},
         "Bug! No such name. Kuaishou", {}},
        {"editing an unknown id", [&] { vm.editLive(9); }, {}, nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        panel->setProperty("opened", QString());
        platforms.calls.clear();
        log.clear();
        c.act();
        // Queued: the call returns before the dialog opens.
        EXPECT_EQ(panel->property("opened").toString(), QString());
        OutputRequestBed::settle();
        EXPECT_EQ(panel->property("opened").toString(), c.opened);
        EXPECT_EQ(log.count(QtWarningMsg, QString()), c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_EQ(log.count(QtWarningMsg, c.warning), 1);
        }
        EXPECT_EQ(platforms.calls, c.calls);
    }
}

TEST_F(LiveVMTest, ASignInFromThePanelEndsInATargetOrNothing)
{
    LiveVM vm;
    QSignalSpy completed(&vm, &LiveVM::sigOAuthLoginCompleted);
    QSignalSpy youtubeChanged(&vm, &LiveVM::youtubeLoggedInChanged);

    vm.selectLiveAdd("YouTube");
    EXPECT_TRUE(vm.isWaitingAuth());
    EXPECT_EQ(vm.pendingAuthPlatform(), "YouTube");
    EXPECT_EQ(vm.pendingAuthPlatformIcon(), kIcons + "intel/YouTube.png");
    emit platforms.sigPlatformLoggedIn("YouTube", "Ann");
    EXPECT_EQ(youtubeChanged.count(), 1);
    platforms.signIn("YouTube", "someone else");
    emit platforms.sigStreamReady("YouTube", kLiveServer, "yt");
    EXPECT_FALSE(vm.isWaitingAuth());
    EXPECT_EQ(vm.pendingAuthPlatform(), QString());
    EXPECT_EQ(describe(vm.liveList()), QStringList{"0|YouTube|Ann|" + kLiveServer + "/yt|" + kIcons + "intel/YouTube.png"});
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0), QList<QVariant>({"YouTube", true, QString()}));

    // Cancelled while waiting: the late answer creates nothing and signs the
    // platform out again.
    vm.selectLiveAdd("Twitch");
    platforms.signIn("Twitch", "Bob");
    vm.cancelPendingAuth();
    EXPECT_FALSE(vm.isWaitingAuth());
    emit platforms.sigStreamReady("Twitch", kLiveServer, "tw");
    EXPECT_EQ(vm.liveList().size(), 1);
    EXPECT_EQ(platforms.calls, QStringList({"loginPlatform:YouTube", "loginPlatform:Twitch", "logoutPlatform:Twitch",
                                            "logoutPlatform:Twitch"}));

    // A failed sign-in, and an answer for a platform signed out meanwhile.
    completed.clear();
    vm.selectLiveAdd("Facebook");
    emit platforms.sigPlatformLoginFailed("Facebook", "denied");
    EXPECT_FALSE(vm.isWaitingAuth());
    emit platforms.sigStreamReady("TikTok", kLiveServer, "tt");
    EXPECT_EQ(vm.liveList().size(), 1);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0), QList<QVariant>({"Facebook", false, "denied"}));

    // A second answer for the platform refreshes its target.
    emit platforms.sigStreamReady("youtube", kLiveServer, "yt2");
    EXPECT_EQ(describe(vm.liveList()), QStringList{"0|YouTube|someone else|" + kLiveServer + "/yt2|" + kIcons +
                                                   "intel/YouTube.png"});
}

TEST_F(LiveVMTest, ABrokenPipeIsRetriedWhileTheNetworkIsBack)
{
    bool online = false;
    LiveVM::setReachabilityForTesting([&] { return online; });
    LiveVM vm;
    vm.customeConfirm(-1, "Mine", kLiveServer, "secret-key");
    vm.customeConfirm(-1, "Other", kLiveServer, "other-key");
    LiveItem *item = vm.liveList().at(0);
    LiveItem *other = vm.liveList().at(1);
    const QString url = item->rtmpUrl();
    LogCapture log;
    const auto brokenWrite = [&](int errType, int errCode) {
        emit OutputRequestBed::controller()->sigPusherEventRecv(url, 5, errType, errCode);
    };

    // Only a broken connection while writing starts it.
    const struct
    {
        int errType;
        int errCode;
        bool starts;
    } events[] = {{2, -32, true}, {3, -32, true}, {2, -104, false}, {0, -32, false}};
    for (const auto &e : events) {
        SCOPED_TRACE(e.errType);
        SCOPED_TRACE(e.errCode);
        log.clear();
        brokenWrite(e.errType, e.errCode);
        EXPECT_EQ(log.count(QtInfoMsg, "Starting reconnect attempt"), e.starts ? 1 : 0);
    }
    // Stopping the target ends its reconnection.
    item->setPlaying(true);
    item->setPlaying(false);
    OutputRequestBed::settle();
    EXPECT_EQ(log.count(QtInfoMsg, "Reconnect timeout"), 0);

    struct Case
    {
        const char *what;
        bool online;
        bool userStops;
        bool playingAfter;
        QStringList requests;
    };
    const Case cases[] = {
        {"offline five times: the target stops", false, false, false, {"push:" + url + ":0"}},
        {"online: re-enabled once", true, false, true, {"push:" + url + ":1"}},
        {"the user stops it first", false, true, false, {"push:" + url + ":0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        item->setPlaying(true);
        other->setPlaying(true);
        OutputRequestBed::settle();
        online = c.online;
        bed.requests.clear();
        log.clear();
        brokenWrite(2, -32);
        if (c.userStops)
            item->setPlaying(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtInfoMsg, "Reconnect timeout") >= 5
                                              || log.count(QtInfoMsg, "Pusher re-enabled") == 1
                                              || log.count(QtInfoMsg, "cancelling reconnect") == 1; },
                                    10000));
        QTest::qWait(300); // nothing more follows
        EXPECT_EQ(item->playing(), c.playingAfter);
        EXPECT_TRUE(other->playing());
        EXPECT_EQ(bed.requests, c.requests);
        const int timeouts = log.count(QtInfoMsg, "Reconnect timeout");
        EXPECT_EQ(timeouts, c.userStops ? 0 : c.online ? 1 : 5);
        item->setPlaying(false);
        other->setPlaying(false);
        OutputRequestBed::settle();
    }
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(QLatin1String("secret-key"))) << entry.text.toStdString();
}

TEST_F(LiveVMTest, KeepsTheStreamingTimeOfPlayingTargets)
{
    LiveVM vm;
    QSignalSpy havePlaying(&vm, &LiveVM::havePlayingChanged);
    vm.customeConfirm(-1, "A", kLiveServer, "a");
    vm.customeConfirm(-1, "B", kLiveServer, "b");
    LiveItem *a = vm.liveList().at(0);
    LiveItem *b = vm.liveList().at(1);
    a->setPlaying(true);
    b->setPlaying(true);
    a->setPlaying(false);
    EXPECT_TRUE(vm.havePlaying());
    b->setPlaying(false);
    EXPECT_FALSE(vm.havePlaying());
    EXPECT_EQ(havePlaying.count(), 2);

    b->setPlaying(true);
    const struct
    {
        const char *url;
        qulonglong ms;
        QString a;
        QString b;
    } reports[] = {
        {"b", 3723000, "00:00:00", "01:02:03"},
        {"a", 3723000, "00:00:00", "01:02:03"}, // not playing
        {"b", 86399999, "00:00:00", "23:59:59"},
        {"b", 86400000, "00:00:00", ""},
    };
    for (const auto &r : reports) {
        SCOPED_TRACE(r.ms);
        emit OutputRequestBed::controller()->sigPusherTimeRecv(kLiveServer + "/" + r.url, r.ms);
        EXPECT_EQ(a->playTimeStr(), r.a);
        EXPECT_EQ(b->playTimeStr(), r.b);
    }
}

TEST_F(LiveVMTest, StartFailuresReachTheDevicePage)
{
    LiveItem::setConnectTimeoutForTesting(200);
    LiveVM vm;
    vm.customeConfirm(-1, "A", kLiveServer, "a");
    vm.customeConfirm(-1, "B", QString(), QString());
    QSignalSpy failed(&vm, &LiveVM::sigLiveStartFailed);
    LogCapture log;
    // The pusher failed, the target timed out, the target had no URL.
    vm.liveList().at(0)->setPlaying(true);
    emit OutputRequestBed::manager()->pusherFailed(kLiveServer + "/a");
    EXPECT_EQ(log.count(QtInfoMsg, "Pusher failed for platform: Customized, url: rtmp://127.0.0.1:1935/live"), 1);
    vm.liveList().at(0)->setPlaying(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.count() == 2; }, 5000));
    vm.liveList().at(1)->setPlaying(true);
    EXPECT_EQ(failed.count(), 3);
    EXPECT_FALSE(vm.havePlaying());
}

// The program's own boundary: with every platform signed out, nothing is
// restored and a platform's late answer creates nothing.
TEST(LiveVMOnTheManager, NothingIsSignedIn)
{
    LiveVM::setTimingsForTesting({50, 50});
    OutputRequestBed bed;
    LiveVM vm;
    QSignalSpy completed(&vm, &LiveVM::sigOAuthLoginCompleted);
    EXPECT_TRUE(vm.liveList().isEmpty());
    EXPECT_FALSE(vm.youtubeLoggedIn() || vm.twitchLoggedIn() || vm.facebookLoggedIn() || vm.kuaishouLoggedIn()
                 || vm.douyinLoggedIn() || vm.tiktokLoggedIn() || vm.instagramLoggedIn() || vm.twitterLoggedIn());
    LogCapture log;
    auto *manager = LivePlatform::LivePlatformManager::getInstance();
    emit manager->sigStreamReady("YouTube", kLiveServer, "late");
    emit manager->sigStreamFailed("Twitch", "offline");
    EXPECT_EQ(log.count(QtInfoMsg, "Ignoring stale stream info for platform YouTube"), 1);
    EXPECT_TRUE(vm.liveList().isEmpty());
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0), QList<QVariant>({"Twitch", false, "offline"}));
    QSignalSpy twitterChanged(&vm, &LiveVM::twitterLoggedInChanged);
    vm.logoutPlatform("X");
    EXPECT_EQ(twitterChanged.count(), 1);
    LiveVM::setTimingsForTesting({});
}

// Facebook, Instagram and Kuaishou put the token into the query of their
// GETs, and Qt's text of a failed request names its whole URL. Whatever
// status the platform answers a token with, at the refresh of an expired
// login or at a new login's first request, no token or secret reaches the
// log, the manager's failure signals or what the page is told.
TEST(LiveVMOnTheManager, NoTokenOfAFailedRequestReachesTheLogOrThePage)
{
    using tavro::test::HttpResponse;
    LiveVM::setTimingsForTesting({50, 50});
    LivePlatform::PollLoginBase::setPollTimingForTesting(10, 60000);
    const auto restore = qScopeGuard([] {
        LiveVM::setTimingsForTesting({});
        LivePlatform::PollLoginBase::setPollTimingForTesting(std::nullopt, std::nullopt);
        RegionManager::setReleaseModeForTesting(std::nullopt);
        CloudSettings::resetAll();
    });
    OutputRequestBed bed;
    tavro::test::LocalHttpServer server;
    tavro::test::FakeBrowser browser;
    tavro::test::usePlatformServer(server);
    CloudSettings::setValue(CloudSetting::LanTestHost, server.url(QString()));
    CloudSettings::setValue(CloudSetting::WanTestHost, server.url(QString()));
    RegionManager::setReleaseModeForTesting(false);
    RegionManager::getInstance()->initialize();
    CloudSettings::setValue(CloudSetting::KuaishouAppSecret, QStringLiteral("SECRET-KS-APP"));
    CloudSettings::setValue(CloudSetting::InstagramClientSecret, QStringLiteral("SECRET-IG-CLIENT"));
    const QStringList platformsWithQueryTokens{"Facebook", "Instagram", "Kuaishou"};

    for (const int status : {400, 401}) {
        SCOPED_TRACE(status);
        server.reset();
        // The logins' steps before the token is sent succeed.
        server.on("/api/v1/facebook/oauth/poll", HttpResponse::json(R"({"code":"c1"})"));
        server.on("POST", "/api/v1/facebook/oauth/token",
                  HttpResponse::json(R"({"access_token":"SECRET-FB-NEW","expires_in":7200})"));
        server.on("/authuser/api/instagram/authorize/poll/", HttpResponse::json(R"({"code":"c2"})"));
        server.on("POST", "/authuser/api/instagram/token/",
                  HttpResponse::json(R"({"message":"success","data":{"access_token":"SECRET-IG-NEW","user_id":"u"}})"));
        server.on("/authuser/api/kuaishou/authorize/getCode", HttpResponse::text("c3"));
        server.on("/oauth2/access_token",
                  HttpResponse::json(R"({"access_token":"SECRET-KS-NEW","refresh_token":"SECRET-KS-NEW-R"})"));
        // Every request that carries a token is refused.
        for (const char *path :
             {"/v18.0/me", "/v18.0/oauth/access_token", "/openapi/user_info", "/oauth2/refresh_token"})
            server.on(QString::fromLatin1(path), HttpResponse::withStatus(status, "refused"));
        const qint64 expired = QDateTime::currentSecsSinceEpoch() - 60;
        tavro::test::storeLogin("facebook", tavro::test::tokenOf("SECRET-FB-OLD", QString(), expired));
        tavro::test::storeLogin("instagram", tavro::test::tokenOf("SECRET-IG-OLD", "SECRET-IG-OLD", expired));
        tavro::test::storeLogin("kuaishou", tavro::test::tokenOf("SECRET-KS-OLD", "SECRET-KS-REFRESH", expired));

        LogCapture log;
        LivePlatform::LivePlatformManager manager;
        const std::unique_ptr<LivePlatformAccess> access = LivePlatformAccess::over(&manager);
        LivePlatformAccess::setInstanceForTesting(access.get());
        const auto uninstall = qScopeGuard([] { LivePlatformAccess::setInstanceForTesting(nullptr); });
        QSignalSpy streamFailed(&manager, &LivePlatform::LivePlatformManager::sigStreamFailed);
        QSignalSpy loginFailed(&manager, &LivePlatform::LivePlatformManager::sigPlatformLoginFailed);
        LiveVM vm;
        QSignalSpy completed(&vm, &LiveVM::sigOAuthLoginCompleted);
        // The start-up refresh of each expired login.
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 3; }, 10000));
        for (const QString &platform : platformsWithQueryTokens) {
            const qsizetype before = completed.count();
            vm.loginPlatform(platform);
            ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == before + 1; }, 10000))
                << platform.toStdString();
        }

        QStringList failed;
        for (const QSignalSpy *spy : {&streamFailed, &loginFailed}) {
            for (const QList<QVariant> &arguments : *spy) {
                failed << arguments.at(0).toString();
                EXPECT_FALSE(arguments.at(1).toString().contains("SECRET")) << arguments.at(1).toString().toStdString();
            }
        }
        failed.sort();
        EXPECT_EQ(failed, QStringList({"Facebook", "Facebook", "Instagram", "Instagram", "Kuaishou", "Kuaishou"}));
        for (const QList<QVariant> &arguments : completed) {
            EXPECT_FALSE(arguments.at(1).toBool());
            const QString shown = arguments.at(2).toString();
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_FALSE(shown.contains("SECRET")) << shown.toStdString();
        }
        EXPECT_EQ(log.count(QtInfoMsg, "OAuth login failed for platform:"), 3);
        EXPECT_EQ(log.count(QtInfoMsg, "Stream info failed for platform:"), 3);
        for (const LogCapture::Entry &entry : log.entries())
            EXPECT_FALSE(entry.text.contains(QLatin1String("SECRET"))) << entry.text.toStdString();
    }
}
