/*
 * Drives AiCreativityApi against a FakeRpcService, installed in SetUp, and checks the request
 * bodies it sends, how it turns protobuf-encoded replies into scene and script results, and how
 * each kind of failure reaches the error callback. Outcome records what one call handed to its
 * callbacks and waits until exactly one of them has run. sceneEntry builds one scene message,
 * which refresh replies repeat under field 1. Bodies are compared byte for byte with ones built by
 * writePbStringField, so field numbers, field order and any left-out empty field all take part in
 * the checks.
 */
#include "app/code/model/AiCreativityApi.h"

#include "../cloud/AuthTestSupport.h"
#include "LoadedTranslation.h"
#include "support/LogCapture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace tavro::test;
using Reply = FakeRpcService::Reply;

namespace {

// What one call handed to its callbacks.
template<typename Result>
struct Outcome
{
    // The counters let wait() tell a single callback from a duplicate; result and error hold the
    // last value handed over.
    int successes = 0;
    int errors = 0;
    Result result{};
    QString error;

    std::function<void(Result)> onSuccess()
    {
        // The lambda captures this, so the Outcome must outlive the call holding the callback;
        // each test keeps it on the stack until wait() returns.
        return [this](Result r) {
            ++successes;
            result = std::move(r);
        };
    }
    AiCreativityApi::ErrorCallback onError()
    {
        return [this](QString e) {
            ++errors;
            error = std::move(e);
        };
    }
    bool wait()
    {
        // Waits up to ten seconds for either callback, then 10 ms more; true only when exactly one
        // ran, so one success plus one error gives false.
        const bool done = QTest::qWaitFor([this] { return successes + errors > 0; }, 10000);
        QTest::qWait(10); // a second callback would show here
        return done && successes + errors == 1;
    }
};

// Fields 1 to 5 carry pack, platform, duration, label and seed, the same order the refresh test
// reads back as themePackName, platform, duration, dynamicThemeLabel and storySeed.
QByteArray sceneEntry(const QString &pack, const QString &platform, const QString &duration, const QString &label,
                      const QString &seed)
{
    QByteArray entry;
    writePbStringField(entry, 1, pack);
    writePbStringField(entry, 2, platform);
    writePbStringField(entry, 3, duration);
    writePbStringField(entry, 4, label);
    writePbStringField(entry, 5, seed);
    return entry;
}

class AiCreativityApiTest : public ::testing::Test
{
protected:
    // Installs rpc as the service the calls go to before any test body runs.
    void SetUp() override { useFakeService(rpc); }

    FakeRpcService rpc;
    AiCreativityApi api;
};

} // namespace

TEST_F(AiCreativityApiTest, RefreshWithoutALanguageSendsAnEmptyBody)
{
    // Precondition: no language has been chosen yet in this process, so this test must run before
    // any Translation is made.
    ASSERT_EQ(LanguageManagerV2::getInstance()->currentLanguage(), LanguageManagerV2::kNoLanguage);
    Outcome<QList<SceneRefreshResult>> outcome;
    api.refreshScenes(outcome.onSuccess(), outcome.onError());
    ASSERT_TRUE(outcome.wait());
    // With no language there is no field to write, so the refresh body is empty rather than
    // holding an empty language field.
    EXPECT_TRUE(rpc.lastCall().body.isEmpty());
}

