#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariant>

#include "support/QmlHarness.h"

#include <gtest/gtest.h>

namespace tavro::test {

// An item by object name in the visual tree of every window. Views
// make their delegates without a QObject parent, and popups show their
// content in windows of their own, so a QObject search misses both.
inline QQuickItem *visualItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = visualItem(child, objectName))
            return found;
    }
    return nullptr;
}

inline QQuickItem *visualItem(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (QQuickItem *found = visualItem(quick->contentItem(), objectName))
            return found;
    }
    return nullptr;
}

// Any object by name below an item: its visual tree and the QObject
// children of each item there (popups, timers).
inline QObject *objectBelow(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return item;
    if (QObject *found = item->findChild<QObject *>(objectName))
        return found;
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = objectBelow(child, objectName))
            return found;
    }
    return nullptr;
}

// An item by object name: the harness's lookup first, then the visual
// tree of every window (repeated delegates have no QObject parent).
inline QQuickItem *named(const QmlHarness &harness, const QString &objectName)
{
    if (QQuickItem *item = harness.item(objectName))
        return item;
    return visualItem(objectName);
}

// A named item the test needs; fails the test when there is none.
inline QQuickItem *requireNamed(const QmlHarness &harness, const QString &objectName)
{
    QQuickItem *found = named(harness, objectName);
    EXPECT_NE(found, nullptr) << objectName.toStdString();
    return found;
}

// Whether a named item exists and is visible.
inline bool shownNamed(const QmlHarness &harness, const QString &objectName)
{
    QQuickItem *found = named(harness, objectName);
    return found && found->isVisible();
}

// A property of a named item; fails the test when there is none.
inline QVariant propertyOf(const QmlHarness &harness, const QString &objectName, const char *name)
{
    QQuickItem *item = named(harness, objectName);
    EXPECT_NE(item, nullptr) << objectName.toStdString();
    return item ? item->property(name) : QVariant();
}

// Runs a timer's handler now instead of waiting for it.
inline void fire(QObject *timer)
{
    QMetaObject::invokeMethod(timer, "triggered");
}

} // namespace tavro::test
