/*
 * Exercises the protobuf wire-format codec. The writers append tagged varint, string and bytes
 * fields to a buffer, and readPbVarint decodes a single varint. parsePbFields keeps the last value
 * for each field number, while parsePbRepeatedFields keeps every occurrence in order, and the
 * pbInt32/pbInt64/pbString/pbStrings getters read from either map. The tests pin the exact bytes
 * written, the varint round trip, and how damaged input stops the parse while keeping the fields
 * decoded before the damage. A seeded random run checks that arbitrary bytes never yield a field 0
 * or a value longer than the input.
 */
#include "app/code/model/rpc/PbCodec.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Spaces are stripped before fromHex so byte tables can be written in readable groups, e.g. "08 96
// 01" becomes three bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// "1=v5" for a varint, "2=b'ab'" for bytes, joined by ";" in field order.
QString summary(const PbFieldMap &fields)
{
    QStringList parts;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Wire type 0 prints as a number; every other kept wire type prints its payload as text.
        if (it->wireType == 0)
            parts << QStringLiteral("%1=v%2").arg(it.key()).arg(it->varint);
        else
            parts << QStringLiteral("%1=b'%2'").arg(it.key()).arg(QString::fromLatin1(it->bytes));
    }
    return parts.join(QLatin1Char(';'));
}

// Emits one entry per occurrence through the single-map formatter, so a repeated map holding one
// value per key summarises exactly like the last-value map; the damage test compares both maps
// against one expected string.
QString summary(const PbRepeatedFieldMap &fields)
{
    QStringList parts;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        for (const PbField &field : *it) {
            PbFieldMap one;
            one.insert(it.key(), field);
            parts << summary(one);
        }
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace

// Each write starts on a buffer already holding "prefix", so the check also proves the writers
// append rather than replace, and that zero or empty values add nothing.
TEST(PbCodec, WritersProduceTheWireBytes)
{
    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> write;
        QByteArray expected;
    };
    // Tag is field << 3 | wire type. Field 16 as a string gives 130, which takes two varint bytes,
    // 82 01. 150 splits into low seven bits 0x16 with the continuation bit set (0x96), then 1.
    // quint32(-1) needs five 7-bit groups and quint64(-1) ten. "é€" is 2 + 3 UTF-8 bytes, hence
    // length 5. Field 536870911 is 2^29-1, and its shifted tag still fits five bytes.
    const Case cases[] = {
        {"varint 150", [](QByteArray &o) { writePbVarintField(o, 1, 150); }, hex("08 96 01")},
        {"varint 0 is not written", [](QByteArray &o) { writePbVarintField(o, 1, 0); }, {}},
        {"varint64 0 is not written", [](QByteArray &o) { writePbVarint64Field(o, 1, 0); }, {}},
        {"empty text is not written", [](QByteArray &o) { writePbStringField(o, 2, QString()); }, {}},
        {"empty bytes are not written", [](QByteArray &o) { writePbBytesField(o, 2, QByteArray()); }, {}},
        {"field 16 takes a two-byte tag", [](QByteArray &o) { writePbStringField(o, 16, "a"); }, hex("82 01 01 61")},
        {"-1 in 32 bits is five bytes", [](QByteArray &o) { writePbVarintField(o, 1, quint32(-1)); },
         hex("08 ff ff ff ff 0f")},
        {"-1 in 64 bits is ten bytes", [](QByteArray &o) { writePbVarint64Field(o, 1, quint64(-1)); },
         hex("08 ff ff ff ff ff ff ff ff ff 01")},
        {"text length counts UTF-8 bytes", [](QByteArray &o) { writePbStringField(o, 2, QStringLiteral("é€")); },
         hex("12 05 c3 a9 e2 82 ac")},
        {"bytes go out unchanged", [](QByteArray &o) { writePbBytesField(o, 3, QByteArray("\0\x01", 2)); },
         hex("1a 02 00 01")},
        {"a large field number", [](QByteArray &o) { writePbVarintField(o, 536870911, 1); },
         hex("f8 ff ff ff 0f 01")},
    };
    for (const Case &c : cases) {
        QByteArray out("prefix");
        c.write(out);
        EXPECT_EQ(out, QByteArray("prefix") + c.expected) << c.name;
    }
}

