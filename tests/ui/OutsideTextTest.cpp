// Text from outside the program (the cloud, a device, the network, a file,
// the user) is shown as written: markup in it stays characters and loads
// nothing. A listener on loopback serves the pictures and style sheets such
// text names; a rich text of the program's own, shown last, proves that the
// listener would see a load.

#include "app/code/model/InspirationSceneVM.h"
#include "app/code/model/MarkdownPreview.h"

#include "../cloud/AuthTestSupport.h"
#include "../viewmodel/SceneAssistantReplies.h"
#include "ItemLookup.h"
#include "OutputViewModels.h"
#include "support/LocalHttpServer.h"
#include "support/QmlHarness.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;
using Reply = FakeRpcService::Reply;

namespace {

// A picture, a Markdown picture and a style sheet's url(), all on the
// listener.
QString outsideText(const LocalHttpServer &server)
{
    return QStringLiteral("<img src=\"%1\"> ![m](%2) <div style=\"background-image: url(%3)\">css</div>")
        .arg(server.url(QStringLiteral("/img.png")), server.url(QStringLiteral("/md.png")),
             server.url(QStringLiteral("/css.png")));
}

QByteArray png()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void collectTexts(QQuickItem *item, const QString &text, QList<QQuickItem *> &found)
{
    if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
        && item->property("text").toString().contains(text))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectTexts(child, text, found);
}

// Shows the program's own rich text naming a picture on the listener and
// waits until it is loaded: what the items shown before would have loaded
// has been asked for by then. Returns the paths the listener was asked for,
// the control's left out.
QStringList pathsAskedAfterAControl(QmlHarness &harness, LocalHttpServer &server)
{
    server.on(QStringLiteral("/control.png"), HttpResponse::bytes(png(), "image/png"));
    QObject *control = harness.find(QStringLiteral("richControl"));
    EXPECT_NE(control, nullptr);
    if (!control)
        return {};
    control->setProperty("text", QStringLiteral("<img src=\"%1\">").arg(server.url(QStringLiteral("/control.png"))));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const HttpRequest &request : server.requests()) {
                if (request.path == QStringLiteral("/control.png"))
                    return true;
            }
            return false;
        },
        10000));
    harness.settle();
    QStringList paths;
    for (const HttpRequest &request : server.requests()) {
        if (request.path != QStringLiteral("/control.png"))
            paths << request.path;
    }
    return paths;
}

// Every text item that shows the outside text shows it as plain text.
void expectShownAsWritten(QmlHarness &harness, const QString &text, int atLeast)
{
    QList<QQuickItem *> found;
    collectTexts(harness.window()->contentItem(), text, found);
    EXPECT_GE(found.size(), atLeast);
    for (QQuickItem *item : found) {
        EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText))
            << item->metaObject()->className() << " " << item->objectName().toStdString() << " in "
            << (item->parentItem() ? item->parentItem()->metaObject()->className() : "");
    }
}

const char *const kRichControl = R"(
    Text { objectName: "richControl"; textFormat: Text.RichText; text: "" }
)";

// The object a property of the root holds.
QObject *plainObject(QObject *root, const char *property)
{
    return root->property(property).value<QObject *>();
}

} // namespace

// The library's text components, each as a page uses it for outside text:
// names and values, list labels, a toast, a tooltip, a dialog's title and
// content.
TEST(OutsideText, TheLibrarysComponentsShowItAsWrittenAndLoadNothing)
{
    LocalHttpServer server;
    QmlHarness harness;
    const QByteArray qml = QByteArray(R"(
        import QtQuick
        import VXBasicComponents
        import VXCombinationComponents
        import Singleton
        Item {
            id: host
            property string outside: ""
            Item { id: layer; anchors.fill: parent; z: 500; visible: false }
            Column { id: toasts; y: 64; z: 600; spacing: 16 }
            Component.onCompleted: {
                VXDialogManager.container = layer
                VXMessageManager.column = toasts
                toast.open()
            }
            Column {
                width: parent.width
                VXText { width: parent.width; text: host.outside }
                VXLabel { width: parent.width; text: host.outside }
                VXDescriptions {
                    width: parent.width
                    inputTitle: host.outside
                    inputOptions: [{ key: "k", label: host.outside, children: host.outside }]
                }
                VXUnorderedList { width: parent.width; inputOptions: [{ key: "1", label: host.outside }] }
                VXRadioItem { width: parent.width; label: host.outside }
                VXMessage { id: toast; intputText: host.outside; inputMsgAutoCloseDelay: 0 }
                Item {
                    width: 10; height: 10
                    VXTooltip { text: host.outside; visible: true; delay: 0 }
                }
            }
            VXDialog {
                id: dialog; objectName: "dialog"; width: 480
                title: host.outside; inputContent: host.outside
            }
    )") + kRichControl + "}";
    QObject *root = harness.load(qml, QSize(1200, 900));
    ASSERT_NE(root, nullptr);
    const QString text = outsideText(server);
    root->setProperty("outside", text);
    QMetaObject::invokeMethod(harness.find(QStringLiteral("dialog")), "open");
    harness.settle();

    EXPECT_EQ(pathsAskedAfterAControl(harness, server), QStringList());
    // A text, a label, the descriptions' title, label and value, a list
    // label, a radio label, a toast, a tooltip, a dialog's title and content.
    expectShownAsWritten(harness, text, 11);
}

