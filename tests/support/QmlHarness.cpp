/*
 * Wraps a QML engine and a window for gtest cases so that any engine warning becomes a test
 * failure. The constructor sends both the engine's warnings signal and engine-related log messages
 * into one list, and the destructor reports whatever is still in it after the loaded objects are
 * gone. load and loadUrl go through create, which deletes the previous root, puts the new item in
 * the window before its creation completes, shows the window and settles. Lookup searches the
 * root, the window's content and the window, and the input helpers map item points to window
 * points and settle afterwards. The log hook is file-wide state, guarded by one mutex, that holds
 * one harness's list at a time.
 */
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace tavro::test {

namespace {

// Warnings that reach the log instead of the engine's signal: the QML and
// Quick categories, binding loops and modules that import each other.
QMutex s_logMutex;
// Points at the live harness's warning list; while it is null, logHandler records nothing and only
// forwards.
QStringList *s_logWarnings = nullptr;
// The handler installed before the harness; every message is passed on to it so other output still
// appears, and the destructor puts it back.
QtMessageHandler s_previousHandler = nullptr;

// Only warning, critical and fatal messages can count. QML and Quick categories count, and
// binding-loop or cyclic-dependency text counts in any category: a "qt.qml.binding" warning
// counts, a "qml" warning from console.warn does not, and a debug message never does.
bool isEngineWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    // A null category becomes empty, which matches no prefix, so only the text tests can match it.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    // console.warn and console.error are the component's own log lines.
    if (category == QLatin1String("qml") || category == QLatin1String("js"))
        return false;
    return category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick"))
           || text.contains(QLatin1String("Binding loop")) || text.startsWith(QLatin1String("Cyclic dependency"));
}

// Installed process-wide, so it may run on any thread; the append is therefore under the mutex.
void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The lock ends with this block, so the previous handler runs without it held.
        QMutexLocker lock(&s_logMutex);
        if (s_logWarnings && isEngineWarning(type, context, text))
            s_logWarnings->append(text);
    }
    if (s_previousHandler)
        s_previousHandler(type, context, text);
}

QPointF centreOf(QQuickItem *item)
{
    // In the item's own coordinates; windowPoint maps it to the scene afterwards.
    return QPointF(item->width() / 2, item->height() / 2);
}

} // namespace

// Members are destroyed in reverse order, so the window goes before the engine. root is a
// QPointer, so it turns null if the loaded object is deleted elsewhere.
struct QmlHarness::Private
{
    QQmlEngine engine;
    QQuickWindow window;
    QPointer<QObject> root;
    QStringList warnings;
};

QmlHarness::QmlHarness()
    : d(std::make_unique<Private>())
{
    d->engine.addImportPath(QStringLiteral(":/qml"));
    d->engine.addImportPath(QStringLiteral(":/qml/View"));
    // Engine warnings then arrive only through the warnings signal collected below, not on
    // standard error.
    d->engine.setOutputWarningsToStandardError(false);
    QObject::connect(&d->engine, &QQmlEngine::warnings, &d->engine, [this](const QList<QQmlError> &errors) {
        // The same mutex as logHandler, since both append to d->warnings.
        QMutexLocker lock(&s_logMutex);
        for (const QQmlError &error : errors)
            d->warnings.append(error.toString());
    });
    // Pointer and handler are set under the lock, so logHandler never sees only one of them.
    QMutexLocker lock(&s_logMutex);
    s_logWarnings = &d->warnings;
    // qInstallMessageHandler returns the handler it replaces, kept for forwarding and for the
    // destructor.
    s_previousHandler = qInstallMessageHandler(logHandler);
}

QmlHarness::~QmlHarness()
{
    // The loaded objects go first, while the engine that made them lives,
    // so that warnings of their destruction count too.
    delete d->root.data();
    // Runs the deferred deletions the root's destruction posted, so their warnings reach the list
    // before the hook is removed.
    settle();
    {
        QMutexLocker lock(&s_logMutex);
        qInstallMessageHandler(s_previousHandler);
        s_previousHandler = nullptr;
        s_logWarnings = nullptr;
    }
    // Each remaining warning is its own non-fatal failure; warnings removed by takeWarnings are
    // not reported.
    for (const QString &warning : std::as_const(d->warnings))
        ADD_FAILURE() << "QML warning: " << warning.toStdString();
}

QQmlEngine &QmlHarness::engine() const
{
    return d->engine;
}

QQuickWindow *QmlHarness::window() const
{
    return &d->window;
}

