/*
 * Checks the supported-device catalogue: a static table of USB records that
 * initSupportDeviceConfig loads into lookup maps keyed by product id, either from the built-in
 * table or from tables a test passes, and that resetForTests clears. Map lookups log a debug line
 * on an unknown id. getSupportDeviceList and getHidProtocolVersion read the table directly, so
 * they answer even before loading. When product ids repeat, the first row wins and each repeat is
 * warned. The last test compares the served models with the udev rule file.
 */
#include "app/code/SupportDeviceConfig.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using tavro::test::LogCapture;

namespace {

// Builds a DeviceType from a raw product id, so cases can be written as plain numbers.
constexpr DeviceType type(int id)
{
    return DeviceType(id);
}

// Expected values for one row; the three bools are compared with the record's flag fields after
// converting those to bool.
struct RowCase
{
    int productId;
    quint16 vendorId;
    UsbSupportKind kind;
    quint16 usagePage;
    quint16 hidVersion;
    bool supportUpgrade;
    bool hasHid;
    bool supportSonix;
};

// One or more rows of every kind, every flag and both protocol versions.
constexpr RowCase kRepresentativeRows[] = {
    {0x1760, 0x1D6B, UsbSupportKind::Upgrade, 0, 0, true, false, false},
    {0x6377, 0x0C45, UsbSupportKind::Upgrade, 0, 0, true, false, true},
    {0x007C, 0x328F, UsbSupportKind::Excluded, 0, 0, false, false, false},
    {0x00FE, 0x328F, UsbSupportKind::Excluded, 0, 0, false, false, false},
    {0x00E6, 0x328F, UsbSupportKind::Normal, 0xFFA0, 1, true, true, false},
    {0x00EF, 0x328F, UsbSupportKind::Normal, 0x0083, 2, true, true, false},
    {0x00C8, 0x328F, UsbSupportKind::Normal, 0x0083, 2, true, true, false},
    {0x00DB, 0x328F, UsbSupportKind::Remote, 0x0083, 2, false, true, false},
    {0x0102, 0x328F, UsbSupportKind::Normal, 0x0083, 2, false, true, false},
    {0x0129, 0x328F, UsbSupportKind::Normal, 0x0083, 2, false, true, false},
    {0x0105, 0x328F, UsbSupportKind::Normal, 0, 0, true, false, true},
    {0x012D, 0x328F, UsbSupportKind::Normal, 0x0083, 2, true, true, false},
};

// Each test loads the tables itself; none sees what another loaded, and
// the tests after these find nothing loaded.
class SupportDeviceTable : public ::testing::Test
{
protected:
    // Catalogue state is shared by the whole process, so a reset on both sides keeps loads from
    // leaking between tests.
    void SetUp() override { SupportDeviceConfig::resetForTests(); }
    void TearDown() override { SupportDeviceConfig::resetForTests(); }
};

} // namespace

TEST_F(SupportDeviceTable, RepresentativeRowsAnswerEveryLookup)
{
    // The capture starts after loading, so only the lookups below are checked, and a known id must
    // log nothing.
    SupportDeviceConfig::initSupportDeviceConfig();
    LogCapture log;
    for (const RowCase &c : kRepresentativeRows) {
        // Labels failures with the product id in hex.
        SCOPED_TRACE(QString::number(c.productId, 16).toStdString());
        const UsbSupportDevice *row = SupportDeviceConfig::findSupportDevice(type(c.productId));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->vendorId, c.vendorId);
        EXPECT_EQ(row->productId, c.productId);
        EXPECT_EQ(row->kind, c.kind);
        EXPECT_EQ(row->usagePage, c.usagePage);
        EXPECT_EQ(row->hidProtocolVersion, c.hidVersion);
        EXPECT_EQ(bool(row->supportUpgrade), c.supportUpgrade);
        EXPECT_EQ(bool(row->hasHid), c.hasHid);
        EXPECT_EQ(bool(row->supportSonix), c.supportSonix);

        EXPECT_EQ(SupportDeviceConfig::isSupportUpgradeDevice(type(c.productId)), c.supportUpgrade);
        EXPECT_EQ(SupportDeviceConfig::isSupportSonixDevice(type(c.productId)), c.supportSonix);
        // True only for Upgrade-kind rows, not for every row with supportUpgrade set: 0x00E6 has
        // the flag but is Normal, so it gives false.
        EXPECT_EQ(SupportDeviceConfig::isUpgradeFailedDevice(c.productId),
                  c.kind == UsbSupportKind::Upgrade);
        // Excluded models have records, so they are not unsupported.
        EXPECT_FALSE(SupportDeviceConfig::isUnsupportedDevice(type(c.productId)));
        // Looks up the exact vendor and product pair; rows without HID give 0.
        EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(c.vendorId, c.productId), c.hidVersion);
    }
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(SupportDeviceTable, IdsAreTakenAsGivenWithoutFolding)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    // A connected camera chip's 0x1760 is typed as 0x00EF before it gets
    // here; the catalogue itself keeps the two apart.
    EXPECT_TRUE(SupportDeviceConfig::isUpgradeFailedDevice(0x1760));
    // 0x00EF is a Normal row of its own, so it is not counted as upgrade-failed.
    EXPECT_FALSE(SupportDeviceConfig::isUpgradeFailedDevice(0x00EF));
    EXPECT_EQ(SupportDeviceConfig::findSupportDevice(type(0x1760))->kind, UsbSupportKind::Upgrade);
    EXPECT_EQ(SupportDeviceConfig::findSupportDevice(type(0x00EF))->kind, UsbSupportKind::Normal);
    // Only the exact vendor and product pair counts for the protocol version.
    EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(0x0001, 0x00C8), 0);
    EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(0x328F, 0x1760), 0);
}

