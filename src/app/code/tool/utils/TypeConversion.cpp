/*
 * Formats a byte count as text in a chosen binary unit, finding the unit's name and its power of
 * 1024 from the enum value, and clamps the decimal places that callers pass to 0..10. The
 * formatting and clamping are static, while the singleton instance exists for Qt code that wants
 * an object.
 */
#include "TypeConversion.h"

#include <cmath>

namespace {

QString unitText(TypeConversion::StorageUnit unit)
{
    switch (unit) {
    case TypeConversion::Bytes:
        return QStringLiteral("Bytes");
    case TypeConversion::KB:
        return QStringLiteral("KB");
    case TypeConversion::MB:
        return QStringLiteral("MB");
    case TypeConversion::GB:
        return QStringLiteral("GB");
    case TypeConversion::TB:
        return QStringLiteral("TB");
    }
    // Reached only for a value outside the five enumerators, such as an integer cast to
    // StorageUnit.
    return QStringLiteral("Unknown");
}

double unitScale(TypeConversion::StorageUnit unit)
{
    // A value outside Bytes..TB scales by 1024^0, so its count is printed unscaled beside the name
    // "Unknown".
    const int power = (unit >= TypeConversion::Bytes && unit <= TypeConversion::TB) ? int(unit) : 0;
    return std::pow(1024.0, power);
}

} // namespace

TypeConversion *TypeConversion::getInstance()
{
    static TypeConversion instance;
    return &instance;
}

int TypeConversion::clampDecimalPlaces(int decimalPlaces)
{
    if (decimalPlaces < 0) {
        qWarning() << "[TypeConversion] " << "小数位数不能为负数，已修正为0";
        return 0;
    }
    if (decimalPlaces > 10) {
        qWarning() << "[TypeConversion] " << "小数位数超过最大限制(10)，已修正为10";
        return 10;
    }
    return decimalPlaces;
}

QString TypeConversion::bytesToUnitString(qint64 bytes, StorageUnit unit, int decimalPlaces)
{
    // A negative count is refused for every unit but Bytes, which prints it as it is; the refusal
    // yields "0 <unit>".
    if (bytes < 0 && unit != Bytes) {
        qWarning() << "[TypeConversion] " << "负数字节数";
        return QStringLiteral("%1 %2").arg(0).arg(unitText(unit));
    }
    const int places = clampDecimalPlaces(decimalPlaces);
    double value = double(bytes) / unitScale(unit);
    // Rounding before formatting makes halves go away from zero: 1610612736 bytes in GB is 1.5,
    // times 100 is 150, giving "1.50 GB". With 0 places this step is skipped and QString::number
    // rounds.
    if (places > 0) {
        const double factor = std::pow(10.0, places);
        value = std::round(value * factor) / factor;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', places), unitText(unit));
}
