/*
 * Checks three model pieces through their public behaviour: the route model's fixed rows and role
 * table, the drop-down list's selection, replacement and signals, and the device setting record's
 * defaults and meta-type registration. The route cases compare each role's value and its validity,
 * so a missing value and an empty string are told apart. The drop-down tests attach a SignalLog
 * only after setting up, so only the calls under test are recorded. The QML test drives the same
 * list from a QML engine and expects no warning to be logged.
 */
#include "app/code/model/RouteModel.h"
#include "app/code/model/VXDeviceSetting.h"
#include "app/code/model/setting/ComboxList.h"

#include "support/LogCapture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::LogCapture;

namespace {

// ---------------------------------------------------------------------------
// Route model

TEST(RouteModel, HoldsTheBuiltInRoutesAndAnswersNothingElse)
{
    RouteModel model;
    // Fatal mode stops the test at the first model invariant the tester finds broken, both now and
    // on later model changes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    // A child of row 0 has no rows, so the model is a flat list.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);

    const QHash<int, QByteArray> roles = model.roleNames();
    const QByteArrayList names{"path", "title", "icon", "componentName", "hidden", "requireAuth", "requiredRoles"};
    // Role numbers start at Qt::UserRole + 1 and follow the order of the names: path is UserRole +
    // 1 and requiredRoles is UserRole + 7.
    ASSERT_EQ(roles.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(roles.value(Qt::UserRole + 1 + i), names.at(i));

    const struct
    {
        int row;
        int role;
        QVariant expected; // invalid: no value
    } cases[] = {
        {0, RouteModel::PathRole, QString()},
        {0, RouteModel::TitleRole, QStringLiteral("首页")},
        {0, RouteModel::RequiredRolesRole, QString()},
        {1, RouteModel::PathRole, QStringLiteral("/profile")},
        {1, RouteModel::RequiredRolesRole, QStringLiteral("user")},
        {2, RouteModel::IconRole, QStringLiteral("admin")},
        {2, RouteModel::ComponentNameRole, QStringLiteral("AdminPage")},
        {2, RouteModel::HiddenRole, false},
        {2, RouteModel::RequireAuthRole, false},
        {0, Qt::UserRole, QVariant()},
        {0, Qt::UserRole + 8, QVariant()},
        {0, Qt::DisplayRole, QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " role " << c.role);
        const QVariant value = model.data(model.index(c.row, 0), c.role);
        // Validity is asserted separately, so a failure shows whether a value was missing or was
        // present when it should not be.
        EXPECT_EQ(value.isValid(), c.expected.isValid());
        EXPECT_EQ(value, c.expected);
    }
    // Row 3 is one past the last built-in route.
    EXPECT_FALSE(model.data(model.index(3, 0), RouteModel::PathRole).isValid());
}

// ---------------------------------------------------------------------------
// Drop-down lists

// Both signals of a list, in the order they came, with the list's length at
// the time of each.
struct SignalLog
{
    // The connections use `context` as receiver, so they are dropped when the log is destroyed and
    // the lambdas never touch a dead log.
    explicit SignalLog(ComboxList &list)
    {
        // The name is read from list.select() when the signal fires, not from an argument. A bare
        // "select:" therefore means the nameless built-in item became the selection.
        QObject::connect(&list, &ComboxList::selectChanged, &context,
                         [this, &list] { events << QStringLiteral("select:%1").arg(list.select()->name()); });
        QObject::connect(&list, &ComboxList::listChanged, &context, [this](const QList<ComboxItem *> &value) {
            events << QStringLiteral("list:%1").arg(value.size());
        });
    }
    QObject context;
    QStringList events;
};

TEST(ComboxList, ANewListHasTheBuiltInItemSelected)
{
    ComboxList list;
    SignalLog signalLog(list);
    ComboxItem *empty = list.select();
    ASSERT_NE(empty, nullptr);
    // The built-in item has index and key -1, is enabled and shown, and has no name. On a list
    // with no options, selecting by index 0, key -1 or the empty name all fail, yet itemByKey(-1)
    // still returns that item.
    EXPECT_EQ(empty->toString(), QStringLiteral("index:-1 key:-1 enable:1 show:1 name:"));
    EXPECT_FALSE(list.setComboxItemByIndex(0));
    EXPECT_FALSE(list.setComboxItemByKey(-1));
    EXPECT_FALSE(list.setComboxItemByName(QString()));
    EXPECT_EQ(list.itemByKey(-1), empty);
    EXPECT_EQ(list.select(), empty);
    // None of the failed selections emitted anything.
    EXPECT_TRUE(signalLog.events.isEmpty());

    // Clearing an empty list announces the list only.
    list.clear();
    // The selection was already the built-in item, and only listChanged fires, with a size of 0.
    EXPECT_EQ(signalLog.events, QStringList{"list:0"});
}

TEST(ComboxList, SelectionTakesTheFirstMatchAndAnnouncesOnlyChanges)
{
    ComboxList list;
    list.setItems({{3, QStringLiteral("720P")}, {2, QStringLiteral("1080P")}});
    ASSERT_EQ(list.list().size(), 2);
    // The two pairs come back in the opposite order to how they were given, with indices 0 and 1
    // assigned by position.
    EXPECT_EQ(list.list().at(0)->toString(), QStringLiteral("index:0 key:2 enable:1 show:1 name:1080P"));
    EXPECT_EQ(list.list().at(1)->toString(), QStringLiteral("index:1 key:3 enable:1 show:1 name:720P"));

    SignalLog signalLog(list);
    // Selecting the same key twice succeeds both times, but only the first call emits, so
    // "select:720P" appears once.
    EXPECT_TRUE(list.setComboxItemByKey(3));
    EXPECT_TRUE(list.setComboxItemByKey(3));
    EXPECT_EQ(list.select(), list.list().at(1));
    EXPECT_TRUE(list.setComboxItemByIndex(0));
    // Matching by name is case-sensitive: "1080p" finds nothing and the selection stays at index
    // 0.
    EXPECT_FALSE(list.setComboxItemByName(QStringLiteral("1080p")));
    EXPECT_EQ(list.select(), list.list().at(0));
    EXPECT_EQ(signalLog.events, (QStringList{"select:720P", "select:1080P"}));

    // Two options of one name: the first is taken.
    auto *twin = new ComboxItem(2, 9, true, true, QStringLiteral("720P"));
    // The twin shares the name "720P" with key 3 but has key 9. Appending nullptr leaves the size
    // at 3.
    list.appendItem(twin);
    list.appendItem(nullptr);
    ASSERT_EQ(list.list().size(), 3);
    // The earlier item of that name, key 3, is the one chosen.
    EXPECT_TRUE(list.setComboxItemByName(QStringLiteral("720P")));
    EXPECT_EQ(list.select()->key(), 3);
    EXPECT_EQ(list.itemByKey(9), twin);
    list.clear();
}

TEST(ComboxList, ReplacingTheOptionsResetsTheSelectionBeforeTheNewOnesArrive)
{
    ComboxList list;
    list.setItems({{1, QStringLiteral("a")}, {2, QStringLiteral("b")}});
    list.setComboxItemByKey(2);
    // The QPointer becomes null when its item is deleted, which lets the test see that setItems
    // deleted the old options.
    QPointer<ComboxItem> old = list.list().at(0);

    SignalLog signalLog(list);
    // Replacing the options first resets the selection to the built-in item ("select:") and then
    // empties the list ("list:0"). The new option is added without another listChanged, and the
    // selection stays at key -1.
    list.setItems({{5, QStringLiteral("c")}});
    // The old options are gone, the empty selection and list were announced,
    // the new options were not.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(signalLog.events, (QStringList{"select:", "list:0"}));
    ASSERT_EQ(list.list().size(), 1);
    EXPECT_EQ(list.select()->key(), -1);
    list.clear();
}

TEST(ComboxList, WritingTheListAnnouncesOnlyADifferentOneAndDeletesNothing)
{
    ComboxList list;
    ComboxItem a(0, 1, true, true, QStringLiteral("a"));
    ComboxItem b(1, 2, true, true, QStringLiteral("b"));
    QSignalSpy changed(&list, &ComboxList::listChanged);
    list.setList({&a, &b});
    // The same pointers in the same order count as no change.
    list.setList({&a, &b});
    EXPECT_EQ(changed.count(), 1);
    list.setList({&b});
    EXPECT_EQ(changed.count(), 2);
    // `a` and `b` live on the stack: the list must not have deleted them.
    list.setList({});
    EXPECT_EQ(a.name(), QStringLiteral("a"));

    QSignalSpy nameChanged(&a, &ComboxItem::nameChanged);
    // Setting the current name again is silent; only the change to "z" emits.
    a.setName(QStringLiteral("a"));
    a.setName(QStringLiteral("z"));
    EXPECT_EQ(nameChanged.count(), 1);
}

TEST(ComboxList, QmlReadsTheOptionsAndSelects)
{
    LogCapture log;
    ComboxList list;
    list.setItems({{2, QStringLiteral("1080P")}, {3, QStringLiteral("720P")}});
    {
        QQmlEngine engine;
        // The list is exposed as "combo". The component reads its length, the name of its second
        // option and the selected name.
        engine.rootContext()->setContextProperty(QStringLiteral("combo"), &list);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property int count: combo.list.length
                property string second: combo.list[1].name
                property string selected: combo.select.name
                Component.onCompleted: combo.setComboxItemByName("720P")
            }
        )", QUrl(QStringLiteral("qrc:/test/Combo.qml")));
        // Declared after the engine, so the object is destroyed before the engine is.
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_EQ(object->property("count").toInt(), 2);
        EXPECT_EQ(object->property("second").toString(), QStringLiteral("720P"));
        EXPECT_EQ(object->property("selected").toString(), QStringLiteral("720P"));
    }
    // The selection made from QML outlives the engine.
    EXPECT_EQ(list.select()->key(), 3);
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
    list.clear();
}

