#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQmlError;
class QQuickItem;
class QQuickWindow;

namespace tavro::test {

// QML under test: an engine with the program's import paths and compiled-in
// resources, context properties the test sets, and a window to show the
// loaded item in (offscreen; Xvfb where top-level windows matter).
//
// Every warning the engine reports (load errors, reference and type errors,
// binding loops, pictures that do not load) fails the test, at the latest
// when the harness goes. A component's own console lines are log lines, not
// warnings: assert them with LogCapture where they matter.
class QmlHarness
{
public:
    QmlHarness();
    ~QmlHarness();

    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    QQmlEngine &engine() const;
    QQuickWindow *window() const;

    // Sets a context property before the QML that reads it is loaded.
    void setContextProperty(const QString &name, QObject *object);

    // Creates the QML text (its imports included) and shows it in the
    // window at the size; a top-level window is shown on its own. Returns
    // the root object, or null after failing the test. A new load replaces
    // the object loaded before.
    QObject *load(const QByteArray &qml, QSize size = QSize(400, 300));
    QObject *loadUrl(const QUrl &url, QSize size = QSize(400, 300));
    QQuickItem *rootItem() const;

    // A QML singleton of a module ("Theme", "Color"), made in this engine.
    QObject *singleton(const char *module, const char *name);

    // Object lookup by object name below the loaded root (itself included),
    // the window's content or any object the engine created.
    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    // A property of a named object; fails the test when there is no such
    // object.
    QVariant property(const QString &objectName, const char *name) const;
    // Calls a QML function of the object with up to four arguments, and
    // lets what it posted (deletions, deferred calls) run.
    QVariant call(QObject *object, const char *function, const QVariantList &arguments = {}) const;

    // Mouse and keys through QtTest, at a point of an item (its centre when
    // none is given), in item coordinates.
    void click(QQuickItem *item, QPointF at = QPointF(-1, -1), Qt::MouseButton button = Qt::LeftButton);
    void press(QQuickItem *item, QPointF at = QPointF(-1, -1), Qt::MouseButton button = Qt::LeftButton);
    void release(QQuickItem *item, QPointF at = QPointF(-1, -1), Qt::MouseButton button = Qt::LeftButton);
    void move(QQuickItem *item, QPointF at = QPointF(-1, -1));
    // Moves the mouse off the window.
    void leave();
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Runs posted events and deferred deletions.
    void settle() const;

    // The warnings so far; taken ones no longer fail the test. For the
    // harness's own tests and for a component whose warning is the point.
    QStringList takeWarnings();

private:
    struct Private;
    std::unique_ptr<Private> d;

    QObject *create(QQmlComponent &component, QSize size);
    QPointF windowPoint(QQuickItem *item, QPointF at) const;
    void reportComponentErrors(const QString &what, const QList<QQmlError> &errors);
};

} // namespace tavro::test
