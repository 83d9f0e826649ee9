// The camera grid and the mini strip in a real engine: the grid's slice and
// buttons over sample records, and both views over the real camera list
// view model and registry, with cameras dragged by the mouse.

#include "viewmodel/DeviceListVMSupport.h"

#include "app/code/view_model/device/VideoDeviceVM.h"

#include "ItemLookup.h"
#include "support/FreshRegistry.h"
#include "support/QmlHarness.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

using namespace device_list_test;
using namespace tavro::test;

namespace {

const char *const kPicture = "qrc:/res2/data/image/picture/device/W520.png";
const QString kGridCard = QStringLiteral("comp_device_reorder_grid_option_");

void addPictured(const QString &key, bool online)
{
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(0x00C0));
    device.setDeviceName(key);
    device.setDeviceImgUrl(QString::fromLatin1(kPicture));
    device.setConnectedType(ConnectedType::USB_CONNECTED);
    device.setConnectedSta(online ? ConnectedSta::Connected : ConnectedSta::Init);
    device.setDeviceIndex(1);
    registry().addVideoDevice(device);
}

QStringList shownOrder(VideoDeviceVM &vm)
{
    QStringList keys;
    for (const QJsonObject &card : vm.getDeviceGroupData())
        keys.append(card.value("buttonKey").toString());
    return keys;
}

// The keys of a view's private card model, in its order.
QStringList modelOrder(QObject *view)
{
    auto *model = qobject_cast<QAbstractItemModel *>(view->property("cardModel").value<QObject *>());
    if (!model)
        return {};
    const int role = model->roleNames().key("buttonKey");
    QStringList keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys.append(model->data(model->index(row, 0), role).toString());
    return keys;
}

// The visible cards below an item whose object name starts with the prefix.
QList<QQuickItem *> shownCards(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName().startsWith(prefix) && item->isVisible() && item->property("buttonKey").isValid())
            found.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// The drops a spy on outputReorder(moving, reference) heard, as
// "moving>reference" each.
QStringList heardReorders(const QSignalSpy &spy)
{
    QStringList drops;
    for (const QList<QVariant> &call : spy)
        drops.append(call.at(0).toString() + QLatin1Char('>') + call.at(1).toString());
    return drops;
}

// Sample records of the grid: `count` online cameras "cam0", "cam1", ...
QVariantList sampleRecords(int count)
{
    QVariantList records;
    for (int i = 0; i < count; ++i) {
        records.append(QVariantMap{{"buttonKey", QStringLiteral("cam%1").arg(i)},
                                   {"bgImageSource", QString::fromLatin1(kPicture)},
                                   {"bottomTagText", QStringLiteral("Camera %1").arg(i)}});
    }
    return records;
}

// A mouse drag from the centre of an item to a scene point, in small steps
// as a hand would move; the button stays down unless `release`.
class MouseDrag
{
public:
    MouseDrag(QmlHarness &harness, QQuickItem *from) : harness_(harness), at_(from->mapToScene(centre(from)))
    {
        QTest::mousePress(harness_.window(), Qt::LeftButton, Qt::NoModifier, at_.toPoint());
        harness_.settle();
    }

    void moveTo(QPointF to, int steps = 12)
    {
        const QPointF from = at_;
        for (int i = 1; i <= steps; ++i) {
            at_ = from + (to - from) * (double(i) / steps);
            QTest::mouseMove(harness_.window(), at_.toPoint());
            harness_.settle();
        }
    }

    void moveOnto(QQuickItem *item) { moveTo(item->mapToScene(centre(item))); }

    void release()
    {
        QTest::mouseRelease(harness_.window(), Qt::LeftButton, Qt::NoModifier, at_.toPoint());
        harness_.settle();
    }

    QPointF at() const { return at_; }

    static QPointF centre(QQuickItem *item) { return QPointF(item->width() / 2, item->height() / 2); }

private:
    QmlHarness &harness_;
    QPointF at_;
};

