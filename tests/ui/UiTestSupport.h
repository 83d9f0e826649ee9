#pragma once

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor &colour, std::ostream *os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}

namespace tavro::test {

// A QML value as a plain variant (QML hands out JS values for var
// properties).
inline QVariant plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

// A token of a nested token object by its dotted path ("neutral.fill.c1").
inline QVariant tokenOf(QObject *object, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    for (int i = 0; i + 1 < parts.size() && object; ++i)
        object = plain(object->property(parts.at(i).toLatin1())).value<QObject *>();
    if (!object)
        return {};
    return plain(object->property(parts.last().toLatin1()));
}

// A colour as #AARRGGBB text: compares 8-bit channels (a colour computed
// in QML carries finer ones) and prints readably.
inline QString argb(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// A colour in the notation of the theme tables (#AARRGGBB, alpha first).
inline QColor colour(const char *text)
{
    return QColor(QString::fromLatin1(text));
}

} // namespace tavro::test