void QmlHarness::setContextProperty(const QString &name, QObject *object)
{
    d->engine.rootContext()->setContextProperty(name, object);
}

QObject *QmlHarness::load(const QByteArray &qml, QSize size)
{
    QQmlComponent component(&d->engine);
    // A place among the program's QML, so that relative URLs resolve there.
    component.setData(qml, QUrl(QStringLiteral("qrc:/qml/HarnessCase.qml")));
    return create(component, size);
}

QObject *QmlHarness::loadUrl(const QUrl &url, QSize size)
{
    QQmlComponent component(&d->engine, url);
    return create(component, size);
}

// beginCreate and completeCreate are split so that the item has its parent item and size before
// completion. A root with no size gets the given one (400 x 300 by default); a root declaring
// width 100 and height 0 keeps both, because both must be zero or less.
QObject *QmlHarness::create(QQmlComponent &component, QSize size)
{
    // One loaded object at a time.
    delete d->root.data();
    // Lets the old object's posted deletions finish before the new one is made.
    settle();
    // Compile errors show up here; the test fails and null is returned, with the old root already
    // deleted.
    if (component.isError()) {
        reportComponentErrors(QStringLiteral("load"), component.errors());
        return nullptr;
    }
    // Created in the root context, so properties set by setContextProperty are visible to it.
    QObject *object = component.beginCreate(d->engine.rootContext());
    if (!object) {
        reportComponentErrors(QStringLiteral("create"), component.errors());
        return nullptr;
    }
    // Recorded before completion, so an object whose completion fails is still deleted by the next
    // load or the destructor.
    d->root = object;
    // In the window before its bindings first run, so that they see it.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        item->setParentItem(d->window.contentItem());
        if (item->width() <= 0 && item->height() <= 0)
            item->setSize(size);
    }
    component.completeCreate();
    if (component.isError()) {
        reportComponentErrors(QStringLiteral("create"), component.errors());
        return nullptr;
    }

    // A root that is itself a QQuickWindow is resized and shown on its own; otherwise the harness
    // window, holding the item, is resized to the size even when the item set its own.
    QQuickWindow *shown = qobject_cast<QQuickWindow *>(object);
    if (!shown)
        shown = &d->window;
    shown->resize(size);
    shown->show();
    // A window that is never exposed fails the expectation, but the object is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    settle();
    return object;
}

QQuickItem *QmlHarness::rootItem() const
{
    return qobject_cast<QQuickItem *>(d->root.data());
}

// Builds a one-object component exposing the singleton as a property. For module "A.B" and name
// "S" the text is "import QtQml", "import A.B" and "QtObject { readonly property QtObject value: S
// }".
QObject *QmlHarness::singleton(const char *module, const char *name)
{
    QQmlComponent component(&d->engine);
    component.setData(QByteArray("import QtQml\nimport ") + module + "\nQtObject { readonly property QtObject value: "
                          + name + " }",
                      QUrl(QStringLiteral("qrc:/qml/HarnessSingleton.qml")));
    QObject *holder = component.create();
    if (!holder) {
        reportComponentErrors(QStringLiteral("singleton"), component.errors());
        return nullptr;
    }
    // Each call makes a new holder, parented to the engine, so it stays until the engine goes.
    holder->setParent(&d->engine);
    // Null when the value is not a QObject.
    return holder->property("value").value<QObject *>();
}

// The first match wins, in the order root, window content, window. Each scope is tested itself
// before findChild searches its descendants recursively, so of two objects with the same name the
// one found earlier in that order is returned.
QObject *QmlHarness::find(const QString &objectName) const
{
    const QList<QObject *> scopes = {d->root.data(), d->window.contentItem(), &d->window};
    for (QObject *scope : scopes) {
        if (!scope)
            continue;
        if (scope->objectName() == objectName)
            return scope;
        if (QObject *found = scope->findChild<QObject *>(objectName))
            return found;
    }
    // Items shown in another parent than their QObject parent (popups, a
    // top-level window's content).
    if (auto *topLevel = qobject_cast<QQuickWindow *>(d->root.data())) {
        if (QObject *found = topLevel->contentItem()->findChild<QObject *>(objectName))
            return found;
    }
    return nullptr;
}

QQuickItem *QmlHarness::item(const QString &objectName) const
{
    return qobject_cast<QQuickItem *>(find(objectName));
}

