#pragma once

#include "ComboxItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// The options of one drop-down and the one selected. Lives on the GUI
// thread. The list owns the options it holds: its owner clears it before
// destroying it. When nothing is selected, `select` is a built-in empty
// option (index -1, key -1, no name), never null.
class ComboxList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ComboxItem *> list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(ComboxItem *select READ select WRITE setSelect NOTIFY selectChanged)

public:
    ComboxList();
    ~ComboxList() override;

    QList<ComboxItem *> list() const { return m_list; }
    // Replaces the list when it differs; the replaced items are not deleted.
    void setList(const QList<ComboxItem *> &value);
    ComboxItem *select() const { return m_select; }
    void setSelect(ComboxItem *value);

    // Each selects the first option with that index, key or name and
    // announces a changed selection; false, selection kept, when none has it.
    Q_INVOKABLE bool setComboxItemByIndex(int index);
    Q_INVOKABLE bool setComboxItemByKey(int key);
    Q_INVOKABLE bool setComboxItemByName(const QString &name);

    // Clears, then adds one option per entry in key order (index = position,
    // key, name = value). Announces no new list: the caller makes the view
    // read it again.
    void setItems(const QMap<int, QString> &items);
    // Takes the option; null is ignored. Announces nothing.
    void appendItem(ComboxItem *item);
    // Deletes every option, returns the selection to the built-in empty one
    // and announces the (empty) list.
    void clear();

    // The first matching option, or the built-in empty one.
    ComboxItem *itemByIndex(int index) const;
    ComboxItem *itemByKey(int key) const;
    ComboxItem *itemByName(const QString &name) const;

signals:
    void listChanged(const QList<ComboxItem *> &value);
    void selectChanged();

private:
    // The first option that matches, or the built-in empty one.
    template<typename Match>
    ComboxItem *findItem(Match match) const;
    // Selects a found option; false for the built-in empty one.
    bool selectFound(ComboxItem *item);

    QList<ComboxItem *> m_list;
    std::unique_ptr<ComboxItem> m_emptyItem;
    ComboxItem *m_select = nullptr;
};
