#pragma once

#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

// Keys of the AV property store; plain ints, as the store takes them.
namespace AvPropertyKey {
enum : int {
    // bool: the user listens to the monitored audio; absent reads as false.
    Listen = 0,
};
} // namespace AvPropertyKey

// Loose values of the AV side that components on different threads publish
// and read back without knowing each other. Any thread may call; values are
// copied in and out under the lock, never handed out by reference.
class AvGlobalProperties
{
public:
    static AvGlobalProperties *getInstance();

    ~AvGlobalProperties();

    AvGlobalProperties(const AvGlobalProperties &) = delete;
    AvGlobalProperties &operator=(const AvGlobalProperties &) = delete;

    // The store starts empty; nothing to prepare.
    void init();

    // An invalid QVariant for a key never set.
    QVariant getProperty(int key) const;
    void setProperty(int key, const QVariant &value);

    // The default when the key is absent or its value has no bool form.
    bool getBoolProperty(int key, bool defaultValue) const;
    // 0, an empty string and 0 for an absent key or a value without that form.
    int getIntProperty(int key) const;
    QString getStringProperty(int key) const;
    uint getUIntProperty(int key) const;

private:
    AvGlobalProperties() = default;

    QMap<int, QVariant> m_properties;
    // Not recursive: nothing here calls back into the store under the lock.
    mutable QReadWriteLock m_lock{QReadWriteLock::NonRecursive};
};
