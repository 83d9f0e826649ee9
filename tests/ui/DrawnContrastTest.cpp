// Readability as drawn: the program's pages, loaded over every object
// start-up publishes, in the light and the dark theme, each visible text
// measured against the ground it is drawn on in the window's picture (and
// in the picture of every popup window open over it). Normal text reaches
// 4.5:1, large text 3:1; a pair that stays below by design is listed here
// with its reason. Each page shows the texts it is pinned by, so that a page
// that failed to open does not pass as one without texts, and holds no more
// exempt texts than it is pinned to, so that a page that turned mostly
// exempt does not pass either. Live targets stream for real, to a loopback
// RTMP server.

#include "media/MediaOutputTestSupport.h"
#include "viewmodel/DeviceListVMSupport.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/media/VXStreamPusher.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/setting/GlobalSettingInfo.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"

#include "DrawnContrast.h"
#include "ItemLookup.h"
#include "RtmpServer.h"
#include "support/QmlHarness.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tavro::test;

namespace {

const bool kOnDisplay = useDisplayWhenThereIsOne();

// One state of a page to measure.
struct Step
{
    const char *name;
    // A QML expression run in the page's own context (its ids and its
    // root's properties are in reach), or in the context of the file that
    // declares the object named by `within`; none: the page as it is.
    const char *action = nullptr;
    const char *within = nullptr;
    // An item to rest the mouse on afterwards, by object name.
    const char *hover = nullptr;
    // A popup the step opens (after a delay of its own), by object name.
    const char *opens = nullptr;
    // A popup drawn over part of the page in this step, by object name:
    // the page's texts under it and its shadow are excused.
    const char *covers = nullptr;
    // A QML expression, in the same context as the action, that holds once
    // what the step started has come about (a stream that connects).
    const char *until = nullptr;
    // Texts the step must show: each a part of a measured text.
    std::vector<const char *> pins = {};
    // At least this many texts measured.
    int floor = 1;
    // At most this many of them exempt from their target (a disabled
    // control's label, the page behind a dialog, the listed exemptions),
    // whether they reach it or not, so that a step that turns mostly exempt
    // fails.
    int exempt = 0;
};

struct Scene
{
    const char *name;
    // A page by its URL, or the QML of a small page.
    const char *source;
    int width;
    int height;
    // Initial properties of a page given by URL, as a QML object literal.
    const char *properties = "";
    std::vector<Step> steps;
    // A simulated camera of this product type is plugged in and controlled
    // (0: none).
    int camera = 0;
    // A loopback RTMP server runs, with canvas pictures for the streams to
    // it; "%RTMP%" in the properties is its address.
    bool streaming = false;
};

// Product types of the simulated cameras: a wireless camera, and one with
// colour grading and a virtual PTZ.
constexpr int kWirelessCamera = 0xDD;
constexpr int kGradingCamera = 0xFC;

const std::vector<Scene> &scenes()
{
    static const std::vector<Scene> list = {
        {.name = "MainWindowDevicePage",
         .source = "qrc:/qml/Page/Main.qml",
         .width = 1440,
         .height = 760,
         .steps = {{.name = "page", .pins = {"Device", "Creativity"}, .floor = 8}}},
        {.name = "Gallery",
         .source = "qrc:/qml/Demo/Main.qml",
         .width = 1100,
         .height = 800,
         .steps = {{.name = "Text",
                    .action = "currentPage = pageNames.indexOf('Text')",
                    .pins = {"VXText styles", "Title1", "Mixed scripts"},
                    .floor = 10},
                   {.name = "Buttons",
                    .action = "currentPage = pageNames.indexOf('Buttons')",
                    .pins = {"Types", "primary", "danger", "link"},
                    .floor = 10,
                    .exempt = 6},
                   {.name = "Switch",
                    .action = "currentPage = pageNames.indexOf('Switch')",
                    .pins = {"VXSwitch (cppSwitchViewModel)", "First"},
                    .floor = 5},
                   {.name = "Shapes",
                    .action = "currentPage = pageNames.indexOf('Shapes')",
                    .pins = {"Rectangles", "VXBubble"},
                    .floor = 5,
                    .exempt = 4},
                   {.name = "Displays",
                    .action = "currentPage = pageNames.indexOf('Displays')",
                    .pins = {"Pictures", "Beta", "With icon"},
                    .floor = 5},
                   {.name = "Controls",
                    .action = "currentPage = pageNames.indexOf('Controls')",
                    .floor = 10,
                    .exempt = 4},
                   {.name = "Cards", .action = "currentPage = pageNames.indexOf('Cards')", .floor = 10, .exempt = 1}}},
        // A dialog of each kind, an open cascader, an error toast, the
        // menu's gradient entry while hovered.
        {.name = "Overlays",
         .source = "import QtQuick\nimport Theme\nimport \"qrc:/qml/Demo\"\n"
                   "Rectangle { color: VXTheme.layoutBgColor; OverlaysPage { anchors.fill: parent } }",
         .width = 1100,
         .height = 800,
         .steps = {{.name = "page",
                    .pins = {"VXMenu", "Selected", "VXDescriptions", "General", "Actions"},
                    .floor = 12,
                    .exempt = 1},
                   {.name = "hovered gradient entry",
                    .hover = "demoMenu_item_ai_click",
                    .pins = {"Coloured"},
                    .exempt = 1},
                   {.name = "cascader open",
                    .action = "cascader.openPanel()",
                    .within = "demoCascader",
                    .pins = {"Fruit", "Vegetable", "Carrot"},
                    .exempt = 1},
                   {.name = "dialog",
                    .action = "cascader.closePanel(), sampleDialog.open()",
                    .within = "demoCascader",
                    .pins = {"Rename the camera", "Yes", "Cancel"},
                    .exempt = 31},
                   {.name = "simple dialog",
                    .action = "sampleDialog.close(), simpleDialog.open()",
                    .within = "demoCascader",
                    .pins = {"Restore the factory settings of this camera?"},
                    .exempt = 31},
                   {.name = "error toast",
                    .action = "simpleDialog.close(), toast.inputType = 'Error', "
                              "toast.inputIsCustomizeTextByType = true, toast.intputText = 'Error message', "
                              "toast.open()",
                    .within = "demoCascader",
                    .pins = {"Error message"},
                    .exempt = 1}}},
        // The virtual PTZ module of a camera without a pan-tilt head, and
        // its help tooltip open.
        {.name = "VirtualPtz",
         .source = "qrc:/qml/Demo/PreviewShotsPage.qml",
         .width = 416,
         .height = 320,
         .properties = "{view: 'virtualPtz'}",
         .steps = {{.name = "panel", .pins = {"Virtual PTZ", "The view is at 1.0X"}},
                   {.name = "help tooltip",
                    .hover = "icon_virtual_ptz_help",
                    .opens = "tooltip_virtual_ptz_help",
                    .covers = "tooltip_virtual_ptz_help",
                    .pins = {"Zoom in on the preview"},
                    .exempt = 2}},
         .camera = kGradingCamera},
        // The settings dialog on each of its pages, and an entry hovered.
        {.name = "SettingsDialog",
         .source = "qrc:/qml/Demo/GlobalSettingShotsPage.qml",
         .width = 900,
         .height = 700,
         .properties = "{page: 'AspectRatio'}",
         .steps = {{.name = "aspect ratio",
                    .action = "recordVM.recording = false",
                    .pins = {"Aspect Ratio", "Recording", "Live Streaming", "About", "The aspect ratio determines"},
                    .floor = 8},
                   {.name = "recording",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('Recording')",
                    .pins = {"Recording Resolution", "Recording Bitrate"},
                    .floor = 8},
                   {.name = "live streaming",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('LiveStreaming')",
                    .pins = {"Live Resolution", "Live Bitrate"},
                    .floor = 8},
                   {.name = "remote control",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('RemoteControl')",
                    .pins = {"Key Mapping"},
                    .floor = 8},
                   {.name = "language",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('Language')",
                    .pins = {"English", "简体中文", "Português"},
                    .floor = 15},
                   {.name = "feedback",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('Feedback')",
                    .pins = {"Problem Description", "Pictures"},
                    .floor = 8,
                    .exempt = 1},
                   {.name = "appearance",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('Display')",
                    .pins = {"Light mode", "Dark mode"},
                    .floor = 8},
                   {.name = "about",
                    .action = "cppGlobalViewModel.changeActiveSettingMenu('About')",
                    .pins = {"Version: ", "Privacy Policy"},
                    .floor = 8},
                   {.name = "hovered entry",
                    .hover = "item_global_setting_menu_Recording",
                    .pins = {"Privacy Policy"},
                    .floor = 8},
                   // Pages that a recording locks.
                   {.name = "while recording",
                    .action = "recordVM.recording = true",
                    .pins = {"Global settings are unavailable."},
                    .floor = 8,
                    .exempt = 2}}},
        {.name = "KeyMappingDialog",
         .source = "qrc:/qml/Demo/GlobalSettingShotsPage.qml",
         .width = 1000,
         .height = 700,
         .properties = "{keyMapping: true}",
         .steps = {{.name = "dialog", .floor = 6}}},
        // The account dialogs: sign-in, registration and the password reset.
        {.name = "AccountDialogs",
         .source = "qrc:/qml/Demo/AccountShotsPage.qml",
         .width = 900,
         .height = 800,
         .properties = "{dialog: 'login'}",
         .steps = {{.name = "sign-in", .pins = {"Sign Up", "Forgot Password?"}, .floor = 5, .exempt = 1},
                   {.name = "registration",
                    .action = "loginDialog.close(), registerDialog.open()",
                    .floor = 5,
                    .exempt = 2},
                   {.name = "password reset",
                    .action = "registerDialog.close(), forgotPasswordDialog.open()",
                    .floor = 4,
                    .exempt = 2}}},
        // Signed in: the avatar menu, and the profile dialog on each page.
        {.name = "Profile",
         .source = "qrc:/qml/Demo/LayoutShotsPage.qml",
         .width = 1280,
         .height = 800,
         .properties = "{signedIn: true}",
         .steps = {{.name = "avatar menu", .action = "layout.avatarClicked_()", .pins = {"Log Out"}, .floor = 4},
                   {.name = "account",
                    .action = "root.show = 'Account', layout.profileDialog.open(), navigateLater.start()",
                    .floor = 5,
                    .exempt = 4},
                   {.name = "me",
                    .action = "root.show = 'Me', navigateLater.start()",
                    .pins = {"Nick"},
                    .floor = 5,
                    .exempt = 2},
                   {.name = "log out",
                    .action = "root.show = 'Logout', navigateLater.start()",
                    .pins = {"Log Out"},
                    .floor = 3,
                    .exempt = 2}}},
        {.name = "CreativityPage",
         .source = "qrc:/qml/Demo/CreativityShotsPage.qml",
         .width = 1280,
         .height = 860,
         .properties = "{stage: 'creativity'}",
         .steps = {{.name = "page", .pins = {"Creativity"}, .floor = 4, .exempt = 1}}},
        // The device options panel of a wireless camera on each tab, and
        // its dialogs.
        {.name = "DeviceOptions",
         .source = "qrc:/qml/Demo/DeviceOptHost.qml",
         .width = 416,
         .height = 1000,
         .properties = "{sample: ['sd', 'firmware']}",
         .steps = {{.name = "view", .action = "panel.selectedTab_ = 'view'", .floor = 6},
                   {.name = "assistance", .action = "panel.selectedTab_ = 'assistance'", .floor = 6, .exempt = 4},
                   {.name = "status", .action = "panel.selectedTab_ = 'status'", .floor = 6, .exempt = 2},
                   {.name = "upgrade failed",
                    .action = "firmwareUpgradeAbnormalDlg.text = qsTranslate(trContext_, 'UpgradeFaild'), "
                              "firmwareUpgradeAbnormalDlg.open()",
                    .pins = {"Upgrade failed"},
                    .floor = 2,
                    .exempt = 19},
                   {.name = "beta notice",
                    .action = "firmwareUpgradeAbnormalDlg.close(), betaVersionNoticeDlg.open()",
                    .pins = {"Notice"},
                    .floor = 2,
                    .exempt = 16}},
         .camera = kWirelessCamera},
        {.name = "UpdateDialogs",
         .source = "qrc:/qml/Demo/DialogShotsPage.qml",
         .width = 900,
         .height = 700,
         .properties = "{dialog: 'newVersion'}",
         .steps = {{.name = "new version", .pins = {"Version Number: 2.1.0"}, .floor = 3},
                   {.name = "download", .action = "newVersionDialog.close(), downloadDialog.open()", .floor = 2},
                   {.name = "device not supported",
                    .action = "downloadDialog.close(), notSupportDialog.open()",
                    .floor = 2}}},
        // The output panel while a target streams to a loopback server and
        // a recording runs, on each tab.
        {.name = "OutputPanel",
         .source = "qrc:/qml/Demo/OutputPanelShotsPage.qml",
         .width = 1000,
         .height = 272,
         .properties = "{tab: 'live', targets: 2, recording: true, server: '%RTMP%'}",
         // The recording's clock: the page sets one, which the running
         // recorder's first report replaces, on a loaded machine before the
         // texts are measured.
         .steps = {{.name = "live",
                    .action = "beautyFileterVM.beautyEnabled = false",
                    .pins = {"Live", "00:", "Studio server"},
                    .floor = 6},
                   {.name = "target's menu",
                    .action = "moreMenu_.openFor(null, liveVM.liveList[0].id, liveVM.liveList[0].platform)",
                    .within = "comboboxitem_live_remove",
                    .pins = {"Remove"},
                    .floor = 6},
                   {.name = "connecting",
                    .action = "moreMenu_.close(), liveVM.liveList[0].connecting = true",
                    .within = "comboboxitem_live_remove",
                    .pins = {"Loading"},
                    .floor = 6},
                   {.name = "streaming",
                    .action = "sample(1).playing = true",
                    .until = "sample(1).playing && !sample(1).connecting",
                    .pins = {"Stop"},
                    .floor = 6},
                   {.name = "audio", .action = "panel.tabBar.inputSelectedValue = 'audio'", .floor = 4},
                   {.name = "virtual camera", .action = "panel.tabBar.inputSelectedValue = 'vCam'", .floor = 3},
                   {.name = "virtual camera on",
                    .action = "vCameraVM.running = true",
                    .pins = {"Stop Virtualizing"},
                    .floor = 3},
                   // The beauty tool filled with the AI gradient.
                   {.name = "beauty on",
                    .action = "vCameraVM.running = false, beautyFileterVM.beautyEnabled = true",
                    .pins = {"Beauty"},
                    .floor = 3}},
         .streaming = true},
        // A light's two-way choice, one side selected, with the light on.
        {.name = "LightSegments",
         .source = "qrc:/qml/Demo/DeviceOptShotsPage.qml",
         .width = 416,
         .height = 800,
         .properties = "{module: 'DeviceW310QTLight'}",
         .steps = {{.name = "module", .pins = {"Static", "Breathing"}, .floor = 4, .exempt = 1}},
         .camera = kGradingCamera},
        // The SD card's recording quality with its tip bubble open.
        {.name = "SdRecordingQuality",
         .source = "qrc:/qml/Demo/DeviceOptShotsPage.qml",
         .width = 416,
         .height = 600,
         .properties = "{module: 'SDRecordingQty'}",
         .steps = {{.name = "module", .pins = {"Recording Quality"}, .floor = 2, .exempt = 4},
                   {.name = "tip",
                    .hover = "btn_sd_recording_qty_tips",
                    .opens = "popup_sd_recording_qty_tips",
                    .pins = {"Recording quality refers"},
                    .exempt = 4}},
         .camera = kWirelessCamera},
        // The software zoom's steps, the current one marked.
        {.name = "PreviewZoom",
         .source = "qrc:/qml/Demo/PreviewShotsPage.qml",
         .width = 416,
         .height = 400,
         .properties = "{view: 'zoom'}",
         .steps = {{.name = "panel", .pins = {"1x", "2x", "4x"}, .floor = 4}},
         .camera = kGradingCamera},
        {.name = "MiniMode",
         .source = "qrc:/qml/Demo/MiniModeShotsPage.qml",
         .width = 880,
         .height = 150,
         .properties = "{recording: true}",
         .steps = {{.name = "bar", .pins = {"Desk camera", "00:12:34"}, .floor = 2}},
         .camera = kGradingCamera},
        {.name = "MiniLivePopup",
         .source = "import QtQuick\nimport \"qrc:/qml/Demo\"\nMiniLivePopupShotsPage { targets: 3; server: '%RTMP%' }",
         .width = 360,
         .height = 260,
         .steps = {{.name = "popup", .pins = {"Studio server", "Live"}, .floor = 3, .exempt = 1},
                   {.name = "streaming",
                    .action = "sample(0).playing = true",
                    .until = "sample(0).playing && !sample(0).connecting",
                    .pins = {"Stop"},
                    .floor = 3,
                    .exempt = 1}},
         .streaming = true},
        // The notice of a saved file, as a toast.
        {.name = "FileSavedToast",
         .source = "import QtQuick\nimport Theme\nimport Singleton\nimport \"qrc:/qml/Page\"\n"
                   "Rectangle { color: VXTheme.layoutBgColor\n"
                   "    Column { id: toasts; y: 64; anchors.horizontalCenter: parent.horizontalCenter }\n"
                   "    FileSavedNotice { id: notice; inputAutoCloseDelay: 600000 }\n"
                   "    Component.onCompleted: { VXMessageManager.column = toasts; "
                   "notice.show('Pictures/TAVRO STUDIO/Screenshot_0412.png') } }",
         .width = 900,
         .height = 300,
         .steps = {{.name = "toast", .pins = {"Screenshot_0412.png"}, .floor = 2}}},
        // The simple look, and the menu of a favourite colour.
        {.name = "ColorGradingSimpleLook",
         .source = "qrc:/qml/Demo/ColorGradingShotsPage.qml",
         .width = 416,
         .height = 900,
         .properties = "{view: 'simple', favorites: ['#FF8040', '#4080C0'], filter: 3}",
         .steps = {{.name = "look", .floor = 6},
                   {.name = "favourite's menu",
                    .action = "menuPopup.open()",
                    .within = "area_color_grading_favorite_0",
                    .pins = {"Remove"}}}},
        {.name = "ColorGrading",
         .source = "qrc:/qml/Demo/ColorGradingShotsPage.qml",
         .width = 416,
         .height = 900,
         .properties = "{view: 'tabbed'}",
         .steps = {{.name = "tabbed", .floor = 6, .exempt = 1}}},
    };
    return list;
}

// Texts that stay below their target by design, by the text they show.
// Besides these, every label of a disabled control, and the page behind a
// modal dialog's overlay.
struct Exemption
{
    const char *text;
    const char *reason;
};
const char *const kDisabled = "a disabled control's label is dimmed to say that it cannot be used";
const char *const kBehindDialog = "the page behind a modal dialog is dimmed, as only the dialog can be used";
const char *const kUnderPopup = "the page under an open popup and its shadow is not what the user reads then";
const Exemption kBelowByDesign[] = {
    {"disable", "the gallery's sample of the button type that looks unavailable"},
    // The measure takes a text none of whose pixels is fully covered for
    // one under a veil; the design's typeface draws the dash thinner than a
    // pixel. The ratio of its colour is that of the text beside it.
    {"--", "the dash of a value not known: a stroke thinner than a pixel, in the text's own colour"},
    // The grid's cells are plain red; no page uses the grid.
    {"one", "the gallery's sample words on the grid's red cells"},
    {"two", "the gallery's sample words on the grid's red cells"},
    {"three", "the gallery's sample words on the grid's red cells"},
    {"four", "the gallery's sample words on the grid's red cells"},
};

// Whether the text's control is disabled and looks it. A label-type button
// disables itself to take no click but keeps its colours: its text is
// judged as any other.
bool looksDisabled(const QQuickItem *text)
{
    if (text->isEnabled())
        return false;
    // The item that disables itself: the highest of the disabled ones.
    const QQuickItem *disabling = text;
    while (disabling->parentItem() && !disabling->parentItem()->isEnabled())
        disabling = disabling->parentItem();
    return disabling->property("inputType").toString() != QLatin1String("label");
}

const char *exemptionFor(const QString &text)
{
    for (const Exemption &e : kBelowByDesign) {
        if (text == QLatin1String(e.text))
            return e.reason;
    }
    return nullptr;
}

// Every QObject below the given ones.
void allObjects(QObject *object, QList<QObject *> &found)
{
    found.append(object);
    for (QObject *child : object->children())
        allObjects(child, found);
}

// What the shown windows still wait for: a picture or a page that loads,
// a popup that opens, an animation that runs to its end, a timer about to
// open something (a page's own short one-shot), a window that is not
// exposed yet.
QStringList pending(QObject *root)
{
    QStringList waits;
    QList<QObject *> objects;
    if (root)
        allObjects(root, objects);
    for (QWindow *shown : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(shown);
        if (!window || !window->isVisible())
            continue;
        if (!window->isExposed())
            waits << QStringLiteral("window %1 to show").arg(window->objectName());
        allObjects(window->contentItem(), objects);
    }
    for (QObject *object : std::as_const(objects)) {
        if (auto *item = qobject_cast<QQuickItem *>(object); item && !item->isVisible())
            continue;
        const char *kind = nullptr;
        if (object->inherits("QQuickImageBase") || object->inherits("QQuickLoader"))
            kind = object->property("status").toInt() == 2 ? "loading" : nullptr;
        else if (object->inherits("QQuickPopup"))
            kind = object->property("visible").toBool() && !object->property("opened").toBool() ? "opening" : nullptr;
        else if (object->inherits("QQmlTimer"))
            kind = object->property("running").toBool() && !object->property("repeat").toBool()
                           && object->property("interval").toInt() <= 1000
                       ? "timing"
                       : nullptr;
        // Loops of -2: an animation that runs for ever (a spinner).
        else if (object->inherits("QQuickAbstractAnimation"))
            kind = object->property("running").toBool() && object->property("loops").toInt() != -2 ? "running"
                                                                                                     : nullptr;
        if (kind)
            waits << QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(kind), QLatin1String(object->metaObject()->className()),
                              object->objectName());
    }
    return waits;
}

