// The camera connection dialogs, the disconnected panel and the
// remote-control settings page in a real engine, in English, over
// recording stand-ins of the view models they call: a test checks which
// call a view makes, with which camera.

#include "ItemLookup.h"
#include "support/QmlHarness.h"
#include "viewmodel/LoadedTranslation.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

using namespace tavro::test;

namespace {

// The camera list: records the calls of the views, in order, into a log
// that the other stand-ins share.
class VideoDeviceStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controlledDeviceKey MEMBER controlledDeviceKey NOTIFY deviceKeyChanged)

public:
    explicit VideoDeviceStandIn(QStringList &calls) : calls_(calls) {}

    Q_INVOKABLE void toggleConnectedType(const QString &key) { calls_ << "toggleConnectedType(" + key + ")"; }
    Q_INVOKABLE bool sureSwitchToUsb(const QString &key)
    {
        calls_ << "sureSwitchToUsb(" + key + ")";
        return true;
    }
    Q_INVOKABLE void disConnect(const QString &key) { calls_ << "disConnect(" + key + ")"; }
    Q_INVOKABLE void removeDevice(const QString &key) { calls_ << "removeDevice(" + key + ")"; }
    Q_INVOKABLE void refreshConnect(const QString &key) { calls_ << "refreshConnect(" + key + ")"; }

    // This is a plain MEMBER field: a direct C++ write such as the one in the removal test does
    // not emit deviceKeyChanged, so that test emits the signal itself.
    QString controlledDeviceKey;

signals:
    void deviceKeyChanged();

private:
    QStringList &calls_;
};

// The wireless connection model: records the connect loading state it is
// given.
class WirelessStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isWirelessConnDlgLoading READ loading WRITE setLoading NOTIFY changed)
    Q_PROPERTY(QString currentConnectingDeviceKey READ connectingKey WRITE setConnectingKey NOTIFY changed)

public:
    explicit WirelessStandIn(QStringList &calls) : calls_(calls) {}

    bool loading() const { return loading_; }
    // Every write is logged and notified, even one that repeats the current value, so the log
    // records each time a view sets the flag, in order with the other calls.
    void setLoading(bool on)
    {
        loading_ = on;
        calls_ << QStringLiteral("isWirelessConnDlgLoading=%1").arg(on ? "true" : "false");
        emit changed();
    }
    QString connectingKey() const { return connectingKey_; }
    // Logged as "currentConnectingDeviceKey=<key>", the same way as the loading flag, so the
    // refresh test can check that the key is set after loading starts and before the reconnect.
    void setConnectingKey(const QString &key)
    {
        connectingKey_ = key;
        calls_ << "currentConnectingDeviceKey=" + key;
        emit changed();
    }

signals:
    void changed();

private:
    QStringList &calls_;
    bool loading_ = false;
    QString connectingKey_;
};

// The values the views read of the device information, memory-card and
// remote-control view models.
class ShownState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject deviceInfo MEMBER deviceInfo NOTIFY changed)
    Q_PROPERTY(bool isWirelessDevice MEMBER isWirelessDevice NOTIFY changed)
    Q_PROPERTY(QJsonObject sdCardRecordInfo MEMBER sdCardRecordInfo NOTIFY changed)
    Q_PROPERTY(bool hasDevice MEMBER hasDevice NOTIFY changed)

public:
    // These fields are plain MEMBER properties, so direct writes reach no binding; the tests
    // change them through set() instead.
    QJsonObject deviceInfo;
    bool isWirelessDevice = false;
    QJsonObject sdCardRecordInfo;
    bool hasDevice = false;

    // setProperty goes through the MEMBER write, which notifies only on a changed value; the extra
    // emit makes every binding re-read even when the value is unchanged, as in consecutive table
    // rows with equal values.
    void set(const char *name, const QVariant &value)
    {
        setProperty(name, value);
        emit changed();
    }

signals:
    void changed();
};

