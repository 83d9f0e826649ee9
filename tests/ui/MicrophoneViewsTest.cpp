// The microphone section of the device options in a real engine with the
// program's QML: over recording stand-ins of the view models for what the
// views show and call, and over the real microphone view model down to a
// simulated camera's sound card for metering and mute.

#include "UiTestSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/device/VXDeviceViewController.h"
#include "app/code/model/device/UacManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/DeviceMicInfoVM.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "support/DeviceControlBed.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::DeviceControlBed;
using tavro::test::LogCapture;
using tavro::test::plain;
using tavro::test::QmlHarness;

namespace {

// The highlight is a shader effect, which the software renderer of the
// offscreen platform leaves out: on a display (Xvfb in the suite) it is
// drawn with OpenGL. Chosen before the application starts.
const bool kOnDisplay = tavro::test::useDisplayWhenThereIsOne();

constexpr int kWaitMs = 10000;

const QString kGrayIcon = QStringLiteral("res2/data/image/icon/mic/gray.svg");
const QString kMutedIcon = QStringLiteral("res2/data/image/icon/mic/muted.svg");

// The microphone view model as the views see it: settable state, recorded
// calls.
class MicStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList deviceMicOptions MEMBER deviceMicOptions NOTIFY deviceMicOptionsChanged)
    Q_PROPERTY(QVariantMap deviceMicInfo MEMBER deviceMicInfo NOTIFY deviceMicInfoChanged)
    Q_PROPERTY(int micLevel MEMBER micLevel NOTIFY micLevelChanged)

public:
    Q_INVOKABLE void setAudioPanelVisible(QObject *panel, bool visible)
    {
        calls.append(QStringLiteral("setAudioPanelVisible(%1,%2)")
                         .arg(panel ? panel->objectName() : QStringLiteral("null"))
                         .arg(visible));
    }
    Q_INVOKABLE void toggleMicIsMute(const QString &key) { calls.append(QStringLiteral("toggleMicIsMute(%1)").arg(key)); }
    Q_INVOKABLE void changeDeviceMicGain(const QString &key, float val)
    {
        calls.append(QStringLiteral("changeDeviceMicGain(%1,%2)").arg(key).arg(val));
    }
    Q_INVOKABLE void changeDeviceVolume(const QString &key, int val)
    {
        calls.append(QStringLiteral("changeDeviceVolume(%1,%2)").arg(key).arg(val));
    }
    Q_INVOKABLE void changeIsAutoGain(const QString &key, bool on)
    {
        calls.append(QStringLiteral("changeIsAutoGain(%1,%2)").arg(key).arg(on));
    }
    Q_INVOKABLE void changeActiveDeviceMic(const QString &key, int type)
    {
        calls.append(QStringLiteral("changeActiveDeviceMic(%1,%2)").arg(key).arg(type));
    }

    void setInfo(const QVariantMap &info)
    {
        deviceMicInfo = info;
        emit deviceMicInfoChanged();
    }
    void setLevel(int level)
    {
        micLevel = level;
        emit micLevelChanged();
    }
    void setOptions(const QVariantList &options)
    {
        deviceMicOptions = options;
        emit deviceMicOptionsChanged();
    }

    QVariantList deviceMicOptions;
    QVariantMap deviceMicInfo;
    int micLevel = 0;
    QStringList calls;

signals:
    void deviceMicOptionsChanged();
    void deviceMicInfoChanged();
    void micLevelChanged();
};

// The option view model's share of the wireless view: the gain range and
// the audio modes of the contained noise-reduction row.
class GainRangeStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float wirelessGainMin MEMBER wirelessGainMin NOTIFY rangeChanged)
    Q_PROPERTY(float wirelessGainMax MEMBER wirelessGainMax NOTIFY rangeChanged)
    Q_PROPERTY(QVariantList denoiseModeOptions MEMBER denoiseModeOptions CONSTANT)

