/*
 * Implements the colour-grading conversions declared in the header, all as free functions without
 * shared state. Simple-HSL tables are built from six-byte records and recognised again by length
 * and count byte. A .cube file is read whole, split into lines, and its sample lines are parsed
 * into three per-channel lists; these are then copied or trilinearly resampled into the 9-point
 * lattice, each sample clamped and scaled into a plane of little-endian 16-bit words. The look
 * helpers all read one row table, kFilters.
 */
#include "ColorGrading.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace ColorGrading {

namespace {

// One look: its enum value, its translation key, its thumbnail resource and its cube file stem
// (empty for Origin, so no cube is named for it).
struct FilterRow
{
    Filter filter;
    const char *labelKey;
    const char *thumbnail;
    const char *cubeStem;
};

// Rows are kept in enum order because filterList emits them in this order and the views get them
// as the key order.
const FilterRow kFilters[] = {
    {Filter::Origin, QT_TRANSLATE_NOOP("TAVROSTUDIO", "FilterOriginPalette"),
     ":res2/data/image/picture/filter/Origin.png", ""},
    {Filter::Posi, QT_TRANSLATE_NOOP("TAVROSTUDIO", "FilterPosi"), ":res2/data/image/picture/filter/Posi.png",
     "posi"},
    {Filter::Nega, QT_TRANSLATE_NOOP("TAVROSTUDIO", "FilterNega"), ":res2/data/image/picture/filter/Nega.png",
     "nega"},
    {Filter::JFilm, QT_TRANSLATE_NOOP("TAVROSTUDIO", "FilterJFilm"), ":res2/data/image/picture/filter/JFilm.png",
     "jfilm"},
    {Filter::Bleach, QT_TRANSLATE_NOOP("TAVROSTUDIO", "FilterBleachBypass"),
     ":res2/data/image/picture/filter/BleachBypass.png", "bleach"},
    {Filter::Mono, QT_TRANSLATE_NOOP("TAVROSTUDIO", "FilterMonoBW"), ":res2/data/image/picture/filter/MonoBW.png",
     "mono"},
};

// Six bytes, matching kRecordSize: red, green, blue, then the three offsets; masking keeps the low
// byte, so 256 would be written as 0 and -1 as 255.
void appendRecord(QByteArray &table, const Rgb &rgb, const HslOffset &offset)
{
    table.append(char(rgb.red));
    table.append(char(rgb.green));
    table.append(char(rgb.blue));
    table.append(char(offset.hue & 0xFF));
    table.append(char(offset.saturation & 0xFF));
    table.append(char(offset.brightness & 0xFF));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The next run of non-blanks, taken off the front of `text`.
std::string_view nextField(std::string_view &text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    // When only blanks remain the field comes back empty, which is how a line with fewer than
    // three values is recognised and skipped.
    std::size_t end = 0;
    while (end < text.size() && !isSpace(text[end]))
        ++end;
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

// ASCII case folding only; just LUT_3D_SIZE is matched this way, while DOMAIN_MIN, DOMAIN_MAX and
// TITLE must match exactly.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// The common form of a sample, digits with an optional sign and fraction
// ("0.123456"), read on a short path: the digits make an integer exact in a
// double, and one division by an exact power of ten rounds it correctly.
// Anything else (exponents, long mantissas) is left to the general reader.
bool plainDecimal(std::string_view field, float &value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = false;
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (const char c : field) {
        // A second '.' is not taken here, fails the digit test and sends the field to the general
        // reader.
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        mantissa = mantissa * 10 + std::uint64_t(c - '0');
        // At most 15 digits keeps the mantissa below 10^15, under 2^53, so it is exact in a
        // double, and the fraction count stays a valid kPowers index. Example: "-0.125" gives
        // mantissa 125, fraction 3, 125 / 1e3 = 0.125, negated.
        if (++digits > 15)
            return false;
        if (fraction >= 0)
            ++fraction;
    }
    // "", "+" and "." carry no digits and fail; ".5" passes as 5 / 1e1.
    if (digits == 0)
        return false;
    const double magnitude = double(mantissa) / kPowers[fraction < 0 ? 0 : fraction];
    value = float(negative ? -magnitude : magnitude);
    return true;
}

// A whole field as a number; anything else reads 0.
float toFloat(std::string_view field)
{
    float value = 0.0f;
    if (plainDecimal(field, value))
        return value;
    // std::from_chars does not take a leading '+', so it is dropped first; a partial parse, a
    // range error or NaN all read 0.
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || std::isnan(value))
        return 0.0f;
    return value;
}

long long toInteger(std::string_view field)
{
    // Same strictness as toFloat: "17.0" stops at the '.', so it reads 0, which the size check
    // then rejects.
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return 0;
    return value;
}

// A sample outside 0..1 would wrap round in its 16-bit word: a slightly
// negative one would become a near-maximum value on the camera.
void putWord(QByteArray &block, int plane, int index, float sample, float scale)
{
    // Plane p fills bytes from p * 2 * 729, and index i sits at 2i within it, low byte first.
    // Example: 0.5 with scale 1023 truncates to 511, stored as 0xFF then 0x01.
    const float clamped = std::clamp(sample, 0.0f, 1.0f);
    const auto word = std::uint16_t(int(clamped * scale));
    const int at = plane * 2 * kLatticePoints + 2 * index;
    block[at] = char(word & 0xFF);
    block[at + 1] = char(word >> 8);
}

// Per-plane full scale: red and blue reach 1023, green reaches 4095.
const float kScales[3] = {1023.0f, 4095.0f, 1023.0f};

} // namespace

Rgb rgbOfColorText(const QString &text)
{
    // An invalid text yields {0, 0, 0}, which matches no preset anchor.
    const QColor color = QColor::fromString(text);
    if (!color.isValid())
        return {};
    return {std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue())};
}

