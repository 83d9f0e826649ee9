// Factory reset over HID (its three forms, the grace window of a reset whose
// send failed, the failures the reset dialog hears of) and the Wi-Fi history
// query with what it stores.

#include "HidConfigTestSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace hid_test;
using namespace VXHidCmdHelper;

namespace {

// Upper bound for every wait in these tests, both for a reset outcome to arrive and for the
// blocking task pool to finish a background Wi-Fi query; a test that reaches it fails on its
// ASSERT instead of hanging.
constexpr int kResetWaitMs = 10000;
// Grace window given to the manager in SetUp; passGraceWindow waits three times this, 450 ms, so
// an outcome due after a window has fired before any count is checked.
constexpr int kGraceMs = 150;

// Fixture shared by the reset and Wi-Fi history tests: it builds the bed, shortens the manager's
// reset grace window to kGraceMs and records every reset outcome from the start of each test.
class HidResetTest : public HidConfigTest
{
protected:
    void SetUp() override
    {
        HidConfigTest::SetUp();
        // The bed's fakes first: the singletons the managers reach must not
        // outlive them.
        bed();
        // passGraceWindow is sized from kGraceMs, so this must set the same value the tests wait
        // on.
        hid().setResetGraceIntervalForTest(kGraceMs);
        // Made per test, after the bed, so its count starts at zero and sees only the resets that
        // test sends.
        results = std::make_unique<QSignalSpy>(DeviceControlManage::getInstance(),
                                           &DeviceControlManage::sigResetFactoryResult);
    }

    // The reset outcomes the facade announces, as (key, success, restart).
    std::unique_ptr<QSignalSpy> results;

    // Waits out the grace window of every reset sent so far.
    void passGraceWindow() { QTest::qWait(kGraceMs * 3); }

    // Builds a reply payload from small literals; each int is narrowed to one byte, so values must
    // stay in 0..255 (256 would become 0).
    static HidBytes bytes(std::initializer_list<int> values)
    {
        HidBytes out;
        for (int value : values)
            out.push_back(std::uint8_t(value));
        return out;
    }
};

// The history query of this network as the device receives it.
QString ssidQuery(const QString &ssid)
{
    const QByteArray name = ssid.toUtf8();
    // The length byte counts UTF-8 bytes, not characters; for "home" the payload is 4, 'h', 'o',
    // 'm', 'e'.
    HidBytes payload{std::uint8_t(name.size())};
    payload.insert(payload.end(), name.begin(), name.end());
    const VXHidCmdV2Head &h = CMD_GET_SSID_HISTORY_VAL;
    return command(HidBytes{h.reportId, h.module, h.sub, h.id}, payload);
}

} // namespace

TEST_F(HidResetTest, TheResetFormFollowsTheDeviceAndOnlyTheRebootlessVersion2ResetWaitsForItsAcknowledgement)
{
    // Cameras come back in the order added, so the references below are the 0x126, 0xFC and 0x110
    // entries.
    const auto cameras = bed().add({{0x126, "WIRELESS"}, {0xFC, "CAMERA"}, {0x110, "OLD"}});
    const Camera &wireless = cameras[0];
    const Camera &camera = cameras[1];
    const Camera &old = cameras[2];
    // The wireless camera and the version-1 camera answer; the other not.
    wireless.hid->setReply({9, CMD_SET_FACTORY_RESET_VAL.module, CMD_SET_FACTORY_RESET_VAL.sub,
                            CMD_SET_FACTORY_RESET_VAL.id},
                           {0});

    // The wireless camera gets the version-2 reset with payload 1, logged as the form with reboot,
    // and no key is left pending.
    hid().sendResetFactory(wireless.key);
    EXPECT_EQ(bed().commands(wireless), QStringList{command(CMD_SET_FACTORY_RESET_VAL, {1})});
    EXPECT_TRUE(hid().resetPendingKeys().isEmpty());

    // The 0x110 camera gets the version-1 reset, with no payload, and likewise leaves nothing
    // pending.
    hid().sendResetFactory(old.key);
    EXPECT_EQ(bed().commands(old), QStringList{command(VXHidCmdV1Helper::CMD_SET_FACTORY_RESET_VAL)});
    EXPECT_TRUE(hid().resetPendingKeys().isEmpty());

    // Only version 2 with payload 0 puts its key in the pending set; the grace window later turns
    // that entry into an outcome.
    hid().sendResetFactory(camera.key);
    EXPECT_EQ(bed().commands(camera), QStringList{command(CMD_SET_FACTORY_RESET_VAL, {0})});
    EXPECT_EQ(hid().resetPendingKeys(), QSet<QString>{camera.key});

    // Each form's log line appears exactly once, so no reset went out in two forms.
    EXPECT_EQ(log.count(QtInfoMsg, "sendResetFactory: v2 with reboot, deviceKey= " + wireless.key), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "VXHidCmdV1Helper::hidCmdSendSetFactoryReset: " + old.key), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "sendResetFactory: v2, deviceKey= " + camera.key), 1);
}

