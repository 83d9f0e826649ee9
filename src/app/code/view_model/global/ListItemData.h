#pragma once

#include <QJsonObject>
#include <QString>

// The plain value form of an option item, for lists held as values or
// passed through JSON. Seven texts, written and read under their own names.
class ListItemData
{
public:
    ListItemData() = default;
    ListItemData(const QString &key, const QString &label, const QString &imgUrl);
    ListItemData(const QString &key, const QString &label, const QString &imgUrl, const QString &children,
                 const QString &icon, const QString &btnText);

    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    QString value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    QString imgUrl() const { return m_imgUrl; }
    void setImgUrl(const QString &imgUrl) { m_imgUrl = imgUrl; }
    QString children() const { return m_children; }
    void setChildren(const QString &children) { m_children = children; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon) { m_icon = icon; }
    QString btnText() const { return m_btnText; }
    void setBtnText(const QString &btnText) { m_btnText = btnText; }

    // All seven keys, empty fields as empty strings.
    QJsonObject toJson() const;
    // Takes each key that holds a JSON string; any other key or type leaves
    // its field as it was.
    void fromJson(const QJsonObject &object);

private:
    QString m_key;
    QString m_value;
    QString m_label;
    QString m_imgUrl;
    QString m_children;
    QString m_icon;
    QString m_btnText;
};
