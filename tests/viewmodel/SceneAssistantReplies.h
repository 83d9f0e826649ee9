#pragma once

#include "app/code/model/rpc/PbCodec.h"

#include <QByteArray>
#include <QString>

namespace tavro::test {

// The scene assistant's cloud calls.
inline const QString kRefresh = QStringLiteral("aidrama.refreshScenes");
inline const QString kCommon = QStringLiteral("aidrama.generateCommonScript");
inline const QString kCustom = QStringLiteral("aidrama.generateCustomScript");

// An "aidrama.refreshScenes" reply of `entries` scene records whose labels
// and seeds carry the tag.
inline QByteArray refreshReply(int entries, const QString &tag)
{
    QByteArray out;
    for (int i = 0; i < entries; ++i) {
        QByteArray entry;
        writePbStringField(entry, 1, QStringLiteral("pack%1").arg(i));
        writePbStringField(entry, 2, "PlatformDouyin");
        writePbStringField(entry, 3, "Duration15Sec");
        writePbStringField(entry, 4, QStringLiteral("%1 label %2").arg(tag).arg(i));
        writePbStringField(entry, 5, QStringLiteral("%1 seed %2").arg(tag).arg(i));
        writePbBytesField(out, 1, entry);
    }
    return out;
}

// A script reply whose six texts are the tag plus their field number.
inline QByteArray scriptReply(const QString &tag)
{
    QByteArray out;
    for (int field = 1; field <= 6; ++field)
        writePbStringField(out, field, tag + QString::number(field));
    return out;
}

} // namespace tavro::test
