/*
 * Qt Quick tests, run under GoogleTest, for the VX input and control components. Each test loads a
 * small QML snippet or a module file through QmlHarness. It then drives the component by setting
 * properties, sending synthetic clicks, presses, moves and keys, calling its QML functions, or
 * firing its timers by hand. Results are checked through properties and through QSignalSpy
 * recordings of its signals. Most checks are tables of input and expected output run in a loop.
 * Inner items are found by objectName, and child parts are named after the component's own
 * objectName plus a suffix such as "_input" or "_send".
 */
#include "ItemLookup.h"
#include "UiTestSupport.h"

#include "support/QmlHarness.h"

#include <QJSValue>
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

// Rules: at least 3 characters; equal to the other field.
TEST(VXCustomInput, ValidityAndErrorFollowTheRulesAndTheTouchedState)
{
    // Each test owns its harness, so the loaded QML and its window last only as long as the test
    // body.
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        Item {
            property string other: "abcd"
            property string model: ""
            VXCustomInput {
                objectName: "plain"
            }
            VXCustomInput {
                objectName: "field"
                textValue: parent.model
                validationDependencies: parent.other
                validationRules: [
                    { validate: t => t.length >= 3, message: "short" },
                    { validate: t => t === parent.other, message: "differs" }
                ]
            }
        })");
    // load gives null when the snippet fails to load, and the assertion ends the test before any
    // dereference.
    ASSERT_NE(root, nullptr);
    QObject *plainField = harness.find(QStringLiteral("plain"));
    QObject *field = harness.find(QStringLiteral("field"));
    // No rules: valid, never an error.
    plainField->setProperty("text", QStringLiteral("x"));
    // With an empty validationRules list nothing can fail, so any text counts as valid.
    EXPECT_TRUE(plainField->property("isValid").toBool());
    EXPECT_EQ(plainField->property("errorMessage").toString(), QString());

    // Untouched: invalid but no error shown.
    EXPECT_FALSE(field->property("touched").toBool());
    // The field starts with empty text, which already fails the length rule. The message stays
    // hidden only because touched is still false.
    EXPECT_FALSE(field->property("isValid").toBool());
    EXPECT_EQ(field->property("errorMessage").toString(), QString());
    // Rows run in order on the same field, so every row after the first is already touched. Rules
    // are checked in list order and the first failure's message wins: "ab" fails the length rule
    // and shows "short", while "abc" passes it but differs from "abcd" and shows "differs".
    // Clearing to "" leaves the field invalid but expects an empty message.
    const struct
    {
        const char *text;
        bool valid;
        const char *error;
    } rows[] = {{"ab", false, "short"}, {"abc", false, "differs"}, {"abcd", true, ""}, {"", false, ""}};
    for (const auto &row : rows) {
        // Writing text stands in for typing and is what sets touched.
        field->setProperty("text", QString::fromLatin1(row.text));
        EXPECT_TRUE(field->property("touched").toBool());
        EXPECT_EQ(field->property("isValid").toBool(), row.valid) << row.text;
        EXPECT_EQ(field->property("errorMessage").toString(), QLatin1String(row.error)) << row.text;
    }
    // The other field changes: the rules run again.
    field->setProperty("text", QStringLiteral("abcd"));
    // The text stays "abcd" while other becomes "abcde". Because other is bound to
    // validationDependencies, the equality rule runs again and now fails.
    root->setProperty("other", QStringLiteral("abcde"));
    EXPECT_FALSE(field->property("isValid").toBool());
    EXPECT_EQ(field->property("errorMessage").toString(), QStringLiteral("differs"));

    // Typing does not break the owner's binding to textValue.
    root->setProperty("model", QStringLiteral("from model"));
    // The owner's model flows through the textValue binding into the visible text.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("from model"));
    // Writing text directly stands in for user typing, which could have replaced the textValue
    // binding with a fixed value.
    field->setProperty("text", QStringLiteral("typed"));
    // The later model change still reaching both textValue and text shows the binding survived the
    // typing.
    root->setProperty("model", QStringLiteral("again"));
    EXPECT_EQ(field->property("textValue").toString(), QStringLiteral("again"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("again"));
}