std::optional<int> presetOfRgb(const Rgb &rgb)
{
    // Linear search in table order; the first anchor with an equal colour wins.
    for (const PresetAnchor &anchor : kPresetAnchors) {
        if (anchor.rgb == rgb)
            return anchor.preset;
    }
    return std::nullopt;
}

// A preset missing from the map gets a default HslOffset, all 128. Example: new layout with 2
// favourites gives count byte 8 and 1 + 6 * 8 = 49 bytes; the legacy layout ignores favourites and
// is always 36 bytes.
QByteArray buildSimpleHslPayload(const QMap<int, HslOffset> &presets, const QList<FavoriteColor> &favorites,
                                 bool newLayout)
{
    QByteArray table;
    if (newLayout) {
        const int count = int(kPresetAnchors.size()) + int(favorites.size());
        table.reserve(1 + kRecordSize * count);
        table.append(char(count & 0xFF));
    } else {
        table.reserve(kLegacyTableSize);
    }
    for (const PresetAnchor &anchor : kPresetAnchors)
        appendRecord(table, anchor.rgb, presets.value(anchor.preset));
    if (newLayout) {
        for (const FavoriteColor &favorite : favorites)
            appendRecord(table, rgbOfColorText(favorite.color), favorite.offset);
    }
    return table;
}

TableLayout recogniseSimpleHsl(const QByteArray &data)
{
    const qsizetype length = data.size();
    if (length == kLegacyTableSize)
        return TableLayout::Legacy;
    // Example: 49 bytes passes only if byte 0 is 8. A 36-byte table cannot be mistaken for the new
    // layout, since 35 is not a multiple of 6.
    if (length >= 1 + kRecordSize && (length - 1) % kRecordSize == 0
        && std::uint8_t(data.at(0)) == (length - 1) / kRecordSize)
        return TableLayout::New;
    return TableLayout::Unrecognised;
}

