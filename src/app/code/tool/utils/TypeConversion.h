#pragma once

#include <QDebug>
#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <typeinfo>

// Conversions between values and their display or configuration texts.
class TypeConversion : public QObject
{
    Q_OBJECT
public:
    enum StorageUnit {
        Bytes = 0,
        KB = 1,
        MB = 2,
        GB = 3,
        TB = 4,
    };
    Q_ENUM(StorageUnit)

    static TypeConversion *getInstance();

    // "1.50 GB": the count in the unit (powers of 1024), rounded half away
    // from zero to the given decimal places (clamped to 0..10).
    static QString bytesToUnitString(qint64 bytes, StorageUnit unit, int decimalPlaces);
    static int clampDecimalPlaces(int decimalPlaces);

    // The value of a Q_ENUM key; the default for an unknown key.
    template <typename Enum>
    static Enum stringToEnum(const QString &text, Enum defaultValue)
    {
        if constexpr (!QtPrivate::IsQEnumHelper<Enum>::Value) {
            qWarning() << "[TypeConversion] " << "枚举类型未使用Q_ENUM声明: " << typeid(Enum).name();
            return defaultValue;
        } else {
            const QMetaEnum metaEnum = QMetaEnum::fromType<Enum>();
            bool ok = false;
            const int value = metaEnum.keyToValue(text.toUtf8().constData(), &ok);
            if (!ok) {
                qWarning() << "[TypeConversion] " << "字符串'" << text << "'无法转换为枚举"
                           << metaEnum.enumName();
                return defaultValue;
            }
            return static_cast<Enum>(value);
        }
    }

private:
    TypeConversion() = default;
};