// Loads the input as the root object with password mode on and a preset value.
TEST(VXCustomInput, PasswordUsesTheToolkitCharacterAndTheEyeShowsIt)
{
    QmlHarness harness;
    QObject *field = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXCustomInput { objectName: "pw"; isPassword: true; textValue: "secret" })");
    ASSERT_NE(field, nullptr);
    // The inner text input is found through the "_input" suffix on the component's objectName.
    QQuickItem *input = named(harness, QStringLiteral("pw_input"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->property("echoMode").toInt(), 2); // TextInput.Password
    // The small Windows dots do not apply here.
    EXPECT_EQ(input->property("font").value<QFont>().pixelSize(), 14);
    // One click on the eye part flips showPassword. The echo mode then returns to 0,
    // TextInput.Normal, so the text shows in plain characters.
    harness.click(named(harness, QStringLiteral("pw_eye")));
    EXPECT_TRUE(field->property("showPassword").toBool());
    EXPECT_EQ(input->property("echoMode").toInt(), 0);
}

TEST(VXColumnTextInput, BorderMarksAFilledField)
{
    QmlHarness harness;
    // The window is 600 by 200, which leaves room for the column's fixed-size input.
    QObject *column = harness.load(R"(
        import QtQuick
        import VXBasicComponents
        VXColumnTextInput { objectName: "name" })", QSize(600, 200));
    ASSERT_NE(column, nullptr);
    QObject *input = named(harness, QStringLiteral("name_input"));
    ASSERT_NE(input, nullptr);
    // The input keeps 480 by 48 whatever the window width.
    EXPECT_EQ(qobject_cast<QQuickItem *>(input)->size(), QSizeF(480, 48));
    // Border colours are compared against the theme's Color singleton tokens, not literals, so a
    // palette change does not break the test.
    QObject *colours = harness.singleton("Theme", "Color");
    // Colours go through argb so that two equal colours compare equal as numbers.
    const auto border = [&] { return tavro::test::argb(input->property("customBorderColor").value<QColor>()); };
    // An empty field uses the c4 border token. Putting in any text switches it to c1.
    EXPECT_EQ(border(), tavro::test::argb(tavro::test::tokenOf(colours, QStringLiteral("neutral.border.c4")).value<QColor>()));
    input->setProperty("text", QStringLiteral("Desk"));
    EXPECT_EQ(border(), tavro::test::argb(tavro::test::tokenOf(colours, QStringLiteral("neutral.border.c1")).value<QColor>()));
}

// The send label's text and clickability depend on both countdown and canSend.
TEST(VXVerifyCodeRow, SendLabelFollowsCountdownAndPermission)
{
    QmlHarness harness;
    QObject *row = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXVerifyCodeRow { objectName: "code"; width: 320 })");
    ASSERT_NE(row, nullptr);
    // The spy records every sendClicked, and each row clears it before its own click.
    QSignalSpy sent(row, SIGNAL(sendClicked()));
    QQuickItem *label = named(harness, QStringLiteral("code_send"));
    ASSERT_NE(label, nullptr);
    // A countdown of 0 shows "Send", and any positive countdown shows "Resend" followed by the
    // number. A click emits only when countdown is 0 and canSend is true: the last row keeps the
    // "Send" text but stays silent because permission is off.
    const struct
    {
        int countdown;
        bool canSend;
        const char *text;
        bool sends;
    } rows[] = {{0, true, "Send", true}, {1, true, "Resend 1", false}, {59, true, "Resend 59", false},
                {0, false, "Send", false}};
    for (const auto &r : rows) {
        sent.clear();
        row->setProperty("countdown", r.countdown);
        row->setProperty("canSend", r.canSend);
        EXPECT_EQ(label->property("text").toString(), QLatin1String(r.text));
        // The label is clicked in every row, including rows where no signal is expected, to prove
        // the click is ignored there.
        harness.click(label);
        EXPECT_EQ(sent.size(), r.sends ? 1 : 0) << r.countdown << " " << r.canSend;
    }

    QQuickItem *input = named(harness, QStringLiteral("code_input"));
    ASSERT_NE(input, nullptr);
    // Besides the send label, the row carries its own code input with a placeholder and a
    // six-character limit.
    EXPECT_EQ(input->property("placeholderText").toString(), QStringLiteral("VerificationCode"));
    EXPECT_EQ(input->property("maximumLength").toInt(), 6);
    row->setProperty("numericOnly", true);
    // Key events go to the focused item, so the input needs active focus before the keys are sent.
    input->forceActiveFocus();
    // With numericOnly set, the letter and the minus key are dropped, so the keys 1 A 2 - 3 leave
    // "123" in codeText.
    for (int key : {Qt::Key_1, Qt::Key_A, Qt::Key_2, Qt::Key_Minus, Qt::Key_3})
        harness.key(key);
    EXPECT_EQ(row->property("codeText").toString(), QStringLiteral("123"));
}