// The grid alone, over records the test sets.
class ReorderGrid : public ::testing::Test
{
protected:
    QObject *loadGrid()
    {
        QObject *root = harness.load(R"(
            import QtQuick
            import DeviceList
            DeviceReorderGrid { x: 10; y: 10; inputIsShowAdd: true })",
                                     QSize(480, 400));
        harness.settle();
        return root;
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }

    QmlHarness harness;
};

// The views over the real camera list view model: cameras A, B and C
// online and D offline, in that order.
class CameraViews : private tavro::test::RegistryResetFirst, public ::testing::Test
{
protected:
    void SetUp() override
    {
        startBareRegistry();
        harness.setContextProperty(QStringLiteral("videoDeviceVM"), &vm);
    }

    void addCameras(const QStringList &online, const QStringList &offline = {})
    {
        for (const QString &key : online)
            addPictured(key, true);
        for (const QString &key : offline)
            addPictured(key, false);
        harness.settle();
    }

    // The grid bound as the camera list binds it, with a panel declared
    // after it below, which a dragged card must not pass under.
    QObject *loadGrid()
    {
        harness.load(R"(
            import QtQuick
            import DeviceList
            Item {
                DeviceReorderGrid {
                    objectName: "comp_device_reorder_grid"
                    x: 10; y: 10
                    buttonData: videoDeviceVM.deviceGroupData
                    inputSelectedValues: videoDeviceVM.controlledDeviceKey
                    onOutputReorder: (movingKey, referenceKey) => videoDeviceVM.moveDeviceBefore(movingKey, referenceKey)
                }
                Rectangle {
                    objectName: "panel_below"
                    x: 0; y: 120; width: parent.width; height: 200
                    color: "#FF0000"
                }
            })",
                                     QSize(480, 340));
        harness.settle();
        return harness.find(QStringLiteral("comp_device_reorder_grid"));
    }

    QObject *loadStrip()
    {
        QObject *root = harness.load(R"(
            import QtQuick
            import MiniMode
            Item {
                MiniDeviceStrip { x: 40; y: 40 }
            })",
                                     QSize(640, 200));
        harness.settle();
        return root ? harness.find(QStringLiteral("comp_mini_device_strip")) : nullptr;
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }

    LogCapture log;
    VideoDeviceVM vm;
    QmlHarness harness;
};

} // namespace

TEST_F(ReorderGrid, ShowsItsSliceAndTheButtonsForIt)
{
    QObject *grid = loadGrid();
    ASSERT_TRUE(grid);
    auto *item = qobject_cast<QQuickItem *>(grid);
    const struct
    {
        int records;
        bool folding;
        bool unfolded;
        int cards;
        bool add;
        bool expand;
        bool collapse;
    } rows[] = {
        {3, true, false, 3, true, false, false},  {4, true, false, 4, false, false, false},
        {9, true, true, 8, false, false, true},   {9, true, false, 3, false, true, false},
        {5, false, false, 5, true, false, false}, {8, false, false, 8, false, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.records << " records, folding " << row.folding << ", unfolded "
                                        << row.unfolded);
        grid->setProperty("inputIsSupportDropdown", row.folding);
        grid->setProperty("inputIsExpanding", row.unfolded);
        grid->setProperty("buttonData", sampleRecords(row.records));
        harness.settle();
        EXPECT_EQ(shownCards(item, kGridCard).size(), row.cards);
        EXPECT_EQ(shownNamed(harness, "comp_device_reorder_grid_add"), row.add);
        EXPECT_EQ(shownNamed(harness, "comp_device_reorder_grid_expand"), row.expand);
        EXPECT_EQ(shownNamed(harness, "comp_device_reorder_grid_collapse"), row.collapse);
        // The buttons take the cells after the cards, and the height holds
        // the collapse button 18 below the grid.
        const int cells = row.cards + (row.add ? 1 : 0) + (row.expand ? 1 : 0);
        const int rowsOfCells = (cells + 3) / 4;
        const double collapse = row.collapse ? 18 + at("comp_device_reorder_grid_collapse")->height() : 0;
        EXPECT_EQ(item->implicitHeight(), rowsOfCells * 80 + (rowsOfCells - 1) * 16 + collapse);
    }

    // Folded with nine: the expand button unfolds and says so; the collapse
    // button folds again.
    grid->setProperty("inputIsSupportDropdown", true);
    grid->setProperty("inputIsExpanding", false);
    grid->setProperty("buttonData", sampleRecords(9));
    QSignalSpy expand(grid, SIGNAL(sigExpand(bool)));
    harness.click(at("comp_device_reorder_grid_expand"));
    EXPECT_TRUE(grid->property("inputIsExpanding").toBool());
    EXPECT_EQ(shownCards(item, kGridCard).size(), 8);
    harness.click(at("comp_device_reorder_grid_collapse"));
    EXPECT_FALSE(grid->property("inputIsExpanding").toBool());
    EXPECT_EQ(shownCards(item, kGridCard).size(), 3);
    ASSERT_EQ(expand.size(), 2);
    EXPECT_TRUE(expand.at(0).at(0).toBool());
    EXPECT_FALSE(expand.at(1).at(0).toBool());

    // The add button and a card's click report to the owner.
    grid->setProperty("buttonData", sampleRecords(2));
    QSignalSpy added(grid, SIGNAL(outputAdded()));
    QSignalSpy selected(grid, SIGNAL(outputSelectedValueChanged(QVariant)));
    harness.click(at("comp_device_reorder_grid_add"));
    harness.click(at(kGridCard + "cam1"));
    EXPECT_EQ(added.size(), 1);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), QStringLiteral("cam1"));
}

