/*
 * Implements the QML-facing option item. Each constructor fills only the fields its arguments
 * name; the rest stay empty, and enabled stays true. Every setter passes its field and argument to
 * store, and emits its own notify signal only when store reports a change. The two static
 * functions register the item type and the list name with QML. Because of call_once, any number of
 * callers on any threads may invoke them, and concurrent first callers wait for the single
 * registration.
 */
#include "ListItemConfig.h"

#include <QQmlEngine>

#include <mutex>

namespace {

// Both registrations use this as the module URI, so the item and the list name share one import;
// changing it changes the import line QML needs.
const char *const kModule = "ListItemConfig";

template<typename T>
bool store(T &member, const T &value)
{
    // Uses T's operator==, so for the QVariant fields two variants that compare equal count as no
    // change and the setter stays silent.
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

ListItemConfig::ListItemConfig(QObject *parent)
    : QObject(parent)
{
}

ListItemConfig::ListItemConfig(const QVariant &value, const QString &label, QObject *parent)
    : QObject(parent)
    , m_value(value)
    , m_label(label)
{
}

ListItemConfig::ListItemConfig(const QVariant &value, const QString &label, const QVariant &children, QObject *parent)
    : QObject(parent)
    , m_value(value)
    , m_label(label)
    , m_children(children)
{
}

ListItemConfig::ListItemConfig(const QVariant &key, const QVariant &value, const QString &imgUrl, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_value(value)
    , m_imgUrl(imgUrl)
{
}

ListItemConfig::ListItemConfig(const QVariant &key, const QVariant &value, const QString &imgUrl,
                               const QVariant &children, const QString &icon, const QString &btnText, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_value(value)
    , m_imgUrl(imgUrl)
    , m_children(children)
    , m_icon(icon)
    , m_btnText(btnText)
{
}

void ListItemConfig::setKey(const QVariant &key)
{
    if (store(m_key, key))
        emit keyChanged();
}

void ListItemConfig::setValue(const QVariant &value)
{
    if (store(m_value, value))
        emit valueChanged();
}

void ListItemConfig::setLabel(const QString &label)
{
    if (store(m_label, label))
        emit labelChanged();
}

void ListItemConfig::setImgUrl(const QString &imgUrl)
{
    if (store(m_imgUrl, imgUrl))
        emit imgUrlChanged();
}

void ListItemConfig::setChildren(const QVariant &children)
{
    if (store(m_children, children))
        emit childrenChanged();
}

void ListItemConfig::setIcon(const QString &icon)
{
    if (store(m_icon, icon))
        emit iconChanged();
}

void ListItemConfig::setSelIcon(const QString &selIcon)
{
    if (store(m_selIcon, selIcon))
        emit selIconChanged();
}

void ListItemConfig::setBtnText(const QString &btnText)
{
    if (store(m_btnText, btnText))
        emit btnTextChanged();
}

void ListItemConfig::setColor(const QString &color)
{
    if (store(m_color, color))
        emit colorChanged();
}

void ListItemConfig::setEnabled(bool enabled)
{
    if (store(m_enabled, enabled))
        emit enabledChanged();
}

void ListItemConfig::registerQmlType()
{
    static std::once_flag registered;
    std::call_once(registered, [] { qmlRegisterType<ListItemConfig>(kModule, 1, 0, "ListItemConfig"); });
}

void ListItemConfig::registerQmlListType()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // View models' list properties reach QML as iterable lists of items.
        qRegisterMetaType<QList<ListItemConfig *>>("QList<ListItemConfig*>");
        // A QML file that writes ListItemConfigList {} fails with this message instead of an
        // unknown-type error, while the list type stays usable as a property value.
        qmlRegisterTypeNotAvailable(kModule, 1, 0, "ListItemConfigList",
                                    QStringLiteral("Cannot create QList<ListItemConfig*> in QML"));
    });
}