namespace {

// A fixture that loads a fresh wheel for each test and converts polar positions into wheel
// coordinates.
class ColorWheel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wheel = qobject_cast<QQuickItem *>(harness.load(R"(
            import QtQuick
            import VXCombinationComponents
            VXColorWheel { objectName: "wheel" })"));
        ASSERT_NE(wheel, nullptr);
    }

    // A point at a distance and an angle (degrees anticlockwise from
    // 3 o'clock) from the centre of the 220 px wheel.
    static QPointF at(double distance, double degrees)
    {
        // at(106, 90) gives (110, 4): the rim straight above the centre. The y term is subtracted
        // because item y grows downward, which makes angles anticlockwise.
        const double radians = degrees * M_PI / 180;
        return QPointF(110 + distance * std::cos(radians), 110 - distance * std::sin(radians));
    }

    // The harness must outlive the wheel pointer, which points into the QML it loaded.
    QmlHarness harness;
    QQuickItem *wheel = nullptr;
};

} // namespace

// The expected hue is the pointer angle minus inputHueRotation, wrapped into 0 to 360. Saturation
// is the distance over the 106 px radius, capped at 1. With rotation 30, angle 0 gives 0 - 30 =
// -30, which wraps to 330. Angle 270 at 53 px gives 240 and 0.5. The centre itself yields hue 0
// and saturation 0.
TEST_F(ColorWheel, PickingGivesHueAndSaturationAtAnyRotation)
{
    const struct
    {
        double rotation;
        double distance;
        double degrees;
        double hue;
        double saturation;
    } rows[] = {
        {0, 106, 0, 0, 1},    {0, 53, 90, 90, 0.5},   {0, 106, 240, 240, 1},
        // Beyond the rim the distance stops at it.
        {0, 300, 180, 180, 1}, {0, 0, 0, 0, 0},
        {30, 106, 30, 0, 1},  {30, 106, 0, 330, 1},   {30, 53, 270, 240, 0.5},
    };
    for (const auto &row : rows) {
        wheel->setProperty("inputHueRotation", row.rotation);
        // hsAt takes window-space x and y and returns an object whose h and s keys are read from
        // the map.
        const QVariantMap hs = plain(harness.call(wheel, "hsAt", {at(row.distance, row.degrees).x(),
                                                               at(row.distance, row.degrees).y()})).toMap();
        EXPECT_NEAR(hs.value("h").toDouble(), row.hue, 1e-9) << row.rotation << " " << row.degrees;
        EXPECT_NEAR(hs.value("s").toDouble(), row.saturation, 1e-9) << row.rotation << " " << row.degrees;
        // The indicator sits where the colour was picked, up to the rim.
        wheel->setProperty("inputHue", row.hue);
        wheel->setProperty("inputSaturation", row.saturation);
        const QPointF expected = at(std::min(row.distance, 106.0), row.degrees);
        EXPECT_NEAR(wheel->property("indicatorX_").toDouble(), expected.x(), 1e-6) << row.rotation << " " << row.degrees;
        EXPECT_NEAR(wheel->property("indicatorY_").toDouble(), expected.y(), 1e-6) << row.rotation << " " << row.degrees;
    }
}