class DrawnContrast : public ::testing::TestWithParam<Scene>
{
protected:
    void SetUp() override
    {
        if (!kOnDisplay)
            GTEST_SKIP() << "needs a display";
        beautyWasOn = BeautyFilterVM::getInstance()->beautyEnabled();
        device_list_test::startBareRegistry();
        lifecycle::registerPreviewItemTypes();
        publisher = std::make_unique<QmlPublisher>(harness.engine(), nullptr);
        publishToQml(*publisher);
        LanguageManagerV2::getInstance()->setCurrentLanguage(LanguageType::English);
        global = publisher->publishedAs<GlobalViewModel>(QStringLiteral("cppGlobalViewModel"));
        ASSERT_NE(global, nullptr);
        if (GetParam().camera != 0)
            plugCamera(GetParam().camera);
        if (GetParam().streaming)
            startStreamingPeers();
    }

    void TearDown() override
    {
        if (!kOnDisplay)
            return;
        harness.load("import QtQuick\nItem {}");
        // What the steps turned on, as it was.
        RecordVM::getInstance()->setRecording(false);
        BeautyFilterVM::getInstance()->setBeautyEnabled(beautyWasOn);
        if (QObject *virtualCamera = publisher ? publisher->publishedAs<QObject>(QStringLiteral("vCameraVM")) : nullptr)
            virtualCamera->setProperty("running", false);
        harness.settle();
        if (rtmp) {
            // The pages stopped their streams as they went.
            VXStreamPusher *pusher = VXMediaController::getInstance()->streamPusher();
            EXPECT_TRUE(QTest::qWaitFor([pusher] { return pusher->getPusherUrls().isEmpty(); }, 10000));
            feeder.reset();
            GlobalSettingManage::getInstance()->updateLiveResolution(liveResolutionBefore, false);
            rtmp.reset();
        }
        ASSERT_TRUE(blockingTaskPool().waitForDone(10000));
    }