TEST_F(ReorderGrid, ShowsCameraNamesAsTheyAre)
{
    QObject *grid = loadGrid();
    ASSERT_TRUE(grid);
    QVariantList records = sampleRecords(2);
    QVariantMap marked = records.at(0).toMap();
    marked.insert("bottomTagText", "<b>Desk</b>");
    records[0] = marked;
    QVariantMap plainName = records.at(1).toMap();
    plainName.insert("bottomTagText", "Desk");
    records[1] = plainName;
    grid->setProperty("buttonData", records);
    harness.settle();
    // The name's text item inside the card's bottom tag.
    const auto nameText = [&](const char *key) -> QQuickItem * {
        QQuickItem *tag = at(kGridCard + key + "_bottom_tag");
        for (QQuickItem *child : tag ? tag->childItems() : QList<QQuickItem *>()) {
            if (child->property("text").toString() != QString())
                return child;
        }
        return nullptr;
    };
    ASSERT_TRUE(nameText("cam0") && nameText("cam1"));
    // Markup in a name is text: it takes the room of its characters.
    EXPECT_GT(nameText("cam0")->implicitWidth(), nameText("cam1")->implicitWidth() * 2);
}

TEST_F(ReorderGrid, RebuildsOnlyOnChangesAndHoldsThemBackDuringADrag)
{
    QObject *grid = loadGrid();
    ASSERT_TRUE(grid);
    QVariantList records = sampleRecords(3);
    grid->setProperty("buttonData", records);
    harness.settle();
    QPointer<QQuickItem> card = at(kGridCard + "cam1");
    ASSERT_TRUE(card);
    const auto rename = [&](int index, const char *name) {
        QVariantMap record = records.at(index).toMap();
        record.insert("bottomTagText", QString::fromLatin1(name));
        records[index] = record;
        grid->setProperty("buttonData", records);
        harness.settle();
    };

    // An equal list, evaluated again, keeps the cards.
    grid->setProperty("buttonData", sampleRecords(3));
    harness.settle();
    EXPECT_EQ(named(harness, kGridCard + "cam1"), card.data());

    // A change rebuilds them.
    rename(1, "Desk");
    EXPECT_FALSE(card);
    EXPECT_EQ(at(kGridCard + "cam1")->property("bottomTagText").toString(), QStringLiteral("Desk"));

    // During a drag a change waits, and is applied right after the drop,
    // although nobody answered the drop with new records.
    QSignalSpy reorder(grid, SIGNAL(outputReorder(QString, QString)));
    MouseDrag drag(harness, at(kGridCard + "cam0"));
    drag.moveTo(drag.at() + QPointF(0, 30));
    ASSERT_TRUE(grid->property("dragging_").toBool());
    QPointer<QQuickItem> dragged = at(kGridCard + "cam0");
    rename(2, "Stage");
    EXPECT_TRUE(dragged);
    EXPECT_EQ(at(kGridCard + "cam2")->property("bottomTagText").toString(), QStringLiteral("Camera 2"));
    drag.release();
    EXPECT_FALSE(grid->property("dragging_").toBool());
    EXPECT_EQ(at(kGridCard + "cam2")->property("bottomTagText").toString(), QStringLiteral("Stage"));
    EXPECT_EQ(heardReorders(reorder), QStringList{"cam0>cam1"});
}