TEST_F(AiCreativityApiTest, RequestsAreAnonymousAndByteExact)
{
    // English stays current for the scope of this test, and its code "en_US" leads every expected
    // body below as field 1.
    const Translation english(LanguageType::English);

    QByteArray custom;
    writePbStringField(custom, 1, "en_US");
    writePbStringField(custom, 3, "我的主题");
    writePbStringField(custom, 4, "ContentTypeVlog");
    writePbStringField(custom, 5, "PlatformTikTok");
    writePbStringField(custom, 6, "Duration15Sec");
    writePbStringField(custom, 7, "GenreLifeFlow");
    // Two genres become two separate entries of field 7, in the order of request.genres; fields 2
    // and 8 are not written at all.
    writePbStringField(custom, 7, "GenreProductSeed");
    writePbStringField(custom, 9, "LimitIndoor");

    QByteArray common;
    writePbStringField(common, 1, "en_US");
    // With empty label, seed, platform and duration, the common request carries only the language
    // and the pack name, so empty strings must produce no field.
    writePbStringField(common, 3, "scene_pet");

    Outcome<QList<SceneRefreshResult>> refreshed;
    api.refreshScenes(refreshed.onSuccess(), refreshed.onError());
    ASSERT_TRUE(refreshed.wait());

    AiCreativityApi::CustomScriptRequest request;
    request.theme = QStringLiteral("我的主题");
    request.contentType = QStringLiteral("ContentTypeVlog");
    request.platform = QStringLiteral("PlatformTikTok");
    request.duration = QStringLiteral("Duration15Sec");
    request.genres = QStringList{"GenreLifeFlow", "GenreProductSeed"};
    request.shootingRestrictions = QStringList{"LimitIndoor"};
    Outcome<AiCreativityApi::GeneratedScript> customOutcome;
    api.generateCustomScript(request, customOutcome.onSuccess(), customOutcome.onError());
    ASSERT_TRUE(customOutcome.wait());

    // A card the cloud has not described yet.
    Outcome<AiCreativityApi::GeneratedScript> commonOutcome;
    // The four empty strings are the label, seed, platform and duration, in the same argument
    // order as the call in the next test.
    api.generateCommonScript("scene_pet", {}, {}, {}, {}, commonOutcome.onSuccess(), commonOutcome.onError());
    ASSERT_TRUE(commonOutcome.wait());

    const QList<FakeRpcService::Call> calls = rpc.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].method, "aidrama.refreshScenes");
    EXPECT_EQ(calls[0].body, QByteArray("\x0a\x05" "en_US"));
    EXPECT_EQ(calls[1].method, "aidrama.generateCustomScript");
    // toHex(' ') makes a mismatch print as readable byte lists.
    EXPECT_EQ(calls[1].body.toHex(' '), custom.toHex(' '));
    EXPECT_EQ(calls[2].method, "aidrama.generateCommonScript");
    EXPECT_EQ(calls[2].body.toHex(' '), common.toHex(' '));
    // No user is logged in, so every call must go out with user id "0" and an empty token.
    for (const FakeRpcService::Call &call : calls) {
        EXPECT_EQ(call.userId, "0") << call.method.toStdString();
        EXPECT_EQ(call.userToken, "") << call.method.toStdString();
    }
}

TEST_F(AiCreativityApiTest, RefreshRepliesKeepTheServersOrderAndAnEmptyOneIsAnError)
{
    QByteArray three;
    writePbBytesField(three, 1, sceneEntry("scene_random", "PlatformDouyin", "Duration15Sec", "Cat naps", "s1"));
    // An entry whose platform, duration and label are empty still yields a result and keeps its
    // place between the other two.
    writePbBytesField(three, 1, sceneEntry("scene_pet", "", "", "", "s2"));
    writePbBytesField(three, 1, sceneEntry("scene_travel", "PlatformYoutube", "Duration5To8Min", "Road", "s3"));
    // replyOnce answers only the next call of that method.
    rpc.replyOnce("aidrama.refreshScenes", Reply::ok(three));

    Outcome<QList<SceneRefreshResult>> outcome;
    api.refreshScenes(outcome.onSuccess(), outcome.onError());
    ASSERT_TRUE(outcome.wait());
    ASSERT_EQ(outcome.result.size(), 3);
    EXPECT_EQ(outcome.result[0].themePackName, "scene_random");
    EXPECT_EQ(outcome.result[0].platform, "PlatformDouyin");
    EXPECT_EQ(outcome.result[0].duration, "Duration15Sec");
    EXPECT_EQ(outcome.result[0].dynamicThemeLabel, "Cat naps");
    EXPECT_EQ(outcome.result[0].storySeed, "s1");
    EXPECT_EQ(outcome.result[1].storySeed, "s2");
    EXPECT_EQ(outcome.result[2].themePackName, "scene_travel");

    QByteArray none;
    // A reply holding only field 2 has no scene entries, so it must be treated like an empty
    // reply.
    writePbStringField(none, 2, "not a scene");
    // Both an empty body and one without field-1 entries must reach onError, not onSuccess with an
    // empty list.
    for (const QByteArray &data : {QByteArray(), none}) {
        rpc.replyOnce("aidrama.refreshScenes", Reply::ok(data));
        Outcome<QList<SceneRefreshResult>> empty;
        api.refreshScenes(empty.onSuccess(), empty.onError());
        ASSERT_TRUE(empty.wait());
        EXPECT_EQ(empty.errors, 1);
        // Both cases give the same fixed message.
        EXPECT_EQ(empty.error, "场景刷新返回为空");
    }
}

