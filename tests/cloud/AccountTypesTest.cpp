/*
 * Checks how UserInfo and TokenInfo map to and from JSON. A member of the wrong JSON type reads as
 * its default instead of being coerced, and a fully set record survives toJson followed by
 * fromJson. Token expiries are truncated toward zero and clamped to the qint64 range, and expiry
 * checks compare whole seconds with the wall clock that FakeClock controls.
 */
#include "app/code/model/account/AccountTypes.h"

#include "support/FakeClock.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using tavro::test::FakeClock;

namespace {

// A literal that is not valid JSON, or not an object, yields an empty QJsonObject, so every row
// still reaches fromJson.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(AccountTypes, UserMembersOfTheWrongTypeReadAsDefaults)
{
    // Rows check different members, so each row carries its own check instead of one expected
    // record.
    struct Case
    {
        const char *json;
        std::function<void(const UserInfo &)> check;
    };
    // Types are not converted: a numeric userId reads as empty, and a string gender "2" stays 0
    // while the number 2 is taken. A non-string list element becomes an empty string in its place,
    // so positions are kept.
    const Case cases[] = {
        {R"({"userId":"42","nickname":"n"})",
         [](const UserInfo &u) {
             // The shape of sign-in and profile replies: no region, no method.
             EXPECT_EQ(u.userId, "42");
             // A missing region reads as 1 and a missing method as Phone, the same values the
             // default record writes below as "region":1 and "authMethod":0.
             EXPECT_EQ(u.region, 1);
             EXPECT_EQ(u.authMethod, AuthMethod::Phone);
         }},
        {R"({"userId":42})", [](const UserInfo &u) { EXPECT_TRUE(u.userId.isEmpty()); }},
        {R"({"gender":"2"})", [](const UserInfo &u) { EXPECT_EQ(u.gender, 0); }},
        {R"({"gender":2})", [](const UserInfo &u) { EXPECT_EQ(u.gender, 2); }},
        {R"({"hobbies":[5,"x"]})", [](const UserInfo &u) { EXPECT_EQ(u.hobbies, (QStringList{"", "x"})); }},
        {R"({"hobbies":"x","hobbiesCfg":{"a":"b"}})",
         [](const UserInfo &u) {
             // A string where a list belongs, and an object where hobbiesCfg's list belongs, both
             // read as empty lists.
             EXPECT_TRUE(u.hobbies.isEmpty());
             EXPECT_TRUE(u.hobbiesCfg.isEmpty());
         }},
        {R"({"region":257,"authMethod":260})",
         [](const UserInfo &u) {
             // Out-of-range numbers do not fall back to the defaults: 260 reads as Apple rather
             // than Phone.
             EXPECT_EQ(u.region, 1);
             EXPECT_EQ(u.authMethod, AuthMethod::Apple);
         }},
        {R"({"region":0,"authMethod":3})",
         [](const UserInfo &u) {
             // Region 0 is kept, so the default 1 comes only from a missing or unusable member.
             EXPECT_EQ(u.region, 0);
             EXPECT_EQ(u.authMethod, AuthMethod::Google);
         }},
        {R"({"email":null,"phone":true,"country":1})",
         [](const UserInfo &u) {
             EXPECT_TRUE(u.email.isEmpty());
             EXPECT_TRUE(u.phone.isEmpty());
             EXPECT_TRUE(u.country.isEmpty());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        c.check(UserInfo::fromJson(json(c.json)));
    }
}

TEST(AccountTypes, RecordsRoundTripThroughJson)
{
    UserInfo user;
    user.userId = "7";
    user.nickname = "Ada";
    user.headimg = "https://x/a.png";
    user.email = "a@b";
    user.phone = "555";
    user.gender = 2;
    user.country = "DE";
    user.hobbies = {"a", "b"};
    user.gmail = "g@x";
    user.hobbiesCfg = {"c"};
    user.region = 0;
    user.authMethod = AuthMethod::Apple;
    // Every member is set away from its default, including region 0 and Apple instead of Phone. A
    // key that toJson drops or fromJson ignores therefore shows as a mismatch.
    const UserInfo back = UserInfo::fromJson(user.toJson());
    EXPECT_EQ(back.userId, user.userId);
    EXPECT_EQ(back.nickname, user.nickname);
    EXPECT_EQ(back.headimg, user.headimg);
    EXPECT_EQ(back.email, user.email);
    EXPECT_EQ(back.phone, user.phone);
    EXPECT_EQ(back.gender, user.gender);
    EXPECT_EQ(back.country, user.country);
    EXPECT_EQ(back.hobbies, user.hobbies);
    EXPECT_EQ(back.gmail, user.gmail);
    EXPECT_EQ(back.hobbiesCfg, user.hobbiesCfg);
    EXPECT_EQ(back.region, user.region);
    EXPECT_EQ(back.authMethod, user.authMethod);

    // A default record writes all twelve keys.
    EXPECT_EQ(QJsonDocument(UserInfo().toJson()).toJson(QJsonDocument::Compact),
              R"({"authMethod":0,"country":"","email":"","gender":0,"gmail":"","headimg":"","hobbies":[],)"
              R"("hobbiesCfg":[],"nickname":"","phone":"","region":1,"userId":""})");

    // 1700000000123 needs more than 32 bits, so the round trip shows expiries travel as 64-bit
    // values. Both numbers stay below 2^53, where a JSON double still holds every integer exactly.
    const TokenInfo token{"a", "r", 1700000000123LL, 4102444800LL};
    const TokenInfo tokenBack = TokenInfo::fromJson(token.toJson());
    EXPECT_EQ(tokenBack.accessToken, "a");
    EXPECT_EQ(tokenBack.refreshToken, "r");
    EXPECT_EQ(tokenBack.accessExpiresAt, 1700000000123LL);
    EXPECT_EQ(tokenBack.refreshExpiresAt, 4102444800LL);
}

TEST(AccountTypes, TokenExpiriesTruncateAndCompareWithTheWallClock)
{
    // Fractions truncate toward zero, so 1.9 gives 1 and -1.9 gives -1. A string or a missing key
    // gives 0, and ±1e300 clamp to the qint64 limits.
    const struct
    {
        const char *json;
        qint64 expiresAt;
    } cases[] = {
        {R"({"accessExpiresAt":1.9})", 1},
        {R"({"accessExpiresAt":-1.9})", -1},
        {R"({"accessExpiresAt":"123"})", 0},
        {R"({})", 0},
        {R"({"accessExpiresAt":1e300})", std::numeric_limits<qint64>::max()},
        {R"({"accessExpiresAt":-1e300})", std::numeric_limits<qint64>::min()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TokenInfo::fromJson(json(c.json)).accessExpiresAt, c.expiresAt) << c.json;

    const TokenInfo empty = TokenInfo::fromJson(QJsonObject());
    EXPECT_TRUE(empty.accessToken.isEmpty());
    EXPECT_TRUE(empty.refreshToken.isEmpty());
    EXPECT_EQ(empty.refreshExpiresAt, 0);

    FakeClock clock;
    // Expiries are in seconds, so the fake's millisecond wall time is divided by 1000.
    const qint64 now = clock.wallNow() / 1000;
    TokenInfo token;
    EXPECT_TRUE(token.isAccessExpired()); // expiry 0
    token.accessExpiresAt = now + 1;
    token.refreshExpiresAt = now;
    EXPECT_FALSE(token.isAccessExpired());
    // An expiry equal to now already counts as expired, while now + 1 does not.
    EXPECT_TRUE(token.isRefreshExpired());
    // Advancing 1000 ms moves now by one second, onto accessExpiresAt, which makes the access
    // token expired.
    clock.advance(1000);
    EXPECT_TRUE(token.isAccessExpired());
}