// A single ShownState serves the device information, memory-card and remote-control names, since
// the views read different properties of it.
class ConnectionViews : public ::testing::Test
{
protected:
    // Every context name is registered before any load, so bindings resolve them when the
    // components are created; the translation is built on the harness's engine, in English, which
    // the text comparisons below rely on.
    void SetUp() override
    {
        harness.setContextProperty(QStringLiteral("videoDeviceVM"), &videoDevices);
        harness.setContextProperty(QStringLiteral("wirelessDeviceModel"), &wireless);
        harness.setContextProperty(QStringLiteral("deviceInfoVM"), &state);
        harness.setContextProperty(QStringLiteral("sdCardOptVM"), &state);
        harness.setContextProperty(QStringLiteral("remoteDeviceVM"), &state);
        translation.emplace(LanguageType::English, &harness.engine());
    }

    // The dialogs and the panel as the device page declares them, with a
    // stand-in for its wireless set-up dialog.
    QObject *loadDeviceViews()
    {
        // The first inner item takes the id the disconnected panel opens for network set-up; its
        // open() only counts calls, which the refresh test reads back. The hidden layer becomes
        // the dialog manager's container once loading completes.
        QObject *root = harness.load(R"(
            import QtQuick
            import Singleton
            import DeviceList
            Item {
                Item {
                    id: wirelessConnectTipsDlg
                    objectName: "stand_in_wireless_tips"
                    property int opened: 0
                    function open() { opened += 1 }
                }
                DisConnected { width: 400; height: 420 }
                UsbConnectedDlg {}
                UsbNotConnectedDlg {}
                ConfirmDisconnectDeviceDlg {}
                ConfirmRemoveDeviceDlg {}
                FirewallWarningDlg {}
                Item { id: layer; anchors.fill: parent; z: 100; visible: false }
                Component.onCompleted: VXDialogManager.container = layer
            })",
                                     QSize(900, 700));
        harness.settle();
        return root;
    }

    // Only the page is loaded, with no dialog layer; the caller picks the size, so the scrolling
    // test can make the window shorter than the content.
    QObject *loadRemotePage(QSize size)
    {
        QObject *root = harness.load(R"(
            import QtQuick
            import GlobalSetting
            RemoteControlSetting {})",
                                     size);
        harness.settle();
        return root;
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    QVariant prop(const QString &name, const char *property) const { return propertyOf(harness, name, property); }

    // Dialogs are opened by invoking their QML open() by name. Because ASSERT_TRUE sits in a void
    // helper, a dialog that stays hidden ends only this helper; the test goes on and is reported
    // failed.
    void open(const QString &dialog)
    {
        QMetaObject::invokeMethod(at(dialog), "open");
        harness.settle();
        ASSERT_TRUE(at(dialog)->isVisible()) << dialog.toStdString();
    }

    // A missing or hidden item fails here instead of being clicked, so a test cannot pass by
    // clicking a button the user could not see.
    void click(const QString &name)
    {
        QQuickItem *item = at(name);
        ASSERT_TRUE(item && item->isVisible()) << name.toStdString();
        harness.click(item);
    }

    // Turns the mouse wheel over the item by the angle.
    void wheel(QQuickItem *item, int angle)
    {
        // The wheel is aimed at the item's centre in scene coordinates and sent to the window, so
        // it is delivered like real input to whatever lies under that point. Only the vertical
        // angle is set; a negative angle moves the content down, e.g. -40 gives contentY 40 in the
        // scrolling test.
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QWheelEvent event(point, item->window()->mapToGlobal(point), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(item->window(), &event);
        harness.settle();
    }

    QStringList calls;
    VideoDeviceStandIn videoDevices{calls};
    WirelessStandIn wireless{calls};
    ShownState state;
    QmlHarness harness;
    // This is optional because it can only be built in SetUp, once the harness's engine exists;
    // being declared last, it is destroyed first.
    std::optional<Translation> translation;
};

} // namespace

