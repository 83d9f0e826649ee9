/*
 * Tests the value controls: VXSlider's rounding, throttled sending while dragged, handling of
 * model updates and typed values, and VXSliderList's rows built from records. The slider sits in
 * an Item whose model property feeds currentValue. That Item's log array collects each
 * valueChanged as "v" plus the value and each release as "r" plus the value, and the tests press
 * and move on the inner track and compare logs. The throttle interval is 100000 ms, so it never
 * elapses during a test; the tests fire its timer themselves to end an interval at a chosen point.
 */
#include "ItemLookup.h"
#include "UiTestSupport.h"

#include "support/QmlHarness.h"

#include <QPointF>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::fire;
using tavro::test::named;
using tavro::test::propertyOf;

namespace {

// The log is a JS array, so plain converts it before it can be read as a string list.
QStringList logOf(QObject *root)
{
    return plain(root->property("log")).toStringList();
}


// A slider 400 px wide: its track runs 336 px, so value v (0..100) sits at
// x = 8 + 320 * v / 100.
class Slider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = harness.load(R"(
            import QtQuick
            import VXCombinationComponents
            Item {
                property real model: 10
                property var log: []
                VXSlider {
                    objectName: "slider"
                    width: 400
                    currentValue: parent.model
                    throttleInterval: 100000
                    onValueChanged: function(v) { parent.log = parent.log.concat(["v" + v]) }
                    onReleased: function(v) { parent.log = parent.log.concat(["r" + v]) }
                }
            })", QSize(420, 100));
        ASSERT_NE(root, nullptr);
        slider = named(harness, QStringLiteral("slider"));
        track = named(harness, QStringLiteral("slider_slider"));
        ASSERT_TRUE(slider && track);
        // Found by object name so the tests can fire it directly.
        throttle = slider->findChild<QObject *>(QStringLiteral("throttleTimer_"));
        ASSERT_NE(throttle, nullptr);
    }

    // Maps a value to a point on the track, e.g. 40 gives x = 8 + 320 * 40 / 100 = 136, at a fixed
    // y of 8.
    static QPointF at(double value) { return QPointF(8 + 320 * value / 100, 8); }
    // Where the handle sits, which can differ from currentValue while the slider waits for the
    // model.
    double handle() const { return track->property("value").toDouble(); }

    QmlHarness harness;
    QObject *root = nullptr;
    QQuickItem *slider = nullptr;
    QQuickItem *track = nullptr;
    QObject *throttle = nullptr;
};

} // namespace

TEST(SliderRounding, DecimalsFollowTheStep)
{
    QmlHarness harness;
    QObject *slider = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXSlider { currentValue: 2.125; unit: "EV" })");
    ASSERT_NE(slider, nullptr);
    const struct
    {
        double step;
        int decimals;
        const char *shown;
    } rows[] = {{1, 0, "2EV"}, {5, 0, "2EV"}, {0.1, 1, "2.1EV"}, {0.05, 2, "2.13EV"}, {0.01, 2, "2.13EV"}};
    // The step sets the decimals: a step of 1 or 5 shows none, 0.1 shows one, and 0.05 or 0.01
    // shows two, so 2.125 appears as 2EV, 2.1EV or 2.13EV with the unit appended.
    for (const auto &row : rows) {
        slider->setProperty("stepSize", row.step);
        EXPECT_EQ(slider->property("decimals_").toInt(), row.decimals) << row.step;
        EXPECT_EQ(slider->property("displayText_").toString(), QLatin1String(row.shown)) << row.step;
    }
}