    // A loopback RTMP server, and canvas pictures for the streams to it at
    // the live output's size, 360p, which keeps the real-time encode light.
    void startStreamingPeers()
    {
        rtmp = std::make_unique<RtmpServer>();
        ASSERT_TRUE(rtmp->running()) << rtmp->error();
        GlobalSettingManage *settings = GlobalSettingManage::getInstance();
        liveResolutionBefore = settings->getGlobalSettingInfo().liveResolution();
        settings->updateLiveResolution(VideoResolution(5), false);
        VXMediaController *controller = VXMediaController::getInstance();
        feeder = std::make_unique<media::CanvasFeeder>(controller->canvasCapture(),
                                                       controller->streamPusher()->getAudioReceiver(), 640, 360);
    }

    // A camera of the type, plugged in on USB and controlled.
    void plugCamera(int type)
    {
        const QString key = QStringLiteral("sweep_camera_%1").arg(type, 0, 16);
        VideoDeviceInfo camera;
        camera.setDeviceKey(key);
        camera.setDeviceType(DeviceType(type));
        camera.setDeviceName(QStringLiteral("Desk camera"));
        camera.setDeviceImgUrl(QStringLiteral("qrc") + VideoDeviceInfo::deviceImageForType(DeviceType(type)));
        camera.setConnectedType(ConnectedType::USB_CONNECTED);
        camera.setConnectedSta(ConnectedSta::Connected);
        // With its light on, if it has one: the light's settings are
        // disabled while it is off.
        DeviceCtrlConfig config;
        config.fillLightConfig = FillLightConfig();
        config.fillLightConfig->enabled = true;
        camera.setDeviceCtrlConfig(config);
        device_list_test::registry().addVideoDevice(camera);
        device_list_test::control(key);
    }

