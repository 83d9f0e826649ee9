/*
 * Loads Creativity QML components into a QmlHarness window and drives them with clicks, keys and
 * property changes, checking layout, visibility, animation and the signals they emit. The scene
 * card, page header and result header tests each build their own harness. The TextBox fixture
 * loads the result page's Markdown text box, and its tests check editing, cancel and save, and
 * that a preview loads nothing the text names. A local HTTP server records requests, and a
 * deliberately fetched control picture shows that requests are seen, so that none before it means
 * the preview fetched nothing.
 */
#include "app/code/model/MarkdownPreview.h"

#include "ItemLookup.h"
#include "UiTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

// Wraps a snippet in an Item root that imports QtQuick and Creativity, so the snippet declares the
// root's children and may also set the root's own properties, as "id: host" does below.
QByteArray inModule(const QByteArray &body)
{
    return "import QtQuick\nimport Creativity\nItem {\n" + body + "\n}";
}

} // namespace

// A short title that fits and a long one that must elide; the underline must match the width of
// the text actually shown, not the width the item is given.
TEST(CreativityComponents, ASceneCardTitleIsElidedAndItsUnderlineIsAsWideAsWhatShows)
{
    QmlHarness harness;
    ASSERT_NE(harness.load(inModule(R"(
        InspirationSceneCard { objectName: "short"; inputCardTitle: "Pets"; inputTitleUnderlineColor: "#FFDB99" }
        InspirationSceneCard { objectName: "long"; y: 130
            inputCardTitle: "A very long scene title that cannot fit on one card line" }
    )"), QSize(600, 300)),
              nullptr);
    for (const char *name : {"short", "long"}) {
        SCOPED_TRACE(name);
        // Parts are found by object name, formed as the card's name plus a suffix such as "_title"
        // or "_underline".
        QQuickItem *title = named(harness, QString::fromLatin1(name) + "_title");
        QQuickItem *underline = named(harness, QString::fromLatin1(name) + "_underline");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(underline, nullptr);
        // Only the long title is expected to be truncated.
        const bool elided = QByteArray(name) == "long";
        EXPECT_EQ(title->property("truncated").toBool(), elided);
        EXPECT_LE(title->width(), 190);
        EXPECT_GT(title->property("contentWidth").toReal(), 0);
        // Compared exactly: the underline's width is expected to be the title's contentWidth
        // itself, so after elision it covers only the visible text and stays within the 190 limit
        // checked above.
        EXPECT_EQ(underline->width(), title->property("contentWidth").toReal());
        EXPECT_LE(underline->width(), title->width());
        EXPECT_EQ(underline->height(), 6);
    }
}

// While showSkeleton is on, pulsing bars replace the subtitle and the description, but the title
// and the icon stay visible.
TEST(CreativityComponents, ASkeletonCardPulsesBarsInPlaceOfSubtitleAndDescription)
{
    QmlHarness harness;
    ASSERT_NE(harness.load(inModule(R"(
        InspirationSceneCard { objectName: "card"; inputCardTitle: "Pets"; inputCardSubtitle: "Douyin"
            inputCardDesc: "A cat"; inputIconSource: "qrc:/res2/data/image/icon/creativity/scene/icon_pet.png"
            showSkeleton: true }
    )"), QSize(400, 200)),
              nullptr);
    QQuickItem *card = named(harness, QStringLiteral("card"));
    // Reports whether the card part named "card_" plus the given suffix is visible.
    const auto shown = [&](const char *part) { return named(harness, QStringLiteral("card_") + part)->isVisible(); };
    EXPECT_TRUE(shown("skeleton"));
    EXPECT_FALSE(shown("subtitle"));
    EXPECT_FALSE(shown("desc"));
    EXPECT_TRUE(shown("title"));
    EXPECT_TRUE(shown("icon"));
    QQuickItem *skeleton = named(harness, QStringLiteral("card_skeleton"));
    // Records one opacity and then waits up to 3000 ms for a different one, which proves the pulse
    // is animating rather than pinning a particular value.
    const qreal first = skeleton->opacity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return skeleton->opacity() != first; }, 3000));

    // Turning the skeleton off brings back the subtitle and the description it had replaced.
    card->setProperty("showSkeleton", false);
    EXPECT_FALSE(shown("skeleton"));
    EXPECT_TRUE(shown("subtitle"));
    EXPECT_TRUE(shown("desc"));
    // An empty description stays hidden.
    card->setProperty("inputCardDesc", QString());
    EXPECT_FALSE(shown("desc"));
}