TEST_F(HidResetTest, AnUnansweredVersion2ResetFailsOnceAfterTheGraceWindowHoweverOftenItWasSent)
{
    // No reply is set for this camera, so its version-2 reset is never acknowledged.
    const Camera camera = bed().add(0xFC, "CAMERA");

    hid().sendResetFactory(camera.key);
    // A second send of the same key must not produce a second outcome, though both writes reach
    // the device.
    hid().sendResetFactory(camera.key);
    // Nothing is reported while an acknowledgement may still come.
    EXPECT_EQ(results->count(), 0);
    EXPECT_EQ(bed().commands(camera).size(), 2);

    // Waits for the first outcome, then one more grace window so a late duplicate from the second
    // send would be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->count() >= 1; }, kResetWaitMs));
    passGraceWindow();
    ASSERT_EQ(results->count(), 1);
    EXPECT_EQ(results->at(0), (QVariantList{camera.key, false, false}));
    // The pending entry is gone once the failure is reported.
    EXPECT_TRUE(hid().resetPendingKeys().isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, "no ack within grace window, report failure."), 1);
}

TEST_F(HidResetTest, AResetThatCannotReachTheDeviceIsReportedOnceButARebootWithoutAnswerIsNot)
{
    // The 0x126 camera takes the reset with reboot, as in the first test, and has no reply; the
    // 0xDD camera is made to fail its writes below.
    const auto cameras = bed().add({{0x126, "SILENT"}, {0xDD, "BROKEN"}});
    const Camera &silent = cameras[0];
    const Camera &broken = cameras[1];

    // The wireless camera may restart before it answers: no outcome.
    hid().sendResetFactory(silent.key);
    // The command is written, yet no outcome follows the grace window, since a restarting device
    // may never answer.
    EXPECT_EQ(bed().commands(silent).size(), 1);
    passGraceWindow();
    EXPECT_EQ(results->count(), 0);

    struct Case
    {
        const char *name;
        std::function<void()> send;
        QString key;
    };
    const std::vector<Case> cases{
        {"no HID control", [] { hid().sendResetFactory("252_12943_none"); }, QStringLiteral("252_12943_none")},
        {"failed write",
         [&] {
             // Set inside the case so the write failure holds only for this reset.
             broken.hid->setWriteFails(true);
             hid().sendResetFactory(broken.key);
         },
         broken.key},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the count of one covers only this case's outcome.
        results->clear();
        c.send();
        // A full window lets any second report of the same failure arrive before the count is
        // checked.
        passGraceWindow();
        ASSERT_EQ(results->count(), 1);
        EXPECT_EQ(results->at(0), (QVariantList{c.key, false, false}));
    }
    EXPECT_EQ(log.count(QtWarningMsg, "sendResetFactory: no hidCtrl, skip. deviceKey= 252_12943_none"), 1);
}

