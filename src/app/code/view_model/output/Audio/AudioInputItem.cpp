/*
 * Implements the microphone record. Each setter hands its field, the new value and its notify
 * signal to assignAndNotify. The JSON pair walks the class's own Q_PROPERTYs through the
 * meta-object instead of naming fields, so a new Q_PROPERTY becomes a JSON key with no other
 * change, while the plain masterApplied field is never stored. The two MicPickupMode properties go
 * through decimal strings and modeFromJson; every other property goes through QJsonValue and
 * QVariant conversion.
 */
#include "AudioInputItem.h"

#include "app/code/model/device/ChangeNotify.h"

#include <QJsonValue>
#include <QMetaProperty>
#include <QVariant>

#include <optional>

namespace {

// Must equal the micIndex property's name, since toJson removes the index by this key. fromJson
// does not skip it, so an entry holding micIndex still sets the index.
const char *const kMicIndexKey = "micIndex";

bool isModeProperty(const QMetaProperty &property)
{
    return property.metaType() == QMetaType::fromType<MicPickupMode>();
}

// A stored mode: the decimal value as a string ("2") or as a number.
std::optional<MicPickupMode> modeFromJson(const QJsonValue &value)
{
    int number = -1;
    if (value.isString()) {
        bool ok = false;
        // Trimming lets " 2 " read as 2, while "2.0" or "two" fail toInt and are refused.
        number = value.toString().trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    } else if (value.isDouble()) {
        const double stored = value.toDouble();
        // Refuses fractions: 1.5 casts to 1, which differs from 1.5, while 2.0 casts back to 2.0
        // and is kept.
        if (stored != double(int(stored)))
            return std::nullopt;
        number = int(stored);
    } else {
        return std::nullopt;
    }
    // A whole number outside the span from PickupWithVideo to Mute is refused.
    if (number < int(MicPickupMode::PickupWithVideo) || number > int(MicPickupMode::Mute))
        return std::nullopt;
    return MicPickupMode(number);
}

// The stored properties, in declaration order.
template<typename Visit>
void forEachStoredProperty(const QMetaObject &meta, Visit visit)
{
    // Starting at QObject's property count skips objectName, so the walk covers every property
    // declared after QObject's, micIndex through isOnline in header order.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i)
        visit(meta.property(i));
}

} // namespace

AudioInputItem::AudioInputItem(QObject *parent)
    : QObject(parent)
{
}

void AudioInputItem::setMicIndex(uint value)
{
    assignAndNotify(this, micIndex_, value, &AudioInputItem::micIndexChanged);
}

void AudioInputItem::setDeviceKey(const QString &value)
{
    assignAndNotify(this, deviceKey_, value, &AudioInputItem::deviceKeyChanged);
}

void AudioInputItem::setProductName(const QString &value)
{
    assignAndNotify(this, productName_, value, &AudioInputItem::productNameChanged);
}

void AudioInputItem::setName(const QString &value)
{
    assignAndNotify(this, name_, value, &AudioInputItem::nameChanged);
}

void AudioInputItem::setValue(int value)
{
    assignAndNotify(this, value_, value, &AudioInputItem::valueChanged);
}

void AudioInputItem::setMuteStoreValue(int value)
{
    assignAndNotify(this, muteStoreValue_, value, &AudioInputItem::muteStoreValueChanged);
}

void AudioInputItem::setMasterStoreValue(int value)
{
    assignAndNotify(this, masterStoreValue_, value, &AudioInputItem::masterStoreValueChanged);
}

void AudioInputItem::setMasterStoreMode(MicPickupMode value)
{
    assignAndNotify(this, masterStoreMode_, value, &AudioInputItem::masterStoreModeChanged);
}

void AudioInputItem::setDelay(double value)
{
    assignAndNotify(this, delay_, value, &AudioInputItem::delayChanged);
}

void AudioInputItem::setMode(MicPickupMode value)
{
    assignAndNotify(this, mode_, value, &AudioInputItem::modeChanged);
}

void AudioInputItem::setIsMute(bool value)
{
    assignAndNotify(this, isMute_, value, &AudioInputItem::isMuteChanged);
}

void AudioInputItem::setIs3rdDevice(bool value)
{
    assignAndNotify(this, is3rdDevice_, value, &AudioInputItem::is3rdDeviceChanged);
}

void AudioInputItem::setIsShow(bool value)
{
    assignAndNotify(this, isShow_, value, &AudioInputItem::isShowChanged);
}

void AudioInputItem::setIsUSB(bool value)
{
    assignAndNotify(this, isUSB_, value, &AudioInputItem::isUSBChanged);
}

void AudioInputItem::setIsOnline(bool value)
{
    assignAndNotify(this, isOnline_, value, &AudioInputItem::isOnlineChanged);
}

QString AudioInputItem::toString() const
{
    return QStringLiteral("micIndex:%1").arg(micIndex_) + QStringLiteral(" deviceKey:%1").arg(deviceKey_)
           + QStringLiteral(" productName:%1").arg(productName_) + QStringLiteral(" name:%1").arg(name_)
           + QStringLiteral(" value:%1").arg(value_) + QStringLiteral(" masterStoreValue:%1").arg(masterStoreValue_)
           + QStringLiteral(" masterStoreMode:%1").arg(int(masterStoreMode_))
           + QStringLiteral(" delay:%1").arg(delay_) + QStringLiteral(" mode:%1").arg(int(mode_))
           + QStringLiteral(" isMute:%1").arg(int(isMute_)) + QStringLiteral(" is3rdDevice:%1").arg(int(is3rdDevice_))
           + QStringLiteral(" isShow:%1").arg(int(isShow_)) + QStringLiteral(" isUSB:%1").arg(int(isUSB_));
}

QJsonObject AudioInputItem::toJson() const
{
    QJsonObject object;
    forEachStoredProperty(*metaObject(), [&](const QMetaProperty &property) {
        const QVariant value = property.read(this);
        if (isModeProperty(property))
            object.insert(QLatin1String(property.name()), QString::number(int(value.value<MicPickupMode>())));
        else
            object.insert(QLatin1String(property.name()), QJsonValue::fromVariant(value));
    });
    object.remove(QLatin1String(kMicIndexKey));
    return object;
}

void AudioInputItem::fromJson(const QJsonObject &object)
{
    forEachStoredProperty(*metaObject(), [&](const QMetaProperty &property) {
        const auto found = object.constFind(QLatin1String(property.name()));
        // A key absent from the entry leaves that property as it was, so an entry with fewer keys
        // keeps the other defaults.
        if (found == object.constEnd())
            return;
        if (isModeProperty(property)) {
            if (const std::optional<MicPickupMode> mode = modeFromJson(*found))
                property.write(this, QVariant::fromValue(*mode));
            return;
        }
        QVariant value = found->toVariant();
        // A JSON number arrives as a double and is converted to the property's type here; e.g. 80
        // becomes int 80 for value. A failed conversion skips the write.
        if (value.isValid() && value.convert(property.metaType()))
            property.write(this, value);
    });
}
