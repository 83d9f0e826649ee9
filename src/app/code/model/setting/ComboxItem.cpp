/*
 * Holds one drop-down option as a QObject: each setter passes its field and its own change signal
 * to assignAndNotify, so views bound to the properties hear of edits, and toString renders all
 * five fields for the log.
 */
#include "ComboxItem.h"

#include "app/code/model/device/ChangeNotify.h"

ComboxItem::ComboxItem(int index, int key, bool enable, bool show, const QString &name)
    : m_index(index)
    , m_key(key)
    , m_enable(enable)
    , m_show(show)
    , m_name(name)
{
}

void ComboxItem::setIndex(int value)
{
    assignAndNotify(this, m_index, value, &ComboxItem::indexChanged);
}

void ComboxItem::setKey(int value)
{
    assignAndNotify(this, m_key, value, &ComboxItem::keyChanged);
}

void ComboxItem::setEnable(bool value)
{
    assignAndNotify(this, m_enable, value, &ComboxItem::enableChanged);
}

void ComboxItem::setShow(bool value)
{
    assignAndNotify(this, m_show, value, &ComboxItem::showChanged);
}

void ComboxItem::setName(const QString &value)
{
    assignAndNotify(this, m_name, value, &ComboxItem::nameChanged);
}

QString ComboxItem::toString() const
{
    // Booleans print as 1 or 0; a default-built item logs as "index:-1 key:-1 enable:1 show:1
    // name:".
    return QStringLiteral("index:%1").arg(m_index) + QStringLiteral(" key:%1").arg(m_key)
           + QStringLiteral(" enable:%1").arg(m_enable ? 1 : 0)
           + QStringLiteral(" show:%1").arg(m_show ? 1 : 0) + QStringLiteral(" name:%1").arg(m_name);
}