// Pointer moves change only the live hue and the indicator. colorChanged is held back until
// release.
TEST_F(ColorWheel, ADragEmitsOnceOnRelease)
{
    QSignalSpy changed(wheel, SIGNAL(colorChanged(double, double, double)));
    QQuickItem *indicator = named(harness, QStringLiteral("wheel_indicator"));
    ASSERT_NE(indicator, nullptr);
    // The drag starts at the centre and ends 200 px above it, well past the 106 px rim.
    harness.press(wheel, at(0, 0));
    harness.move(wheel, at(50, 90));
    harness.move(wheel, at(200, 90));
    EXPECT_TRUE(changed.isEmpty());
    // The indicator follows the pointer during the drag.
    EXPECT_NEAR(wheel->property("inputHue").toDouble(), 90, 1e-9);
    // The indicator's centre y is 110 - 106 = 4, so the off-rim pointer is pulled back onto the
    // rim.
    EXPECT_NEAR(indicator->y() + indicator->height() / 2, 110 - 106, 1e-6);
    harness.release(wheel, at(200, 90));
    // Exactly one signal follows the whole drag.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_NEAR(changed.at(0).at(0).toDouble(), 90, 1e-9);
    // The second argument is saturation, which is 1 because the pointer passed the rim.
    EXPECT_DOUBLE_EQ(changed.at(0).at(1).toDouble(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(2).toDouble(), 0.5);
    // selectedColor is the HSL colour from the same numbers, with hue scaled to a fraction: 90 /
    // 360 = 0.25.
    EXPECT_EQ(plain(wheel->property("selectedColor")).value<QColor>(), QColor::fromHslF(0.25, 1, 0.5));
}

namespace {

// A fixture that loads a joystick in a 200 by 200 window and keeps its knob and its timer named
// tickTimer_, so tests can fire the timer by hand.
class Joystick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stick = qobject_cast<QQuickItem *>(harness.load(R"(
            import QtQuick
            import VXCombinationComponents
            VXJoystick { objectName: "stick" })", QSize(200, 200)));
        ASSERT_NE(stick, nullptr);
        knob = named(harness, QStringLiteral("stick_knob"));
        tick = stick->findChild<QObject *>(QStringLiteral("tickTimer_"));
        // Both lookups must succeed, because every test uses the knob and the timer.
        ASSERT_TRUE(knob && tick);
    }

    QPointF centre() const { return QPointF(80, 80); }

    QmlHarness harness;
    QQuickItem *stick = nullptr;
    QQuickItem *knob = nullptr;
    QObject *tick = nullptr;
};

} // namespace

// speedsFor maps a deflection to h = -x * 30 / 62 and v = -y * 30 / 62, capped at magnitude 30
// beyond 62 px and rounded to two decimals. For (10, 7): 300 / 62 = 4.838, giving -4.84, and 210 /
// 62 = 3.387, giving -3.39. The exact DOUBLE_EQ checks depend on that rounding. The diagonal (20,
// -20) is about 28 px long, below the cap, so each axis scales on its own to 9.68.
TEST_F(Joystick, SpeedsFollowTheDeflection)
{
    const struct
    {
        double x, y;
        double h, v;
    } rows[] = {
        {62, 0, -30, 0},  {-62, 0, 30, 0},  {0, -62, 0, 30},  {0, 62, 0, -30},
        {31, 0, -15, 0},  {200, 0, -30, 0}, {0, 0, 0, 0},     {20, -20, -9.68, 9.68},
        {10, 7, -4.84, -3.39},
    };
    for (const auto &row : rows) {
        const QVariantMap speeds = plain(harness.call(stick, "speedsFor", {row.x, row.y})).toMap();
        EXPECT_DOUBLE_EQ(speeds.value("h").toDouble(), row.h) << row.x << "," << row.y;
        EXPECT_DOUBLE_EQ(speeds.value("v").toDouble(), row.v) << row.x << "," << row.y;
    }
}