TEST_F(Slider, ADragSendsTheNewestValueAtMostOncePerIntervalThenReleases)
{
    harness.press(track, at(10));
    harness.move(track, at(30));
    harness.move(track, at(40));
    // While the interval runs, moves only replace the pending value, and nothing is sent.
    EXPECT_TRUE(logOf(root).isEmpty());
    EXPECT_TRUE(throttle->property("running").toBool());
    // The interval ends: one value, the newest.
    fire(throttle);
    // Of 30 and 40, only the newest, 40, is sent when the interval ends.
    EXPECT_EQ(logOf(root), QStringList({"v40"}));
    EXPECT_EQ(slider->property("displayText_").toString(), QStringLiteral("40"));
    harness.move(track, at(55));
    harness.move(track, at(60));
    fire(throttle);
    harness.move(track, at(70));
    // The release sends what is pending, then the final value once.
    harness.release(track, at(70));
    // 55 was replaced by 60 before the interval ended; the release first flushes the pending 70,
    // then reports the release with the same value.
    EXPECT_EQ(logOf(root), QStringList({"v40", "v60", "v70", "r70"}));
    EXPECT_FALSE(throttle->property("running").toBool());
    // The component never wrote the model: the owner's binding still holds,
    // and the handle waits for the model's answer where it was let go.
    EXPECT_DOUBLE_EQ(slider->property("currentValue").toDouble(), 10);
    EXPECT_DOUBLE_EQ(handle(), 70);
    // Writing the model moves the handle to 65 without sending anything, so the log still holds
    // four entries.
    root->setProperty("model", 65);
    EXPECT_DOUBLE_EQ(slider->property("currentValue").toDouble(), 65);
    EXPECT_DOUBLE_EQ(handle(), 65);
    EXPECT_EQ(logOf(root).size(), 4);
}

TEST_F(Slider, AModelUpdateWhilePressedWaitsForTheRelease)
{
    harness.press(track, at(10));
    harness.move(track, at(30));
    harness.move(track, at(40));
    // While pressed, the model's 80 is held back, and the handle stays under the pointer at 40.
    root->setProperty("model", 80);
    EXPECT_DOUBLE_EQ(handle(), 40);
    harness.release(track, at(40));
    // The release applies the held model value.
    EXPECT_DOUBLE_EQ(handle(), 80);
    // A model change without a press moves the handle silently.
    const int logged = logOf(root).size();
    root->setProperty("model", 20);
    EXPECT_DOUBLE_EQ(handle(), 20);
    EXPECT_EQ(logOf(root).size(), logged);
}

TEST_F(Slider, TypedValuesWithinTheRangeAreSent)
{
    QQuickItem *field = named(harness, QStringLiteral("slider_input"));
    ASSERT_NE(field, nullptr);
    slider->setProperty("unit", QStringLiteral("EV"));
    // With toValue at 20, a typed 25 lies outside the range.
    slider->setProperty("toValue", 20);
    const struct
    {
        const char *typed;
        const char *sent;
        const char *shown;
    } rows[] = {
        {"12EV", "v12", "12EV"}, {" 12 EV ", "v12", "12EV"}, {"7", "v7", "7EV"},
        // Outside the range, not a number, or the model's own value.
        {"25", nullptr, "10EV"}, {"abc", nullptr, "10EV"}, {"12abc", nullptr, "10EV"},
        {"", nullptr, "10EV"}, {"10", nullptr, "10EV"},
    };
    for (const auto &row : rows) {
        // Each row starts from an empty log and a model of 10, settled so the field shows 10EV
        // first.
        root->setProperty("log", QVariantList());
        root->setProperty("model", 10);
        harness.settle();
        field->setProperty("text", QString::fromLatin1(row.typed));
        // Invokes editingFinished directly, as if the user confirmed the text.
        QMetaObject::invokeMethod(field, "editingFinished");
        // A rejected entry sends nothing and puts the model's value back in the field; "10" equals
        // the model, so it sends nothing either.
        const QStringList expected = row.sent ? QStringList({QLatin1String(row.sent)}) : QStringList();
        EXPECT_EQ(logOf(root), expected) << row.typed;
        EXPECT_EQ(field->property("text").toString(), QLatin1String(row.shown)) << row.typed;
        if (row.sent) {
            // An accepted value moves the handle to it; mid(1) strips the leading "v" from the
            // logged entry.
            EXPECT_DOUBLE_EQ(handle(), QString::fromLatin1(row.sent).mid(1).toDouble()) << row.typed;
        }
        // The typed value is sent but never written into currentValue, which keeps following the
        // model.
        EXPECT_DOUBLE_EQ(slider->property("currentValue").toDouble(), 10) << row.typed;
    }
    // After a restore the field follows the model again.
    root->setProperty("model", 15);
    // The field shows the model's value with its unit.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("15EV"));
}

namespace {

class SliderList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rows come in inputModel order and take their record by id from inputData, whatever that
        // list's order; "missing" has no record, so its row gets default values and an empty key.
        list = harness.load(R"(
            import QtQuick
            import VXCombinationComponents
            VXSliderList {
                width: 360
                inputModel: ["brightness", "gain", "missing"]
                inputData: [
                    { id: "gain", key: "Gain", label: "Gain", val: 30, followAutoFrom: "EV", isShowAuto: true },
                    { id: "brightness", key: "Brightness", label: "Brightness", val: 55, isShowAuto: true,
                      isAuto: false, disabledTipKey: "Auto" },
                    { id: "ev", key: "EV", val: 3, isAuto: true }
                ]
            })", QSize(400, 600));
        ASSERT_NE(list, nullptr);
    }

    QmlHarness harness;
    QObject *list = nullptr;
};

} // namespace

