// The settings dialog and its pages in a real engine, on the real global
// and account view models; the three output states come from stand-ins.

#include "ItemLookup.h"
#include "UiTestSupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/account/AccountVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "cloud/AuthTestSupport.h"
#include "support/FakeRpcService.h"
#include "support/QmlHarness.h"
#include "support/TempDir.h"
#include "viewmodel/LoadedTranslation.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using tavro::test::plain;
using tavro::test::QmlHarness;
using tavro::test::TempDir;
using tavro::test::FakeRpcService;
using tavro::test::useFakeService;

namespace {

// Upper bound in milliseconds for every QTest::qWaitFor poll below and for the fake cloud's call
// wait. Tests poll instead of asserting right after a click because the view model's reaction may
// arrive later.
constexpr int kWaitMs = 10000;

// One output state: a live stream, the recording or the virtual camera.
class OutputState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool havePlaying MEMBER on NOTIFY changed)
    Q_PROPERTY(bool recording MEMBER on NOTIFY changed)
    Q_PROPERTY(bool running MEMBER on NOTIFY changed)

public:
    // All three properties read and write the same member, so one class serves the live stream
    // (havePlaying), the recording (recording) and the virtual camera (running). set emits changed
    // even when the value is unchanged, which re-evaluates every binding on those properties.
    void set(bool value)
    {
        on = value;
        emit changed();
    }
    // Shared backing field of the three properties. It starts false, so each output reads as idle
    // until a test calls set(true).
    bool on = false;

signals:
    void changed();
};

// Truncates and rewrites the global settings file in the config directory. An ASSERT_TRUE inside
// this void helper returns only from the helper on failure, not from the calling test.
void writeSettings(const QByteArray &json)
{
    QFile file(FileStoreManager::getConfigPath() + QStringLiteral("globalSettingConfig.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

class GlobalSettingViews : public ::testing::Test
{
protected:
    // The settings file is written before GlobalViewModel is created, and all context properties
    // are set before any QML is loaded. The frame rate of 30 written here is the value the 4K60
    // test expects to stay stored after the confirmation is closed.
    void SetUp() override
    {
        writeSettings(R"({"recordResolution": 0, "recordFps": 30, "themeMode": 0})");
        global = std::make_unique<GlobalViewModel>();
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), global.get());
        harness.setContextProperty(QStringLiteral("accountVM"), AccountVM::getInstance());
        harness.setContextProperty(QStringLiteral("liveVM"), &live);
        harness.setContextProperty(QStringLiteral("recordVM"), &record);
        harness.setContextProperty(QStringLiteral("vCameraVM"), &vCamera);
        // Loads the English translation into the harness's engine, so the text compared later (key
        // descriptions, image-limit label) is English.
        translation.emplace(LanguageType::English, &harness.engine());
    }

    // Finds a visual item by objectName anywhere in the harness's loaded scene.
    QQuickItem *item(const QString &name) const { return tavro::test::named(harness, name); }

    // The dialog, opened on the page the view model names.
    QObject *openDialog(const QString &page)
    {
        // The active menu is set before the dialog is loaded, so the dialog opens directly on that
        // page.
        global->changeActiveSettingMenu(page);
        // The wrapper gives VXDialogManager a hidden layer, stacked above the dialog at z 100, as
        // its container before open() is called. The DialogHost tests show the manager pushes
        // nothing while it has no container.
        QObject *dialog = harness.load(R"(
            import QtQuick
            import GlobalSetting
            import Singleton
            Item {
                GlobalSettingDlg { id: dialog }
                Item { id: layer; anchors.fill: parent; z: 100; visible: false }
                Component.onCompleted: {
                    VXDialogManager.container = layer
                    dialog.open()
                }
            })",
                                       QSize(900, 700));
        harness.settle();
        return dialog;
    }

    // Follows the layout item's stackView property to that stack's currentItem. Returns null if
    // the layout or the stack is not there, so callers ASSERT on the result before using it.
    QObject *currentPage() const
    {
        QObject *layout = harness.find(QStringLiteral("comp_global_setting_layout"));
        if (!layout)
            return nullptr;
        QObject *stack = plain(layout->property("stackView")).value<QObject *>();
        return stack ? stack->property("currentItem").value<QObject *>() : nullptr;
    }

    // The feedback page alone.
    QObject *loadFeedback()
    {
        // Loads FeedbackSetting on its own, without the dialog, in a 600 by 900 view.
        QObject *page = harness.load("import QtQuick\nimport GlobalSetting\nFeedbackSetting {}", QSize(600, 900));
        harness.settle();
        return page;
    }

    // Reads a property that holds an object reference, such as an alias to a child control, and
    // returns it as a QObject. The result is null if the property is absent or holds no object.
    QObject *editOf(QObject *page, const char *alias) const
    {
        return plain(page->property(alias)).value<QObject *>();
    }

    std::unique_ptr<GlobalViewModel> global;
    // Each output state is a fixture member that the QML sees through a context property. Because
    // the harness is declared after them, it is destroyed first.
    OutputState live;
    OutputState record;
    OutputState vCamera;
    QmlHarness harness;
    // Optional because it can only be built in SetUp, once the harness's engine exists. It is
    // declared last, so it is destroyed before the harness.
    std::optional<tavro::test::Translation> translation;
};

} // namespace