// The refresh button must dim to 0.6 and spin its icon while busy, keep its label text, and ignore
// clicks until it is idle again.
TEST(CreativityComponents, TheRefreshButtonSpinsAndDimsWhileBusyAndKeepsItsLabel)
{
    QmlHarness harness;
    ASSERT_NE(harness.load(inModule(R"(
        InspirationPageHeader { id: header; objectName: "header"; inputShowRefreshButton: true }
    )"), QSize(800, 200)),
              nullptr);
    QQuickItem *header = named(harness, QStringLiteral("header"));
    QQuickItem *button = named(harness, QStringLiteral("header_refresh"));
    QQuickItem *icon = named(harness, QStringLiteral("header_refresh_icon"));
    QQuickItem *label = named(harness, QStringLiteral("header_refresh_text"));
    ASSERT_TRUE(button && icon && label);
    // At 24 from the right edge.
    EXPECT_EQ(button->mapToItem(header, QPointF(button->width(), 0)).x(), header->width() - 24);
    QSignalSpy refresh(header, SIGNAL(outputRefreshClicked()));
    // Captured while idle so the busy state can be shown to keep the same label.
    const QString idle = label->property("text").toString();

    header->setProperty("refreshBusy", true);
    // Waits for both the dimmed opacity and a nonzero rotation, because both change through
    // animations after refreshBusy is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->opacity() == 0.6 && icon->rotation() > 0; }, 3000));
    EXPECT_EQ(label->property("text").toString(), idle);
    harness.click(button);
    // A click while busy must not emit outputRefreshClicked.
    EXPECT_EQ(refresh.count(), 0);

    header->setProperty("refreshBusy", false);
    // The rotation is back to 0 as soon as the busy state ends, while the opacity is waited for,
    // since it may still be animating back to 1.0.
    EXPECT_EQ(icon->rotation(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->opacity() == 1.0; }, 3000));
    harness.click(button);
    EXPECT_EQ(refresh.count(), 1);

    header->setProperty("inputShowRefreshButton", false);
    EXPECT_FALSE(button->isVisible());
}

