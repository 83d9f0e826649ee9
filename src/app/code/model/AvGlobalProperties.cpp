/*
 * Keeps a process-wide map from int keys to QVariant values behind one read-write lock. Readers
 * share the lock and writers hold it alone, and the typed getters read either through getProperty
 * or under the same lock.
 */
#include "AvGlobalProperties.h"

#include <QDebug>

AvGlobalProperties *AvGlobalProperties::getInstance()
{
    // A function-local static: it is built on the first call with thread-safe initialisation and
    // destroyed at process exit.
    static AvGlobalProperties instance;
    return &instance;
}

AvGlobalProperties::~AvGlobalProperties()
{
    qInfo() << "~AvGlobalProperties()";
}

void AvGlobalProperties::init() {}

QVariant AvGlobalProperties::getProperty(int key) const
{
    QReadLocker locker(&m_lock);
    return m_properties.value(key);
}

void AvGlobalProperties::setProperty(int key, const QVariant &value)
{
    QWriteLocker locker(&m_lock);
    m_properties.insert(key, value);
}

bool AvGlobalProperties::getBoolProperty(int key, bool defaultValue) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_properties.constFind(key);
    // A value that exists but has no bool conversion counts as absent, so the caller's default
    // wins.
    if (it == m_properties.constEnd() || !it->canConvert(QMetaType::fromType<bool>()))
        return defaultValue;
    return it->toBool();
}

int AvGlobalProperties::getIntProperty(int key) const
{
    // Converts a copy taken under the read lock; the conversion itself runs after the lock is
    // released.
    return getProperty(key).toInt();
}

QString AvGlobalProperties::getStringProperty(int key) const
{
    return getProperty(key).toString();
}

uint AvGlobalProperties::getUIntProperty(int key) const
{
    return getProperty(key).toUInt();
}
