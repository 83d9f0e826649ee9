/*
 * Stores item texts in a map numbered from 1. setItemList rebuilds the map and signals, and
 * setItem changes one entry without a signal. isAllItemsEmpty also consults the model manager's
 * scenes.
 */
#include "VXItemListModel.h"

#include "app/code/model/VXModelManager.h"

#include <algorithm>

VXItemListModel::VXItemListModel(QObject *parent)
    : QObject(parent)
{
}

void VXItemListModel::setItemList(const QStringList &texts)
{
    // Tested before clearing, because the signal choice depends on the previous content. Loading
    // an empty list into an empty model emits sigModelInit again.
    const bool wasEmpty = items_.isEmpty();
    items_.clear();
    for (int i = 0; i < texts.size(); ++i)
        items_.insert(i + 1, texts.at(i));
    if (wasEmpty)
        emit sigModelInit();
    else
        emit sigModelUpdated();
}

void VXItemListModel::setItem(int number, const QString &text)
{
    items_.insert(number, text);
}

QString VXItemListModel::itemText(int number) const
{
    return items_.value(number);
}

bool VXItemListModel::isAllItemsEmpty() const
{
    if (VXModelManager::getInstance()->getScenesMap().isEmpty())
        return true;
    return std::all_of(items_.cbegin(), items_.cend(), [](const QString &text) { return text.isEmpty(); });
}