TEST_F(ReorderGrid, ADropNamesTheNextOnlineCameraOfTheFullListAlsoBeyondTheCardsShown)
{
    QObject *grid = loadGrid();
    ASSERT_TRUE(grid);
    const struct
    {
        const char *what;
        bool folding;
        int online, offline;
        const char *moving, *target;
        const char *reference;
    } rows[] = {
        {"within the cards shown", false, 4, 0, "cam2", "cam0", "cam0"},
        {"onto the last card", false, 3, 1, "cam0", "cam2", ""},
        // Folded: three cards and the expand button stand for five.
        {"folded", true, 5, 0, "cam0", "cam2", "cam3"},
        // Unfolded past the cap of eight.
        {"capped", false, 10, 0, "cam0", "cam7", "cam8"},
        // Only offline cameras out of sight: the end.
        {"folded, offline beyond", true, 3, 2, "cam0", "cam2", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QVariantList records = sampleRecords(row.online + row.offline);
        for (int i = row.online; i < records.size(); ++i) {
            QVariantMap record = records.at(i).toMap();
            record.insert("isOffline", true);
            records[i] = record;
        }
        grid->setProperty("inputIsSupportDropdown", row.folding);
        grid->setProperty("inputIsExpanding", false);
        grid->setProperty("buttonData", records);
        harness.settle();
        QSignalSpy reorder(grid, SIGNAL(outputReorder(QString, QString)));
        {
            MouseDrag drag(harness, at(kGridCard + row.moving));
            drag.moveOnto(at(kGridCard + row.target));
            drag.release();
        }
        EXPECT_EQ(heardReorders(reorder), QStringList{QString::fromLatin1(row.moving) + '>' + row.reference});
        // The grid's next records put the cards back as they were.
        grid->setProperty("buttonData", QVariantList());
        harness.settle();
    }
}

// The grid's first card lies at the window's corner, where the overlay that
// carries a lifted card begins: a card lifted elsewhere must not pass it on
// its way under the pointer.
TEST_F(ReorderGrid, ALiftedCardKeepsItsPlaceUntilThePointerLeavesItsCell)
{
    QObject *grid = loadGrid();
    ASSERT_TRUE(grid);
    const struct
    {
        const char *moving;
        const char *reference;
    } rows[] = {{"cam1", "cam2"}, {"cam3", ""}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.moving);
        grid->setProperty("buttonData", sampleRecords(4));
        harness.settle();
        const QStringList before = modelOrder(grid);
        ASSERT_EQ(before, (QStringList{"cam0", "cam1", "cam2", "cam3"}));
        QSignalSpy reorder(grid, SIGNAL(outputReorder(QString, QString)));
        {
            MouseDrag drag(harness, at(kGridCard + row.moving));
            drag.moveTo(drag.at() + QPointF(12, 0), 2);
            ASSERT_TRUE(grid->property("dragging_").toBool());
            EXPECT_EQ(modelOrder(grid), before);
            drag.release();
        }
        EXPECT_EQ(heardReorders(reorder), QStringList{QString::fromLatin1(row.moving) + '>' + row.reference});
        grid->setProperty("buttonData", QVariantList());
        harness.settle();
    }
}