TEST_F(SupportDeviceTable, UnknownAndMissingDevices)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    LogCapture log;
    // Neither id has a row in the built-in table.
    const DeviceType unknown = type(0x1234);
    const DeviceType missing = type(0xFFFF);

    EXPECT_EQ(SupportDeviceConfig::findSupportDevice(unknown), nullptr);
    // isUnsupportedDevice logs nothing on a miss, unlike the three lookups that follow.
    EXPECT_TRUE(SupportDeviceConfig::isUnsupportedDevice(unknown));
    EXPECT_TRUE(SupportDeviceConfig::isUnsupportedDevice(missing));
    EXPECT_TRUE(log.entries().isEmpty());

    EXPECT_FALSE(SupportDeviceConfig::isSupportUpgradeDevice(unknown));
    EXPECT_FALSE(SupportDeviceConfig::isSupportSonixDevice(unknown));
    EXPECT_FALSE(SupportDeviceConfig::isUpgradeFailedDevice(0x1234));
    // Each of the three lookups on 0x1234 logs once, with the id in lowercase hex and no leading
    // zeros.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("Device type not found in support device map: 1234")), 3);
    EXPECT_FALSE(SupportDeviceConfig::isSupportUpgradeDevice(missing));
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("Device type not found in support device map: ffff")), 1);
    EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(0x328F, 0x1234), 0);
}

TEST_F(SupportDeviceTable, LookupsBeforeInitialisationFindNothing)
{
    // Before loading, map lookups behave as they do for an unknown id.
    EXPECT_EQ(SupportDeviceConfig::findSupportDevice(type(0x00C8)), nullptr);
    EXPECT_TRUE(SupportDeviceConfig::isUnsupportedDevice(type(0x00C8)));
    EXPECT_FALSE(SupportDeviceConfig::isSupportUpgradeDevice(type(0x00C8)));
    EXPECT_EQ(SupportDeviceConfig::findUpgradeConfig(type(0x00C8)), nullptr);
    // The list and the protocol version come from the table itself.
    EXPECT_EQ(SupportDeviceConfig::getSupportDeviceList().size(), 82);
    EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(0x328F, 0x00C8), 2);
}