public:
    Q_INVOKABLE void changeMusicMode(const QString &, const QVariant &) {}

    float wirelessGainMin = -12;
    float wirelessGainMax = 12;
    QVariantList denoiseModeOptions{QVariantMap{{"label", "Off"}, {"value", 0}}};

signals:
    void rangeChanged();
};

QString iconOf(QmlHarness &harness)
{
    return harness.property(QStringLiteral("btn_mute_toggle_icon"), "source").toUrl().toString();
}

// Whether a pixel is the success colour's green rather than the icon's
// grey.
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > qRed(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 30;
}

bool isGrey(QRgb pixel)
{
    return qAbs(qRed(pixel) - qGreen(pixel)) < 24 && qAbs(qBlue(pixel) - qGreen(pixel)) < 24 && qGreen(pixel) < 220;
}

class MicrophoneViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness.setContextProperty(QStringLiteral("deviceMicInfoVM"), &mic);
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), &range);
    }

    QObject *load(const char *view)
    {
        QObject *loaded = harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + view + " { width: 400 }");
        mic.calls.clear();
        return loaded;
    }

    // The level box after its animation, in the icon's 20 by 20 units.
    QRectF settledLevelBox(qreal expectedHeight)
    {
        QQuickItem *box = harness.item(QStringLiteral("btn_mute_toggle_level"));
        if (!box)
            return {};
        EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(box->height() + 1, expectedHeight + 1); }, kWaitMs))
            << box->height() << " for " << expectedHeight;
        return QRectF(box->x(), box->y(), box->width(), box->height());
    }

    MicStandIn mic;
    GainRangeStandIn range;
    QmlHarness harness;
};

} // namespace

TEST_F(MicrophoneViews, MuteButtonFillsTheHeadWithTheLevelUnlessMuted)
{
    ASSERT_TRUE(load("MuteBtn"));
    // No microphone record: unmuted, silent.
    EXPECT_TRUE(iconOf(harness).endsWith(kGrayIcon));

    const struct
    {
        bool muted;
        int level;
        const QString &icon;
        bool highlighted;
        QRectF box;
    } cases[] = {
        // The head spans x 6.25 to 13.75 and y 0.42 to 12.92 of 20.
        {false, 100, kGrayIcon, true, QRectF(6.25, 12.9219 - 12.5, 7.5, 12.5)},
        {false, 40, kGrayIcon, true, QRectF(6.25, 12.9219 - 5, 7.5, 5)},
        {false, 0, kGrayIcon, true, QRectF(6.25, 12.9219, 7.5, 0)},
        {true, 100, kMutedIcon, false, QRectF(6.25, 12.9219 - 12.5, 7.5, 12.5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.muted << " " << c.level);
        mic.setInfo({{"isMute", c.muted}});
        mic.setLevel(c.level);
        EXPECT_TRUE(iconOf(harness).endsWith(c.icon));
        EXPECT_EQ(harness.item(QStringLiteral("btn_mute_toggle_highlight"))->isVisible(), c.highlighted);
        const QRectF box = settledLevelBox(c.box.height());
        EXPECT_NEAR(box.x(), c.box.x(), 1e-3);
        EXPECT_NEAR(box.y(), c.box.y(), 1e-3);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-3);
        EXPECT_NEAR(box.height(), c.box.height(), 1e-3);
    }

    auto *button = harness.item(QStringLiteral("btn_mute_toggle"));
    harness.click(button);
    EXPECT_EQ(mic.calls, QStringList{"toggleMicIsMute()"});
}