TEST_F(SliderList, RowsShowTheirRecordsAndFollowAnotherRowsAutomaticState)
{
    // Asking for an unknown id yields an empty record.
    const QVariantMap missing = plain(harness.call(list, "recordFor", {QStringLiteral("nope")})).toMap();
    EXPECT_TRUE(missing.isEmpty());

    // Object names are a prefix plus the record's key, e.g. _slider_Gain for the gain record.
    QQuickItem *brightness = named(harness, QStringLiteral("_slider_Brightness"));
    QQuickItem *gain = named(harness, QStringLiteral("_slider_Gain"));
    ASSERT_TRUE(brightness && gain);
    EXPECT_TRUE(brightness->isEnabled());
    EXPECT_DOUBLE_EQ(brightness->property("currentValue").toDouble(), 55);
    EXPECT_TRUE(named(harness, QStringLiteral("_Brightness")) != nullptr);
    // Gain follows EV, which is automatic: disabled, its switch on automatic.
    EXPECT_FALSE(gain->isEnabled());
    EXPECT_TRUE(propertyOf(harness, QStringLiteral("_switch_Gain"), "checked").toBool());
    EXPECT_FALSE(propertyOf(harness, QStringLiteral("_switch_Brightness"), "checked").toBool());

    // A missing record gives a row of defaults.
    QQuickItem *defaults = named(harness, QStringLiteral("_slider_"));
    ASSERT_NE(defaults, nullptr);
    // The defaults row has an empty key, hence the name _slider_; it starts at 0, and its range
    // ends at 100.
    EXPECT_DOUBLE_EQ(defaults->property("currentValue").toDouble(), 0);
    EXPECT_DOUBLE_EQ(defaults->property("toValue").toDouble(), 100);

    // The tip box only for the row with a tip key.
    EXPECT_TRUE(named(harness, QStringLiteral("_tip_Brightness"))->isVisible());
    EXPECT_FALSE(named(harness, QStringLiteral("_tip_Gain"))->isVisible());

    // With EV no longer automatic, Gain, which follows it, is enabled again.
    list->setProperty("inputData", QVariantList{QVariantMap{{"id", "gain"}, {"key", "Gain"}, {"followAutoFrom", "EV"}},
                                                QVariantMap{{"id", "ev"}, {"key", "EV"}, {"isAuto", false}}});
    EXPECT_TRUE(named(harness, QStringLiteral("_slider_Gain"))->isEnabled());
}

TEST_F(SliderList, SwitchAndSliderReportTheirKey)
{
    // Each signal carries the row's key first, so a listener can tell the rows apart.
    QSignalSpy toggled(list, SIGNAL(switchToggled(QString, int, bool)));
    QSignalSpy changed(list, SIGNAL(sliderValueChanged(QString, int, bool)));
    QSignalSpy released(list, SIGNAL(sliderReleased(QString, int)));
    harness.click(named(harness, QStringLiteral("_switch_Brightness_right")));
    ASSERT_EQ(toggled.size(), 1);
    // Turning Brightness's switch on reports its key, its current value of 55 and the new checked
    // state.
    EXPECT_EQ(toggled.at(0), QVariantList({QStringLiteral("Brightness"), 55, true}));

    QQuickItem *field = named(harness, QStringLiteral("_slider_Brightness_input"));
    ASSERT_NE(field, nullptr);
    field->setProperty("text", QStringLiteral("60"));
    QMetaObject::invokeMethod(field, "editingFinished");
    ASSERT_EQ(changed.size(), 1);
    // The typed 60 is reported with the key and false as the third argument.
    EXPECT_EQ(changed.at(0), QVariantList({QStringLiteral("Brightness"), 60, false}));

    QQuickItem *track = named(harness, QStringLiteral("_slider_Brightness_slider"));
    // A press and release at one point on Brightness's track gives a single release report
    // carrying its key.
    harness.press(track, QPointF(20, 8));
    harness.release(track, QPointF(20, 8));
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released.at(0).at(0).toString(), QStringLiteral("Brightness"));
}
