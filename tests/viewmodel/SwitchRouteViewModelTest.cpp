/*
 * Checks two global view models. VXSwitchViewModel must signal a change only when a value actually
 * changes, and a write to isAutoMode_ from QML must leave the dark mode and its signal alone.
 * RouteViewModel::getRoutes must keep only rows whose HiddenRole is false, in model order. This is
 * checked first over hand-built QStandardItemModel rows and then over the real RouteModel, whose
 * second visible route must carry exactly four keys.
 */
#include "app/code/model/RouteModel.h"
#include "app/code/view_model/global/RouteViewModel.h"
#include "app/code/view_model/global/VXSwitchViewModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

TEST(VXSwitchViewModel, SwitchesChangeOnceAndIndependently)
{
    VXSwitchViewModel switches;
    QSignalSpy dark(&switches, &VXSwitchViewModel::sigIsDarkModeChanged);
    QSignalSpy automatic(&switches, &VXSwitchViewModel::sigIsAutoModeChanged);
    switches.setIsDarkMode(true);
    // Setting the same value a second time must not emit, so two calls give one signal.
    switches.setIsDarkMode(true);
    EXPECT_EQ(dark.count(), 1);

    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("cppSwitchViewModel"), &switches);
    QQmlComponent component(&engine);
    // The QML object writes the property on completion, so the write happens inside
    // component.create() below.
    component.setData(R"(
        import QtQml
        QtObject { Component.onCompleted: cppSwitchViewModel.isAutoMode_ = true }
    )", QUrl(QStringLiteral("qrc:/test/Switch.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(automatic.count(), 1);
    EXPECT_TRUE(switches.isAutoMode());
    EXPECT_TRUE(switches.isDarkMode());
    EXPECT_EQ(dark.count(), 1);
}

namespace {

QStandardItem *route(const QString &path, bool hidden)
{
    // Every role is filled, with the title and component name derived from the path; only the path
    // and the hidden flag differ between rows.
    auto *item = new QStandardItem;
    item->setData(path, RouteModel::PathRole);
    item->setData(path + QStringLiteral(" title"), RouteModel::TitleRole);
    item->setData(QStringLiteral("icon"), RouteModel::IconRole);
    item->setData(path + QStringLiteral("Page"), RouteModel::ComponentNameRole);
    item->setData(hidden, RouteModel::HiddenRole);
    return item;
}

QStringList paths(const QVariantList &routes)
{
    QStringList result;
    for (const QVariant &entry : routes)
        result.append(entry.toMap().value(QStringLiteral("path")).toString());
    return result;
}

} // namespace

TEST(RouteViewModel, ListsTheVisibleRoutesInOrder)
{
    const struct
    {
        QList<std::pair<const char *, bool>> rows; // path, hidden
        QStringList visible;
    } cases[] = {
        {{{"/a", false}, {"/b", true}, {"/c", false}}, {QStringLiteral("/a"), QStringLiteral("/c")}},
        {{{"/a", true}, {"/b", true}}, {}},
        {{}, {}},
    };
    for (const auto &testCase : cases) {
        QStandardItemModel model;
        for (const auto &[path, hidden] : testCase.rows)
            model.appendRow(route(QString::fromLatin1(path), hidden));
        const RouteViewModel routes(&model);
        EXPECT_EQ(paths(routes.getRoutes()), testCase.visible);
    }

    RouteModel model;
    const QVariantList routes = RouteViewModel(&model).getRoutes();
    ASSERT_EQ(routes.size(), 3);
    const QVariantMap profile = routes.at(1).toMap();
    // QVariantMap keys come back sorted, so this is an exact match, and the hidden flag is not
    // among the keys handed out.
    EXPECT_EQ(profile.keys(), (QStringList{QStringLiteral("componentName"), QStringLiteral("icon"),
                                           QStringLiteral("path"), QStringLiteral("title")}));
    EXPECT_EQ(profile.value(QStringLiteral("path")), QVariant(QStringLiteral("/profile")));
    EXPECT_EQ(profile.value(QStringLiteral("componentName")), QVariant(QStringLiteral("ProfilePage")));
}