TEST_F(ConnectionViews, UsbAndDisconnectDialogsActOnTheirCamera)
{
    // The shown camera is set before loading, so the bindings see cam-shown from the start;
    // connectedSta 1 marks it connected.
    state.set("deviceInfo", QJsonObject{{"deviceKey", "cam-shown"}, {"connectedSta", 1}});
    ASSERT_TRUE(loadDeviceViews());

    // Keeping the wireless link calls nothing; using the cable switches the
    // camera the page named.
    at("dialog_usb_connected")->setProperty("inputId", "cam-wifi");
    // The dialog is opened with inputId set, so confirming must act on cam-wifi rather than on the
    // shown cam-shown.
    open("dialog_usb_connected");
    EXPECT_EQ(prop("dialog_usb_connected_title", "text").toString(), QStringLiteral("USB Connected"));
    click("dialog_usb_connected_cancel");
    EXPECT_FALSE(at("dialog_usb_connected")->isVisible());
    open("dialog_usb_connected");
    click("dialog_usb_connected_confirm");
    // A single entry proves that the earlier cancel logged nothing.
    EXPECT_EQ(calls, QStringList{"toggleConnectedType(cam-wifi)"});

    // The request for the cable has only OK, for the camera shown.
    calls.clear();
    open("dialog_usb_not_connected");
    // The cable request offers no cancel button at all, only confirmation.
    EXPECT_FALSE(shownNamed(harness, "dialog_usb_not_connected_cancel"));
    click("dialog_usb_not_connected_confirm");
    // This dialog was given no camera, so it falls back to the deviceInfo key, cam-shown.
    EXPECT_EQ(calls, QStringList{"sureSwitchToUsb(cam-shown)"});

    // The disconnection: the camera shown, or the one the camera list set.
    calls.clear();
    // The first confirmation has no deviceKey set, so it disconnects the shown camera.
    open("dialog_confirm_disconnect");
    click("dialog_confirm_disconnect_confirm");
    at("dialog_confirm_disconnect")->setProperty("deviceKey", "cam-listed");
    open("dialog_confirm_disconnect");
    click("dialog_confirm_disconnect_cancel");
    open("dialog_confirm_disconnect");
    click("dialog_confirm_disconnect_confirm");
    // Exactly two entries: the cancel between them called nothing, and the second confirm used the
    // key set on the dialog.
    EXPECT_EQ(calls, (QStringList{"disConnect(cam-shown)", "disConnect(cam-listed)"}));

    // The firewall notice only informs.
    open("dialog_firewall_warning");
    click("dialog_firewall_warning_confirm");
    EXPECT_FALSE(at("dialog_firewall_warning")->isVisible());
    // Still two entries, so the firewall notice's confirm only closed it.
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(ConnectionViews, RemovalWarnsOfRecordingOnlyForTheControlledCamera)
{
    ASSERT_TRUE(loadDeviceViews());
    const QString recording = QStringLiteral(
        "The device is recording video to the SD card. Are you sure you want to remove it?");
    const QString plainQuestion = QStringLiteral("Are you sure you want to remove the device?");
    const struct
    {
        const char *camera;
        bool controlledRecords;
        QString text;
    } rows[] = {
        {"cam-controlled", true, recording},
        {"cam-controlled", false, plainQuestion},
        // The recording state is the controlled camera's, not this one's.
        {"cam-other", true, plainQuestion},
    };
    // The controlled camera is written directly and then notified by hand, because a MEMBER field
    // written from C++ emits nothing.
    videoDevices.controlledDeviceKey = QStringLiteral("cam-controlled");
    emit videoDevices.deviceKeyChanged();
    // The recording warning appears only when the dialog's camera equals the controlled key and
    // sdRecordSta is 1; the third row's other camera gets the plain question even while recording
    // is 1.
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.camera << ", controlled camera records " << row.controlledRecords);
        calls.clear();
        state.set("sdCardRecordInfo", QJsonObject{{"sdRecordSta", row.controlledRecords ? 1 : 0}});
        at("dialog_confirm_remove_device")->setProperty("deviceKey", row.camera);
        open("dialog_confirm_remove_device");
        EXPECT_EQ(prop("dialog_confirm_remove_device_text", "text").toString(), row.text);
        click("dialog_confirm_remove_device_confirm");
        // Whatever text is shown, confirming removes the row's camera, once.
        EXPECT_EQ(calls, QStringList{QStringLiteral("removeDevice(%1)").arg(row.camera)});
    }
}