QByteArray parseCubeToLut3d(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "[ColorGradingVM] open cube failed:" << path;
        return {};
    }
    const QByteArray content = file.readAll();
    file.close();

    long long size = 0;
    std::vector<float> lists[3];
    std::string_view rest(content.constData(), std::size_t(content.size()));
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, newline));
        // A final line without a newline has find return npos, so the whole remainder is taken as
        // the line and consumed.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);

        if (line.empty() || line.front() == '#')
            continue;
        if (startsWithNoCase(line, "LUT_3D_SIZE")) {
            std::string_view fields = line;
            nextField(fields);
            // The second field is the size; a later size line overrides an earlier one.
            size = toInteger(nextField(fields));
            continue;
        }
        if (line.starts_with("DOMAIN_MIN") || line.starts_with("DOMAIN_MAX") || line.starts_with("TITLE"))
            continue;

        std::string_view fields = line;
        const std::string_view red = nextField(fields);
        const std::string_view green = nextField(fields);
        const std::string_view blue = nextField(fields);
        // Lines with fewer than three values are skipped; extra values after the third are
        // ignored.
        if (blue.empty())
            continue;
        lists[0].push_back(toFloat(red));
        lists[1].push_back(toFloat(green));
        lists[2].push_back(toFloat(blue));
    }

    // A size line out of range could make the lattice's count wrap round to
    // the number of samples read and lead the lookups past the lists.
    if (size < 2 || size > kMaxCubeSize || lists[0].empty())
        return {};
    const long long n = size;
    // With n at most 256 the cube cannot overflow. Example: size 17 needs exactly 4913 sample
    // lines, else the result is empty.
    if (std::size_t(n * n * n) != lists[0].size())
        return {};

    QByteArray block(kLutBlockSize, '\0');
    // Same lattice: samples are copied in file order, which is the block's order, red varying
    // fastest as in the index used below.
    if (n == kLatticeSize) {
        for (int i = 0; i < kLatticePoints; ++i) {
            for (int plane = 0; plane < 3; ++plane)
                putWord(block, plane, i, lists[plane][std::size_t(i)], kScales[plane]);
        }
        return block;
    }

    // For one output point on an axis: the lower and upper source indices and the weight of the
    // upper one.
    struct Axis
    {
        long long k0;
        long long k1;
        float f;
    };
    Axis axes[kLatticeSize];
    // Step (n - 1) / 8 puts output point 8 exactly on source index n - 1. Example n = 10: step
    // 1.125; k = 3 gives p = 3.375, k0 = 3, k1 = 4, f = 0.375. For n = 17 every f is 0.
    const float step = float(n - 1) * 0.125f;
    for (int k = 0; k < kLatticeSize; ++k) {
        const float p = float(k) * step;
        const auto k0 = (long long)(p);
        // The min keeps k1 inside the lattice at the last point, where f is 0 anyway.
        axes[k] = {k0, std::min(k0 + 1, n - 1), p - float(k0)};
    }
    // Source index with red fastest, then green, then blue.
    const auto at = [n](long long x, long long y, long long z) { return std::size_t(x + n * (y + n * z)); };
    for (int b = 0; b < kLatticeSize; ++b) {
        for (int g = 0; g < kLatticeSize; ++g) {
            for (int r = 0; r < kLatticeSize; ++r) {
                const Axis &ar = axes[r];
                const Axis &ag = axes[g];
                const Axis &ab = axes[b];
                const int index = r + kLatticeSize * (g + kLatticeSize * b);
                for (int plane = 0; plane < 3; ++plane) {
                    const std::vector<float> &l = lists[plane];
                    // Trilinear interpolation: four blends along red, two along green, one along
                    // blue.
                    const float c00 = l[at(ar.k0, ag.k0, ab.k0)] * (1 - ar.f) + l[at(ar.k1, ag.k0, ab.k0)] * ar.f;
                    const float c10 = l[at(ar.k0, ag.k1, ab.k0)] * (1 - ar.f) + l[at(ar.k1, ag.k1, ab.k0)] * ar.f;
                    const float c01 = l[at(ar.k0, ag.k0, ab.k1)] * (1 - ar.f) + l[at(ar.k1, ag.k0, ab.k1)] * ar.f;
                    const float c11 = l[at(ar.k0, ag.k1, ab.k1)] * (1 - ar.f) + l[at(ar.k1, ag.k1, ab.k1)] * ar.f;
                    const float c0 = c00 * (1 - ag.f) + c10 * ag.f;
                    const float c1 = c01 * (1 - ag.f) + c11 * ag.f;
                    putWord(block, plane, index, c0 * (1 - ab.f) + c1 * ab.f, kScales[plane]);
                }
            }
        }
    }
    return block;
}

QString filterCubeName(int filter)
{
    // Linear lookup by integer value; a value with no row gives an empty stem.
    for (const FilterRow &row : kFilters) {
        if (int(row.filter) == filter)
            return QString::fromLatin1(row.cubeStem);
    }
    return {};
}

QString filterCubePath(const QString &stem)
{
    // Example: "posi" becomes ":/res2/data/lut/posi.cube".
    return QStringLiteral(":/res2/data/lut/%1.cube").arg(stem);
}

QVariantList filterList()
{
    QVariantList list;
    for (const FilterRow &row : kFilters) {
        list.append(QVariantMap{{QStringLiteral("key"), int(row.filter)},
                                {QStringLiteral("labelKey"), QString::fromLatin1(row.labelKey)},
                                {QStringLiteral("img"), QStringLiteral("qrc") + QString::fromLatin1(row.thumbnail)}});
    }
    return list;
}

} // namespace ColorGrading