    // Loads the scene's page in the theme, the mouse off the window; the
    // page's root object.
    QObject *load(const Scene &scene, int theme)
    {
        global->setProperty("themeModeId", theme);
        harness.leave();
        const QSize size(scene.width, scene.height);
        const QString server = rtmp ? QString::fromStdString(rtmp->url("")).chopped(1) : QString();
        const QString source = QString::fromUtf8(scene.source).replace(QLatin1String("%RTMP%"), server);
        const QString properties = QString::fromUtf8(*scene.properties ? scene.properties : "{}")
                                       .replace(QLatin1String("%RTMP%"), server);
        if (source.endsWith(QLatin1String("Page/Main.qml")))
            return harness.loadUrl(QUrl(source), size);
        if (!source.startsWith(QLatin1String("qrc:")))
            return harness.load(source.toUtf8(), size);
        const QString qml = QStringLiteral("import QtQuick\nItem {\n    Loader {\n        objectName: \"sweep_loader\"\n"
                                           "        anchors.fill: parent\n"
                                           "        Component.onCompleted: setSource(\"%1\", %2)\n    }\n}\n")
                                .arg(source, properties);
        if (!harness.load(qml.toUtf8(), size))
            return nullptr;
        auto *loader = harness.item(QStringLiteral("sweep_loader"));
        return loader ? loader->property("item").value<QObject *>() : nullptr;
    }

