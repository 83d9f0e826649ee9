/*
 * Converts the device's HID settings to and from a JSON object, writing each enumerated setting as
 * the name its table row carries rather than as a number. The constructor fills the four name
 * tables, and both directions use them: toJson looks a name up by key, and fromJson finds the key
 * by scanning the rows for the name. A value with no row is written as an empty string, and
 * reading it back leaves the field as it was. loadConfig reads a file through the file store and
 * passes the object to fromJson. When the file cannot be read, fromJson gets an empty object, so
 * the enumerated fields and the square keep their values.
 */
#include "VXHidConfig.h"

#include "ConfigJsonReaders.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Returns an empty string when the value has no row, for example a value set through a setter that
// the constructor never inserted. No row built here has an empty name, so such an entry is never
// matched on reading back.
template<typename Key>
QString nameOf(const QMap<Key, VXOptionConfig> &table, Key value)
{
    const auto row = table.constFind(value);
    return row == table.cend() ? QString() : row->name;
}

// First row, in ascending key order, whose name equals the text exactly.
template<typename Key>
void readName(const QJsonObject &object, const char *member, const QMap<Key, VXOptionConfig> &table,
              Key &field)
{
    // A missing or non-string member leaves field unchanged, and so does a name that matches no
    // row. The comparison is case-sensitive, so "face" does not select FocusWay::Face.
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isString())
        return;
    const QString text = value.toString();
    for (auto row = table.cbegin(); row != table.cend(); ++row) {
        if (row->name == text) {
            field = row.key();
            return;
        }
    }
}

// Missing, non-numeric or fractional members count as 0; the low 8 bits are
// kept, as the device's square has one byte per member.
std::uint8_t squareMember(const QJsonObject &square, const char *member)
{
    // Worked values: 1.5 is not integral, so toInteger gives 0. 300 becomes 300 & 0xFF = 44. -1
    // turns into all ones through the unsigned cast and keeps 255.
    return static_cast<std::uint8_t>(
        static_cast<std::uint64_t>(square.value(QLatin1String(member)).toInteger(0)) & 0xFFu);
}

// Takes Latin-1 literals only, and every row it builds starts enabled.
VXOptionConfig row(const char *name, const char *label, OptionConfigId id)
{
    return VXOptionConfig{QString::fromLatin1(name), QString::fromLatin1(label), id, true};
}

} // namespace

// ok, when given, reports whether an object came back. A null document and a top-level array both
// give an empty object and one warning.
QJsonObject readConfigJsonObject(const QString &path, bool *ok)
{
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(path);
    const bool isObject = !document.isNull() && document.isObject();
    if (!isObject)
        qWarning() << "Failed to load or parse JSON document.";
    if (ok)
        *ok = isObject;
    return isObject ? document.object() : QJsonObject();
}

// QMap keeps its rows in enum-value order, so readName scans them in that order. Each of the three
// enums declared beside this class gets a row for every enumerator, and MusicMode gets the four
// rows listed.
VXHidConfig::VXHidConfig()
{
    musicModeNames.insert(MusicMode::None, row("None", "No Audio Mode", 0));
    musicModeNames.insert(MusicMode::Live, row("Live", "Live Boost Mode", 1));
    musicModeNames.insert(MusicMode::Denoise, row("Denoise", "Background Noise Reduction", 2));
    musicModeNames.insert(MusicMode::Original, row("Original", "Original Mode", 3));

    smartCompositionNames.insert(SmartComposition::None, row("None", "No Smart Composition", 0));
    smartCompositionNames.insert(SmartComposition::Face, row("Face", "Face Tracking", 1));
    smartCompositionNames.insert(SmartComposition::HalfBody, row("HalfBody", "Half Body Tracking", 2));
    smartCompositionNames.insert(SmartComposition::FullBody, row("FullBody", "Full Body Tracking", 3));

    focusWayNames.insert(FocusWay::None, row("None", "No Focus Way", 0));
    focusWayNames.insert(FocusWay::Face, row("Face", "Face Focus", 1));
    focusWayNames.insert(FocusWay::Center, row("Center", "Center Focus", 2));
    focusWayNames.insert(FocusWay::Custom, row("Custom", "Custom Focus", 3));

    reverseTypeNames.insert(ReverseType::Normal, row("Normal", "Normal", 0));
    reverseTypeNames.insert(ReverseType::Horizonal, row("Horizonal", "Horizonal", 1));
    reverseTypeNames.insert(ReverseType::Vertical, row("Vertical", "Vertical", 2));
    reverseTypeNames.insert(ReverseType::Both, row("Both", "Both", 3));
    reverseTypeNames.insert(ReverseType::Auto, row("Auto", "Auto", 4));
}

