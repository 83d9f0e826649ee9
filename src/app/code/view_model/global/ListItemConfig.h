#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// One option of a list that a view model hands to QML (a drop-down, a radio
// group, a card list). QML binds to its properties; each setter announces a
// change only when the value differs.
class ListItemConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString imgUrl READ imgUrl WRITE setImgUrl NOTIFY imgUrlChanged)
    Q_PROPERTY(QVariant children READ children WRITE setChildren NOTIFY childrenChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString selIcon READ selIcon WRITE setSelIcon NOTIFY selIconChanged)
    Q_PROPERTY(QString btnText READ btnText WRITE setBtnText NOTIFY btnTextChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // What QML creates.
    explicit ListItemConfig(QObject *parent = nullptr);
    // The usual option: what a selection reports back and its text.
    ListItemConfig(const QVariant &value, const QString &label, QObject *parent = nullptr);
    // A cascading option with its nested options.
    ListItemConfig(const QVariant &value, const QString &label, const QVariant &children, QObject *parent = nullptr);
    ListItemConfig(const QVariant &key, const QVariant &value, const QString &imgUrl, QObject *parent = nullptr);
    ListItemConfig(const QVariant &key, const QVariant &value, const QString &imgUrl, const QVariant &children,
                   const QString &icon, const QString &btnText, QObject *parent = nullptr);

    QVariant key() const { return m_key; }
    void setKey(const QVariant &key);
    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString imgUrl() const { return m_imgUrl; }
    void setImgUrl(const QString &imgUrl);
    QVariant children() const { return m_children; }
    void setChildren(const QVariant &children);
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    QString selIcon() const { return m_selIcon; }
    void setSelIcon(const QString &selIcon);
    QString btnText() const { return m_btnText; }
    void setBtnText(const QString &btnText);
    QString color() const { return m_color; }
    void setColor(const QString &color);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // "ListItemConfig" and the uncreatable "ListItemConfigList" of the QML
    // module "ListItemConfig" 1.0. Once per process; later calls do nothing.
    static void registerQmlType();
    static void registerQmlListType();

signals:
    void valueChanged();
    void keyChanged();
    void labelChanged();
    void imgUrlChanged();
    void childrenChanged();
    void iconChanged();
    void selIconChanged();
    void btnTextChanged();
    void colorChanged();
    void enabledChanged();

private:
    QVariant m_key;
    QVariant m_value;
    QString m_label;
    QString m_imgUrl;
    QVariant m_children;
    QString m_icon;
    QString m_selIcon;
    QString m_btnText;
    QString m_color;
    bool m_enabled = true;
};
