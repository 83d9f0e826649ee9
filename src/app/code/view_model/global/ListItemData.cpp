/*
 * Holds an option item as seven strings. toJson writes each one under its own key and fromJson
 * reads them back, so a default-made item given toJson's output gets every field back. Neither
 * constructor sets the value, which stays empty until setValue.
 */
#include "ListItemData.h"

#include <QJsonValue>

ListItemData::ListItemData(const QString &key, const QString &label, const QString &imgUrl)
    : m_key(key)
    , m_label(label)
    , m_imgUrl(imgUrl)
{
}

ListItemData::ListItemData(const QString &key, const QString &label, const QString &imgUrl, const QString &children,
                           const QString &icon, const QString &btnText)
    : m_key(key)
    , m_label(label)
    , m_imgUrl(imgUrl)
    , m_children(children)
    , m_icon(icon)
    , m_btnText(btnText)
{
}

QJsonObject ListItemData::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("key"), m_key);
    object.insert(QStringLiteral("value"), m_value);
    object.insert(QStringLiteral("label"), m_label);
    object.insert(QStringLiteral("imgUrl"), m_imgUrl);
    object.insert(QStringLiteral("children"), m_children);
    object.insert(QStringLiteral("icon"), m_icon);
    object.insert(QStringLiteral("btnText"), m_btnText);
    return object;
}

void ListItemData::fromJson(const QJsonObject &object)
{
    const auto take = [&object](const char *name, QString &field) {
        // A missing key gives an undefined value, so it fails isString just as a null, number or
        // object does; e.g. {"key": 5} keeps m_key as it was.
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isString())
            field = value.toString();
    };
    take("key", m_key);
    take("value", m_value);
    take("label", m_label);
    take("imgUrl", m_imgUrl);
    take("children", m_children);
    take("icon", m_icon);
    take("btnText", m_btnText);
}
