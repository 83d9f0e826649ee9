// The device options' shared views in a real engine with the program's QML.

#include "UiTestSupport.h"

#include "support/QmlHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

const QByteArray kCascaderItem = R"(
    import QtQuick
    import DeviceOpt
    CascaderItem {
        width: 300
        inputTitle: "Resolution"
        inputCascaderOpts: [{ label: "1080p", value: 1080 }, { label: "720p", value: 720 },
                            { label: "Auto", value: "auto", children: [{ label: "Fast", value: "fast" }] }]
    })";

} // namespace

TEST(CascaderItem, ReportsOnlyAPickThatDiffersFromTheSelection)
{
    QmlHarness harness;
    QObject *row = harness.load(kCascaderItem);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("comp_cascader_item"));
    QObject *cascader = harness.find(QStringLiteral("cascader_cascader_item_value"));
    ASSERT_NE(cascader, nullptr);
    QSignalSpy changed(row, SIGNAL(changed(QVariant)));

    const struct
    {
        QVariant selected;
        QVariantList shown;
        QVariantList pick;
        bool reported;
    } cases[] = {
        {1080, {1080}, {1080}, false},
        {QStringLiteral("1080"), {QStringLiteral("1080")}, {1080}, false},
        {QVariantList{720}, {720}, {720}, false},
        {1080, {1080}, {720}, true},
        {QVariantList{QStringLiteral("auto"), QStringLiteral("fast")},
         {QStringLiteral("auto"), QStringLiteral("fast")},
         {QStringLiteral("auto")},
         true},
        {QVariant(), {}, {1080}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.toString().toStdString());
        changed.clear();
        row->setProperty("inputCascaderSelectedVal", c.selected);
        EXPECT_EQ(plain(cascader->property("inputSelectedValue")).toList(), c.shown);
        QMetaObject::invokeMethod(cascader, "changed", Q_ARG(QVariant, QVariant(c.pick)));
        ASSERT_EQ(changed.size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(plain(changed.first().first()).toList(), c.pick);
        }
    }
}