TEST_F(CameraViews, GridDragsOnlineCardsOverEverythingIntoTheViewModelsOrder)
{
    addCameras({"A", "B", "C"}, {"D"});
    QObject *grid = loadGrid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(modelOrder(grid), (QStringList{"A", "B", "C", "D"}));

    // An offline card does not lift.
    {
        MouseDrag drag(harness, at(kGridCard + "D"));
        drag.moveOnto(at(kGridCard + "A"));
        EXPECT_FALSE(grid->property("dragging_").toBool());
        drag.release();
        EXPECT_EQ(shownOrder(vm), (QStringList{"A", "B", "C", "D"}));
    }

    // An offline cell takes nothing: A, taken round the other cards onto D,
    // stays first.
    {
        MouseDrag drag(harness, at(kGridCard + "A"));
        const QPointF onD = at(kGridCard + "D")->mapToScene(MouseDrag::centre(at(kGridCard + "D")));
        drag.moveTo(QPointF(drag.at().x(), 160));
        drag.moveTo(QPointF(onD.x(), 160));
        drag.moveTo(onD);
        ASSERT_TRUE(grid->property("dragging_").toBool());
        EXPECT_EQ(modelOrder(grid), (QStringList{"A", "B", "C", "D"}));
        drag.release();
        EXPECT_EQ(shownOrder(vm), (QStringList{"A", "B", "C", "D"}));
    }

    // A dragged over the panel below lies above it, and dropped at the last
    // online place it goes to the end.
    {
        MouseDrag drag(harness, at(kGridCard + "A"));
        drag.moveTo(QPointF(drag.at().x(), 200));
        ASSERT_TRUE(grid->property("dragging_").toBool());
        const QImage image = harness.window()->grabWindow();
        const QColor under = image.pixelColor(drag.at().toPoint() + QPoint(0, 30));
        EXPECT_LT(under.red() - under.green(), 60) << qPrintable(under.name());
        drag.moveOnto(at(kGridCard + "C"));
        EXPECT_EQ(modelOrder(grid), (QStringList{"B", "C", "A", "D"}));
        drag.release();
    }
    EXPECT_EQ(log.count(QtInfoMsg, "[DeviceReorderGrid] reorder commit: A before <end>"), 1);
    EXPECT_EQ(shownOrder(vm), (QStringList{"B", "C", "A", "D"}));
    EXPECT_EQ(modelOrder(grid), (QStringList{"B", "C", "A", "D"}));

    // C onto the first place goes before B.
    {
        MouseDrag drag(harness, at(kGridCard + "C"));
        drag.moveOnto(at(kGridCard + "B"));
        drag.release();
    }
    EXPECT_EQ(log.count(QtInfoMsg, "[DeviceReorderGrid] reorder commit: C before B"), 1);
    EXPECT_EQ(shownOrder(vm), (QStringList{"C", "B", "A", "D"}));
    EXPECT_EQ(modelOrder(grid), (QStringList{"C", "B", "A", "D"}));
}

