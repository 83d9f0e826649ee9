// The response records and their JSON text.
#include "state/NetDeviceHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Qt's fromJson gives a null document for text that does not parse, and object() gives an empty
// object for a null document or an array. So every bad input reaches the assertions as an empty
// QJsonObject instead of crashing the test.
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(NetDeviceHelperJson, StatusIsTrueOnlyForThirtyTwo)
{
    // Only status value 32 maps to true. Both a larger value (64) and zero map to false, so the
    // check is an equality test, not a threshold.
    EXPECT_EQ(parsed(NetDeviceHelper::toResStatusJson(32)), (QJsonObject{{"status", true}}));
    EXPECT_EQ(parsed(NetDeviceHelper::toResStatusJson(64)), (QJsonObject{{"status", false}}));
    EXPECT_EQ(parsed(NetDeviceHelper::toResStatusJson(0)), (QJsonObject{{"status", false}}));
    // Indented text, as the device layer logs and stores it.
    EXPECT_TRUE(NetDeviceHelper::toResStatusJson(32).contains("\n    \"status\": true"));
}

TEST(NetDeviceHelperJson, TextBackIntoARecord)
{
    ResCodeDto code;
    code.code = 9;
    // An empty object is refused with -1 just like unparsable text and a top-level array. The
    // record is not touched in any of these three cases, which the code.code == 9 check below
    // confirms.
    EXPECT_EQ(NetDeviceHelper::jsonByteArrayToObj(QByteArray("{}"), code), -1);
    EXPECT_EQ(NetDeviceHelper::jsonByteArrayToObj(QByteArray("not json"), code), -1);
    EXPECT_EQ(NetDeviceHelper::jsonByteArrayToObj(QByteArray("[1, 2]"), code), -1);
    EXPECT_EQ(code.code, 9) << "a refused text leaves the record alone";

    // An unknown key such as "other" is ignored and does not make the conversion fail. Only the
    // known "code" member is copied, so code goes from 9 to 5.
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(QByteArray(R"({"code": 5, "other": 1})"), code), 0);
    EXPECT_EQ(code.code, 5);

    // A member that does not convert leaves its property at the default.
    ResCodeWithStrDto withStr;
    withStr.val = "old";
    // Here "code" holds an object, which cannot become an integer. The call still returns 0,
    // leaving code at the fresh record's 0 while "val" replaces "old".
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(QByteArray(R"({"code": {"x": 1}, "val": "new"})"), withStr), 0);
    EXPECT_EQ(withStr.code, 0);
    EXPECT_EQ(withStr.val, "new");
}

TEST(NetDeviceHelperJson, RecordsSurviveARoundTrip)
{
    // Each block fills a record, turns it into JSON text and back into a second record, then
    // compares the two. This proves every property is written and read under the same key.
    ResStartStreamPushDto push;
    push.code = 32;
    push.streamId = 2;
    push.pushUrl = "rist://192.168.1.10:5000";
    ResStartStreamPushDto pushBack;
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(NetDeviceHelper::objToJsonByteArray(push), pushBack), 0);
    EXPECT_EQ(pushBack, push);

    // Floats, 64-bit numbers and lists of texts.
    ResMotorPositionDto motor;
    motor.motorType = 1;
    motor.currentPosition = 12.5f;
    motor.dstPosition = -0.125f;
    ResMotorPositionDto motorBack;
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(NetDeviceHelper::objToJsonByteArray(motor), motorBack), 0);
    EXPECT_EQ(motorBack, motor);

    ResSdcardInfoDto card;
    card.isMount = 1;
    card.totalSpace = 64000000000LL;
    // 2^53 + 1 is the first integer a double cannot hold exactly. The round trip is expected to
    // return it unchanged, so 64-bit values must not lose their low bit on the way through JSON.
    card.usedSpace = (qint64(1) << 53) + 1;
    ResSdcardInfoDto cardBack;
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(NetDeviceHelper::objToJsonByteArray(card), cardBack), 0);
    EXPECT_EQ(cardBack, card);

    ResVersionInfoDto versions;
    versions.icCount = 2;
    versions.icNameList = {"main", "isp"};
    versions.versionList = {"7", "12"};
    // A list of texts must come out as a JSON array of strings, not as one joined string.
    const QJsonObject object = NetDeviceHelper::objToJsonObject(versions);
    EXPECT_EQ(object.value("icNameList"), QJsonValue(QJsonArray{"main", "isp"}));
    ResVersionInfoDto versionsBack;
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(NetDeviceHelper::objToJsonByteArray(versions), versionsBack), 0);
    EXPECT_EQ(versionsBack, versions);
}

TEST(NetDeviceHelperJson, PropertyNamesAreTheJsonKeys)
{
    // The record is zero-initialised, so every field other than ssid and band is empty or zero.
    // The keys compared below come back in sorted order because QJsonObject keeps its keys sorted.
    lib_ulink_ap_net_info ap{};
    std::strcpy(ap.ssid, "lab");
    ap.band = 5;
    EXPECT_EQ(parsed(NetDeviceHelper::toResNetApInfoJson(ap)).keys(),
              (QStringList{"band_", "channel", "dns1", "dns2", "gatewayIpv4", "localIpv4", "localIpv6", "macAddress",
                           "ssid", "subnetMask"}));
    // The key is "band_" with its trailing underscore. It must be used exactly as written when
    // reading this JSON.
    EXPECT_EQ(parsed(NetDeviceHelper::toResNetApInfoJson(ap)).value("band_"), 5);
}

TEST(NetDeviceHelperJson, TextsEndAtTheirFieldsAndTablesAtTheirRows)
{
    // A field without its zero byte is read to its end, and no further.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    // Without a zero byte the length given is the hard limit, so all four bytes are read and none
    // past them.
    EXPECT_EQ(NetDeviceHelper::fieldText(unterminated, sizeof unterminated), "abcd");
    // A null pointer with length zero gives an empty "val" string rather than a missing key.
    EXPECT_EQ(parsed(NetDeviceHelper::toResCodeWithStrJson(1, nullptr, 0)).value("val"), "");

    lib_ulink_rist_push_support_param_info support{};
    support.video_param_count = 40;
    // A count of 40 is cut to 30 list entries. A negative count gives empty lists instead of a
    // huge or wrapped loop.
    EXPECT_EQ(parsed(NetDeviceHelper::toResStreamPushSupportParamJson(support)).value("widthList").toArray().size(), 30);
    support.video_param_count = -3;
    EXPECT_TRUE(parsed(NetDeviceHelper::toResStreamPushSupportParamJson(support)).value("fpsList").toArray().isEmpty());

    lib_ulink_chip_version_info chips{};
    chips.chip_count = 99;
    const QJsonObject object = parsed(NetDeviceHelper::toResVersionInfoJson(chips));
    // icCount repeats the raw count of 99, while versionList stops at 10 entries.
    EXPECT_EQ(object.value("icCount"), 99);
    EXPECT_EQ(object.value("versionList").toArray().size(), 10);
}

} // namespace