TEST_F(MicrophoneViews, TheHighlightIsDrawnInsideTheHeadOnly)
{
    ASSERT_TRUE(load("MuteBtn"));
    if (!kOnDisplay || harness.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        GTEST_SKIP() << "no renderer for shader effects";
    auto *highlight = harness.item(QStringLiteral("btn_mute_toggle_highlight"));
    ASSERT_NE(highlight, nullptr);
    // Points of the icon: the head near its bottom and near its top, and
    // the stand beside the head at the head's lower half.
    const QPointF lowHead(10, 11.5);
    const QPointF highHead(10, 2.5);
    const QPointF stand(16.25, 8.9);
    const auto pixelAt = [&](const QImage &image, QPointF at) {
        const QPointF scene = highlight->mapToScene(at) * image.devicePixelRatio();
        return image.pixel(scene.toPoint());
    };

    // Half the level: the lower half of the head is green, its top and the
    // stand stay grey.
    mic.setLevel(50);
    settledLevelBox(6.25);
    QImage image = harness.window()->grabWindow();
    EXPECT_TRUE(isGreen(pixelAt(image, lowHead))) << qPrintable(QColor(pixelAt(image, lowHead)).name());
    EXPECT_TRUE(isGrey(pixelAt(image, highHead))) << qPrintable(QColor(pixelAt(image, highHead)).name());
    EXPECT_TRUE(isGrey(pixelAt(image, stand))) << qPrintable(QColor(pixelAt(image, stand)).name());

    // Muted at full level: no green anywhere in the head.
    mic.setLevel(100);
    mic.setInfo({{"isMute", true}});
    settledLevelBox(12.5);
    image = harness.window()->grabWindow();
    EXPECT_FALSE(isGreen(pixelAt(image, lowHead)));
    EXPECT_FALSE(isGreen(pixelAt(image, highHead)));
}

TEST_F(MicrophoneViews, WirelessViewShowsTheActiveMicrophoneAndSendsTheGain)
{
    LogCapture log;
    ASSERT_TRUE(load("MicrophoneWireless"));
    EXPECT_NE(harness.find(QStringLiteral("comp_denoise_mode")), nullptr);
    EXPECT_NE(harness.find(QStringLiteral("comp_mic_mute")), nullptr);
    QObject *slider = harness.find(QStringLiteral("slider_microphone_wireless_gain"));
    ASSERT_NE(slider, nullptr);

    // Nothing reported: an unmuted button, the slider at 0 in the range, no
    // input label.
    EXPECT_TRUE(iconOf(harness).endsWith(kGrayIcon));
    EXPECT_EQ(slider->property("fromValue").toDouble(), -12);
    EXPECT_EQ(slider->property("toValue").toDouble(), 12);
    EXPECT_EQ(slider->property("currentValue").toDouble(), 0);
    EXPECT_EQ(harness.property(QStringLiteral("text_microphone_wireless_input"), "text").toString(), QString());

    // A reported type without choices shows nothing; with them, its label.
    mic.setInfo({{"deviceMicType", 2}, {"deviceMicGain", 4}});
    EXPECT_EQ(harness.property(QStringLiteral("text_microphone_wireless_input"), "text").toString(), QString());
    mic.setOptions({QVariantMap{{"value", 1}, {"label", "Built-in Mic"}},
                    QVariantMap{{"value", 2}, {"label", "External Mic"}}});
    EXPECT_EQ(harness.property(QStringLiteral("text_microphone_wireless_input"), "text").toString(),
              QStringLiteral("External Mic"));
    EXPECT_EQ(slider->property("currentValue").toDouble(), 4);
    range.wirelessGainMin = -3;
    range.wirelessGainMax = 3;
    emit range.rangeChanged();
    EXPECT_EQ(slider->property("fromValue").toDouble(), -3);
    EXPECT_EQ(slider->property("toValue").toDouble(), 3);

    // Moving the slider sends its value; the view follows the device.
    QMetaObject::invokeMethod(slider, "valueChanged", Q_ARG(double, 2));
    EXPECT_EQ(mic.calls, QStringList{"changeDeviceMicGain(,2)"});
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("[MicrophoneWireless] 滑块值变化: {\"newValue\":2}")), 1);
    mic.setInfo({{"deviceMicType", 1}, {"deviceMicGain", 2}});
    EXPECT_EQ(slider->property("currentValue").toDouble(), 2);
    EXPECT_EQ(harness.property(QStringLiteral("text_microphone_wireless_input"), "text").toString(),
              QStringLiteral("Built-in Mic"));

    // The automatic-gain row is never shown and its switch sends nothing.
    mic.calls.clear();
    mic.setInfo({{"isAutoGain", true}});
    auto *agcRow = harness.item(QStringLiteral("row_microphone_wireless_agc"));
    ASSERT_NE(agcRow, nullptr);
    EXPECT_FALSE(agcRow->isVisible());
    QObject *agc = harness.find(QStringLiteral("switch_microphone_wireless_agc"));
    ASSERT_NE(agc, nullptr);
    EXPECT_TRUE(agc->property("checked").toBool());
    QMetaObject::invokeMethod(agc, "toggled", Q_ARG(bool, false));
    EXPECT_TRUE(mic.calls.isEmpty());
}