void VXHidConfig::fromJson(const QJsonObject &object)
{
    // Each member is read independently, so a partial object updates only the fields it names.
    readName(object, "musicMode", musicModeNames, musicMode_);
    readName(object, "musicModeForUI", musicModeNames, musicModeForUI_);
    readName(object, "smartComposition", smartCompositionNames, smartComposition_);
    readName(object, "focusWay", focusWayNames, focusWay_);

    // The square is replaced only as a whole. An object holding only "x" still sets y, w and h to
    // 0, while a non-object member keeps the old square.
    const QJsonValue square = object.value(QLatin1String("focusWaySquareInfo"));
    if (square.isObject()) {
        const QJsonObject members = square.toObject();
        focusWaySquareInfo_ = SquareInfo{squareMember(members, "x"), squareMember(members, "y"),
                                         squareMember(members, "w"), squareMember(members, "h")};
    }

    readName(object, "reverseType", reverseTypeNames, reverseType_);
    readBool(object, "isHorizontalFliped", isHorizontalFliped_);
    readBool(object, "isVerticalFliped", isVerticalFliped_);
    readBool(object, "isWbLocked", isWbLocked_);
    readBool(object, "isEvLocked", isEvLocked_);
    readBool(object, "isFocusLocked", isFocusLocked_);

    qDebug() << "isHorizontalFliped" << isHorizontalFliped_ << isVerticalFliped_;
}

QJsonObject VXHidConfig::toJson() const
{
    // The bytes are widened to int so the JSON holds plain numbers from 0 to 255, which
    // squareMember reads back unchanged.
    QJsonObject square;
    square.insert(QLatin1String("x"), int(focusWaySquareInfo_.x));
    square.insert(QLatin1String("y"), int(focusWaySquareInfo_.y));
    square.insert(QLatin1String("w"), int(focusWaySquareInfo_.w));
    square.insert(QLatin1String("h"), int(focusWaySquareInfo_.h));

    QJsonObject object;
    // The file stores names, not numbers, so a stored entry stays valid even if an enum's numeric
    // value changes.
    object.insert(QLatin1String("musicMode"), nameOf(musicModeNames, musicMode_));
    object.insert(QLatin1String("musicModeForUI"), nameOf(musicModeNames, musicModeForUI_));
    object.insert(QLatin1String("smartComposition"), nameOf(smartCompositionNames, smartComposition_));
    object.insert(QLatin1String("focusWay"), nameOf(focusWayNames, focusWay_));
    object.insert(QLatin1String("focusWaySquareInfo"), square);
    object.insert(QLatin1String("reverseType"), nameOf(reverseTypeNames, reverseType_));
    object.insert(QLatin1String("isHorizontalFliped"), isHorizontalFliped_);
    object.insert(QLatin1String("isVerticalFliped"), isVerticalFliped_);
    object.insert(QLatin1String("isWbLocked"), isWbLocked_);
    object.insert(QLatin1String("isEvLocked"), isEvLocked_);
    object.insert(QLatin1String("isFocusLocked"), isFocusLocked_);
    return object;
}

// Nothing is reset first. Fields absent from the file keep their current values, and when the file
// fails to load all of them do.
void VXHidConfig::loadConfig(const QString &path)
{
    fromJson(readConfigJsonObject(path));
}