// The first Recording page is held in a QPointer, which becomes null if the object is destroyed.
// After every other page has been visited, the pointer comparison against that QPointer shows the
// page was kept rather than rebuilt.
TEST_F(GlobalSettingViews, PagesAreMadeOnTheirFirstVisitAndKeptFollowingTheActiveMenu)
{
    ASSERT_TRUE(openDialog(QStringLiteral("Recording")));
    QPointer<QObject> recording = currentPage();
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->objectName(), QStringLiteral("page_recording_setting"));

    // Pairs each activeSettingMenu value with the objectName of the page it should show.
    const struct
    {
        const char *value;
        const char *page;
    } rows[] = {
        {"Language", "page_language_setting"},     {"AspectRatio", "page_aspect_ratio_setting"},
        {"LiveStreaming", "page_live_streaming_setting"}, {"Feedback", "page_feedback_setting"},
        {"Display", "page_display_setting"},       {"About", "page_about_setting"},
    };
    for (const auto &row : rows) {
        global->changeActiveSettingMenu(QString::fromLatin1(row.value));
        harness.settle();
        ASSERT_TRUE(currentPage()) << row.value;
        EXPECT_EQ(currentPage()->objectName(), QString::fromLatin1(row.page));
    }

    // Back to a page made before: the same object.
    global->changeActiveSettingMenu(QStringLiteral("Recording"));
    harness.settle();
    // This is the same object as the first Recording page, not a new one with the same name.
    EXPECT_EQ(currentPage(), recording.data());

    // The menu's "RemoteControl" entry reaches the remote-control page.
    harness.click(item(QStringLiteral("item_global_setting_menu_RemoteControl")));
    ASSERT_TRUE(currentPage());
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("comp_remote_control_setting"));

    // A click on a menu item asks the view model.
    harness.click(item(QStringLiteral("item_global_setting_menu_Display")));
    // The click goes through the view model's activeSettingMenu. The reopen check below relies on
    // this: the page shown after reopening must be Display.
    EXPECT_EQ(global->property("activeSettingMenu").toString(), QStringLiteral("Display"));

    // Closed, the title bar's request opens it again on the page last shown.
    QQuickItem *dialog = harness.item(QStringLiteral("dialog_global_setting"));
    harness.click(harness.item(QStringLiteral("dialog_global_setting_close")));
    EXPECT_FALSE(dialog->isVisible());
    // Emitting the view model's open request makes the closed dialog visible again, still on the
    // page it last showed.
    emit global->globalSettingOpen();
    harness.settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("page_display_setting"));
}