// The save menu's panel must sit with its top-right corner 4 below the save button's bottom-right
// corner, for several window positions and sizes.
TEST(CreativityComponents, TheSaveMenuOpensRightAlignedUnderSaveWhereverTheWindowWent)
{
    QmlHarness harness;
    ASSERT_NE(harness.load(inModule(R"(
        id: host
        InspirationResultHeader { objectName: "header" }
    )"), QSize(800, 400)),
              nullptr);
    QQuickItem *header = named(harness, QStringLiteral("header"));
    QQuickItem *save = named(harness, QStringLiteral("header_save"));
    QObject *menu = harness.find(QStringLiteral("header_save_menu"));
    ASSERT_TRUE(header && save && menu);
    QSignalSpy markdown(header, SIGNAL(outputSaveMarkdownClicked()));
    QSignalSpy pdf(header, SIGNAL(outputSavePdfClicked()));

    // Three window placements, including the screen origin and a wider window, so the alignment
    // cannot depend on where the window is or on one particular width.
    const struct
    {
        QPoint position;
        QSize size;
    } windows[] = {{QPoint(40, 40), QSize(800, 400)}, {QPoint(300, 120), QSize(1100, 500)}, {QPoint(0, 0), QSize(700, 400)}};
    for (const auto &window : windows) {
        harness.window()->setPosition(window.position);
        harness.window()->resize(window.size);
        // The root item is resized with the window, so the header is laid out at the new width
        // before the menu is opened.
        harness.rootItem()->setSize(window.size);
        harness.settle();
        harness.click(save);
        harness.settle();
        ASSERT_TRUE(menu->property("visible").toBool());
        QQuickItem *content = menu->property("contentItem").value<QQuickItem *>();
        // The visible panel is taken as the parent of the popup's contentItem, and its corner is
        // mapped to scene coordinates like the button's.
        QQuickItem *panel = content->parentItem();
        const QPointF saveCorner = save->mapToScene(QPointF(save->width(), save->height()));
        const QPointF menuCorner = panel->mapToScene(QPointF(panel->width(), 0));
        // For example, a save button whose bottom-right corner is at (760, 40) in the scene needs
        // the panel's top-right corner at (760, 44).
        EXPECT_EQ(menuCorner, saveCorner + QPointF(0, 4));
        EXPECT_EQ(panel->width(), 180);
        // Escape closes the menu, so each placement starts with the menu closed.
        harness.key(Qt::Key_Escape);
        harness.settle();
        EXPECT_FALSE(menu->property("visible").toBool());
    }

    harness.click(save);
    harness.settle();
    // Choosing the PDF entry must close the menu and emit only the PDF signal, once.
    harness.click(named(harness, QStringLiteral("header_save_menu_pdf")));
    harness.settle();
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_EQ(pdf.count(), 1);
    EXPECT_EQ(markdown.count(), 0);
}

namespace {

// The result page's text box: read-only Markdown preview with copy and
// edit.
const QByteArray kBox = inModule(R"(
    InspirationGradientBorderInput {
        objectName: "box"
        width: 500; height: 300
        inputReadOnly: true
        inputMarkdownEnabled: true
        inputShowCopyButton: true
        inputShowEditButton: true
    }
)");

// Each test gets a fresh harness with the text box loaded read-only, with Markdown, copy and edit
// enabled; box is the component and area is its inner text item.
class TextBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called before the load, so the preview type is available when the box's QML is created.
        registerMarkdownPreview();
        ASSERT_NE(harness.load(kBox, QSize(600, 400)), nullptr);
        box = named(harness, QStringLiteral("box"));
        // The box exposes its inner text item through the textInput property; the tests read and
        // write text and format there.
        area = box->property("textInput").value<QQuickItem *>();
        ASSERT_NE(area, nullptr);
    }

    // Clicks the edit button and asserts that the box entered editing; a failed assertion ends
    // only this helper, not the calling test.
    void edit()
    {
        harness.click(named(harness, QStringLiteral("box_edit")));
        harness.settle();
        ASSERT_TRUE(box->property("isEditing").toBool());
    }
    QString shown() const { return area->property("text").toString(); }

    // A Markdown text in the window: it loads the pictures it names.
    std::unique_ptr<QObject> markdownText(const QString &text, qreal y = 0)
    {
        // The created Text has a qrc URL as its source and is parented to the window's content
        // item, so it is drawn, and it loads pictures like any Markdown Text; y keeps several of
        // them from overlapping. It returns null if creation fails.
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nText { textFormat: Text.MarkdownText }",
                          QUrl(QStringLiteral("qrc:/qml/MarkdownText.qml")));
        std::unique_ptr<QObject> item(component.create());
        if (item) {
            item->setProperty("text", text);
            item->setProperty("y", y);
            qobject_cast<QQuickItem *>(item.get())->setParentItem(harness.window()->contentItem());
        }
        return item;
    }

    // A plain Markdown text with a picture does fetch it: the requests that
    // arrive before its own would be those of what the window shows.
    void expectOnlyAControlPictureFetched(LocalHttpServer &server)
    {
        // The server answers the control picture with 404; the request still arrives and is
        // recorded, which is all this check needs.
        server.on(QStringLiteral("/control.png"), HttpResponse::withStatus(404));
        std::unique_ptr<QObject> control =
            markdownText(QStringLiteral("![c](%1)").arg(server.url(QStringLiteral("/control.png"))));
        ASSERT_NE(control, nullptr);
        // Grabbing the window forces a render, which is when pictures start loading.
        harness.window()->grabWindow();
        // Waits up to 10 s for at least one request, the control's own.
        ASSERT_TRUE(server.waitForRequests(1, 10000));
        harness.settle();
        // Any path other than the control's would be a fetch made by something already in the
        // window, such as the preview.
        for (const HttpRequest &request : server.requests())
            EXPECT_EQ(request.path, "/control.png");
        control.reset();
        // Takes the warnings from the failed control picture so they are not left in the harness.
        harness.takeWarnings();
    }

    QmlHarness harness;
    QQuickItem *box = nullptr;
    QQuickItem *area = nullptr;
};

} // namespace