TEST_F(ConnectionViews, DisconnectedPanelShowsForAnOfflineCameraAndReconnectsAWirelessOne)
{
    ASSERT_TRUE(loadDeviceViews());
    // A connected camera (1) shows nothing; an offline wired camera shows the description and icon
    // without buttons; an offline wireless camera also shows refresh and network set-up.
    const struct
    {
        int connectedSta;
        bool wireless;
        bool content;
        bool buttons;
    } rows[] = {
        {1, true, false, false},
        {0, false, true, false},
        {0, true, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "connectedSta " << row.connectedSta << ", wireless " << row.wireless);
        // Both values change on each row, so each row checks the panel in the state set by its own
        // values rather than one left over from the row before.
        state.set("deviceInfo", QJsonObject{{"deviceKey", "cam-w"}, {"connectedSta", row.connectedSta}});
        state.set("isWirelessDevice", row.wireless);
        harness.settle();
        EXPECT_EQ(shownNamed(harness, "text_dis_connected_description"), row.content);
        EXPECT_EQ(shownNamed(harness, "icon_dis_connected"), row.content);
        EXPECT_EQ(shownNamed(harness, "btn_dis_connected_refresh"), row.buttons);
        EXPECT_EQ(shownNamed(harness, "btn_dis_connected_config_network"), row.buttons);
    }

    // Both buttons as wide as the wider text needs.
    const double refreshWidth = at("btn_dis_connected_refresh")->width();
    // Both buttons share one width, and that width is at least 112.
    EXPECT_EQ(refreshWidth, at("btn_dis_connected_config_network")->width());
    EXPECT_GE(refreshWidth, 112);

    // Refresh shows the connect loading dialog for the camera, then
    // reconnects it.
    click("btn_dis_connected_refresh");
    // The order matters: loading is turned on and the connecting key is set before refreshConnect,
    // and cam-w comes from the deviceInfo of the last row.
    EXPECT_EQ(calls, (QStringList{"isWirelessConnDlgLoading=true", "currentConnectingDeviceKey=cam-w",
                                  "refreshConnect(cam-w)"}));
    click("btn_dis_connected_config_network");
    EXPECT_EQ(prop("stand_in_wireless_tips", "opened").toInt(), 1);
}