TEST_F(GlobalSettingViews, KeyMappingListsTheTwentyKeys)
{
    ASSERT_TRUE(harness.load(R"(
        import QtQuick
        import GlobalSetting
        Item {
            KeyMappingDialog { id: dialog }
            Component.onCompleted: dialog.open()
        })",
                             QSize(1000, 700)));
    harness.settle();
    QObject *list = harness.find(QStringLiteral("list_key_mapping"));
    ASSERT_TRUE(list);
    // The list model has exactly 20 rows. Row numbering starts at 1, so row_key_mapping_1 is the
    // first key.
    EXPECT_EQ(list->property("count").toInt(), 20);
    QQuickItem *first = item(QStringLiteral("row_key_mapping_1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("nameKey_").toString(), QStringLiteral("RemoteControlKey1"));
    EXPECT_EQ(first->property("description_").toString(), QStringLiteral("Remote control is on and connected"));

    QQuickItem *dialog = harness.item(QStringLiteral("dialog_key_mapping"));
    harness.click(item(QStringLiteral("btn_key_mapping_close")));
    EXPECT_FALSE(dialog->isVisible());
}

// Each row turns one output on and checks several things: which menu lines show their
// not-available marker, that the open AspectRatio page is disabled, and that clicking a greyed
// item leaves the menu unchanged. The output is turned off again before the next row, so only one
// output is on at a time.
TEST_F(GlobalSettingViews, RunningOutputsGreyTheirPagesAtOnce)
{
    ASSERT_TRUE(openDialog(QStringLiteral("AspectRatio")));
    QObject *aspect = currentPage();
    ASSERT_TRUE(aspect);

    // greyed.last() is the item clicked below. For the live stream that is LiveStreaming and for
    // the recording it is Recording. For the virtual camera it is AspectRatio, the page already
    // shown.
    const struct
    {
        const char *name;
        OutputState *state;
        QStringList greyed;
    } rows[] = {
        {"live stream", &live, {"AspectRatio", "LiveStreaming"}},
        {"recording", &record, {"AspectRatio", "Recording"}},
        {"virtual camera", &vCamera, {"AspectRatio"}},
    };
    // All eight menu values need a not-available item, including those never greyed, so the check
    // below also proves those markers stay hidden.
    const QStringList values{"AspectRatio", "Recording", "LiveStreaming", "RemoteControl",
                             "Language",    "Feedback",  "Display",       "About"};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.state->set(true);
        harness.settle();
        for (const QString &value : values) {
            QQuickItem *line = item(QStringLiteral("item_global_setting_menu_%1_not_available").arg(value));
            ASSERT_TRUE(line);
            EXPECT_EQ(line->isVisible(), row.greyed.contains(value)) << value.toStdString();
        }
        // Every row greys AspectRatio, so the page that is open is disabled for each of the three
        // outputs.
        EXPECT_FALSE(aspect->property("enabled").toBool());
        // A greyed item does not navigate.
        harness.click(item(QStringLiteral("item_global_setting_menu_") + row.greyed.last()));
        EXPECT_EQ(global->property("activeSettingMenu").toString(), QStringLiteral("AspectRatio"));
        // The output is turned off again, and the page must become enabled at once, without
        // reloading.
        row.state->set(false);
        harness.settle();
        EXPECT_TRUE(aspect->property("enabled").toBool());
    }

    // Opened on the recording page while recording runs.
    record.set(true);
    // Recording stays on from here to the end of the test. Navigation still reaches the recording
    // page, but the page shows disabled. Only the greyed menu click is refused, not a change made
    // through the view model.
    global->changeActiveSettingMenu(QStringLiteral("Recording"));
    harness.settle();
    ASSERT_TRUE(currentPage());
    EXPECT_EQ(currentPage()->objectName(), QStringLiteral("page_recording_setting"));
    EXPECT_FALSE(currentPage()->property("enabled").toBool());
}

