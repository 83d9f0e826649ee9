/*
 * Parses the shared hexadecimal DeviceType text: "0x1A" and "1a" both give 26, and "zz" gives 0.
 */
#include "PresetFiles.h"

namespace preset_files {

quint64 hexNumber(const QString &text)
{
    QStringView digits(text);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok, 16);
    return ok ? number : 0;
}

} // namespace preset_files