TEST_F(MicrophoneViews, VolumeShowsAndSendsPercent)
{
    ASSERT_TRUE(load("Volume"));
    QObject *slider = harness.find(QStringLiteral("slider_volume_level"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->property("fromValue").toDouble(), 0);
    EXPECT_EQ(slider->property("toValue").toDouble(), 100);
    EXPECT_EQ(slider->property("currentValue").toDouble(), 0);
    EXPECT_NE(harness.find(QStringLiteral("btn_mute_toggle")), nullptr);
    // The volume row is no microphone panel: it leaves metering alone.
    EXPECT_TRUE(mic.calls.isEmpty());

    mic.setInfo({{"deviceVolume", 0.25}});
    EXPECT_EQ(slider->property("currentValue").toDouble(), 25);
    QMetaObject::invokeMethod(slider, "valueChanged", Q_ARG(double, 80));
    EXPECT_EQ(mic.calls, QStringList{"changeDeviceVolume(,80)"});
}

TEST_F(MicrophoneViews, PanelsReportTheirVisibilityFromCreationToDestruction)
{
    // Created hidden, shown, hidden, destroyed while shown.
    QObject *view = harness.load(R"(
        import QtQuick
        import DeviceOpt
        Item {
            property alias panelShown: panel.visible
            MicMute { id: panel; visible: false }
        })");
    ASSERT_NE(view, nullptr);
    view->setProperty("panelShown", true);
    view->setProperty("panelShown", false);
    view->setProperty("panelShown", true);
    harness.load("import QtQuick\nItem {}");
    // A repeated report changes nothing in the view model; what counts is
    // that every state reaches it, the last one being hidden.
    QStringList transitions;
    for (const QString &call : std::as_const(mic.calls)) {
        if (transitions.isEmpty() || transitions.last() != call)
            transitions.append(call);
    }
    EXPECT_EQ(transitions, QStringList({"setAudioPanelVisible(comp_mic_mute,0)", "setAudioPanelVisible(comp_mic_mute,1)",
                                        "setAudioPanelVisible(comp_mic_mute,0)", "setAudioPanelVisible(comp_mic_mute,1)",
                                        "setAudioPanelVisible(comp_mic_mute,0)"}));
}

// Each test's camera is the controlled device only while no earlier test's
// camera is still plugged in.
class MicrophoneViewsOnADevice : public ::testing::Test
{
protected:
    void TearDown() override { DeviceControlBed::instance().unplugAll(); }
};

// Every microphone view over the real view models: before any camera, then
// with a simulated wireless-type camera on USB as the controlled device.
TEST_F(MicrophoneViewsOnADevice, EveryViewLoadsWithoutAndWithACamera)
{
    DeviceControlBed &bed = DeviceControlBed::instance();
    DeviceMicInfoVM mic;
    PtzDeviceOptVM options;
    DeviceInfoVM info;
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("deviceMicInfoVM"), &mic);
    harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), &options);
    harness.setContextProperty(QStringLiteral("deviceInfoVM"), &info);
    const char *views[] = {"MicMute", "MuteBtn", "MicrophoneWired", "Volume", "MicrophoneWireless"};
    const auto loadEach = [&] {
        for (const char *view : views) {
            SCOPED_TRACE(view);
            EXPECT_NE(harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + view + " { width: 400 }"),
                      nullptr);
        }
    };
    loadEach();

    const DeviceControlBed::Camera camera = bed.add(0xDD, "MICALL");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return VideoDeviceManage::getInstance()->getControlledDeviceKey() == camera.key; }, kWaitMs));
    UacManage::getInstance()->initUac(camera.key, camera.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mic.deviceMicInfo().contains("isMute"); }, kWaitMs));
    EXPECT_EQ(mic.deviceMicOptions().size(), 2);
    loadEach();
    // The last one, the wireless view, shows the gain the sound card reports.
    QObject *gain = harness.find(QStringLiteral("slider_microphone_wireless_gain"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->property("currentValue").toDouble(), mic.deviceMicInfo().value("deviceMicGain").toDouble());
}

