/*
 * Checks ListItemConfig, a QObject whose properties each have a matching Changed signal that fires
 * only on a real change. The tests cover its meta-object layout, its constructors, write behaviour
 * and QML registration. ListItemData is tested alongside for its JSON round trip, which carries
 * seven string fields.
 */
#include "app/code/view_model/global/ListItemConfig.h"
#include "app/code/view_model/global/ListItemData.h"

#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

TEST(ListItemConfig, MetaObjectListsPropertiesAndSignalsInOrder)
{
    const QMetaObject &meta = ListItemConfig::staticMetaObject;
    QStringList properties;
    // Starting at propertyOffset skips the properties inherited from QObject, so only this class's
    // own declarations are listed.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties.append(QString::fromLatin1(meta.property(i).name()));
    QStringList signalNames;
    // Signals are matched in declaration order. Each property's signal is its name plus "Changed",
    // in the same order as the properties.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            signalNames.append(QString::fromLatin1(meta.method(i).name()));
    }
    const QString order = QStringLiteral("value key label imgUrl children icon selIcon btnText color enabled");
    EXPECT_EQ(properties.join(' '), order);
    QStringList expectedSignals;
    for (const QString &name : order.split(' '))
        expectedSignals.append(name + QStringLiteral("Changed"));
    EXPECT_EQ(signalNames, expectedSignals);
    // Every property is writable, which the equal-write test below relies on.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        EXPECT_TRUE(meta.property(i).isWritable()) << meta.property(i).name();
}

TEST(ListItemConfig, ConstructorsSetTheirMembersOnly)
{
    // By default, the variant members are invalid, the strings are empty and enabled is true.
    const ListItemConfig plain;
    EXPECT_FALSE(plain.key().isValid());
    EXPECT_FALSE(plain.value().isValid());
    EXPECT_FALSE(plain.children().isValid());
    EXPECT_TRUE(plain.enabled());
    EXPECT_TRUE(plain.label().isEmpty() && plain.imgUrl().isEmpty() && plain.icon().isEmpty()
                && plain.selIcon().isEmpty() && plain.btnText().isEmpty() && plain.color().isEmpty());

    // The two-argument form sets only value and label. key stays invalid.
    const ListItemConfig option(60, QStringLiteral("60 FPS"));
    EXPECT_EQ(option.value(), QVariant(60));
    EXPECT_EQ(option.label(), QStringLiteral("60 FPS"));
    EXPECT_FALSE(option.key().isValid());

    const QVariantList nested{QStringLiteral("a"), QStringLiteral("b")};
    const ListItemConfig cascading(1, QStringLiteral("Group"), QVariant(nested));
    EXPECT_EQ(cascading.children(), QVariant(nested));

    // A leading string makes this the key, value and image form. The label stays empty.
    const ListItemConfig picture(QStringLiteral("k"), 2, QStringLiteral("qrc:/x.png"));
    EXPECT_EQ(picture.key(), QVariant(QStringLiteral("k")));
    EXPECT_EQ(picture.value(), QVariant(2));
    EXPECT_EQ(picture.imgUrl(), QStringLiteral("qrc:/x.png"));
    EXPECT_TRUE(picture.label().isEmpty());

    // The six-argument form sets everything except selIcon and color.
    const ListItemConfig full(QStringLiteral("k"), 3, QStringLiteral("img"), QVariant(nested), QStringLiteral("icon"),
                              QStringLiteral("Go"));
    EXPECT_EQ(full.children(), QVariant(nested));
    EXPECT_EQ(full.icon(), QStringLiteral("icon"));
    EXPECT_EQ(full.btnText(), QStringLiteral("Go"));
    EXPECT_TRUE(full.selIcon().isEmpty());
}