    // Runs until nothing the pages show waits for anything; fails after a
    // deadline that only a stuck page reaches.
    void waitUntilReady(QObject *page)
    {
        harness.settle();
        const QDeadlineTimer deadline(20000);
        QStringList waits = pending(page);
        while (!waits.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(10);
            harness.settle();
            waits = pending(page);
        }
        EXPECT_TRUE(waits.isEmpty()) << "still waiting for " << qPrintable(waits.join(QStringLiteral(", ")));
        // A layer that an effect draws shows from the frame after its own.
        for (QWindow *shown : QGuiApplication::topLevelWindows()) {
            auto *window = qobject_cast<QQuickWindow *>(shown);
            if (!window || !window->isVisible() || !window->isExposed())
                continue;
            QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
            window->update();
            EXPECT_TRUE(swapped.wait(5000)) << "no frame of " << qPrintable(window->objectName());
        }
        harness.settle();
    }

    // The overlays of the open modal dialogs.
    QList<QQuickItem *> dialogOverlays()
    {
        QList<QQuickItem *> overlays;
        QObject *manager = harness.singleton("Singleton", "VXDialogManager");
        if (!manager)
            return overlays;
        const QJSValue list = manager->property("overlayList_").value<QJSValue>();
        const int length = list.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i) {
            const QJSValue pair = list.property(quint32(i));
            if (auto *overlay = qobject_cast<QQuickItem *>(pair.property(QStringLiteral("overlay")).toQObject()))
                overlays.append(overlay);
        }
        return overlays;
    }

    // The item that draws the popup the step names as covering the page (a
    // popup's background sits in the popup's own item); null for none.
    QQuickItem *coverOf(const Step &step)
    {
        if (!step.covers)
            return nullptr;
        QObject *popup = harness.find(QString::fromLatin1(step.covers));
        if (auto *item = qobject_cast<QQuickItem *>(popup))
            return item;
        auto *background = popup ? popup->property("background").value<QQuickItem *>() : nullptr;
        return background ? background->parentItem() : nullptr;
    }

    // Whether the text is one of the page's that the cover lies on.
    static bool under(QQuickItem *cover, QQuickItem *text)
    {
        if (!cover || cover->window() != text->window() || cover->isAncestorOf(text))
            return false;
        return cover->mapRectToScene(cover->boundingRect()).intersects(text->mapRectToScene(text->boundingRect()));
    }

    // Measures every shown window; the texts measured, and how many of them
    // are exempt from their target (would be excused if below it).
    QStringList measure(const Step &step, int &exempted)
    {
        QStringList seen;
        exempted = 0;
        const QList<QQuickItem *> veils = dialogOverlays();
        QQuickItem *cover = coverOf(step);
        for (QWindow *shown : QGuiApplication::topLevelWindows()) {
            auto *window = qobject_cast<QQuickWindow *>(shown);
            if (!window || !window->isVisible() || !window->isExposed())
                continue;
            for (const DrawnText &text : measureDrawnTexts(window, [this] { harness.settle(); }, veils)) {
                const QString shownText = text.item->property("text").toString();
                // Whether the text would be excused if it fell short, read
                // or not: a count that pixels do not change.
                const char *reason = looksDisabled(text.item)  ? kDisabled
                                     : text.veiled                ? kBehindDialog
                                     : under(cover, text.item)    ? kUnderPopup
                                                                  : exemptionFor(shownText);
                if (text.drawn) {
                    seen << shownText;
                    if (reason)
                        ++exempted;
                }
                const QString shortfall = tavro::test::shortfall(text);
                if (shortfall.isEmpty())
                    continue;
                const QRectF at = text.item->mapRectToScene(QRectF(0, 0, text.item->width(), text.item->height()));
                const QString what = QStringLiteral("%1: \"%2\" (%3 at %4,%5 in %6%7)")
                                         .arg(QLatin1String(step.name), shownText.left(40), text.item->objectName())
                                         .arg(at.x())
                                         .arg(at.y())
                                         .arg(window->objectName(),
                                              text.effect ? QStringLiteral(", through an effect") : QString());
                if (reason) {
                    std::printf("below by design: %s %s (%s)\n", qPrintable(what), qPrintable(shortfall), reason);
                    continue;
                }
                ADD_FAILURE() << qPrintable(what) << " " << qPrintable(shortfall);
            }
        }
        return seen;
    }

    QmlHarness harness;
    std::unique_ptr<QmlPublisher> publisher;
    GlobalViewModel *global = nullptr;
    bool beautyWasOn = false;
    std::unique_ptr<RtmpServer> rtmp;
    std::unique_ptr<media::CanvasFeeder> feeder;
    VideoResolution liveResolutionBefore{};
};

