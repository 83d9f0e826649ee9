// Readability as drawn: the program's pages, loaded over every object
// start-up publishes, in the light and the dark theme, each visible text
// measured against the ground it is drawn on in the window's picture (and
// in the picture of every popup window open over it). Normal text reaches
// 4.5:1, large text 3:1; a pair that stays below by design is listed here
// with its reason.

#include "viewmodel/DeviceListVMSupport.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "DrawnContrast.h"
#include "support/QmlHarness.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

using namespace tavro::test;

namespace {

const bool kOnDisplay = useDisplayWhenThereIsOne();

struct Page
{
    const char *name;
    const char *url;
    int width;
    int height;
    // Initial properties, as a QML object literal.
    const char *properties;
};

const Page kPages[] = {
    {"MainWindowDevicePage", "qrc:/qml/Page/Main.qml", 1440, 760, ""},
    {"GalleryText", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 0}"},
    {"GalleryButtons", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 1}"},
    {"GallerySwitch", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 2}"},
    {"GalleryShapes", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 3}"},
    {"GalleryDisplays", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 4}"},
    {"GalleryControls", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 6}"},
    {"GalleryCards", "qrc:/qml/Demo/Main.qml", 1100, 800, "{currentPage: 7}"},
    {"ColorGradingSimpleLook", "qrc:/qml/Demo/ColorGradingShotsPage.qml", 416, 900,
     "{view: 'simple', favorites: ['#FF8040', '#4080C0'], filter: 3}"},
    {"ColorGrading", "qrc:/qml/Demo/ColorGradingShotsPage.qml", 416, 900, "{view: 'tabbed'}"},
    {"OutputPanelLive", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, "{tab: 'live', targets: 2}"},
    {"OutputPanelAudio", "qrc:/qml/Demo/OutputPanelShotsPage.qml", 1000, 272, "{tab: 'audio'}"},
};

// Texts that stay below their target by design, by the text they show (its
// beginning). Besides these, every label of a disabled control.
struct Exemption
{
    const char *text;
    const char *reason;
};
const char *const kDisabled = "a disabled control's label is dimmed to say that it cannot be used";
const Exemption kBelowByDesign[] = {
    {"disable", "the gallery's sample of the button type that looks unavailable"},
    {"Resend ", "the send-again link while its countdown runs cannot be used, and is dimmed as a disabled one"},
    // The grid's cells are plain red; no page uses the grid.
    {"one", "the gallery's sample words on the grid's red cells"},
    {"two", "the gallery's sample words on the grid's red cells"},
    {"three", "the gallery's sample words on the grid's red cells"},
    {"four", "the gallery's sample words on the grid's red cells"},
};

const char *exemptionFor(const QString &text)
{
    for (const Exemption &e : kBelowByDesign) {
        const QLatin1String start(e.text);
        if (start.endsWith(QLatin1Char(' ')) ? text.startsWith(start) : text == start)
            return e.reason;
    }
    return nullptr;
}

class DrawnContrast : public ::testing::TestWithParam<std::tuple<Page, int>>
{
protected:
    void SetUp() override
    {
        if (!kOnDisplay)
            GTEST_SKIP() << "needs a display";
        device_list_test::startBareRegistry();
        lifecycle::registerPreviewItemTypes();
        publisher = std::make_unique<QmlPublisher>(harness.engine(), nullptr);
        publishToQml(*publisher);
        LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::English);
        global = publisher->publishedAs<GlobalViewModel>(QStringLiteral("cppGlobalViewModel"));
        ASSERT_NE(global, nullptr);
    }

    void TearDown() override
    {
        if (!kOnDisplay)
            return;
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        ASSERT_TRUE(blockingTaskPool().waitForDone(10000));
    }

    QmlHarness harness;
    std::unique_ptr<QmlPublisher> publisher;
    GlobalViewModel *global = nullptr;
};

TEST_P(DrawnContrast, EveryTextReadsOnTheGroundItIsDrawnOn)
{
    const Page &page = std::get<0>(GetParam());
    global->setProperty("themeModeId", std::get<1>(GetParam()));
    const QSize size(page.width, page.height);
    QString qml = QStringLiteral("import QtQuick\nItem {\n    Loader {\n        anchors.fill: parent\n"
                                 "        Component.onCompleted: setSource(\"%1\", %2)\n    }\n}\n")
                      .arg(QLatin1String(page.url), *page.properties ? QLatin1String(page.properties)
                                                                     : QLatin1String("{}"));
    if (QLatin1String(page.url).endsWith(QLatin1String("Page/Main.qml")))
        ASSERT_NE(harness.loadUrl(QUrl(QLatin1String(page.url)), size), nullptr);
    else
        ASSERT_NE(harness.load(qml.toUtf8(), size), nullptr);
    // Pictures load asynchronously; the first frames of the pages' own
    // transitions settle.
    const QDeadlineTimer settled(1500);
    while (!settled.hasExpired())
        harness.settle();

    int measured = 0;
    for (QWindow *shown : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(shown);
        if (!window || !window->isVisible() || !window->isExposed())
            continue;
        for (const DrawnText &text : measureDrawnTexts(window, [this] { harness.settle(); })) {
            if (!text.drawn)
                continue;
            ++measured;
            const QString shownText = text.item->property("text").toString();
            const double least = text.large ? kLargeTextContrast : kNormalTextContrast;
            const QRectF at = text.item->mapRectToScene(QRectF(0, 0, text.item->width(), text.item->height()));
            const QString what = QStringLiteral("\"%1\" (%2 at %3,%4 in %5) %6 on %7: %8")
                                     .arg(shownText.left(40), text.item->objectName())
                                     .arg(at.x())
                                     .arg(at.y())
                                     .arg(window->objectName(), text.text.name(), text.ground.name())
                                     .arg(text.ratio, 0, 'f', 2);
            if (text.ratio >= least)
                continue;
            const char *reason = text.item->isEnabled() ? exemptionFor(shownText) : kDisabled;
            if (reason) {
                std::printf("below by design: %s (%s)\n", qPrintable(what), reason);
                continue;
            }
            ADD_FAILURE() << qPrintable(what) << ", needs " << least;
        }
    }
    EXPECT_GT(measured, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, DrawnContrast, ::testing::Combine(::testing::ValuesIn(kPages), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<Page, int>> &info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == 1 ? "Dark" : "Light");
                         });

} // namespace
