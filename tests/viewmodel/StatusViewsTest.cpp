// The two status views in the QML harness over the real view models: what
// they show for nothing known, for given figures, and how they colour them.

#include "app/code/view_model/LatencyStatus/LatencyStatusVM.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "app/code/view_model/NetworkStatus/NetworkStatusVM.h"
#include "support/FakeClock.h"
#include "support/QmlHarness.h"
#include "ui/CompositorStandIn.h"
#include "ui/UiTestSupport.h"

#include <QColor>
#include <QQuickItem>
#include <QRegularExpression>

#include <gtest/gtest.h>

using tavro::test::FakeClock;
using tavro::test::QmlHarness;

namespace {

const QUrl kLatencyView(QStringLiteral("qrc:/qml/Page/LatencyStatus.qml"));
const QUrl kNetworkView(QStringLiteral("qrc:/qml/Page/NetworkStatus.qml"));

// The expected colours are in the lowercase #rrggbb form that QColor::name() returns, so they
// compare as plain strings; every grading check in this file goes through these constants.
const QString kGood = QStringLiteral("#46d17a");
const QString kWarn = QStringLiteral("#ff5a5a");
const QString kIdle = QStringLiteral("#5a6b7a");
const QString kValue = QStringLiteral("#e6eef5");
const QString kCaution = QStringLiteral("#e8b84b");

QString text(const QmlHarness &harness, const char *name)
{
    return harness.property(QString::fromLatin1(name), "text").toString();
}

QString colour(const QmlHarness &harness, const char *name)
{
    // QColor::name() drops the alpha channel, so only the RGB part of a colour is compared here.
    return harness.property(QString::fromLatin1(name), "color").value<QColor>().name();
}

QQuickItem *stageRow(QObject *repeater, int index)
{
    QQuickItem *item = nullptr;
    // Calls the QML Repeater's itemAt; item stays null when the call fails, and itemAt itself
    // gives null for an index that has no delegate.
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

// The texts of a stage row, name first.
QStringList cells(QQuickItem *row)
{
    QStringList result;
    for (QQuickItem *child : row->childItems())
        result << child->property("text").toString();
    return result;
}

} // namespace

TEST(LatencyStatusView, ShowsDashesForNothingKnownAndGradesTheFigures)
{
    FakeClock clock;
    LatencyTracker::getInstance().setEnabled(true);
    LatencyStatusVM *vm = LatencyStatusVM::getInstance();
    // The view model is filled before the view loads, so the repeater starts with one delegate per
    // tracker stage, which the count check below relies on.
    vm->refresh();

    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("latencyVM"), vm);
    ASSERT_NE(harness.loadUrl(kLatencyView), nullptr);
    EXPECT_DOUBLE_EQ(harness.rootItem()->property("ui").toDouble(), 1.5); // no scale given

    // No camera, no monitor: dashes in the idle colour.
    EXPECT_EQ(text(harness, "endToEnd"), "0.0 ms");
    // No skew has been marked valid yet, so the lip-sync line shows a dash.
    EXPECT_EQ(text(harness, "lipSync"), "-");
    EXPECT_EQ(colour(harness, "lipSync"), kIdle);
    EXPECT_EQ(text(harness, "monitor"), QString::fromUtf8("未开启"));
    EXPECT_EQ(text(harness, "pacer"), "-");
    EXPECT_EQ(text(harness, "decode"), "-");
    EXPECT_EQ(text(harness, "gpu"), "-");
    EXPECT_EQ(text(harness, "engineTick"), "-");
    EXPECT_EQ(colour(harness, "captureDrops"), kGood);
    QObject *repeater = harness.find(QStringLiteral("stageRepeater"));
    ASSERT_NE(repeater, nullptr);
    ASSERT_EQ(repeater->property("count").toInt(), LatencyTracker::kStageCount);
    // Row 12 has no measurements: its name and then a dash in each of the four figure columns; the
    // index needs more than 12 stages to exist.
    const QStringList idleRow = cells(stageRow(repeater, 12));
    EXPECT_EQ(idleRow, QStringList({LatencyTracker::stageName(12), "-", "-", "-", "-"}));

