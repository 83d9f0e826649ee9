#pragma once

#include <QObject>
#include <QString>

// One option of a drop-down list: its position in the list, the value it
// stands for, the text shown, and whether it can be chosen and is shown.
class ComboxItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(int key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool enable READ enable WRITE setEnable NOTIFY enableChanged)
    Q_PROPERTY(bool show READ show WRITE setShow NOTIFY showChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    ComboxItem() = default;
    ComboxItem(int index, int key, bool enable, bool show, const QString &name);

    int index() const { return m_index; }
    void setIndex(int value);
    int key() const { return m_key; }
    void setKey(int value);
    bool enable() const { return m_enable; }
    void setEnable(bool value);
    bool show() const { return m_show; }
    void setShow(bool value);
    QString name() const { return m_name; }
    void setName(const QString &value);

    // One line for the log.
    QString toString() const;

signals:
    void indexChanged(int value);
    void keyChanged(int value);
    void enableChanged(bool value);
    void showChanged(bool value);
    void nameChanged(const QString &value);

private:
    int m_index = -1;
    int m_key = -1;
    bool m_enable = true;
    bool m_show = true;
    QString m_name;
};