// A camera's name in the camera grid, a Wi-Fi network's name in the list a
// camera reports, and a live target's title (the account name its platform
// reports) on its card, over the real live list.
TEST(OutsideText, CameraWifiAndLiveNamesShowAsWrittenAndLoadNothing)
{
    LocalHttpServer listener;
    OutputViewModels models;
    QmlHarness harness;
    models.publishTo(harness);
    const QByteArray qml = QByteArray(R"(
        import QtQuick
        import Singleton
        import DeviceList
        import WirelessConnect
        import VideoOutput
        Item {
            property alias grid: grid
            property alias wifi: wifi
            Item { id: layer; anchors.fill: parent; z: 500; visible: false }
            Component.onCompleted: VXDialogManager.container = layer
            Column {
                width: parent.width
                DeviceReorderGrid { id: grid; width: 480 }
                WifiList { id: wifi; width: 496 }
                LiveComp { width: 900; height: 300 }
            }
    )") + kRichControl + "}";
    QObject *root = harness.load(qml, QSize(1200, 900));
    ASSERT_NE(root, nullptr);
    const QString text = outsideText(listener);
    const QString server = QStringLiteral("rtmp://127.0.0.1:1935/live");
    plainObject(root, "grid")->setProperty(
        "buttonData", QVariantList{QVariantMap{{"buttonKey", "cam0"}, {"bgImageSource", ""}, {"bottomTagText", text}}});
    plainObject(root, "wifi")->setProperty(
        "device", QVariantMap{{"ssid", text}, {"isEncrypted", true}, {"signalStrength", 200}});
    models.platforms.signIn(QStringLiteral("YouTube"), text, server, QStringLiteral("k"));
    emit models.platforms.sigStreamReady(QStringLiteral("YouTube"), server, QStringLiteral("k"));
    harness.settle();
    ASSERT_EQ(models.live->liveList().size(), 1);
    EXPECT_EQ(models.live->liveList().first()->name(), text);

    EXPECT_EQ(pathsAskedAfterAControl(harness, listener), QStringList());
    expectShownAsWritten(harness, text, 3);
}

namespace {

// The scene assistant's cards over the real view model, the cloud on
// loopback handing out labels with markup.
class OutsideTextOnPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFakeService(rpc);
        registerMarkdownPreview();
        harness.setContextProperty(QStringLiteral("inspirationSceneVM"), &vm);
    }

    FakeRpcService rpc;
    LocalHttpServer listener;
    InspirationSceneVM vm;
    QmlHarness harness;
};

} // namespace

TEST_F(OutsideTextOnPages, TheSceneAssistantsCardsShowTheCloudsLabelsAsWritten)
{
    const QString text = outsideText(listener);
    rpc.reply(kRefresh, Reply::ok(refreshReply(4, text)));
    // The Creativity page on a page stack, as the main frame holds it; its
    // "Try" opens the assistant, which asks the cloud for the cards.
    const QByteArray qml = QByteArray(R"(
        import QtQuick
        import QtQuick.Controls
        import Singleton
        Item {
            StackView {
                anchors.fill: parent
                initialItem: "qrc:/qml/Page/CreativityPage.qml"
                pushEnter: null
                pushExit: null
            }
            Column { id: toasts; y: 64; z: 600; spacing: 16 }
            Component.onCompleted: VXMessageManager.column = toasts
    )") + kRichControl + "}";
    ASSERT_NE(harness.load(qml, QSize(1400, 900)), nullptr);
    QQuickItem *tryButton = harness.item(QStringLiteral("btn_creativity_try"));
    ASSERT_NE(tryButton, nullptr);
    harness.click(tryButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isRefreshing() && rpc.calls(kRefresh).size() == 1; }, 10000));
    harness.settle();
    QQuickItem *card = named(harness, QStringLiteral("comp_inspiration_scene_card_3"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("inputCardDesc").toString(), text + QStringLiteral(" label 3"));

    EXPECT_EQ(pathsAskedAfterAControl(harness, listener), QStringList());
    expectShownAsWritten(harness, text, 4);
}