// Entering edit mode must switch the area to plain text and show the exact Markdown source, not
// the rendered preview, with focus and the cursor at its end.
TEST_F(TextBox, EditingStartsFromTheUnchangedMarkdownSource)
{
    const QString source = QStringLiteral("# Opening\n\nA long line of the story that the preview would wrap "
                                          "somewhere else, with *emphasis* and `code`.\n- first\n- second\n\n1. one\n2. two");
    box->setProperty("inputText", source);
    EXPECT_EQ(area->property("textFormat").toInt(), 3); // Markdown
    QSignalSpy edits(box, SIGNAL(outputEditClicked()));
    edit();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(area->property("textFormat").toInt(), 0); // plain
    EXPECT_EQ(shown(), source);
    EXPECT_EQ(box->property("inputText").toString(), source);
    EXPECT_TRUE(area->hasActiveFocus());
    // The cursor sits at the end of the source, one past its last character.
    EXPECT_EQ(area->property("cursorPosition").toInt(), source.size());
    // While editing, copy is hidden and cancel is shown.
    EXPECT_FALSE(named(harness, QStringLiteral("box_copy"))->isVisible());
    EXPECT_TRUE(named(harness, QStringLiteral("box_cancel"))->isVisible());
}

// Typing is mirrored into inputText, cancel restores the value from before editing, and confirm
// emits the typed text once through outputSaveClicked.
TEST_F(TextBox, CancelRestoresAndYesEmitsTheTypedTextOnce)
{
    box->setProperty("inputText", QStringLiteral("before"));
    QSignalSpy saved(box, SIGNAL(outputSaveClicked(QString)));
    QSignalSpy cancelled(box, SIGNAL(outputCancelClicked()));
    QSignalSpy typed(box, SIGNAL(outputTextEdited()));

    edit();
    area->setProperty("text", QStringLiteral("typed"));
    EXPECT_EQ(box->property("inputText").toString(), "typed");
    // A single text change emits outputTextEdited once.
    EXPECT_EQ(typed.count(), 1);
    // A new value from outside leaves the typing alone and shows later.
    box->setProperty("inputText", QStringLiteral("from outside"));
    EXPECT_EQ(shown(), "typed");
    harness.click(named(harness, QStringLiteral("box_cancel")));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(box->property("isEditing").toBool());
    // Cancel restores "before", the value at the start of editing, not the value set from outside
    // during the edit.
    EXPECT_EQ(box->property("inputText").toString(), "before");
    EXPECT_EQ(area->property("textFormat").toInt(), 3);

    edit();
    area->setProperty("text", QStringLiteral("line one\n\nline two"));
    harness.click(named(harness, QStringLiteral("box_confirm")));
    harness.settle();
    // Confirm emits exactly one save carrying the typed text, keeps it as inputText, and does not
    // count as a cancel.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "line one\n\nline two");
    EXPECT_EQ(box->property("inputText").toString(), "line one\n\nline two");
    EXPECT_FALSE(box->property("isEditing").toBool());
    EXPECT_EQ(cancelled.count(), 1);
    // Read-only again: the preview is not written back.
    EXPECT_TRUE(area->property("readOnly").toBool());
}

// An inline picture, a link, a raw HTML picture and a picture by reference all point at the local
// server; the preview must request none of them.
TEST_F(TextBox, APreviewFetchesNoPictureAndFollowsNoLink)
{
    LocalHttpServer server;
    const QString source =
        QStringLiteral("Scene one\n\n![still](%1)\n\nSee [the reference](%2) and <img src=\"%3\">, ![again][r].\n\n"
                       "[r]: %4")
            .arg(server.url(QStringLiteral("/still.png")), server.url(QStringLiteral("/ref")),
                 server.url(QStringLiteral("/inline.png")), server.url(QStringLiteral("/by-reference.png")));
    box->setProperty("inputText", source);
    harness.window()->grabWindow();
    harness.settle();
    // The cleaned Markdown keeps none of the server's addresses, so nothing rendered from it can
    // reach the server.
    EXPECT_FALSE(MarkdownPreview::safeMarkdown(source).contains(QStringLiteral("127.0.0.1")));
    // The link's text and the plain paragraph are still shown.
    EXPECT_TRUE(shown().contains(QStringLiteral("the reference")));
    EXPECT_TRUE(shown().contains(QStringLiteral("Scene one")));

    expectOnlyAControlPictureFetched(server);
    // The box's source, which editing and export use, is unchanged.
    EXPECT_EQ(box->property("inputText").toString(), source);
}

