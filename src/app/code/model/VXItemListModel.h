#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Item texts numbered from 1, with a signal that tells a first filling from
// a replacement. Not a Qt item model: no roles, no rows. GUI thread only.
class VXItemListModel : public QObject
{
    Q_OBJECT
public:
    explicit VXItemListModel(QObject *parent = nullptr);

    // Replaces every item: the texts go under 1, 2, 3, ... in list order.
    // Emits sigModelInit when the model was empty before, sigModelUpdated
    // otherwise.
    void setItemList(const QStringList &texts);
    // Stores one text, new or overwriting, without a signal.
    void setItem(int number, const QString &text);
    // Empty for a number without an entry; adds none.
    QString itemText(int number) const;
    // True while the model manager holds no scene, for an empty model, and
    // when every item text is empty.
    bool isAllItemsEmpty() const;
    const QMap<int, QString> &items() const { return items_; }

signals:
    void sigModelInit();
    void sigModelUpdated();

private:
    QMap<int, QString> items_;
};

// The same model under the name of the scenes' item list.
class VXItemListSceneModel : public VXItemListModel
{
    Q_OBJECT
public:
    using VXItemListModel::VXItemListModel;
};
