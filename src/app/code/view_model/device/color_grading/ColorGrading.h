#pragma once

// The data of camera colour grading and its pure conversions: the looks a
// camera can be given, the six preset colour ranges, the simple-HSL table
// that carries their offsets (and those of the user's picked colours) both
// ways, and the reading of a .cube file into the 9 x 9 x 9 block the camera
// takes. The program computes no colour transform itself: the camera applies
// the table and the block.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <optional>

// A colour range's (or a picked colour's) adjustment, each component one
// byte on the wire; 128 changes nothing.
struct HslOffset
{
    static constexpr int kMin = 0;
    static constexpr int kMax = 255;
    static constexpr int kNeutral = 128;

    std::int32_t hue = kNeutral;
    std::int32_t saturation = kNeutral;
    std::int32_t brightness = kNeutral;

    bool isNeutral() const { return hue == kNeutral && saturation == kNeutral && brightness == kNeutral; }
    friend bool operator==(const HslOffset &, const HslOffset &) = default;
};

// A colour the user picked, its text exactly as it was added.
struct FavoriteColor
{
    QString color;
    HslOffset offset;

    friend bool operator==(const FavoriteColor &, const FavoriteColor &) = default;
};

namespace ColorGrading {
Q_NAMESPACE

// The looks; the value is what the registry stores per camera.
enum class Filter {
    Origin = 0,
    Posi = 1,
    Nega = 2,
    JFilm = 3,
    Bleach = 4,
    Mono = 5,
};
Q_ENUM_NS(Filter)

struct Rgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// One preset colour range: its hue in degrees (the preset's value) and the
// colour that stands for it on the wire.
struct PresetAnchor
{
    int preset;
    Rgb rgb;
};

// In table order, which is also the order colours are matched against.
inline constexpr std::array<PresetAnchor, 6> kPresetAnchors{{
    {0, {255, 0, 0}},
    {120, {0, 255, 0}},
    {240, {0, 0, 255}},
    {60, {255, 255, 0}},
    {180, {0, 255, 255}},
    {300, {255, 0, 255}},
}};

inline constexpr int kMaxFavorites = 6;
// A hue unit turns the range by 120/256 degrees.
inline constexpr double kHueDegPerUnit = 0.46875;
inline constexpr int kLegacyTableSize = 36;
inline constexpr int kRecordSize = 6;
inline constexpr int kLatticeSize = 9;
inline constexpr int kLatticePoints = kLatticeSize * kLatticeSize * kLatticeSize;
inline constexpr int kLutBlockSize = 3 * 2 * kLatticePoints; // 4374
// The largest lattice a cube file may declare.
inline constexpr int kMaxCubeSize = 256;

// Red, green and blue of a colour text; text that is no colour gives black.
Rgb rgbOfColorText(const QString &text);

// The preset whose anchor has this colour; none for any other colour.
std::optional<int> presetOfRgb(const Rgb &rgb);

// The simple-HSL table: the six presets in anchor order (a preset without an
// entry is neutral), then, in the new layout, the favourites, behind a count
// byte. The legacy layout is the six preset records alone.
QByteArray buildSimpleHslPayload(const QMap<int, HslOffset> &presets, const QList<FavoriteColor> &favorites,
                                 bool newLayout);

enum class TableLayout { Unrecognised, New, Legacy };
// The layout of a table read from a camera.
TableLayout recogniseSimpleHsl(const QByteArray &data);

// The 4374-byte block of a .cube file, resampled to 9 points per axis when
// the file's lattice is another size; empty when the file cannot be opened
// or its size line and samples disagree.
QByteArray parseCubeToLut3d(const QString &path);

// The stem of a look's cube file; empty for Origin and any unknown value.
QString filterCubeName(int filter);
// The resource of a look's cube.
QString filterCubePath(const QString &stem);

// The looks for the views, in key order: {"key", "labelKey", "img"}.
QVariantList filterList();

} // namespace ColorGrading