// Runs twice: the first pass ends the hold with a release, the second by disabling the stick
// mid-drag. Both passes must stop the timer and send zero speeds.
TEST_F(Joystick, HoldingSendsSpeedsAndReleaseOrCancelSendsZero)
{
    QSignalSpy manual(stick, SIGNAL(manualControl(double, double, double)));
    QSignalSpy reset(stick, SIGNAL(positionReset()));
    for (bool disableMidDrag : {false, true}) {
        manual.clear();
        reset.clear();
        // The previous pass may have left the stick disabled.
        stick->setEnabled(true);
        harness.press(knob);
        // Pressing the knob starts the periodic tick, but sends nothing yet.
        EXPECT_TRUE(tick->property("running").toBool());
        // Pushed far to the right: held on the 62 px circle.
        harness.move(stick, QPointF(80 + 100, 80));
        // The 100 px push is clamped to a 62 px offset.
        EXPECT_DOUBLE_EQ(stick->property("offsetX_").toDouble(), 62);
        // Firing the tick by hand marks the long press active and sends the first speeds, -30 for
        // a full push to the right.
        fire(tick);
        EXPECT_TRUE(stick->property("longPressActive").toBool());
        ASSERT_EQ(manual.size(), 1);
        EXPECT_EQ(manual.at(0), QVariantList({-30.0, 0.0, 0.0}));
        if (disableMidDrag)
            stick->setEnabled(false);
        else
            harness.release(stick, QPointF(80 + 100, 80));
        // Release and disable both end the hold the same way: the timer stops, the press is no
        // longer active, and a zero-speed manualControl follows.
        EXPECT_FALSE(tick->property("running").toBool());
        EXPECT_FALSE(stick->property("longPressActive").toBool());
        ASSERT_EQ(manual.size(), 2) << disableMidDrag;
        EXPECT_EQ(manual.at(1), QVariantList({0.0, 0.0, 0.0}));
        // positionReset arrives asynchronously, so the spy waits up to five seconds for the knob
        // to return to the centre.
        ASSERT_TRUE(reset.wait(5000)) << disableMidDrag;
        EXPECT_DOUBLE_EQ(stick->property("offsetX_").toDouble(), 0);
        // In the disabled pass the real release comes afterwards, and it must not send a third
        // manualControl.
        if (disableMidDrag)
            harness.release(stick, QPointF(80 + 100, 80));
        // In both passes the hold produced exactly two manualControl signals: the one full push
        // and the zero.
        EXPECT_EQ(manual.size(), 2);
    }
}

// The ring's buttonControl carries a direction code and a long-press flag.
TEST_F(Joystick, RingClicksAndHoldsGiveDirectionCodes)
{
    QSignalSpy buttons(stick, SIGNAL(buttonControl(int, bool)));
    QQuickItem *ring = named(harness, QStringLiteral("stick_ring"));
    ASSERT_NE(ring, nullptr);
    // Up, right, down, left on the ring.
    const QPointF points[] = {{80, 10}, {150, 80}, {80, 150}, {10, 80}};
    for (const QPointF &p : points)
        harness.click(ring, p);
    ASSERT_EQ(buttons.size(), 4);
    QList<int> codes;
    for (const QVariantList &arguments : buttons) {
        codes.append(arguments.at(0).toInt());
        EXPECT_FALSE(arguments.at(1).toBool());
    }
    // Up, right, down and left give the codes 0, 3, 1 and 2, and a plain click always carries
    // false.
    EXPECT_EQ(codes, QList<int>({0, 3, 1, 2}));

    buttons.clear();
    // The hold on the left point is driven by firing the hold timer once and the repeat timer
    // twice.
    harness.press(ring, points[3]);
    fire(ring->findChild<QObject *>(QStringLiteral("holdTimer_")));
    fire(ring->findChild<QObject *>(QStringLiteral("repeatTimer_")));
    fire(ring->findChild<QObject *>(QStringLiteral("repeatTimer_")));
    harness.release(ring, points[3]);
    // At least two signals must appear, and the first two both carry code 2 with the long-press
    // flag set.
    ASSERT_GE(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0), QVariantList({2, true}));
    EXPECT_EQ(buttons.at(1), QVariantList({2, true}));
}