TEST_F(HidResetTest, OnlyASuccessfulResetWithoutRestartOfAUsbDeviceAsksItsStateAgain)
{
    const Camera camera = bed().add(0xFC, "CAMERA");
    const QString refresh = QStringLiteral("onResetFactoryResult: refresh hid config, device:");

    // None of these four may refresh: a restart, a failure, an empty key and a key with no device.
    hid().onResetFactoryResult(camera.key, true, true);
    hid().onResetFactoryResult(camera.key, false, false);
    hid().onResetFactoryResult(QString(), true, false);
    hid().onResetFactoryResult("252_12943_none", true, false);
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    EXPECT_EQ(log.count(QtInfoMsg, refresh), 0);

    // A success without restart for a known USB key is the one case that refreshes.
    hid().onResetFactoryResult(camera.key, true, false);
    EXPECT_EQ(log.count(QtInfoMsg, refresh), 1);
    // contains, not equality: this proves only that the HDR state query is among what the refresh
    // sends.
    EXPECT_TRUE(bed().commands(camera).contains(command(CMD_GET_HDR_STA_VAL)));
}

TEST_F(HidResetTest, TheWifiHistoryReplyDecidesWhatIsStoredAndThePassPhraseNeverReachesTheLog)
{
    const Camera camera = bed().add(0xFC, "CAMERA");
    // Replies are keyed on report id 9 and the history command's module, sub and id, so the fake
    // answers the query sendGetSsidHistory writes.
    const HidBytes head{9, CMD_GET_SSID_HISTORY_VAL.module, CMD_GET_SSID_HISTORY_VAL.sub, CMD_GET_SSID_HISTORY_VAL.id};
    const QByteArray secret("S3cr3tPw");

    struct Case
    {
        const char *name;
        HidBytes reply;
        bool saved;
        bool encrypted;
        QString psk;
        const char *warning; // empty: none
    };
    // A stored-network reply: byte 1, then the key length, then the key bytes; an empty key gives
    // {1, 0}.
    const auto withPsk = [](const QByteArray &psk) {
        HidBytes reply{1, std::uint8_t(psk.size())};
        reply.insert(reply.end(), psk.begin(), psk.end());
        return reply;
    };
    // Sizes are given because these literals hold zero bytes, where the plain char-pointer
    // constructor would stop.
    const QByteArray nine("ab\0cd\0ef\0", 9);
    const QByteArray nineFour("ab\0\0d\0ef\0", 9);
    const QByteArray whitespace("\t\n\r\tpass1", 9);
    const QByteArray control("\x0e\x0e\x0e\x0epass1", 9);
    // Read together: a first byte 0 clears the key with a warning; a key length 0 is an open
    // network; 8 bytes pass while 7, 64 and 40 are refused by length; three zero bytes in nine
    // pass but four fail, as do four bytes of 14, while tab, newline and return do not count;
    // invalid UTF-8 is refused. A refused key still leaves the network saved and encrypted, with
    // an empty key.
    const std::vector<Case> cases{
        {"not stored", bytes({0}), false, true, {}, "clearing password due to invalid data"},
        {"open network", bytes({1, 0}), true, false, {}, ""},
        {"eight printable", withPsk(secret), true, true, QString::fromLatin1(secret), ""},
        {"seven", withPsk("S3cr3tP"), true, true, {}, "invalid password length: 7"},
        {"sixty-four", withPsk(QByteArray(64, 'x')), true, true, {}, "invalid password length: 64"},
        {"three zero bytes of nine", withPsk(nine), true, true, QString::fromUtf8(nine), ""},
        {"four zero bytes of nine", withPsk(nineFour), true, true, {}, "too many null/control chars"},
        {"tab, newline, return", withPsk(whitespace), true, true, QString::fromUtf8(whitespace), ""},
        {"byte 14", withPsk(control), true, true, {}, "too many null/control chars"},
        {"invalid UTF-8", withPsk(QByteArray("\xff\xfeS3cr3t", 8)), true, true, {}, "invalid UTF-8"},
        {"over the buffer", withPsk(QByteArray(40, 'y')), true, true, {}, "invalid password length: 40"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh SSID per case, net-0, net-1 and so on, so each lookup finds the entry this reply
        // made.
        const QString ssid = QStringLiteral("net-%1").arg(n++);
        camera.hid->setReply(head, c.reply);
        log.clear();
        bed().clear(camera);
        hid().sendGetSsidHistory(camera.key, ssid);
        // The query runs on the blocking task pool, so results are read only after it drains.
        ASSERT_TRUE(blockingTaskPool().waitForDone(kResetWaitMs));

        EXPECT_EQ(bed().commands(camera), QStringList{ssidQuery(ssid)});
        NetInfo stored;
        // Even the not-stored case leaves an entry; only its fields differ.
        ASSERT_TRUE(registry().getVideoDeviceByKey(camera.key)->getConfiguringNetInfo().findNetInfo(ssid, stored));
        EXPECT_EQ(stored.isSaved, c.saved);
        EXPECT_EQ(stored.isEncrypted, c.encrypted);
        EXPECT_EQ(stored.psk, c.psk);
        if (*c.warning)
            EXPECT_EQ(log.count(QtWarningMsg, c.warning), 1);
        else
            EXPECT_EQ(log.count(QtWarningMsg, "CMD_GET_SSID_HISTORY"), 0);
        // The key goes through setNetInfoConfig's debug line once, yet the loop below requires
        // that the plaintext appear in no log entry.
        EXPECT_EQ(log.count(QtDebugMsg, "setNetInfoConfig, psk:"), 1);
        for (const auto &entry : log.entries())
            EXPECT_FALSE(entry.text.contains(QString::fromLatin1(secret))) << entry.text.toStdString();
    }
}

TEST_F(HidResetTest, AFailedOrForeignWifiHistoryReplyStoresNothing)
{
    const Camera camera = bed().add(0xFC, "CAMERA");
    const HidBytes head{9, CMD_GET_SSID_HISTORY_VAL.module, CMD_GET_SSID_HISTORY_VAL.sub, CMD_GET_SSID_HISTORY_VAL.id};
    // True when the camera's configuring network info holds an entry for this SSID.
    const auto knows = [&](const QString &ssid) {
        NetInfo info;
        return registry().getVideoDeviceByKey(camera.key)->getConfiguringNetInfo().findNetInfo(ssid, info);
    };

    // No answer within the polls.
    hid().sendGetSsidHistory(camera.key, "quiet");
    ASSERT_TRUE(blockingTaskPool().waitForDone(kResetWaitMs));
    // With no reply the send fails; the warning carries its result code and the SSID.
    EXPECT_EQ(log.count(QtWarningMsg, "hidCmdSendGetSsidHistory failed, result: 3 | ssid: quiet"), 1);
    EXPECT_FALSE(knows("quiet"));

    // A reply too short for its own length byte.
    camera.hid->setReply(head, {1, 12, 'a'});
    hid().sendGetSsidHistory(camera.key, "short");
    ASSERT_TRUE(blockingTaskPool().waitForDone(kResetWaitMs));
    // The reply claims 12 key bytes but carries one; it is logged yet stores nothing.
    EXPECT_EQ(log.count(QtInfoMsg, "ssid: short | isConnected:"), 1);
    EXPECT_FALSE(knows("short"));

    // Without an SSID the controlled device's network is meant; it has none.
    bed().clear(camera);
    hid().sendGetSsidHistory(camera.key, QString());
    ASSERT_TRUE(blockingTaskPool().waitForDone(kResetWaitMs));
    // The log is not cleared in this test, so 3 covers all three calls: the empty-SSID call also
    // reached the background task, and wrote nothing.
    EXPECT_EQ(log.count(QtInfoMsg, "Running sendGetSsidHistory in background thread"), 3);
    EXPECT_TRUE(bed().commands(camera).isEmpty());
}

TEST_F(HidResetTest, TheRegistryAsksForTheWifiHistoryThroughTheManager)
{
    const Camera camera = bed().add(0xFC, "CAMERA");
    // The manager's hooks are installed before the registry's hook is called; the written command
    // must then equal the query ssidQuery builds.
    HidConfigManage::installRegistryHooks();
    deviceRegistryHooks().sendGetSsidHistory(camera.key, "home");
    ASSERT_TRUE(blockingTaskPool().waitForDone(kResetWaitMs));
    EXPECT_EQ(bed().commands(camera), QStringList{ssidQuery("home")});
}