TEST_F(SupportDeviceTable, ListKeepsTableOrderAndTheTableIsConsistent)
{
    LogCapture log;
    // The capture starts before loading so it sees every load warning; the built-in table must
    // have no repeated product id.
    SupportDeviceConfig::initSupportDeviceConfig();
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Duplicate PID")), 0);

    const QList<UsbSupportDevice> list = SupportDeviceConfig::getSupportDeviceList();
    ASSERT_EQ(list.size(), 82);
    // The list keeps table order, from 0x1760 first to 0x012D last.
    EXPECT_EQ(list.first().vendorId, 0x1D6B);
    EXPECT_EQ(list.first().productId, 0x1760);
    EXPECT_EQ(list.last().productId, 0x012D);
    // Rows 6 to 45 are the excluded models.
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].kind == UsbSupportKind::Excluded, i >= 5 && i < 45) << i;

    std::map<UsbSupportKind, int> perKind;
    for (const UsbSupportDevice &row : list) {
        SCOPED_TRACE(QString::number(row.productId, 16).toStdString());
        ++perKind[row.kind];
        // The protocol version decides the usage page, and HID control
        // goes with both.
        const quint16 expectedPage = row.hidProtocolVersion == 1   ? 0xFFA0
                                     : row.hidProtocolVersion == 2 ? 0x0083
                                                                   : 0;
        // Version 1 means page 0xFFA0, version 2 page 0x0083, any other version page 0; hasHid is
        // set exactly when the version is nonzero.
        EXPECT_EQ(row.usagePage, expectedPage);
        EXPECT_EQ(bool(row.hasHid), row.hidProtocolVersion != 0);
        // Excluded rows all share one vendor and have all three flags clear.
        if (row.kind == UsbSupportKind::Excluded) {
            EXPECT_EQ(row.vendorId, 0x328F);
            EXPECT_FALSE(row.supportUpgrade || row.hasHid || row.supportSonix);
        }
        // Each listed row must be reachable through the map with the same kind.
        const UsbSupportDevice *mapped = SupportDeviceConfig::findSupportDevice(type(row.productId));
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->kind, row.kind);
    }
    // 5 + 40 + 1 + 36 = 82, so every row has one of these four kinds.
    EXPECT_EQ(perKind[UsbSupportKind::Upgrade], 5);
    EXPECT_EQ(perKind[UsbSupportKind::Excluded], 40);
    EXPECT_EQ(perKind[UsbSupportKind::Remote], 1);
    EXPECT_EQ(perKind[UsbSupportKind::Normal], 36);
}

TEST_F(SupportDeviceTable, RecordsAreTheSameDeviceByVendorAndProduct)
{
    // Fields in brace order: vendorId, productId, kind, usagePage, hidProtocolVersion,
    // supportUpgrade, hasHid, supportSonix.
    UsbSupportDevice a{0x328F, 0x00C8, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0};
    UsbSupportDevice sameIds{0x328F, 0x00C8, UsbSupportKind::Excluded, 0, 0, 0, 0, 1};
    UsbSupportDevice otherVendor{0x0001, 0x00C8, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0};
    // Equality and qHash use only vendorId and productId, so records that differ only in kind or
    // flags are equal and a QSet keeps one of them.
    EXPECT_EQ(a, sameIds);
    EXPECT_EQ(qHash(a, 7), qHash(sameIds, 7));
    // The hash equals qHashMulti over vendor, then product, with the same seed.
    EXPECT_EQ(qHash(a, 7), qHashMulti(7, quint16(0x328F), quint16(0x00C8)));
    EXPECT_FALSE(a == otherVendor);
    EXPECT_EQ((QSet<UsbSupportDevice>{a, sameIds, otherVendor}).size(), 2);
}