TEST_P(DrawnContrast, EveryTextReadsOnTheGroundItIsDrawnOn)
{
    const Scene &scene = GetParam();
    for (const int theme : {0, 1}) {
        SCOPED_TRACE(theme == 1 ? "dark theme" : "light theme");
        QObject *page = load(scene, theme);
        ASSERT_NE(page, nullptr);
        for (const Step &step : scene.steps) {
            SCOPED_TRACE(step.name);
            QObject *scope = step.within ? named(harness, QString::fromLatin1(step.within)) : page;
            ASSERT_NE(scope, nullptr) << step.within;
            if (step.action) {
                QQmlExpression action(qmlContext(scope), scope, QString::fromLatin1(step.action));
                action.evaluate();
                ASSERT_FALSE(action.hasError()) << qPrintable(action.error().toString());
            }
            if (step.until) {
                QQmlExpression until(qmlContext(scope), scope, QString::fromLatin1(step.until));
                const bool came = QTest::qWaitFor(
                    [&] {
                        const bool holds = until.evaluate().toBool();
                        return holds || until.hasError();
                    },
                    30000);
                ASSERT_FALSE(until.hasError()) << qPrintable(until.error().toString());
                ASSERT_TRUE(came) << step.until << " did not come about";
            }
            if (step.hover) {
                QQuickItem *target = named(harness, QString::fromLatin1(step.hover));
                ASSERT_NE(target, nullptr) << step.hover;
                harness.move(target);
            }
            if (step.opens) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        QObject *popup = harness.find(QString::fromLatin1(step.opens));
                        return popup && popup->property("opened").toBool();
                    },
                    10000))
                    << step.opens << " did not open";
            }
            waitUntilReady(page);
            int exempted = 0;
            const QStringList seen = measure(step, exempted);
            EXPECT_GE(seen.size(), step.floor) << "texts measured: " << qPrintable(seen.join(QStringLiteral(" | ")));
            std::printf("%s / %s: %d texts measured, %d of them exempt\n", scene.name, step.name, int(seen.size()),
                        exempted);
            EXPECT_LE(exempted, step.exempt) << "texts exempt from their target";
            for (const char *pin : step.pins) {
                const bool shows = std::any_of(seen.cbegin(), seen.cend(), [pin](const QString &text) {
                    return text.contains(QString::fromUtf8(pin));
                });
                EXPECT_TRUE(shows) << "\"" << pin << "\" not among the texts measured: "
                                   << qPrintable(seen.join(QStringLiteral(" | ")));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DrawnContrast, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene> &info) { return std::string(info.param.name); });