TEST_F(ConnectionViews, RemotePageFollowsTheReceiverAndOpensTheKeyMappingInTheDialogLayer)
{
    // The page with the dialog layer the main window gives every dialog.
    ASSERT_TRUE(harness.load(R"(
        import QtQuick
        import Singleton
        import GlobalSetting
        Item {
            RemoteControlSetting { anchors.fill: parent }
            Rectangle {
                id: dialogs_
                objectName: "rect_dialog_layer"
                anchors.fill: parent
                z: 500
                color: "transparent"
                visible: false
            }
            Component.onCompleted: VXDialogManager.container = dialogs_
        })",
                             QSize(420, 700)));
    harness.settle();
    // The table returns to absent after present, so the test checks that the page follows the
    // receiver back, not just its starting state.
    const struct
    {
        bool present;
        const char *icon;
        const char *text;
        const char *picture;
    } rows[] = {
        {false, "icon/tips/reminder.svg",
         "After the receiver is plugged into the computer, the remote control can operate TAVRO STUDIO from a "
         "distance.",
         "remote/remote_not_connected.svg"},
        {true, "icon/tips/correct.svg", "The remote control is connected.", "remote/remote_connected.png"},
        {false, "icon/tips/reminder.svg",
         "After the receiver is plugged into the computer, the remote control can operate TAVRO STUDIO from a "
         "distance.",
         "remote/remote_not_connected.svg"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "receiver present " << row.present);
        state.set("hasDevice", row.present);
        harness.settle();
        // Sources are compared by suffix, since the full URL carries a prefix the test does not
        // fix.
        EXPECT_TRUE(prop("icon_remote_control_tip", "source").toString().endsWith(QLatin1String(row.icon)));
        EXPECT_EQ(prop("text_remote_control_tip", "text").toString(), QString::fromUtf8(row.text));
        EXPECT_TRUE(prop("image_remote_control", "source").toString().endsWith(QLatin1String(row.picture)));
    }
    EXPECT_EQ(prop("text_remote_control_name", "text").toString(), QStringLiteral("Remote Control"));

    // The key-mapping dialog opens centred in the dialog layer, above the
    // layer's dimming, and leaves it when closed.
    click("btn_remote_control_key_mapping");
    QQuickItem *dialog = at("dialog_key_mapping");
    QQuickItem *layer = at("rect_dialog_layer");
    ASSERT_TRUE(dialog && dialog->isVisible());
    // Opening reparents the dialog into the dialog layer and makes that layer visible.
    EXPECT_EQ(dialog->parentItem(), layer);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->childItems().constLast(), dialog);
    const QPointF centre = dialog->mapToScene(QPointF(dialog->width() / 2, dialog->height() / 2));
    // The exact equality holds only if the dialog is centred to the pixel in the 420 by 700
    // window.
    EXPECT_EQ(centre, QPointF(harness.window()->width() / 2.0, harness.window()->height() / 2.0));
    harness.click(at("btn_key_mapping_close"));
    // Closing hides both the dialog and the layer, so nothing is left over the page.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(ConnectionViews, RemotePageScrollsOnlyWhenTooTallAndStopsAtBothEnds)
{
    // At 300 tall the page is shorter than its content, which the end check below requires.
    QObject *page = loadRemotePage(QSize(420, 300));
    ASSERT_TRUE(page);
    auto *view = page->property("scrollView").value<QQuickItem *>();
    ASSERT_TRUE(view);
    auto *flickable = view->property("flickable").value<QQuickItem *>();
    ASSERT_TRUE(flickable);
    // end is the largest contentY possible: content height minus view height.
    const double end = flickable->property("contentHeight").toDouble() - flickable->height();
    ASSERT_GT(end, 0);

    // The bar is found by class name among the view's children, and searched again on each call,
    // so the check after the resize reads the current child list.
    const auto bar = [&] {
        for (QQuickItem *child : view->childItems()) {
            if (QString::fromLatin1(child->metaObject()->className()).contains(QLatin1String("ScrollBar")))
                return child;
        }
        // The typed null gives both returns of the lambda the same type.
        return static_cast<QQuickItem *>(nullptr);
    };
    ASSERT_TRUE(bar());
    EXPECT_TRUE(bar()->isVisible());

    wheel(view, -40);
    EXPECT_EQ(flickable->property("contentY").toDouble(), 40);
    // A wheel of -4800 goes past the end and stops exactly at end, not beyond it.
    wheel(view, -4800);
    EXPECT_EQ(flickable->property("contentY").toDouble(), end);
    // A wheel of 9600 overshoots upward and stops at 0.
    wheel(view, 9600);
    EXPECT_EQ(flickable->property("contentY").toDouble(), 0);

    // Tall enough, the page shows no bar.
    qobject_cast<QQuickItem *>(page)->setHeight(900);
    // At 900 tall the content fits, so the bar is hidden.
    harness.settle();
    EXPECT_FALSE(bar()->isVisible());
}

#include "DeviceConnectionViewsTest.moc"