// The wired view over the real microphone view model, the registry and the
// USB-audio control of a camera whose microphone is a card of the fake
// mixer.
TEST_F(MicrophoneViewsOnADevice, MeteringFollowsThePanelAndTheButtonMutesTheSoundCard)
{
    DeviceControlBed &bed = DeviceControlBed::instance();
    DeviceMicInfoVM vm;
    const DeviceControlBed::Camera camera = bed.add(0xFC, "MICVIEW");
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry->getControlledDeviceKey() == camera.key; }, kWaitMs));
    UacManage::getInstance()->initUac(camera.key, camera.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.deviceMicInfo().contains("isMute"); }, kWaitMs));
    ASSERT_FALSE(vm.deviceMicInfo().value("isMute").toBool());
    const quint32 micIndex = VXDeviceViewController::getMicIndexByDeviceIndex(camera.index);
    ASSERT_NE(micIndex, 0u);
    VXDeviceViewController *controller = VXDeviceViewController::getInstance();

    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("deviceMicInfoVM"), &vm);
    QObject *view = harness.load(R"(
        import QtQuick
        import DeviceOpt
        MicrophoneWired { width: 400 })");
    ASSERT_NE(view, nullptr);
    auto *panel = harness.item(QStringLiteral("comp_mic_mute"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(controller->getAudioSetDialogVisible());

    // The capturer's level of the camera's microphone reaches the button.
    emit VXGlobalSignalSlot::getInstance()->sigVolumeChanged(micIndex, 80, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.micLevel() == 80; }, kWaitMs));
    QQuickItem *box = harness.item(QStringLiteral("btn_mute_toggle_level"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(box->height(), 10.0); }, kWaitMs)) << box->height();

    // Hidden without being destroyed: metering stops and the level drops;
    // shown again: it restarts.
    panel->setVisible(false);
    EXPECT_FALSE(controller->getAudioSetDialogVisible());
    EXPECT_EQ(vm.micLevel(), 0);
    panel->setVisible(true);
    EXPECT_TRUE(controller->getAudioSetDialogVisible());

    // The button mutes the sound card, and shows the muted microphone once
    // the device has answered.
    harness.click(harness.item(QStringLiteral("btn_mute_toggle")));
    EXPECT_EQ(bed.mixer().element(camera.micCard).switchOn, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.deviceMicInfo().value("isMute").toBool(); }, kWaitMs));
    EXPECT_TRUE(iconOf(harness).endsWith(kMutedIcon));
    EXPECT_FALSE(harness.item(QStringLiteral("btn_mute_toggle_highlight"))->isVisible());

    // Unloaded: the last panel is gone.
    harness.load("import QtQuick\nItem {}");
    EXPECT_FALSE(controller->getAudioSetDialogVisible());
}

#include "MicrophoneViewsTest.moc"
