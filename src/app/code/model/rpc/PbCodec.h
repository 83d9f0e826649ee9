#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The protobuf binary wire format as the cloud messages use it: four field
// writers that append one field, and two parsers that split a message into
// its fields. No schema: every message has its own encoder and decoder on
// top of these.

// One parsed field.
struct PbField
{
    qint32 wireType = 0;
    quint64 varint = 0; // wire type 0 only
    QByteArray bytes;   // wire type 2 only
};

// Field number to the last occurrence of the field.
using PbFieldMap = QMap<int, PbField>;
// Field number to every occurrence of the field, in message order.
using PbRepeatedFieldMap = QMap<int, QList<PbField>>;

void writePbVarint(QByteArray &out, quint64 value);
// The field writers append nothing for 0, an empty text or empty bytes, so
// the proto3 default never reaches the wire.
// A negative 32-bit value goes out in its 32-bit form (5 bytes at most).
void writePbVarintField(QByteArray &out, int fieldNumber, quint32 value);
void writePbVarint64Field(QByteArray &out, int fieldNumber, quint64 value);
void writePbStringField(QByteArray &out, int fieldNumber, const QString &text);
// A repeated text field: one entry per text, in order (empty ones left out).
void writePbStringFields(QByteArray &out, int fieldNumber, const QStringList &texts);
void writePbBytesField(QByteArray &out, int fieldNumber, const QByteArray &bytes);

// False at the end of the data or after ten bytes that all say "more"; the
// position then stays where reading stopped.
bool readPbVarint(const QByteArray &data, int &position, quint64 &value);
// Reads one field, or skips a fixed-width one (field number -1). False for
// truncated data, a length past the end, and wire types 3, 4, 6 and 7.
bool readPbField(const QByteArray &data, int &position, int &fieldNumber, PbField &field);

// Never fail: parsing stops at the first damaged field and the map holds
// what came before it. Field numbers of 0 or less are not stored.
PbFieldMap parsePbFields(const QByteArray &data);
PbRepeatedFieldMap parsePbRepeatedFields(const QByteArray &data);

// Reading values out of the maps. Missing fields, and fields that came with
// another wire type than expected, give 0 or empty. From a repeated map a
// single value is its first occurrence.
qint32 pbInt32(const PbFieldMap &fields, int fieldNumber);
qint64 pbInt64(const PbFieldMap &fields, int fieldNumber);
QString pbString(const PbFieldMap &fields, int fieldNumber);
QByteArray pbBytes(const PbFieldMap &fields, int fieldNumber);
qint32 pbInt32(const PbRepeatedFieldMap &fields, int fieldNumber);
qint64 pbInt64(const PbRepeatedFieldMap &fields, int fieldNumber);
QString pbString(const PbRepeatedFieldMap &fields, int fieldNumber);
QList<QString> pbStrings(const PbRepeatedFieldMap &fields, int fieldNumber);
QList<QByteArray> pbBytesList(const PbRepeatedFieldMap &fields, int fieldNumber);
