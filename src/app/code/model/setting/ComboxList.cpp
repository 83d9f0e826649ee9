/*
 * Keeps owned option pointers and a selection that falls back to a built-in empty option, never
 * null. Every lookup goes through findItem, and each setComboxItemBy* call hands its result to
 * selectFound, which treats the empty option as "not found".
 */
#include "ComboxList.h"

// m_emptyItem is declared before m_select, so it already exists when m_select takes its address.
ComboxList::ComboxList()
    : m_emptyItem(std::make_unique<ComboxItem>())
    , m_select(m_emptyItem.get())
{
}

ComboxList::~ComboxList() = default;

void ComboxList::setList(const QList<ComboxItem *> &value)
{
    // Compares the pointers element by element, so a new list holding the same items in the same
    // order counts as equal.
    if (m_list == value)
        return;
    m_list = value;
    emit listChanged(m_list);
}

void ComboxList::setSelect(ComboxItem *value)
{
    if (m_select == value)
        return;
    m_select = value;
    emit selectChanged();
}

template<typename Match>
ComboxItem *ComboxList::findItem(Match match) const
{
    for (ComboxItem *item : m_list) {
        if (match(item))
            return item;
    }
    return m_emptyItem.get();
}

bool ComboxList::selectFound(ComboxItem *item)
{
    if (item == m_emptyItem.get())
        return false;
    setSelect(item);
    return true;
}

bool ComboxList::setComboxItemByIndex(int index)
{
    return selectFound(itemByIndex(index));
}

bool ComboxList::setComboxItemByKey(int key)
{
    return selectFound(itemByKey(key));
}

bool ComboxList::setComboxItemByName(const QString &name)
{
    return selectFound(itemByName(name));
}

void ComboxList::setItems(const QMap<int, QString> &items)
{
    clear();
    // Positions follow the map's ascending keys: {5:"a", 2:"b"} gives (index 0, key 2, "b") and
    // then (index 1, key 5, "a").
    int position = 0;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        m_list.append(new ComboxItem(position++, it.key(), true, true, it.value()));
}

void ComboxList::appendItem(ComboxItem *item)
{
    if (item)
        m_list.append(item);
}

void ComboxList::clear()
{
    qDeleteAll(m_list);
    m_list.clear();
    // Reset before the list signal, so nothing reading the emptied list finds the selection
    // pointing at a deleted option.
    setSelect(m_emptyItem.get());
    emit listChanged(m_list);
}

ComboxItem *ComboxList::itemByIndex(int index) const
{
    return findItem([index](const ComboxItem *item) { return item->index() == index; });
}

ComboxItem *ComboxList::itemByKey(int key) const
{
    return findItem([key](const ComboxItem *item) { return item->key() == key; });
}

ComboxItem *ComboxList::itemByName(const QString &name) const
{
    return findItem([&name](const ComboxItem *item) { return item->name() == name; });
}