TEST_F(GlobalSettingViews, ClosingThe4K60ConfirmationKeepsTheStoredFrameRate)
{
    ASSERT_TRUE(openDialog(QStringLiteral("Recording")));
    QObject *row = harness.find(QStringLiteral("row_recording_fps_cascader"));
    ASSERT_TRUE(row);
    QQuickItem *confirm = harness.item(QStringLiteral("dialog_record_4k60_confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isVisible());

    // Calls the cascader row's changed function with the one-element list [60], as a user's choice
    // would. With the settings from SetUp, this opens the confirmation instead of storing the new
    // rate.
    QMetaObject::invokeMethod(row, "changed", Q_ARG(QVariant, QVariant(QVariantList{60})));
    harness.settle();
    ASSERT_TRUE(confirm->isVisible());
    // The dialog's own close button.
    harness.click(harness.item(QStringLiteral("dialog_record_4k60_confirm_close")));
    harness.settle();
    EXPECT_FALSE(confirm->isVisible());

    // Nothing is held back any more: a later confirmation changes nothing.
    global->confirmPendingRecordChange();
    // Closing dropped the pending change, so confirmPendingRecordChange finds nothing to apply.
    // Both the stored setting and the row stay at 30.
    EXPECT_EQ(GlobalSettingManage::getInstance()->getGlobalSettingInfo().recordFps(), VideoFps::Fps30);
    EXPECT_EQ(plain(row->property("inputCascaderSelectedVal")).toInt(), 30);

    // Confirmed, the choice is stored.
    QMetaObject::invokeMethod(row, "changed", Q_ARG(QVariant, QVariant(QVariantList{60})));
    harness.settle();
    ASSERT_TRUE(confirm->isVisible());
    harness.click(harness.item(QStringLiteral("dialog_record_4k60_confirm_confirm")));
    harness.settle();
    EXPECT_EQ(GlobalSettingManage::getInstance()->getGlobalSettingInfo().recordFps(), VideoFps::Fps60);
    // The row's displayed value is polled because it follows the stored setting asynchronously.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return plain(row->property("inputCascaderSelectedVal")).toInt() == 60; }, kWaitMs));
}

TEST_F(GlobalSettingViews, LanguageRowsAndThemeCardsCallTheViewModel)
{
    ASSERT_TRUE(openDialog(QStringLiteral("Language")));
    QSignalSpy language(global.get(), &GlobalViewModel::languageIdChanged);
    const int current = global->property("languageId").toInt();
    // Clicking the language already selected must not emit languageIdChanged.
    harness.click(item(QStringLiteral("item_language_%1").arg(current)));
    EXPECT_EQ(language.count(), 0);
    // Picks 6, or 5 when 6 is current, so the click always targets a different row. For example,
    // current 6 gives other 5.
    const int other = current == 6 ? 5 : 6;
    harness.click(item(QStringLiteral("item_language_%1").arg(other)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return global->property("languageId").toInt() == other; }, kWaitMs));

    global->changeActiveSettingMenu(QStringLiteral("Display"));
    harness.settle();
    // Theme 1 and then 0 are chosen, ending back on the theme mode written by SetUp.
    harness.click(item(QStringLiteral("card_theme_mode_1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return global->property("themeModeId").toInt() == 1; }, kWaitMs));
    harness.click(item(QStringLiteral("card_theme_mode_0")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return global->property("themeModeId").toInt() == 0; }, kWaitMs));
}

TEST_F(GlobalSettingViews, DescriptionDropsEmojiAndStopsAtItsLimit)
{
    QObject *page = loadFeedback();
    ASSERT_TRUE(page);
    QObject *edit = editOf(page, "descriptionEdit");
    ASSERT_TRUE(edit);
    QObject *counter = harness.find(QStringLiteral("text_feedback_description_count"));

    // Moves the cursor to the position, inserts the text there through the edit's insert method,
    // then settles so the page's filtering runs.
    const auto insert = [&](int position, const QString &text) {
        edit->setProperty("cursorPosition", position);
        QMetaObject::invokeMethod(edit, "insert", Q_ARG(int, position), Q_ARG(QString, text));
        harness.settle();
    };

    // Setting text directly puts 14 characters in the edit. The emoji is then inserted at position
    // 14, the end of the text.
    edit->setProperty("text", QStringLiteral("Camera freezes"));
    insert(14, QStringLiteral("\U0001F600"));
    // The emoji is dropped: the text and cursor are unchanged, and problemDescription still
    // mirrors the edit.
    EXPECT_EQ(edit->property("text").toString(), QStringLiteral("Camera freezes"));
    EXPECT_EQ(edit->property("cursorPosition").toInt(), 14);
    EXPECT_EQ(page->property("problemDescription").toString(), QStringLiteral("Camera freezes"));

    // A U+00A9 sign inserted at the start is also dropped. The cursor is only required not to move
    // past 14.
    insert(0, QStringLiteral("\u00a9"));
    EXPECT_EQ(edit->property("text").toString(), QStringLiteral("Camera freezes"));
    EXPECT_LE(edit->property("cursorPosition").toInt(), 14);

    edit->setProperty("text", QString());
    // 3500 characters inserted into an empty edit are cut to 3000. The counter then shows the
    // limit on both sides, 3000/3000.
    insert(0, QString(3500, QLatin1Char('a')));
    EXPECT_EQ(edit->property("text").toString().size(), 3000);
    EXPECT_EQ(counter->property("text").toString(), QStringLiteral("3000/3000"));
}

TEST_F(GlobalSettingViews, SendNeedsADescriptionAndAContact)
{
    QObject *page = loadFeedback();
    ASSERT_TRUE(page);
    QObject *edit = editOf(page, "descriptionEdit");
    QObject *contact = editOf(page, "contactInput");
    QQuickItem *send = harness.item(QStringLiteral("btn_feedback_send"));
    ASSERT_TRUE(send);
    const struct
    {
        const char *description;
        const char *contact;
        bool enabled;
    } rows[] = {
        {"", "", false}, {"It stutters", "", false}, {"It stutters", "   ", false},
        {"  \n ", "me@example.org", false}, {"It stutters", "me@example.org", true},
    };
    for (const auto &row : rows) {
        edit->setProperty("text", QString::fromUtf8(row.description));
        contact->setProperty("text", QString::fromUtf8(row.contact));
        harness.settle();
        EXPECT_EQ(send->isEnabled(), row.enabled) << row.description << "|" << row.contact;
    }

    // Sending passes the form on, to the cloud on loopback.
    FakeRpcService cloud;
    // Calls are routed to the fake service before the click, so the submission the click triggers
    // reaches it.
    useFakeService(cloud);
    harness.click(send);
    // The button turns disabled immediately after the click, while the submission is in flight.
    EXPECT_FALSE(send->isEnabled());
    ASSERT_TRUE(cloud.waitForCalls(1, kWaitMs));
    // In the request, field 1 carries the description and field 3 carries the contact.
    EXPECT_EQ(pbString(cloud.lastCall().fields, 1), QStringLiteral("It stutters"));
    EXPECT_EQ(pbString(cloud.lastCall().fields, 3), QStringLiteral("me@example.org"));
    // Sent, the form starts afresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !global->property("isSubmittingFeedback").toBool(); }, kWaitMs));
    EXPECT_EQ(edit->property("text").toString(), QString());
}

TEST_F(GlobalSettingViews, PicturesStopAtThreeAndOutcomesClearOrKeepTheForm)
{
    AccountVM *account = AccountVM::getInstance();
    QObject *page = loadFeedback();
    ASSERT_TRUE(page);
    QQuickItem *addTile = harness.item(QStringLiteral("tile_feedback_add_image"));
    TempDir pictures;
    QStringList urls;
    // Writes four 8x8 PNG files and keeps them as file URLs. The fourth is used to test the
    // three-picture cap.
    for (int i = 0; i < 4; ++i) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = pictures.filePath(QStringLiteral("%1.png").arg(i));
        ASSERT_TRUE(image.save(path));
        urls.append(QUrl::fromLocalFile(path).toString());
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(addTile->isVisible());
        harness.call(page, "addImage", {urls.at(i)});
    }
    EXPECT_FALSE(addTile->isVisible());
    EXPECT_EQ(page->property("uploadedImageCount").toInt(), 3);
    EXPECT_EQ(harness.property(QStringLiteral("text_feedback_images_limit"), "text").toString(),
              QStringLiteral("3 / 3 images - max 2 MB each"));
    // At the cap, a fourth addImage is ignored and the count stays 3.
    harness.call(page, "addImage", {urls.at(3)});
    EXPECT_EQ(page->property("uploadedImageCount").toInt(), 3);
    // Deleting thumbnail 1 removes the second picture and leaves pictures 0 and 2, so thumbnail
    // numbering starts at 0. The add tile shows again.
    harness.click(item(QStringLiteral("thumb_feedback_image_1_delete")));
    EXPECT_TRUE(addTile->isVisible());
    EXPECT_EQ(plain(page->property("uploadedImages")).toStringList(), (QStringList{urls.at(0), urls.at(2)}));

    editOf(page, "descriptionEdit")->setProperty("text", QStringLiteral("It stutters"));
    editOf(page, "contactInput")->setProperty("text", QStringLiteral("me@example.org"));
    harness.click(item(QStringLiteral("chk_feedback_send_logs")));
    EXPECT_TRUE(page->property("sendLogs").toBool());

    // A failed submission keeps the whole form: description, contact, both pictures and the logs
    // checkbox.
    emit global->sigFeedbackSubmitted(false, QStringLiteral("busy"));
    harness.settle();
    EXPECT_EQ(page->property("problemDescription").toString(), QStringLiteral("It stutters"));
    EXPECT_EQ(page->property("userEmail").toString(), QStringLiteral("me@example.org"));
    EXPECT_EQ(page->property("uploadedImageCount").toInt(), 2);
    EXPECT_TRUE(page->property("sendLogs").toBool());

    // A successful submission clears all four of them.
    emit global->sigFeedbackSubmitted(true, QString());
    harness.settle();
    EXPECT_EQ(page->property("problemDescription").toString(), QString());
    EXPECT_EQ(page->property("userEmail").toString(), QString());
    EXPECT_EQ(page->property("uploadedImageCount").toInt(), 0);
    EXPECT_FALSE(page->property("sendLogs").toBool());

    // A signed-in user's contact comes from the account and stays.
    account->setIsLoggedIn(true);
    // Signed in with no email but with a phone, the contact field takes the phone. A new page is
    // loaded after the account changes, and that page shows it.
    account->setEmail(QString());
    account->setPhone(QStringLiteral("01700000"));
    page = loadFeedback();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("userEmail").toString(), QStringLiteral("01700000"));
    // Success still clears the rest of the form but keeps the account's contact.
    emit global->sigFeedbackSubmitted(true, QString());
    harness.settle();
    EXPECT_EQ(page->property("userEmail").toString(), QStringLiteral("01700000"));
    // AccountVM is a process-wide instance, so the sign-in is undone to leave later tests
    // unaffected.
    account->setIsLoggedIn(false);
}

TEST_F(GlobalSettingViews, AReadyBundleProposesItsNameInTheDownloadsFolder)
{
    QObject *page = loadFeedback();
    ASSERT_TRUE(page);
    QObject *dialog = editOf(page, "saveDialog");
    ASSERT_TRUE(dialog);
    // Only the file name is kept from the bundle path. The save dialog proposes that name inside
    // the user's writable downloads folder.
    emit global->sigLogZipReady(QStringLiteral("/somewhere/Logs/TAVRO_STUDIO_Logs_20260101_120000.zip"));
    harness.settle();
    EXPECT_TRUE(dialog->property("visible").toBool());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_EQ(dialog->property("selectedFile").toUrl(),
              QUrl::fromLocalFile(downloads + QStringLiteral("/TAVRO_STUDIO_Logs_20260101_120000.zip")));
    // The dialog is rejected at the end, so no file is chosen.
    QMetaObject::invokeMethod(dialog, "reject");
}

#include "GlobalSettingViewsTest.moc"
