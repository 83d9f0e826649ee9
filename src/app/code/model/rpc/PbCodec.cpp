/*
 * Encodes and decodes the protobuf wire format by hand. Each writer emits a tag varint, the field
 * number shifted left three bits with the wire type below, then the value, or a length followed by
 * the bytes. readPbField reads one field at a time, and parseInto drives it across a message. It
 * feeds each stored field either into a map that keeps the last occurrence or into lists of every
 * occurrence. The accessors then pull typed values out of those maps, giving 0 or empty for
 * anything that is absent or has the wrong wire type.
 */
#include "PbCodec.h"

namespace {

// A 64-bit value needs at most ten 7-bit groups, so an eleventh continuation byte marks damaged
// data.
constexpr int kMaxVarintBytes = 10;

constexpr quint64 kWireVarint = 0;
constexpr quint64 kWireFixed64 = 1;
constexpr quint64 kWireLengthDelimited = 2;
constexpr quint64 kWireFixed32 = 5;

// For field 1 with wire type 2, the tag is (1 << 3) | 2, the single byte 0x0A.
void writeTag(QByteArray &out, int fieldNumber, quint64 wireType)
{
    writePbVarint(out, (quint64(quint32(fieldNumber)) << 3) | wireType);
}

void writeLengthDelimited(QByteArray &out, int fieldNumber, const QByteArray &bytes)
{
    writeTag(out, fieldNumber, kWireLengthDelimited);
    // The length is a byte count: for a text it is the size of its UTF-8 form, not the number of
    // characters.
    writePbVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

// Wire type 0 reads as its value; every other one as 0.
quint64 varintOf(const PbField &field)
{
    return field.wireType == int(kWireVarint) ? field.varint : 0;
}

QByteArray bytesOf(const PbField &field)
{
    return field.wireType == int(kWireLengthDelimited) ? field.bytes : QByteArray();
}

template<typename Store>
void parseInto(const QByteArray &data, Store store)
{
    int position = 0;
    while (position < data.size()) {
        int fieldNumber = 0;
        PbField field;
        if (!readPbField(data, position, fieldNumber, field))
            return;
        // Skipped fixed-width fields come back as -1, and so do tags whose number wraps negative;
        // both are dropped here along with field 0.
        if (fieldNumber > 0)
            store(fieldNumber, field);
    }
}

const PbField *firstOf(const PbRepeatedFieldMap &fields, int fieldNumber)
{
    const auto it = fields.constFind(fieldNumber);
    // A key that is present but has an empty list counts as missing.
    if (it == fields.constEnd() || it->isEmpty())
        return nullptr;
    return &it->first();
}

} // namespace

void writePbVarint(QByteArray &out, quint64 value)
{
    // Seven bits per byte, lowest group first, with the top bit set on every byte except the last:
    // 300 becomes 0xAC 0x02, and 0 becomes the single byte 0x00.
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void writePbVarintField(QByteArray &out, int fieldNumber, quint32 value)
{
    if (value == 0)
        return;
    writeTag(out, fieldNumber, kWireVarint);
    writePbVarint(out, value);
}

void writePbVarint64Field(QByteArray &out, int fieldNumber, quint64 value)
{
    if (value == 0)
        return;
    writeTag(out, fieldNumber, kWireVarint);
    writePbVarint(out, value);
}

void writePbStringField(QByteArray &out, int fieldNumber, const QString &text)
{
    if (text.isEmpty())
        return;
    writeLengthDelimited(out, fieldNumber, text.toUtf8());
}

void writePbStringFields(QByteArray &out, int fieldNumber, const QStringList &texts)
{
    for (const QString &text : texts)
        writePbStringField(out, fieldNumber, text);
}

void writePbBytesField(QByteArray &out, int fieldNumber, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    writeLengthDelimited(out, fieldNumber, bytes);
}

bool readPbVarint(const QByteArray &data, int &position, quint64 &value)
{
    // Reset first, so a failed read never leaves an earlier value behind.
    value = 0;
    if (position < 0)
        return false;
    for (int shift = 0, count = 0; count < kMaxVarintBytes; shift += 7, ++count) {
        if (position >= data.size())
            return false;
        const auto byte = quint8(data.at(position));
        ++position;
        // On the tenth byte the shift is 63, so only its lowest bit fits; the other bits fall off
        // the 64-bit value.
        value |= quint64(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

bool readPbField(const QByteArray &data, int &position, int &fieldNumber, PbField &field)
{
    quint64 tag = 0;
    if (!readPbVarint(data, position, tag))
        return false;
    // The tag shifted right by three, cut to 32 bits; numbers at 2^31 or above turn negative, and
    // parseInto drops them.
    fieldNumber = int(qint32(quint32(tag >> 3)));
    field.wireType = qint32(tag & 0x7);
    field.varint = 0;
    field.bytes.clear();

    // The bytes left after the tag, which the fixed-width case checks against 8 or 4.
    const quint64 left = quint64(data.size() - position);
    switch (tag & 0x7) {
    case kWireVarint:
        return readPbVarint(data, position, field.varint);
    case kWireLengthDelimited: {
        quint64 length = 0;
        if (!readPbVarint(data, position, length))
            return false;
        // Compared as unsigned 64-bit numbers: a huge length cannot wrap.
        if (length > quint64(data.size() - position))
            return false;
        // length fits in an int here, since it is no larger than what is left of data.
        field.bytes = data.mid(position, qsizetype(length));
        position += int(length);
        return true;
    }
    case kWireFixed64:
    case kWireFixed32: {
        const quint64 width = (tag & 0x7) == kWireFixed64 ? 8 : 4;
        if (left < width)
            return false;
        // The value is not read at all; only the position moves past it.
        position += int(width);
        fieldNumber = -1;
        return true;
    }
    default:
        return false;
    }
}

PbFieldMap parsePbFields(const QByteArray &data)
{
    PbFieldMap fields;
    // insert replaces any earlier entry, so a field that appears more than once keeps only its
    // last value here.
    parseInto(data, [&fields](int number, const PbField &field) { fields.insert(number, field); });
    return fields;
}

PbRepeatedFieldMap parsePbRepeatedFields(const QByteArray &data)
{
    PbRepeatedFieldMap fields;
    parseInto(data, [&fields](int number, const PbField &field) { fields[number].append(field); });
    return fields;
}

qint32 pbInt32(const PbFieldMap &fields, int fieldNumber)
{
    // Keeps the low 32 bits: -1 sent as a ten-byte varint or in its five-byte 32-bit form reads
    // back as -1 either way.
    return qint32(quint32(pbInt64(fields, fieldNumber)));
}

qint64 pbInt64(const PbFieldMap &fields, int fieldNumber)
{
    const auto it = fields.constFind(fieldNumber);
    return it == fields.constEnd() ? 0 : qint64(varintOf(*it));
}

QString pbString(const PbFieldMap &fields, int fieldNumber)
{
    // Bytes that are not valid UTF-8 become replacement characters; no error is reported.
    return QString::fromUtf8(pbBytes(fields, fieldNumber));
}

QByteArray pbBytes(const PbFieldMap &fields, int fieldNumber)
{
    const auto it = fields.constFind(fieldNumber);
    return it == fields.constEnd() ? QByteArray() : bytesOf(*it);
}

qint32 pbInt32(const PbRepeatedFieldMap &fields, int fieldNumber)
{
    return qint32(quint32(pbInt64(fields, fieldNumber)));
}

qint64 pbInt64(const PbRepeatedFieldMap &fields, int fieldNumber)
{
    const PbField *field = firstOf(fields, fieldNumber);
    return field ? qint64(varintOf(*field)) : 0;
}

QString pbString(const PbRepeatedFieldMap &fields, int fieldNumber)
{
    const PbField *field = firstOf(fields, fieldNumber);
    return field ? QString::fromUtf8(bytesOf(*field)) : QString();
}

QList<QString> pbStrings(const PbRepeatedFieldMap &fields, int fieldNumber)
{
    QList<QString> texts;
    for (const QByteArray &bytes : pbBytesList(fields, fieldNumber))
        texts.append(QString::fromUtf8(bytes));
    return texts;
}

QList<QByteArray> pbBytesList(const PbRepeatedFieldMap &fields, int fieldNumber)
{
    QList<QByteArray> list;
    const auto it = fields.constFind(fieldNumber);
    if (it == fields.constEnd())
        return list;
    // Each occurrence gives one entry, and one with another wire type gives empty bytes in its
    // place, so positions match the message.
    for (const PbField &field : *it)
        list.append(bytesOf(field));
    return list;
}