// The values sit on both sides of each 7-bit group boundary (127/128, 16383/16384) and at the 32-
// and 64-bit limits.
TEST(PbCodec, VarintsRoundTripAtTheEdgesOfTheirWidths)
{
    const quint64 values[] = {0, 1, 127, 128, 16383, 16384, 0xFFFFFFFFull, 0x100000000ull,
                              quint64(1) << 63, std::numeric_limits<quint64>::max()};
    for (quint64 value : values) {
        QByteArray out;
        writePbVarint(out, value);
        int position = 0;
        // Starting at 1 rather than 0 means a reader that never stored a result fails the zero
        // case.
        quint64 read = 1;
        ASSERT_TRUE(readPbVarint(out, position, read)) << value;
        EXPECT_EQ(read, value);
        // Position must land exactly at the end, so no byte is over- or under-consumed.
        EXPECT_EQ(position, out.size());
    }
}

// Every damaged input begins with a valid field 1 = 1, so the expected summary shows what survives
// the damage. Wire types 3, 4, 6 and 7 end the parse, while fixed 32/64 payloads are skipped and
// not stored. Ten continuation bytes exceed the longest 64-bit varint. 80 80 80 80 08 decodes to
// 2^31, which is past any int length.
TEST(PbCodec, DamagedDataEndsTheParseAndKeepsWhatCameBefore)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        QString fields; // what parsePbFields keeps
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"truncated varint", hex("08 01 10 80"), "1=v1"},
        {"truncated tag", hex("08 01 80"), "1=v1"},
        {"eleven-byte varint", hex("08 01 10 ff ff ff ff ff ff ff ff ff ff 01"), "1=v1"},
        {"wire type 3", hex("08 01 1b 10 02"), "1=v1"},
        {"wire type 4", hex("08 01 1c 10 02"), "1=v1"},
        {"wire type 6", hex("08 01 1e 10 02"), "1=v1"},
        {"wire type 7", hex("08 01 1f 10 02"), "1=v1"},
        {"length past the end", hex("08 01 12 05 61 62"), "1=v1"},
        {"length near 2^64", hex("08 01 12 ff ff ff ff ff ff ff ff ff 01 61"), "1=v1"},
        {"length just past 2^31", hex("08 01 12 80 80 80 80 08 61"), "1=v1"},
        {"fixed 64 skipped", hex("09 01 02 03 04 05 06 07 08 10 02"), "2=v2"},
        {"fixed 32 skipped", hex("0d 01 02 03 04 10 02"), "2=v2"},
        {"truncated fixed 64", hex("08 01 09 01 02 03"), "1=v1"},
        {"field 0 read and not stored", hex("00 07 08 05"), "1=v5"},
        {"length-delimited kept", hex("12 02 61 62 08 03"), "1=v3;2=b'ab'"},
        {"zero length", hex("12 00 08 03"), "1=v3;2=b''"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(summary(parsePbFields(c.data)), c.fields) << c.name;
        // No field repeats in these inputs, so both parsers must give the same result.
        EXPECT_EQ(summary(parsePbRepeatedFields(c.data)), c.fields) << c.name;
    }
}