// The measure itself, on texts whose trouble shows only in the picture:
// each probe's text "probe" is found, and reads or not as its row says; a
// probe fixed the obvious way reads, so that the measure does not fail
// everything. The veil is 60 % white over dark text (about 2.4:1 as drawn),
// the span #BBBBBB on white (1.9:1), the pale gradient through the text's
// shape #C8D8FF to #E8F0FF on white.
TEST(DrawnMeasure, ProbesReadAsTheyAreDrawn)
{
    if (!kOnDisplay)
        GTEST_SKIP() << "needs a display";
    const struct
    {
        const char *what;
        const char *scene;
        bool reads;
    } probes[] = {
        {"a text at 1.02:1",
         R"(Rectangle { color: "#F7F8FA"; Text { objectName: "probe"; x: 8; y: 8; color: "#F5F6F8"; text: "Hardly there"; font.pixelSize: 14 } })",
         false},
        {"the same text dark enough",
         R"(Rectangle { color: "#F7F8FA"; Text { objectName: "probe"; x: 8; y: 8; color: "#595959"; text: "Hardly there"; font.pixelSize: 14 } })",
         true},
        {"a pale inline span",
         R"(Rectangle { color: "#FFFFFF"; Text { objectName: "probe"; x: 8; y: 8; color: "#222326"; textFormat: Text.StyledText; font.pixelSize: 14
              text: "Dark words and <font color='#BBBBBB'>pale words in a span</font>" } })",
         false},
        {"a dark inline span",
         R"(Rectangle { color: "#FFFFFF"; Text { objectName: "probe"; x: 8; y: 8; color: "#222326"; textFormat: Text.StyledText; font.pixelSize: 14
              text: "Dark words and <font color='#555555'>dark words in a span</font>" } })",
         true},
        {"a veil over the text",
         R"(Rectangle { color: "#FFFFFF"
              Text { objectName: "probe"; x: 8; y: 8; color: "#222326"; text: "Under a veil"; font.pixelSize: 14 }
              Rectangle { anchors.fill: parent; color: "#99FFFFFF" } })",
         false},
        {"a faint veil over the text",
         R"(Rectangle { color: "#FFFFFF"
              Text { objectName: "probe"; x: 8; y: 8; color: "#222326"; text: "Under a veil"; font.pixelSize: 14 }
              Rectangle { anchors.fill: parent; color: "#14FFFFFF" } })",
         true},
        {"white text partly over a white picture",
         R"(Rectangle { color: "#333333"
              Rectangle { x: 0; y: 0; width: 70; height: 40; color: "#FFFFFF" }
              Text { objectName: "probe"; x: 8; y: 8; color: "#FFFFFF"; text: "White on a picture"; font.pixelSize: 14 } })",
         false},
        {"white text over the dark part only",
         R"(Rectangle { color: "#333333"
              Rectangle { x: 0; y: 0; width: 6; height: 40; color: "#FFFFFF" }
              Text { objectName: "probe"; x: 8; y: 8; color: "#FFFFFF"; text: "White on a picture"; font.pixelSize: 14 } })",
         true},
        {"a pale gradient through a hidden text",
         R"(Rectangle { color: "#FFFFFF"
              Item { id: shape; x: 8; y: 8; width: 180; height: 24; visible: false
                  Text { objectName: "probe"; color: "#FFFFFF"; text: "Through an effect"; font.pixelSize: 16; font.bold: true } }
              Item { id: fill; x: 8; y: 8; width: 180; height: 24; visible: false
                  Rectangle { anchors.fill: parent; gradient: Gradient { orientation: Gradient.Horizontal
                      GradientStop { position: 0; color: "#C8D8FF" } GradientStop { position: 1; color: "#E8F0FF" } } } }
              OpacityMask { x: 8; y: 8; width: 180; height: 24; source: fill; maskSource: shape } })",
         false},
        {"a dark gradient through a hidden text",
         R"(Rectangle { color: "#FFFFFF"
              Item { id: shape; x: 8; y: 8; width: 180; height: 24; visible: false
                  Text { objectName: "probe"; color: "#FFFFFF"; text: "Through an effect"; font.pixelSize: 16; font.bold: true } }
              Item { id: fill; x: 8; y: 8; width: 180; height: 24; visible: false
                  Rectangle { anchors.fill: parent; gradient: Gradient { orientation: Gradient.Horizontal
                      GradientStop { position: 0; color: "#1A3A8A" } GradientStop { position: 1; color: "#3A2A7A" } } } }
              OpacityMask { x: 8; y: 8; width: 180; height: 24; source: fill; maskSource: shape } })",
         true},
        {"a text that draws nothing",
         R"(Rectangle { color: "#FFFFFF"; Text { objectName: "probe"; x: 8; y: 8; color: "#222326"; text: "\u200B\u200B"; font.pixelSize: 14 } })",
         false},
        {"a text under an opaque panel",
         R"(Rectangle { color: "#FFFFFF"
              Text { objectName: "probe"; x: 8; y: 8; color: "#F5F6F8"; text: "Covered"; font.pixelSize: 14 }
              Rectangle { anchors.fill: parent; color: "#FFFFFF" } })",
         true},
    };
    QmlHarness harness;
    for (const auto &probe : probes) {
        // Each probe is a rectangle that fills the window.
        QByteArray scene(probe.scene);
        scene.insert(scene.indexOf('{') + 1, " anchors.fill: parent;");
        const QByteArray qml = "import QtQuick\nimport Qt5Compat.GraphicalEffects\nItem {\n" + scene + "\n}\n";
        ASSERT_NE(harness.load(qml, QSize(300, 40)), nullptr) << probe.what;
        // A layer draws its first frame before the effect that uses it shows.
        harness.window()->grabWindow();
        harness.settle();
        int found = 0;
        for (const DrawnText &text : measureDrawnTexts(harness.window(), [&harness] { harness.settle(); })) {
            if (text.item->objectName() != QLatin1String("probe"))
                continue;
            ++found;
            const QString shortfall = tavro::test::shortfall(text);
            EXPECT_EQ(shortfall.isEmpty(), probe.reads)
                << probe.what << ": " << (shortfall.isEmpty() ? "reads" : qPrintable(shortfall)) << " ("
                << text.drawnRatio << " drawn, " << text.propertyRatio << " property)";
        }
        EXPECT_EQ(found, 1) << probe.what;
    }
}

} // namespace