TEST_F(CameraViews, StripShowsFiveCardsWithChevronsAtTheEndsThatHaveMore)
{
    addCameras({"A", "B", "C", "D", "E", "F"}, {"G"});
    QObject *strip = loadStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(modelOrder(strip), (QStringList{"A", "B", "C", "D", "E", "F"}));
    auto *list = strip->property("listView").value<QQuickItem *>();
    ASSERT_TRUE(list);

    // The cards that the list shows at a content position.
    const auto inView = [&] {
        QStringList keys;
        for (QQuickItem *card : shownCards(list, QStringLiteral("btn_mini_device_"))) {
            const QRectF box = card->mapRectToItem(list, QRectF(0, 0, card->width(), card->height()));
            if (box.right() > 0 && box.left() < list->width())
                keys.append(card->objectName().mid(16));
        }
        keys.sort();
        return keys;
    };
    const auto chevrons = [&] {
        return QString::fromLatin1("%1%2")
            .arg(shownNamed(harness, "btn_mini_device_page_prev") ? "<" : "-",
                 shownNamed(harness, "btn_mini_device_page_next") ? ">" : "-");
    };
    EXPECT_EQ(inView(), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(chevrons(), QStringLiteral("->"));

    list->setProperty("contentX", 40);
    harness.settle();
    EXPECT_EQ(chevrons(), QStringLiteral("<>"));

    // A page forward stops at the end.
    harness.click(at("btn_mini_device_page_next"));
    QMetaObject::invokeMethod(harness.find(QStringLiteral("anim_mini_device_scroll")), "complete");
    harness.settle();
    EXPECT_EQ(chevrons(), QStringLiteral("<-"));
    EXPECT_EQ(inView(), (QStringList{"B", "C", "D", "E", "F"}));
    // And back to the start, the leading margin included.
    harness.click(at("btn_mini_device_page_prev"));
    QMetaObject::invokeMethod(harness.find(QStringLiteral("anim_mini_device_scroll")), "complete");
    harness.settle();
    EXPECT_EQ(list->property("contentX").toDouble(), -16);
    EXPECT_EQ(chevrons(), QStringLiteral("->"));

    // A click selects the camera.
    harness.click(at("btn_mini_device_C"));
    EXPECT_EQ(vm.controlledDeviceKey(), QStringLiteral("C"));
    EXPECT_TRUE(at("btn_mini_device_C")->property("checked").toBool());
    EXPECT_TRUE(QTest::qWaitFor([] { return registry().getControlledDeviceKey() == QStringLiteral("C"); }, kWaitMs));
}

TEST_F(CameraViews, StripHidesWithoutOnlineCamerasAndStaysAtItsStartAsTheyArrive)
{
    const QStringList keys{"A", "B", "C", "D", "E", "F"};
    addCameras({}, keys);
    auto *strip = qobject_cast<QQuickItem *>(loadStrip());
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->isVisible());
    registry().updateDeviceConnectedSta("B", ConnectedSta::Connected);
    harness.settle();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(modelOrder(strip), (QStringList{"B"}));
    EXPECT_EQ(strip->implicitWidth(), 80);

    // The sixth overflows the list: it starts at its leading margin, its
    // first card in place.
    for (const QString &key : keys)
        registry().updateDeviceConnectedSta(key, ConnectedSta::Connected);
    harness.settle();
    auto *list = strip->property("listView").value<QQuickItem *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(modelOrder(strip).size(), 6);
    EXPECT_EQ(list->property("contentX").toDouble(), -16);
    EXPECT_EQ(strip->implicitWidth(), 5 * 80 + 4 * 16 - 16);
    EXPECT_FALSE(shownNamed(harness, "btn_mini_device_page_prev"));
    EXPECT_TRUE(shownNamed(harness, "btn_mini_device_page_next"));
}

TEST_F(CameraViews, StripScrollsUnderADraggedCardAndDropsItBeyondTheVisibleFive)
{
    const QStringList keys{"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9"};
    addCameras(keys);
    QObject *strip = loadStrip();
    ASSERT_TRUE(strip);
    auto *list = strip->property("listView").value<QQuickItem *>();
    QObject *edgeTimer = harness.find(QStringLiteral("timer_mini_device_edge_scroll"));
    ASSERT_TRUE(list && edgeTimer);

    MouseDrag drag(harness, at("btn_mini_device_K0"));
    // Within 64 px of the list's right end.
    const QPointF edge = list->mapToScene(QPointF(list->width() - 30, list->height() / 2));
    drag.moveTo(edge, 24);
    ASSERT_TRUE(strip->property("dragging_").toBool());
    // The chevrons and masks step aside while dragging.
    EXPECT_FALSE(shownNamed(harness, "btn_mini_device_page_next"));
    for (int i = 0; i < 200; ++i)
        fire(edgeTimer);
    harness.settle();
    EXPECT_EQ(list->property("contentX").toDouble(), 10 * 80 + 9 * 16 - list->width());
    // The next movement takes the card to the cell now under it.
    drag.moveTo(edge + QPointF(-4, 0), 2);
    drag.release();

    const QStringList order = shownOrder(vm);
    EXPECT_GE(order.indexOf("K0"), 5) << qPrintable(order.join(','));
    EXPECT_EQ(modelOrder(strip), order);
    EXPECT_EQ(log.count(QtInfoMsg, "[MiniDeviceStrip] reorder commit: K0 before"), 1);
}