// Field 1 occurs with 1 then 2, and field 2 with "a" then "b". The last-value map answers with the
// later ones, and the repeated map's single getters answer with the first.
TEST(PbCodec, FirstLastAndEveryOccurrence)
{
    const QByteArray data = hex("08 01 12 01 61 08 02 12 01 62");
    const PbFieldMap last = parsePbFields(data);
    const PbRepeatedFieldMap all = parsePbRepeatedFields(data);

    EXPECT_EQ(pbInt32(last, 1), 2);
    EXPECT_EQ(pbString(last, 2), "b");
    EXPECT_EQ(pbInt32(all, 1), 1);
    EXPECT_EQ(pbString(all, 2), "a");
    EXPECT_EQ(pbStrings(all, 2), (QList<QString>{"a", "b"}));

    // A value of the wrong kind reads as the default, whichever map.
    EXPECT_EQ(pbString(last, 1), QString());
    EXPECT_EQ(pbInt32(last, 2), 0);
    EXPECT_EQ(pbString(all, 1), QString());
    EXPECT_EQ(pbInt64(all, 2), 0);
    // A varint field read as strings gives one empty string per occurrence, not an empty list.
    EXPECT_EQ(pbStrings(all, 1), (QList<QString>{"", ""}));
    // Missing fields.
    EXPECT_EQ(pbInt64(last, 9), 0);
    EXPECT_TRUE(pbStrings(all, 9).isEmpty());
    // An empty list counts as absent.
    PbRepeatedFieldMap emptied = all;
    // The key stays in the map with an empty list, and the getter still falls back to the default.
    emptied[1].clear();
    EXPECT_EQ(pbInt32(emptied, 1), 0);
}

// Field 1 is a ten-byte varint whose low 32 bits, read as signed, are -20105. Field 2 is
// 5000000000, which the 64-bit getter keeps whole; the 32-bit getter keeps 5000000000 - 2^32 =
// 705032704.
TEST(PbCodec, IntegerWidths)
{
    // 32-bit members keep the low 32 bits as a signed number, 64-bit ones all.
    const PbFieldMap fields = parsePbFields(hex("08 f7 e2 fe ff ff ff ff ff ff 01 10 80 e4 97 d0 12"));
    EXPECT_EQ(pbInt32(fields, 1), -20105);
    EXPECT_EQ(pbInt64(fields, 2), 5000000000LL);
    EXPECT_EQ(pbInt32(fields, 2), qint32(quint32(5000000000ULL)));
}

// Field 20 needs a two-byte tag and the 200-byte payload a two-byte length, so some cuts fall
// inside multi-byte tags and lengths. Every cut must keep only a leading run of the written
// fields.
TEST(PbCodec, EveryCutOfAMessageKeepsALeadingRunOfItsFields)
{
    QByteArray message;
    writePbVarintField(message, 1, 300);
    writePbStringField(message, 2, QStringLiteral("hello"));
    writePbVarint64Field(message, 3, quint64(-5));
    writePbBytesField(message, 4, QByteArray(200, 'x'));
    writePbStringField(message, 20, QStringLiteral("end"));
    const QList<int> order{1, 2, 3, 4, 20};

    for (int cut = 0; cut <= message.size(); ++cut) {
        const PbRepeatedFieldMap fields = parsePbRepeatedFields(message.left(cut));
        const QList<int> keys = fields.keys();
        EXPECT_EQ(keys, order.mid(0, keys.size())) << "cut " << cut;
    }
    EXPECT_EQ(parsePbFields(message).keys(), order);
}

TEST(PbCodec, RandomBytesNeverReadPastTheirEnd)
{
    // Mostly interesting under the sanitizer build.
    QRandomGenerator random(20240229);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 63, and the fixed seed makes every run draw the same inputs.
        QByteArray data(int(random.bounded(64)), Qt::Uninitialized);
        for (char &byte : data)
            byte = char(random.bounded(256));
        const PbFieldMap last = parsePbFields(data);
        const PbRepeatedFieldMap all = parsePbRepeatedFields(data);
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            // Field 0 is never stored, and no kept payload may be longer than the input it came
            // from.
            EXPECT_GT(it.key(), 0);
            EXPECT_LE(it->bytes.size(), data.size());
        }
        // Both parsers must stop at the same byte, so they keep the same field numbers.
        EXPECT_EQ(all.keys(), last.keys());
    }
}
