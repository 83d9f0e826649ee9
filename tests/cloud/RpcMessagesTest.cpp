/*
 * Checks the account and cloud message encoders and decoders against hand-written protobuf wire
 * bytes. h() and t() build each golden message from hex tags and lengths plus literal text: tag
 * 0x08 is field 1 as a varint, 0x0a is field 1 length-prefixed, 0x12 is field 2 length-prefixed,
 * and so on, each followed by its value. Encoders are expected to omit zero or empty fields and to
 * write repeated fields as one entry per element, in order. The decoders show a split: the user
 * message keeps the first value of a scalar field, the reply decoders keep the last one, and every
 * decoder gives defaults for absent fields.
 */
#include "app/code/model/rpc/AccountRpcMessages.h"
#include "app/code/model/rpc/CloudRpcMessages.h"
#include "app/code/model/rpc/PbCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hex digits, then literal text, so golden bytes stay readable.
QByteArray h(const char *text)
{
    // Spaces are removed first, so h("08 2a") gives the two bytes 0x08 0x2a.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray t(const char *text)
{
    // Literal text is used as raw bytes, without hex decoding or a length prefix; callers write
    // the prefix with h().
    return QByteArray(text);
}

} // namespace

TEST(RpcMessages, EveryEncoderWritesItsGoldenBytes)
{
    struct Case
    {
        const char *name;
        // The encoder runs inside a lambda, so each case builds its bytes only when the loop
        // reaches it.
        std::function<QByteArray()> encode;
        QByteArray expected;
    };
    const Case cases[] = {
        {"getUserInfo(42)", [] { return encodeGetUserInfoRequest({42, {}}); }, h("08 2a")},
        {"loginOut(0) is empty", [] { return encodeLoginOutRequest({0}); }, {}},
        {"loginOut(7)", [] { return encodeLoginOutRequest({7}); }, h("08 07")},
        {"phone and password", [] { return encodeLoginWithPhonePwdRequest({"555", "pw"}); },
         h("0a 03") + t("555") + h("12 02") + t("pw")},
        {"phone and code", [] { return encodeLoginWithVerifyCodeByPhoneRequest({"555", "1234"}); },
         h("0a 03") + t("555") + h("12 04") + t("1234")},
        {"e-mail and password", [] { return encodeLoginWithEmailPwdRequest({"a@b", "pw"}); },
         h("0a 03") + t("a@b") + h("12 02") + t("pw")},
        {"e-mail and code", [] { return encodeLoginWithVerifyCodeRequest({"a@b", "99"}); },
         h("0a 03") + t("a@b") + h("12 02") + t("99")},
        {"Apple sign-in", [] { return encodeLoginWithGoogleOrAppleRequest({AccountProvider::Apple, "jwt"}); },
         h("08 02 12 03") + t("jwt")},
        {"registration by e-mail: fields 1, 3, 4, 5",
         [] { return encodeRegisterRequest({AccountRegisterType::Email, {}, "a@b", "pw", "123", {}}); },
         h("08 01 1a 03") + t("a@b") + h("22 02") + t("pw") + h("2a 03") + t("123")},
        {"registration by phone: fields 1, 4, 5, 6",
         [] { return encodeRegisterRequest({AccountRegisterType::Phone, {}, {}, "pw", "123", "555"}); },
         h("08 02 22 02") + t("pw") + h("2a 03") + t("123") + h("32 03") + t("555")},
        {"forgotten password starts with field 2", [] { return encodeResetPwdRequest({0, "a@b", "new", "9"}); },
         h("12 03") + t("a@b") + h("1a 03") + t("new") + h("22 01") + t("9")},
        {"password reset by phone", [] { return encodeResetPwdByPhoneRequest({5, "555", "new", "9"}); },
         h("08 05 12 03") + t("555") + h("1a 03") + t("new") + h("22 01") + t("9")},
        {"new e-mail", [] { return encodeBindNewEmailRequest({5, "o@x", "n@x", "1"}); },
         h("08 05 12 03") + t("o@x") + h("1a 03") + t("n@x") + h("22 01") + t("1")},
        {"new phone", [] { return encodeBindNewPhoneRequest({5, "111", "222", "1"}); },
         h("08 05 12 03") + t("111") + h("1a 03") + t("222") + h("22 01") + t("1")},
        {"e-mail code for a new address",
         [] { return encodeSendVerifyCodeRequest({"a@b", VerifyCodePurpose::BindNewEmail}); },
         h("0a 03") + t("a@b") + h("10 06")},
        {"SMS code for a new phone",
         [] { return encodeSendVerifyCodeByPhoneRequest({"555", VerifyCodePurpose::BindNewPhone}); },
         h("0a 03") + t("555") + h("10 05")},
        {"check e-mail code", [] { return encodeCheckVerifyCodeRequest({"a@b", "1"}); },
         h("0a 03") + t("a@b") + h("12 01") + t("1")},
        {"check SMS code", [] { return encodeCheckVerifyCodeByPhoneRequest({"555", "1"}); },
         h("0a 03") + t("555") + h("12 01") + t("1")},
        {"token refresh", [] { return encodeRefreshUserTokenRequest({42, "tok"}); }, h("08 2a 12 03") + t("tok")},
        {"profile with gender 0 has no field 4",
         [] { return encodeUpdateProfileRequest({5, "nick", "http://h/a.png", 0, {}, {}}); },
         h("08 05 12 04") + t("nick") + h("1a 0e") + t("http://h/a.png")},
        {"profile with gender 2", [] { return encodeUpdateProfileRequest({5, "n", {}, 2, {}, {}}); },
         h("08 05 12 01") + t("n") + h("20 02")},

        {"scene refresh", [] { return encodeRefreshScenesRequest("en_US"); }, h("0a 05") + t("en_US")},
        {"scene refresh without a language", [] { return encodeRefreshScenesRequest({}); }, {}},
        {"common script for a card without its dynamic data",
         [] { return encodeGenerateCommonScriptRequest({"en_US", "scene_pet", {}, {}, {}, {}}); },
         h("0a 05") + t("en_US") + h("1a 09") + t("scene_pet")},
        {"common script, every field",
         [] { return encodeGenerateCommonScriptRequest({"l", "p", "d", "s", "P", "D"}); },
         h("0a 01") + t("l") + h("1a 01") + t("p") + h("22 01") + t("d") + h("2a 01") + t("s") + h("32 01") + t("P")
             + h("3a 01") + t("D")},
        {"custom script: genres in order, empty lists and texts left out",
         [] {
             // Each genre is its own field 7 entry (tag 0x3a) in list order; the restrictions go
             // to field 9 (0x4a), and the empty members are not written.
             CustomScriptRequest request;
             request.theme = "t";
             request.genres = {"GenreLifeFlow", "GenreProductSeed"};
             request.shootingRestrictions = {"ShootLowCost"};
             return encodeGenerateCustomScriptRequest("zh_CN", request);
         },
         h("0a 05") + t("zh_CN") + h("1a 01") + t("t") + h("3a 0d") + t("GenreLifeFlow") + h("3a 10")
             + t("GenreProductSeed") + h("4a 0c") + t("ShootLowCost")},
        {"custom script, scalar fields",
         [] {
             // An empty language drops field 1, so the bytes start at field 3.
             return encodeGenerateCustomScriptRequest(
                 {}, {"t", "c", "p", "d", {}, {"StyleRealistic"}, {}, "more"});
         },
         h("1a 01") + t("t") + h("22 01") + t("c") + h("2a 01") + t("p") + h("32 01") + t("d") + h("42 0e")
             + t("StyleRealistic") + h("52 04") + t("more")},
        {"feedback with description and contact only",
         [] { return encodeFeedbackCreateRequest({"broken", {}, "a@b", {}, {}, {}}); },
         h("0a 06") + t("broken") + h("1a 03") + t("a@b")},
        {"feedback with everything",
         [] { return encodeFeedbackCreateRequest({"d", {"i1", "i2"}, {}, "r", "c", "{}"}); },
         h("0a 01") + t("d") + h("12 02") + t("i1") + h("12 02") + t("i2") + h("22 01") + t("r") + h("2a 01") + t("c")
             + h("32 02") + t("{}")},
        {"log report without a user",
         [] {
             // The item becomes a nested message in field 2 (tag 0x12, 0x2e = 46 bytes); the zero
             // user id writes no field 1, and the timestamp is a five-byte varint inside the item.
             LogReportItem item;
             item.timestamp = 1700000000;
             item.eventName = "login";
             item.productName = "TAVRO STUDIO";
             item.platform = "windows";
             item.properties = "{}";
             item.status = "fail";
             return encodeLogReportRequest({0, {item}});
         },
         h("12 2e 08 80 e2 cf aa 06 12 05") + t("login") + h("22 0c") + t("TAVRO STUDIO") + h("3a 07") + t("windows")
             + h("42 02") + t("{}") + h("62 04") + t("fail")},
        {"log report: user id, then one entry per event in order",
         [] {
             LogReportItem first;
             first.eventName = "a";
             LogReportItem second;
             second.eventName = "b";
             // Two items give two separate field 2 entries; each holds only its event name, as 12
             // 01 plus one letter, which makes a 3-byte nested message.
             return encodeLogReportRequest({9, {first, second}});
         },
         h("08 09 12 03 12 01") + t("a") + h("12 03 12 01") + t("b")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.encode().toHex(' '), c.expected.toHex(' ')) << c.name;
}

TEST(RpcMessages, UserMessageTakesFirstOccurrencesAndEveryHobby)
{
    // Field 1 appears twice (7, then 8) and must decode as 7; field 7 (0x3a) repeats three times
    // and collects every value; tag 0x58 is field 11 as the varint 5000000000, a value wider than
    // 32 bits.
    const QByteArray user = h("08 07 08 08 12 04") + t("nick") + h("1a 03") + t("a@b") + h("22 01") + t("h")
                            + h("28 02 32 02") + t("DE") + h("3a 01") + t("x") + h("3a 01") + t("y") + h("3a 01")
                            + t("z") + h("42 01") + t("g") + h("4a 03") + t("???") + h("52 03") + t("tok")
                            + h("58 80 e4 97 d0 12 62 01") + t("c") + h("6a 03") + t("555");
    const UserInfoMessage decoded = decodeUserInfo(user);
    EXPECT_EQ(decoded.userId, 7);
    EXPECT_EQ(decoded.nickname, "nick");
    EXPECT_EQ(decoded.email, "a@b");
    EXPECT_EQ(decoded.headimg, "h");
    EXPECT_EQ(decoded.gender, 2);
    EXPECT_EQ(decoded.country, "DE");
    EXPECT_EQ(decoded.hobbies, (QStringList{"x", "y", "z"}));
    EXPECT_EQ(decoded.gmail, "g");
    EXPECT_EQ(decoded.token, "tok");
    EXPECT_EQ(decoded.expiresTs, 5000000000LL);
    EXPECT_EQ(decoded.hobbiesCfg, (QStringList{"c"}));
    EXPECT_EQ(decoded.phone, "555");
}

TEST(RpcMessages, ReplyDecodersTakeLastOccurrencesAndDefaults)
{
    // Without field 3 the user is empty; without field 1 the code is 0.
    const LoginResponse bare = decodeLoginResponse(h("12 02") + t("ok"));
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(bare.message, "ok");
    EXPECT_EQ(bare.user.userId, 0);
    EXPECT_TRUE(bare.user.nickname.isEmpty());
    EXPECT_TRUE(bare.user.hobbies.isEmpty());

    // A negative code in ten bytes; the user nested in field 3; field 1 twice.
    const LoginResponse login =
        decodeLoginResponse(h("08 01 08 f7 e2 fe ff ff ff ff ff ff 01 1a 09 08 2a 52 03") + t("tok") + h("58 01"));
    EXPECT_EQ(login.code, -20105);
    EXPECT_EQ(login.user.userId, 42);
    EXPECT_EQ(login.user.token, "tok");
    EXPECT_EQ(login.user.expiresTs, 1);

    // The profile reply keeps the user undecoded.
    const QByteArray user = h("08 2a 12 01") + t("n");
    // The user's length goes in as a single byte, which holds only while the user stays under 128
    // bytes.
    const GetUserInfoResponse profile = decodeGetUserInfoResponse(h("08 00 1a") + char(user.size()) + user);
    EXPECT_EQ(profile.userBytes, user);
    EXPECT_EQ(decodeUserInfo(profile.userBytes).nickname, "n");

    // Field 3 appears as a, then b; the last value, b, is kept. Field 4 (tag 0x20) holds the
    // expiry.
    const RefreshUserTokenResponse refresh =
        decodeRefreshUserTokenResponse(h("12 01") + t("m") + h("1a 01") + t("a") + h("1a 01") + t("b")
                                       + h("20 80 e4 97 d0 12"));
    EXPECT_EQ(refresh.message, "m");
    EXPECT_EQ(refresh.token, "b");
    EXPECT_EQ(refresh.expiresTs, 5000000000LL);

    // An empty reply decodes to code 0 and an empty message.
    const StatusResponse empty = decodeLogReportResponse({});
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.message.isEmpty());
    // The varint b5 a3 01 is 0x35 + 0x23×128 + 1×16384 = 20917.
    const StatusResponse refused = decodeFeedbackCreateResponse(h("08 b5 a3 01 12 04") + t("full"));
    EXPECT_EQ(refused.code, 20917);
    EXPECT_EQ(refused.message, "full");
}