TEST_F(SupportDeviceTable, FirstOfRepeatedProductIdsWinsAndEachRepeatIsWarned)
{
    // Product id 0x00C8 appears three times under three vendors; 0x00E6 appears once.
    static constexpr UsbSupportDevice kSupport[] = {
        {0x328F, 0x00C8, UsbSupportKind::Normal, 0x0083, 2, 1, 1, 0},
        {0x1111, 0x00C8, UsbSupportKind::Excluded, 0, 0, 0, 0, 0},
        {0x328F, 0x00E6, UsbSupportKind::Normal, 0xFFA0, 1, 1, 1, 0},
        {0x2222, 0x00C8, UsbSupportKind::Remote, 0x0083, 1, 0, 1, 1},
    };
    // Two upgrade rows for the same type that differ in every other field, to show which one is
    // kept.
    static constexpr UpgradeConfig kUpgrade[] = {
        {DeviceType(0x00C8), UpgradeControllerKind::Zeff, ClientServiceKind::Post, -1, 5,
         "https://first.invalid/a", "http://127.0.0.1:8383/a"},
        {DeviceType(0x00C8), UpgradeControllerKind::Sonix, ClientServiceKind::Fic760x, 7, 9,
         "https://second.invalid/b", "http://127.0.0.1:8383/b"},
    };

    LogCapture log;
    SupportDeviceConfig::initSupportDeviceConfig(kSupport, kUpgrade);

    // Two repeats in the device table give two warnings and one repeat in the upgrade table gives
    // one; no other duplicate warning appears.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Duplicate PID found in support device list: c8")), 2);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Duplicate PID found in upgrade config list: c8")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Duplicate PID")), 3);

    const UsbSupportDevice *row = SupportDeviceConfig::findSupportDevice(type(0x00C8));
    ASSERT_NE(row, nullptr);
    // The first row, under vendor 0x328F and kind Normal, is the one mapped; the later Excluded
    // and Remote rows under 0x00C8 are never returned by product lookups.
    EXPECT_EQ(row->vendorId, 0x328F);
    EXPECT_EQ(row->kind, UsbSupportKind::Normal);
    EXPECT_TRUE(SupportDeviceConfig::isSupportUpgradeDevice(type(0x00C8)));
    EXPECT_FALSE(SupportDeviceConfig::isSupportSonixDevice(type(0x00C8)));

    const UpgradeConfig *config = SupportDeviceConfig::findUpgradeConfig(type(0x00C8));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->controllerKind, UpgradeControllerKind::Zeff);
    EXPECT_EQ(config->fileCount, 5);
    EXPECT_EQ(SupportDeviceConfig::getConfigUrlWithType(type(0x00C8), true),
              QStringLiteral("https://first.invalid/a"));

    // The list keeps every row, and the table scan tells repeated product
    // ids apart by their vendor.
    EXPECT_EQ(SupportDeviceConfig::getSupportDeviceList().size(), 4);
    // The table scan matches vendor and product, so the 0x2222 row answers with its own version 1
    // even though the map holds the first row; the 0x1111 row has version 0.
    EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(0x2222, 0x00C8), 1);
    EXPECT_EQ(SupportDeviceConfig::getHidProtocolVersion(0x1111, 0x00C8), 0);
}

TEST_F(SupportDeviceTable, SecondInitialisationChangesNothingAndWarnsEveryRow)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    const UsbSupportDevice *before = SupportDeviceConfig::findSupportDevice(type(0x00C8));

    LogCapture log;
    // A second load keeps the first maps and warns once per row of each table: 82 device rows and
    // 33 upgrade rows.
    SupportDeviceConfig::initSupportDeviceConfig();
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Duplicate PID found in support device list: ")), 82);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Duplicate PID found in upgrade config list: ")), 33);
    // The record keeps its address, so pointers taken before the second load stay valid.
    EXPECT_EQ(SupportDeviceConfig::findSupportDevice(type(0x00C8)), before);
}

TEST_F(SupportDeviceTable, TheUdevRuleOpensExactlyTheServedModels)
{
    // Vendor and product pairs of every built-in row that is not Excluded.
    QSet<QPair<quint16, quint16>> served;
    for (const UsbSupportDevice &row : SupportDeviceConfig::builtInSupportDeviceTable()) {
        if (row.kind != UsbSupportKind::Excluded)
            served.insert({row.vendorId, row.productId});
    }

    // TAVRO_UDEV_RULES is a path given as a macro; printing it on failure shows which file could
    // not be opened.
    QFile file(QStringLiteral(TAVRO_UDEV_RULES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << TAVRO_UDEV_RULES;
    // A model line must match this form exactly, with each id as four lowercase hex digits; any
    // other spacing or casing puts the line into others, and the final check then fails.
    static const QRegularExpression model(QStringLiteral(
        "^ATTRS\\{idVendor\\}==\"([0-9a-f]{4})\", ATTRS\\{idProduct\\}==\"([0-9a-f]{4})\", TAG\\+=\"uaccess\"$"));
    QSet<QPair<quint16, quint16>> tagged;
    QStringList others;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Blank lines and comment lines are skipped.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = model.match(line);
        // Captured ids are parsed as base 16, so "00c8" becomes 0x00C8.
        if (match.hasMatch())
            tagged.insert({match.captured(1).toUShort(nullptr, 16), match.captured(2).toUShort(nullptr, 16)});
        else
            others.append(line);
    }
    // Every served model must have exactly one tag line, and no Excluded or unknown model may be
    // tagged.
    EXPECT_EQ(tagged, served);
    // Only the device nodes the program opens, and only on a match.
    EXPECT_EQ(others, (QStringList{QStringLiteral("SUBSYSTEM!=\"hidraw|tty|video4linux\", GOTO=\"tavro_studio_end\""),
                                   QStringLiteral("LABEL=\"tavro_studio_end\"")}));
}