// A missing object fails the test and yields an invalid QVariant; a found object without the
// property also yields an invalid QVariant, but with no failure.
QVariant QmlHarness::property(const QString &objectName, const char *name) const
{
    QObject *object = find(objectName);
    if (!object) {
        ADD_FAILURE() << "no QML object named " << objectName.toStdString();
        return {};
    }
    return object->property(name);
}

// invokeMethod takes a fixed argument list, so the switch picks the call by argument count. Each
// argument goes as a QVariant, and five or more fail the test without calling anything.
QVariant QmlHarness::call(QObject *object, const char *function, const QVariantList &arguments) const
{
    QVariant result;
    bool invoked = false;
    const auto arg = [&](int i) { return Q_ARG(QVariant, arguments.at(i)); };
    switch (arguments.size()) {
    case 0:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), arg(0));
        break;
    case 2:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), arg(0), arg(1));
        break;
    case 3:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), arg(0), arg(1),
                                            arg(2));
        break;
    case 4:
        invoked = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), arg(0), arg(1),
                                            arg(2), arg(3));
        break;
    default:
        ADD_FAILURE() << "call() takes at most four arguments";
        return {};
    }
    // A failed invocation leaves result invalid; it still settles and returns it.
    EXPECT_TRUE(invoked) << "no QML function " << function;
    settle();
    // A QML function hands back a JS value; make it a plain variant.
    if (result.userType() == qMetaTypeId<QJSValue>())
        result = result.value<QJSValue>().toVariant();
    return result;
}

QPointF QmlHarness::windowPoint(QQuickItem *item, QPointF at) const
{
    // Only both coordinates negative mean "no point", as the default (-1, -1) does; (-1, 5) is
    // used as given.
    return item->mapToScene(at.x() < 0 && at.y() < 0 ? centreOf(item) : at);
}

void QmlHarness::click(QQuickItem *item, QPointF at, Qt::MouseButton button)
{
    // The event goes to the item's own window at a rounded point: (10.4, 20.6) becomes (10, 21).
    QTest::mouseClick(item->window(), button, Qt::NoModifier, windowPoint(item, at).toPoint());
    settle();
}

void QmlHarness::press(QQuickItem *item, QPointF at, Qt::MouseButton button)
{
    QTest::mousePress(item->window(), button, Qt::NoModifier, windowPoint(item, at).toPoint());
    settle();
}

void QmlHarness::release(QQuickItem *item, QPointF at, Qt::MouseButton button)
{
    QTest::mouseRelease(item->window(), button, Qt::NoModifier, windowPoint(item, at).toPoint());
    settle();
}

void QmlHarness::move(QQuickItem *item, QPointF at)
{
    QTest::mouseMove(item->window(), windowPoint(item, at).toPoint());
    settle();
}

void QmlHarness::leave()
{
    QQuickWindow *target = qobject_cast<QQuickWindow *>(d->root.data());
    if (!target)
        target = &d->window;
    // (-20, -20) lies outside the window, so the mouse leaves every item in it.
    QTest::mouseMove(target, QPoint(-20, -20));
    settle();
}

void QmlHarness::key(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the root when it is a top-level window, otherwise to the harness window.
    QWindow *target = qobject_cast<QQuickWindow *>(d->root.data());
    if (!target)
        target = &d->window;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    settle();
}

void QmlHarness::settle() const
{
    // processEvents leaves DeferredDelete events alone, so they are sent explicitly; the second
    // pass runs whatever those deletions posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Positioners and layouts place their items when the window polishes.
    for (const QQuickWindow *shown : {qobject_cast<const QQuickWindow *>(d->root.data()),
                                      static_cast<const QQuickWindow *>(&d->window)}) {
        // Waits only for exposed windows with a polish pending, up to 5000 ms each; a window that
        // is not exposed never polishes.
        if (shown && shown->isExposed() && QQuickTest::qIsPolishScheduled(shown)) {
            EXPECT_TRUE(QQuickTest::qWaitForPolish(shown, 5000));
        }
    }
}

QStringList QmlHarness::takeWarnings()
{
    // Settles first so pending warnings arrive; the exchange leaves the list empty, so the
    // destructor does not report these.
    settle();
    QMutexLocker lock(&s_logMutex);
    return std::exchange(d->warnings, {});
}

// Each error becomes a separate non-fatal failure, labelled with its stage: "load", "create" or
// "singleton".
void QmlHarness::reportComponentErrors(const QString &what, const QList<QQmlError> &errors)
{
    for (const QQmlError &error : errors)
        ADD_FAILURE() << "QML " << what.toStdString() << " error: " << error.toString().toStdString();
}

} // namespace tavro::test