TEST_F(AiCreativityApiTest, AGenerateReplyFillsTheSixTextsAndMissingOnesStayEmpty)
{
    QByteArray reply;
    // Field 3 is left out, so structure must come back as an empty string while the other five are
    // filled from fields 1, 2, 4, 5 and 6.
    writePbStringField(reply, 1, "summary");
    writePbStringField(reply, 2, "story");
    writePbStringField(reply, 4, "scene");
    writePbStringField(reply, 5, "full 剧本");
    writePbStringField(reply, 6, "board");
    rpc.replyOnce("aidrama.generateCommonScript", Reply::ok(reply));

    Outcome<AiCreativityApi::GeneratedScript> outcome;
    api.generateCommonScript("scene_pet", "label", "seed", "PlatformTikTok", "Duration15Sec", outcome.onSuccess(),
                             outcome.onError());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.result.summary, "summary");
    EXPECT_EQ(outcome.result.story, "story");
    EXPECT_EQ(outcome.result.structure, "");
    EXPECT_EQ(outcome.result.scene, "scene");
    EXPECT_EQ(outcome.result.full, "full 剧本");
    EXPECT_EQ(outcome.result.storyboard, "board");
}

TEST_F(AiCreativityApiTest, FailuresReachOnErrorWithTheirCode)
{
    // Each case pairs a reply kind (a service error code, an HTTP status, a body that is not JSON)
    // with the start of the text onError must get.
    const struct
    {
        const char *name;
        Reply reply;
        // Only the prefix is compared, so the message may carry more text after it; for HTTP 404
        // the text after the code is not checked.
        QString expectedPrefix;
    } cases[] = {
        {"service error", Reply::error(1001, QStringLiteral("quota used up")), "code:1001 quota used up"},
        // The RPC client reports a failed answer by its HTTP status.
        {"HTTP 404", Reply::http(404), "code:404 "},
        {"not JSON", Reply::raw("<html>"), "code:-1 Invalid JSON response"},
    };
    for (const auto &c : cases) {
        // Each reply kind is tried on both a refresh and a custom-script call, six failing calls
        // in all.
        for (const QString method : {"aidrama.refreshScenes", "aidrama.generateCustomScript"}) {
            rpc.replyOnce(method, c.reply);
            // A fresh LogCapture per call, so the count below sees only this call's warning.
            LogCapture log;
            std::optional<QString> error;
            int successes = 0;
            auto onError = [&](QString e) { error = e; };
            if (method == "aidrama.refreshScenes")
                api.refreshScenes([&](QList<SceneRefreshResult>) { ++successes; }, onError);
            else
                api.generateCustomScript({}, [&](AiCreativityApi::GeneratedScript) { ++successes; }, onError);
            // Waiting on either callback lets a wrong success end the wait at once instead of
            // running into the ten-second timeout.
            ASSERT_TRUE(QTest::qWaitFor([&] { return error || successes; }, 10000)) << c.name;
            ASSERT_TRUE(error) << c.name;
            EXPECT_TRUE(error->startsWith(c.expectedPrefix)) << c.name << ": " << error->toStdString();
            // Each failed call must log exactly one warning tagged with the api and the method
            // name, followed by "FAIL code:".
            EXPECT_EQ(log.count(QtWarningMsg, "[AiCreativityApi] " + method + " FAIL code:"), 1)
                << c.name << log.matching(QtWarningMsg, QString()).join('\n').toStdString();
        }
    }
}

TEST_F(AiCreativityApiTest, EmptyCallbacksAreSkipped)
{
    // The refresh gets an error reply; with empty std::function callbacks, invoking either one
    // would throw std::bad_function_call, so the api must skip them.
    rpc.replyOnce("aidrama.refreshScenes", Reply::error(7, "x"));
    api.refreshScenes({}, {});
    api.generateCommonScript({}, {}, {}, {}, {}, {}, {});
    // waitForCalls(2) confirms both requests went out, and the 50 ms afterwards lets their replies
    // be handled, which is where an empty callback would be invoked.
    ASSERT_TRUE(rpc.waitForCalls(2));
    QTest::qWait(50);
}