// Covers a short click, a held press and a pointer that leaves the button while pressed.
TEST(VXDirectionButton, ShortAndLongPress)
{
    QmlHarness harness;
    // Used inside the module only: loaded from its file.
    QObject *root = harness.loadUrl(QUrl(QStringLiteral("qrc:/qml/VXCombinationComponents/VXDirectionButton.qml")));
    ASSERT_NE(root, nullptr);
    root->setProperty("direction", QStringLiteral("left"));
    root->setProperty("width", 40);
    root->setProperty("height", 40);
    auto *button = qobject_cast<QQuickItem *>(root);
    QObject *hold = root->findChild<QObject *>(QStringLiteral("holdTimer_"));
    QObject *repeat = root->findChild<QObject *>(QStringLiteral("repeatTimer_"));
    ASSERT_TRUE(hold && repeat);
    // The hold starts after 1500 ms and then repeats every 200 ms.
    EXPECT_EQ(hold->property("interval").toInt(), 1500);
    EXPECT_EQ(repeat->property("interval").toInt(), 200);
    QSignalSpy control(root, SIGNAL(buttonControl(QString, bool)));

    // A short click emits the direction string with false.
    harness.click(button);
    ASSERT_EQ(control.size(), 1);
    EXPECT_EQ(control.at(0), QVariantList({QStringLiteral("left"), false}));

    control.clear();
    harness.press(button);
    // Firing the hold timer and then the repeat timer each emit one signal with true, giving the
    // two entries checked below.
    fire(hold);
    fire(repeat);
    harness.release(button);
    // Release stops both timers.
    EXPECT_FALSE(hold->property("running").toBool());
    EXPECT_FALSE(repeat->property("running").toBool());
    ASSERT_EQ(control.size(), 2);
    EXPECT_EQ(control.at(0), QVariantList({QStringLiteral("left"), true}));
    EXPECT_EQ(control.at(1), QVariantList({QStringLiteral("left"), true}));

    // Leaving while pressed counts as a release.
    control.clear();
    harness.press(button);
    // Moving to (100, 100), outside the 40 by 40 button, stops the hold timer and emits one short
    // press.
    harness.move(button, QPointF(100, 100));
    EXPECT_FALSE(hold->property("running").toBool());
    ASSERT_EQ(control.size(), 1);
    EXPECT_EQ(control.at(0), QVariantList({QStringLiteral("left"), false}));
    // The release that follows outside the button adds nothing.
    harness.release(button, QPointF(100, 100));
    EXPECT_EQ(control.size(), 1);
}