    // A skew of 50 ms is a caution, 95 a warning, a late sound is not graded.
    vm->setEndToEndMs(150.0);
    vm->setAudioMixMs(80.0);
    vm->setAudioSinkMs(20.0);
    vm->setAudioTotalMs(100.0);
    vm->setAvSkewMs(50.0);
    vm->setAvSkewValid(true);
    // A positive skew is shown as the picture lagging. The monitor line gives the total first and
    // then the mix and sink figures, each with one decimal.
    EXPECT_EQ(text(harness, "lipSync"), QString::fromUtf8("画面落后 50.0 ms"));
    EXPECT_EQ(colour(harness, "lipSync"), kCaution);
    EXPECT_EQ(text(harness, "monitor"), QString::fromUtf8("100.0 ms  (混音 80.0  声卡 20.0)"));
    vm->setAvSkewMs(95.0);
    EXPECT_EQ(colour(harness, "lipSync"), kWarn);
    // The sign picks which side is named as late; a magnitude of 95, which warned for a late
    // picture, stays kGood for late sound.
    vm->setAvSkewMs(-95.0);
    EXPECT_EQ(text(harness, "lipSync"), QString::fromUtf8("声音落后 95.0 ms"));
    EXPECT_EQ(colour(harness, "lipSync"), kGood);

    vm->setPacerDepth(1);
    vm->setPacerFeedMs(33.3);
    vm->setPacerUnderrun(2);
    vm->setPacerUnderrunTotal(7);
    vm->setPacerOverrun(1);
    // The overrun total was never set, so it shows 0 beside the per-second overrun of 1; with
    // underruns and an overrun per second the pacer line is kWarn.
    EXPECT_EQ(text(harness, "pacer"), QString::fromUtf8("喂帧 33.3ms  深度 1  欠载 2/s(总7)  溢出 1/s(总0)"));
    EXPECT_EQ(colour(harness, "pacer"), kWarn);
    // A total with no drops in the current second shows the plain value colour; a nonzero
    // per-second count then turns it into a warning.
    vm->setCaptureDropTotal(4);
    EXPECT_EQ(colour(harness, "captureDrops"), kValue);
    vm->setCaptureDropPerSec(2);
    EXPECT_EQ(text(harness, "captureDrops"), QString::fromUtf8("2/s  (总 4)"));
    EXPECT_EQ(colour(harness, "captureDrops"), kWarn);
    vm->setObsTickFps(30.0);
    vm->setObsTickIntervalMs(33.333333);
    // Rate and interval are shown with two decimals, so 33.333333 becomes 33.33.
    EXPECT_EQ(text(harness, "engineTick"), QString::fromUtf8("30.00 fps  (33.33 ms/拍)"));
    vm->setDecodeMs(15.0);
    EXPECT_EQ(text(harness, "decode"), "15.0 ms");
    EXPECT_EQ(colour(harness, "decode"), kWarn);

    // A slow stage: fps below 28, a long stage and a long gap are warnings.
    QVariantList rows = vm->rows();
    rows[4] = QVariantMap{{"name", LatencyTracker::stageName(4)},
                          {"active", true},
                          {"fps", 25.04},
                          {"latMs", 41.26},
                          {"segMs", 20.0},
                          {"gapAvgMs", 40.4},
                          {"gapMinMs", 30.0},
                          {"gapMaxMs", 50.0},
                          {"frames", 25}};
    vm->setRows(rows);
    QQuickItem *slow = stageRow(repeater, 4);
    // Figures round to one decimal (25.04 to 25.0, 41.26 to 41.3), and the gaps round to whole
    // milliseconds, so 40.4 becomes 40.
    EXPECT_EQ(cells(slow), QStringList({LatencyTracker::stageName(4), "25.0", "41.3", "20.0", "40 / 30 / 50"}));
    const QList<QQuickItem *> items = slow->childItems();
    // Children follow the cell order. The name stays kValue, while fps (25.04), stage time (20.0)
    // and gap (40.4) are warnings; the latency cell's colour is not checked.
    EXPECT_EQ(items.at(0)->property("color").value<QColor>().name(), kValue);
    EXPECT_EQ(items.at(1)->property("color").value<QColor>().name(), kWarn);
    EXPECT_EQ(items.at(3)->property("color").value<QColor>().name(), kWarn);
    EXPECT_EQ(items.at(4)->property("color").value<QColor>().name(), kWarn);
}