// ---------------------------------------------------------------------------
// Device setting record

TEST(VXDeviceSetting, DefaultsMarkAnUnreadDeviceAndItsTypesAreKnownByName)
{
    const VXDeviceSetting setting;
    // These defaults are the values an unread record carries; isOnline starts false.
    EXPECT_EQ(setting.status, QStringLiteral("USB"));
    EXPECT_EQ(setting.version, QStringLiteral("255.255.255/255.255.255/255.255.255"));
    EXPECT_EQ(setting.partVersion0, QStringLiteral("255.255.255"));
    EXPECT_EQ(setting.partVersion2, QStringLiteral("255.255.255"));
    EXPECT_EQ(setting.showSn, QStringLiteral("000000000000"));
    EXPECT_EQ(setting.type, 0xFFFFu);
    EXPECT_FALSE(setting.isOnline);

    registerVXDeviceSettingMetaTypes();
    // A second registration is harmless.
    registerVXDeviceSettingMetaTypes();
    // Connections made by name find the signal arguments' types.
    for (const char *name : {"VXDeviceSetting", "QList<VXDeviceSetting>", "QMap<int,VXDeviceSetting>"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;

    VXDeviceSetting camera;
    camera.serialNumber = QStringLiteral("192_13199_SN1");
    using SettingMap = QMap<int, VXDeviceSetting>;
    // The map travels through a QVariant under the registered type, and a field comes back intact.
    const QVariant carried = QVariant::fromValue(SettingMap{{1, camera}});
    EXPECT_EQ(carried.metaType(), QMetaType::fromName("QMap<int,VXDeviceSetting>"));
    EXPECT_EQ(carried.value<SettingMap>().value(1).serialNumber, camera.serialNumber);
}

} // namespace