// The radio group updates its own selection before reporting it. The button group only reports the
// click and keeps its value until the owner changes it.
TEST(ChoiceGroups, RadioGroupSelectsItselfButtonGroupLeavesItToTheOwner)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        Column {
            property var log: []
            VXRadioGroup {
                objectName: "radio"
                inputSelectedValue: "a"
                inputOptions: [{ value: "a", label: "A" }, { value: "b", label: "B" }]
                onChanged: function(v) { parent.log = parent.log.concat(["radio " + v + " " + inputSelectedValue]) }
            }
            VXExclusiveButtonGroup {
                objectName: "seg"
                selectedValue: 1
                buttonData: [{ label: "One", value: 1 }, { label: "Two", value: 2 }]
                onClicked: function(v) { parent.log = parent.log.concat(["seg " + v + " " + selectedValue]) }
            }
        })", QSize(400, 300));
    ASSERT_NE(root, nullptr);
    // The second click on the already selected radio_1 adds no log entry. The single "radio b b"
    // entry also shows that inputSelectedValue was already b inside the handler.
    harness.click(named(harness, QStringLiteral("radio_1")));
    harness.click(named(harness, QStringLiteral("radio_1")));
    // Each segment click is logged even though selectedValue stays 1: "seg 2 1", then "seg 1 1"
    // for the already selected segment.
    harness.click(named(harness, QStringLiteral("seg_1")));
    harness.click(named(harness, QStringLiteral("seg_0")));
    EXPECT_EQ(plain(root->property("log")).toStringList(),
              QStringList({"radio b b", "seg 2 1", "seg 1 1"}));
    EXPECT_TRUE(propertyOf(harness, QStringLiteral("radio_1"), "isSelected").toBool());
    // The selected segment takes the "default" type and the others "text".
    EXPECT_EQ(propertyOf(harness, QStringLiteral("seg_0"), "inputType").toString(), QStringLiteral("default"));
    EXPECT_EQ(propertyOf(harness, QStringLiteral("seg_1"), "inputType").toString(), QStringLiteral("text"));
}

// Plus and minus report a proposed value and never change currentValue. The value is first rounded
// to one decimal: 1.24 becomes 1.2, then plus gives 1.3 and minus gives 1.1. The results stay
// within 1.0 and 1.5, so 1.5 plus stays 1.5 and 1.0 minus stays 1.0.
TEST(VXScaleControl, StepsStayWithinOneToOneAndAHalf)
{
    QmlHarness harness;
    QObject *scale = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXScaleControl { objectName: "zoom" })");
    ASSERT_NE(scale, nullptr);
    QSignalSpy plus(scale, SIGNAL(plusClicked(double)));
    QSignalSpy minus(scale, SIGNAL(minusClicked(double)));
    QSignalSpy update(scale, SIGNAL(updateValue(double)));
    const struct
    {
        double current;
        double plus;
        double minus;
        double update;
    } rows[] = {{1.5, 1.5, 1.4, 1.5}, {1.0, 1.1, 1.0, 1.0}, {1.24, 1.3, 1.1, 1.2}};
    for (const auto &row : rows) {
        plus.clear();
        minus.clear();
        update.clear();
        // Both clicks step from the same value, because the stepper leaves currentValue as set.
        scale->setProperty("currentValue", row.current);
        harness.click(named(harness, QStringLiteral("zoom_plus")));
        harness.click(named(harness, QStringLiteral("zoom_minus")));
        ASSERT_EQ(plus.size(), 1);
        ASSERT_EQ(minus.size(), 1);
        ASSERT_EQ(update.size(), 1) << row.current;
        EXPECT_DOUBLE_EQ(plus.at(0).at(0).toDouble(), row.plus) << row.current;
        EXPECT_DOUBLE_EQ(minus.at(0).at(0).toDouble(), row.minus) << row.current;
        EXPECT_DOUBLE_EQ(update.at(0).at(0).toDouble(), row.update) << row.current;
        // The stepper never changes the value itself.
        EXPECT_DOUBLE_EQ(scale->property("currentValue").toDouble(), row.current);
    }
}