// HTML, raw or escaped in the cloud's text, stays text in the preview, and
// nothing in the text makes the preview load anything.
TEST_F(TextBox, APreviewLoadsNothingThatTheTextNamesInAnyForm)
{
    // The one address every case below names.
    LocalHttpServer server;
    const QString u = server.url(QStringLiteral("/x"));
    // Each case pairs a source with the text the preview must show; an empty expected text skips
    // that check.
    const struct
    {
        const char *name;
        QString source;
        QString shown; // what the preview must show as text; empty: not checked
    } cases[] = {
        {"raw picture", QStringLiteral("Raw <img src=\"%1\"> end").arg(u), {}},
        {"raw picture as a block", QStringLiteral("<img src=\"%1\">\n\nend").arg(u), {}},
        {"raw link", QStringLiteral("Raw <a href=\"%1\">a link</a> end").arg(u), QStringLiteral("a link")},
        {"raw frame", QStringLiteral("Raw <iframe src=\"%1\"></iframe> end").arg(u), {}},
        {"raw style", QStringLiteral("<p style=\"background-image: url(%1)\">styled</p>").arg(u), {}},
        {"escaped picture", QStringLiteral("Escaped &lt;img src=\"%1\"&gt; end").arg(u),
         QStringLiteral("<img src=\"%1\">").arg(u)},
        {"escaped picture as a block", QStringLiteral("&lt;img src=\"%1\"&gt;\n\nend").arg(u),
         QStringLiteral("<img src=\"%1\">").arg(u)},
        {"escaped picture in a list", QStringLiteral("- &lt;img src=\"%1\"&gt;\n- end").arg(u),
         QStringLiteral("<img src=\"%1\">").arg(u)},
        {"escaped frame", QStringLiteral("Escaped &lt;iframe src=\"%1\"&gt;&lt;/iframe&gt; end").arg(u),
         QStringLiteral("<iframe src=\"%1\"></iframe>").arg(u)},
        {"numeric entities", QStringLiteral("Numeric &#60;img src=\"%1\"&#62; end").arg(u),
         QStringLiteral("<img src=\"%1\">").arg(u)},
        {"escaped link", QStringLiteral("Escaped &lt;a href=\"%1\"&gt;a link&lt;/a&gt; end").arg(u),
         QStringLiteral("<a href=\"%1\">a link</a>").arg(u)},
        {"Markdown picture", QStringLiteral("See ![a](%1) and *![c](%1)* end").arg(u), {}},
        {"escaped Markdown picture", QStringLiteral("See \\!\\[b\\]\\(%1\\) end").arg(u),
         QStringLiteral("![b](%1)").arg(u)},
        // Escaped so that no web address is seen in the source either.
        {"escaped Markdown picture of an escaped address",
         QStringLiteral("See \\!\\[b\\]\\(%1\\) end").arg(QString(u).replace(QStringLiteral("://"), QStringLiteral("\\://"))),
         QStringLiteral("![b](%1)").arg(u)},
        {"picture by reference", QStringLiteral("See ![d][r] end\n\n[r]: %1").arg(u), {}},
        {"code", QStringLiteral("Code `<img src=\"%1\">` and\n\n```\n<img src=\"%1\">\n```").arg(u), {}},
    };
    // Beside the box, Markdown texts that load what they name show the
    // preview's text of every case at once, and stay until the end.
    std::vector<std::unique_ptr<QObject>> viewers;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        box->setProperty("inputText", c.source);
        harness.window()->grabWindow();
        harness.settle();
        QString visible;
        // getText returns the area's text as displayed, without markup, so entities appear
        // decoded, for example &lt; shown as <.
        QMetaObject::invokeMethod(area, "getText", Q_RETURN_ARG(QString, visible), Q_ARG(int, 0),
                                  Q_ARG(int, area->property("length").toInt()));
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(visible.contains(c.shown)) << visible.toStdString();
        }
        // Each case's cleaned Markdown also goes into a Markdown Text that does load pictures,
        // stacked 40 apart starting at y 40, so any address that survived cleaning would be
        // requested.
        viewers.push_back(markdownText(MarkdownPreview::safeMarkdown(c.source), 40.0 * double(viewers.size() + 1)));
        ASSERT_NE(viewers.back(), nullptr);
    }
    // One final render covers every viewer before the control check looks at what the server
    // received.
    harness.window()->grabWindow();
    harness.settle();

    expectOnlyAControlPictureFetched(server);
    viewers.clear();
}