TEST(NetworkStatusView, ShowsAnUnknownCameraUntilAFlowReportsAndGradesItsFigures)
{
    NetworkStatusVM *vm = NetworkStatusVM::getInstance();
    QmlHarness harness;
    harness.setContextProperty(QStringLiteral("networkStatusVM"), vm);
    ASSERT_NE(harness.loadUrl(kNetworkView), nullptr);

    // The title shows a question mark while no camera index has been set.
    EXPECT_EQ(text(harness, "title"), QString::fromUtf8("RIST 网络 (cam ?)"));
    EXPECT_EQ(text(harness, "lossRaw"), QString::fromUtf8("原始 0.00%"));
    EXPECT_EQ(colour(harness, "lossRaw"), kGood);
    EXPECT_EQ(colour(harness, "dropLate"), kGood);
    // The clock text must be two-digit groups with one digit after the seconds; the actual text is
    // printed when it does not match.
    EXPECT_TRUE(text(harness, "clock").contains(QRegularExpression(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.\d$)")))
        << text(harness, "clock").toStdString();

    vm->setCamIndex(3);
    vm->setBandwidthKbps(2500.4);
    vm->setLossRawPct(2.0);
    vm->setLossResPct(1.0);
    vm->setJitterRangeMs(200.0);
    vm->setJitterRfcMs(29.96);
    vm->setDropLate(1);
    vm->setRttMs(40);
    vm->setBufMs(120);
    EXPECT_EQ(text(harness, "title"), QString::fromUtf8("RIST 网络 (cam 3)"));
    // Bandwidth shows as whole kbps, so 2500.4 becomes 2500.
    EXPECT_EQ(text(harness, "bandwidth"), "2500 kbps");
    // A raw loss of 2.0 % turns kWarn, while a residual loss of 1.00 % stays kGood.
    EXPECT_EQ(colour(harness, "lossRaw"), kWarn);
    EXPECT_EQ(text(harness, "lossResidual"), QString::fromUtf8("残余 1.00%"));
    EXPECT_EQ(colour(harness, "lossResidual"), kGood);
    EXPECT_EQ(colour(harness, "jitterRange"), kWarn);
    EXPECT_EQ(text(harness, "jitterRfc"), "RFC 30.0ms"); // shown rounded, graded exactly
    EXPECT_EQ(colour(harness, "jitterRfc"), kGood);
    // A single late drop is already a warning, where none was kGood before.
    EXPECT_EQ(colour(harness, "dropLate"), kWarn);
    EXPECT_EQ(text(harness, "delay"), QString::fromUtf8("RTT 40 ms  缓冲 120 ms"));
}

// Without a compositor the see-through corners would show black: both
// frames are square and opaque then, and round and see-through with one.
TEST(StatusViews, WithoutACompositorTheFramesAreSquareAndOpaque)
{
    tavro::test::CompositorStandIn compositor;
    const struct
    {
        QUrl view;
        const char *viewModel;
        QObject *object;
    } views[] = {
        {kLatencyView, "latencyVM", LatencyStatusVM::getInstance()},
        {kNetworkView, "networkStatusVM", NetworkStatusVM::getInstance()},
    };
    // Each view gets its own harness. Compositing is switched back on at the top of each pass
    // because the previous pass ended with it off.
    for (const auto &view : views) {
        SCOPED_TRACE(view.viewModel);
        compositor.setComposited(true);
        QmlHarness harness;
        // The views read the compositor under this context name.
        harness.setContextProperty(QStringLiteral("displayCompositor"), &compositor);
        harness.setContextProperty(QString::fromLatin1(view.viewModel), view.object);
        ASSERT_NE(harness.loadUrl(view.view), nullptr);
        QQuickItem *frame = harness.rootItem();
        EXPECT_DOUBLE_EQ(frame->property("radius").toDouble(), 12.0);
        EXPECT_LT(frame->property("color").value<QColor>().alpha(), 255);
        // The switch happens after loading, so this checks that the frame's radius and colour
        // follow the compositor without a reload.
        compositor.setComposited(false);
        EXPECT_DOUBLE_EQ(frame->property("radius").toDouble(), 0.0);
        EXPECT_EQ(frame->property("color").value<QColor>().alpha(), 255);
    }
}