// Each button keeps the width and height from its own record in every layout, including an
// unrecognised layout name.
TEST(VXCustomForm, ButtonsTakeTheirRecordSizeInEveryLayout)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        Item {
        Component { id: field; Rectangle { height: 30 } }
        VXCustomForm {
            objectName: "form"
            width: 400
            contentData: [field, field]
            buttonModel: [
                { text: "Cancel", action: "cancel", width: 90, height: 32 },
                { text: "OK", action: "ok", width: 120, height: 40, inputType: "primary" },
                { text: "More", width: 60, height: 24 }
            ]
        }
        })", QSize(420, 400));
    // Buttons are named from their action, or from their index when the record has no action, as
    // with form_btn_2.
    ASSERT_NE(root, nullptr);
    QObject *form = named(harness, QStringLiteral("form"));
    ASSERT_NE(form, nullptr);
    // Two fields with spacing, then the middle spacing.
    const QPointF first = named(harness, QStringLiteral("form_btn_cancel"))->mapToItem(qobject_cast<QQuickItem *>(form), QPointF());
    // 30 + 16 + 30 + 40 = 116.
    EXPECT_DOUBLE_EQ(first.y(), 30 + 16 + 30 + 40);
    QSignalSpy clicked(form, SIGNAL(buttonClicked(QString)));
    for (const char *layout : {"horizontal", "vertical", "grid", "odd"}) {
        form->setProperty("buttonLayout", QString::fromLatin1(layout));
        // settle lets the layout change take effect before sizes and positions are read.
        harness.settle();
        const struct
        {
            const char *name;
            QSizeF size;
        } buttons[] = {{"form_btn_cancel", {90, 32}}, {"form_btn_ok", {120, 40}}, {"form_btn_2", {60, 24}}};
        for (const auto &b : buttons) {
            QQuickItem *button = named(harness, QString::fromLatin1(b.name));
            ASSERT_NE(button, nullptr) << b.name;
            EXPECT_EQ(button->size(), b.size) << layout << " " << b.name;
        }
        // Only the vertical layout puts cancel above ok. Every other layout, including grid and
        // "odd", keeps the two on one row.
        const bool vertical = QLatin1String(layout) == QLatin1String("vertical");
        QQuickItem *cancel = named(harness, QStringLiteral("form_btn_cancel"));
        QQuickItem *ok = named(harness, QStringLiteral("form_btn_ok"));
        const QPointF a = cancel->mapToItem(nullptr, QPointF());
        const QPointF b = ok->mapToItem(nullptr, QPointF());
        EXPECT_EQ(vertical, a.y() < b.y()) << layout;
        // One is added to both sides because qFuzzyCompare cannot compare against zero.
        EXPECT_EQ(!vertical, qFuzzyCompare(a.y() + 1, b.y() + 1)) << layout;
        EXPECT_EQ(plain(cancel->property("inputTextType")).toString(), QStringLiteral("Title3"));
    }
    // A click reports the record's action string, not its label.
    harness.click(named(harness, QStringLiteral("form_btn_ok")));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("ok"));
}

// The bar width is 22 px scaled by the percentage, but never below 1 px: 0 gives 1, 11 gives 2.42,
// and 100 gives 22. The colour is red up to 10, amber from 11 to 40, and green above 40.
TEST(VXBatteryLevel, BarWidthAndColourByLevel)
{
    QmlHarness harness;
    QObject *battery = harness.load(R"(
        import QtQuick
        import VXCombinationComponents
        VXBatteryLevel { objectName: "battery" })");
    ASSERT_NE(battery, nullptr);
    QObject *colours = harness.singleton("Theme", "Color");
    const QColor red = tavro::test::tokenOf(colours, QStringLiteral("functional.danger.c2")).value<QColor>();
    const QColor green = tavro::test::tokenOf(colours, QStringLiteral("functional.success.c2")).value<QColor>();
    // Amber is a fixed colour rather than a theme token.
    const QColor amber(QStringLiteral("#FFB41F"));
    const struct
    {
        double percent;
        double width;
        QColor colour;
    } rows[] = {{0, 1, red}, {10, 2.2, red}, {11, 2.42, amber}, {40, 8.8, amber}, {41, 9.02, green}, {100, 22, green}};
    QQuickItem *level = named(harness, QStringLiteral("battery_level"));
    ASSERT_NE(level, nullptr);
    for (const auto &row : rows) {
        battery->setProperty("inputVal", row.percent);
        EXPECT_NEAR(level->width(), row.width, 1e-9) << row.percent;
        // argb makes colours compare by value, whatever their colour spec.
        EXPECT_EQ(tavro::test::argb(level->property("color").value<QColor>()), tavro::test::argb(row.colour)) << row.percent;
    }
}