TEST(RpcMessages, SceneCardsKeepReplyOrderAndAVarintCardIsEmpty)
{
    const QByteArray card1 = h("0a 01") + t("a") + h("12 01") + t("p") + h("1a 01") + t("d") + h("22 01") + t("l")
                             + h("2a 01") + t("s");
    const QByteArray card3 = h("0a 01") + t("c") + h("0a 01") + t("C");
    // The reply holds card1, then an unrelated field 2 varint that is skipped, then field 1 sent
    // as a varint (08 03), which still yields an empty card, then card3, giving three cards in
    // that order.
    const QByteArray reply = h("0a") + char(card1.size()) + card1 + h("10 05") + h("08 03") + h("0a")
                             + char(card3.size()) + card3;

    const QList<SceneRefreshResult> cards = decodeSceneRefreshResults(reply);
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].themePackName, "a");
    EXPECT_EQ(cards[0].platform, "p");
    EXPECT_EQ(cards[0].duration, "d");
    EXPECT_EQ(cards[0].dynamicThemeLabel, "l");
    EXPECT_EQ(cards[0].storySeed, "s");
    EXPECT_TRUE(cards[1].themePackName.isEmpty());
    EXPECT_TRUE(cards[1].storySeed.isEmpty());
    // card3 carries field 1 twice, and the last value, C, is kept.
    EXPECT_EQ(cards[2].themePackName, "C");

    EXPECT_TRUE(decodeSceneRefreshResults({}).isEmpty());
    // A reply holding only other fields yields no cards at all.
    EXPECT_TRUE(decodeSceneRefreshResults(h("12 01") + t("x")).isEmpty());
}

TEST(RpcMessages, ScriptTakesTheLastOccurrenceInAnyOrder)
{
    // Fields arrive in the order 6, 1, 5, 1, 2, 4; field 1's second value replaces x, and the
    // missing field 3 leaves structure empty.
    const QByteArray reply = h("32 01") + t("6") + h("0a 01") + t("x") + h("2a 01") + t("5") + h("0a 01") + t("1")
                             + h("12 01") + t("2") + h("22 01") + t("4");
    const GeneratedScript script = decodeAiScriptResult(reply);
    EXPECT_EQ(script.summary, "1");
    EXPECT_EQ(script.story, "2");
    EXPECT_TRUE(script.structure.isEmpty());
    EXPECT_EQ(script.scene, "4");
    EXPECT_EQ(script.full, "5");
    EXPECT_EQ(script.storyboard, "6");
}