TEST(ListItemConfig, AnEqualWriteEmitsNothing)
{
    const struct
    {
        const char *property;
        QVariant value;
    } rows[] = {
        {"value", QVariant(5)},
        {"key", QVariant(QStringLiteral("device_1"))},
        {"label", QVariant(QStringLiteral("High"))},
        {"imgUrl", QVariant(QStringLiteral("qrc:/a.png"))},
        {"children", QVariant(QVariantList{1, 2})},
        {"icon", QVariant(QStringLiteral("i.svg"))},
        {"selIcon", QVariant(QStringLiteral("s.svg"))},
        {"btnText", QVariant(QStringLiteral("Go"))},
        {"color", QVariant(QStringLiteral("#ff0000"))},
        {"enabled", QVariant(false)},
    };
    // Each row's value differs from the default, so the first write emits and the second, equal
    // write does not. That gives exactly one signal per property.
    ListItemConfig item;
    for (const auto &row : rows) {
        const QMetaProperty property =
            item.metaObject()->property(item.metaObject()->indexOfProperty(row.property));
        QSignalSpy changed(&item, property.notifySignal());
        ASSERT_TRUE(property.write(&item, row.value)) << row.property;
        ASSERT_TRUE(property.write(&item, row.value)) << row.property;
        EXPECT_EQ(changed.count(), 1) << row.property;
        EXPECT_EQ(property.read(&item), row.value) << row.property;
    }
}

TEST(ListItemData, JsonHasTheSevenKeysAndTakesOnlyStrings)
{
    // QJsonObject::keys returns its keys sorted. The seven keys leave out selIcon, color and
    // enabled, and each one is an empty string by default.
    const QJsonObject empty = ListItemData().toJson();
    EXPECT_EQ(empty.keys(), (QStringList{QStringLiteral("btnText"), QStringLiteral("children"), QStringLiteral("icon"),
                                         QStringLiteral("imgUrl"), QStringLiteral("key"), QStringLiteral("label"),
                                         QStringLiteral("value")}));
    for (const QJsonValue &value : empty)
        EXPECT_EQ(value, QJsonValue(QString()));

    ListItemData data(QStringLiteral("k"), QStringLiteral("Label"), QStringLiteral("img"));
    data.setValue(QStringLiteral("v"));
    const ListItemData before = data;
    // Keys missing from the object leave their members unchanged.
    data.fromJson(QJsonObject());
    EXPECT_EQ(data.toJson(), before.toJson());

    // A number is not taken even for value. A string label is taken.
    data.fromJson(QJsonObject{{QStringLiteral("value"), 5},
                              {QStringLiteral("label"), QStringLiteral("New")},
                              {QStringLiteral("icon"), QJsonValue::Null}});
    EXPECT_EQ(data.value(), QStringLiteral("v")) << "a number is not taken";
    EXPECT_EQ(data.label(), QStringLiteral("New"));
    EXPECT_TRUE(data.icon().isEmpty());

    ListItemData copy;
    // The six strings fill key, label, imgUrl, children, icon and btnText. value is not among
    // them, so after the round trip it is empty.
    copy.fromJson(ListItemData(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                               QStringLiteral("e"), QStringLiteral("f"))
                      .toJson());
    EXPECT_EQ(copy.children(), QStringLiteral("d"));
    EXPECT_EQ(copy.btnText(), QStringLiteral("f"));
    EXPECT_TRUE(copy.value().isEmpty());
}

TEST(ListItemConfig, QmlCreatesItemsButNotTheListType)
{
    // Both types are registered under the module "ListItemConfig 1.0".
    ListItemConfig::registerQmlType();
    ListItemConfig::registerQmlListType();
    QQmlEngine engine;

    QQmlComponent item(&engine);
    item.setData(R"(
        import ListItemConfig 1.0
        ListItemConfig { value: 3; label: "Three"; enabled: false }
    )", QUrl(QStringLiteral("qrc:/test/Item.qml")));
    std::unique_ptr<QObject> created(item.create());
    auto *config = qobject_cast<ListItemConfig *>(created.get());
    ASSERT_TRUE(config) << item.errorString().toStdString();
    EXPECT_EQ(config->value(), QVariant(3));
    EXPECT_EQ(config->label(), QStringLiteral("Three"));
    EXPECT_FALSE(config->enabled());

    QQmlComponent list(&engine);
    list.setData(R"(
        import ListItemConfig 1.0
        ListItemConfigList {}
    )", QUrl(QStringLiteral("qrc:/test/List.qml")));
    // The list type is known to QML but cannot be created, and the error names the QList type.
    EXPECT_TRUE(list.isError());
    EXPECT_TRUE(list.errorString().contains(QStringLiteral("Cannot create QList<ListItemConfig*> in QML")))
        << list.errorString().toStdString();
}
