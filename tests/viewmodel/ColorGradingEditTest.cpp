// Colour grading without a camera: the editing state of the view model, the
// simple-HSL table it builds, and .cube files read into the camera's block.

#include "UvcConfigVMSupport.h"

#include "app/code/view_model/device/color_grading/ColorGradingVM.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

// Every signal of the view model, by name, in the order they came.
class SignalLog : public QObject
{
public:
    // Starts at methodOffset, so only signals declared by the view model's own class are spied on,
    // not those inherited from QObject.
    explicit SignalLog(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            const QByteArray name = method.name();
            spies_.emplace_back(name, std::make_unique<QSignalSpy>(source, method));
        }
    }
    // Names of the signals seen, in no particular order, with repeats.
    QStringList seen() const
    {
        // One name is added per emission, and the list is sorted, so expected lists are written in
        // alphabetical order.
        QStringList names;
        for (const auto &[name, spy] : spies_) {
            for (qsizetype i = 0; i < spy->size(); ++i)
                names.append(QString::fromLatin1(name));
        }
        names.sort();
        return names;
    }
    void clear()
    {
        for (auto &entry : spies_)
            entry.second->clear();
    }

private:
    // One spy per signal, keyed by the signal's name. The spies are owned here, so they live
    // exactly as long as the log.
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies_;
};

class ColorGradingEdit : public ::testing::Test
{
protected:
    // The registry, with no camera: there is no controlled device.
    static void SetUpTestSuite() { uvc_vm_test::startBareRegistry(); }
    // Fixes the send timing so that a pending table goes out within the event passes of
    // sendsAttempted.
    void SetUp() override { vm.setTimingForTest(0, 60000); }

    // Lets a pending table go out; with no channel open, its attempt is the
    // one warning below.
    int sendsAttempted()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The count is cumulative. Each call returns the total number of sends since the test
        // began, which is why the expected numbers only grow.
        return log.count(QtWarningMsg, QStringLiteral("[ColorGradingVM] send skipped, cdc not open"));
    }

    QStringList favoriteTexts() const
    {
        QStringList texts;
        for (const QVariant &entry : vm.favoriteColors())
            texts.append(entry.toMap().value(QStringLiteral("color")).toString());
        return texts;
    }

    LogCapture log;
    ColorGradingVM vm;
};

TEST_F(ColorGradingEdit, OffsetsAreClampedAndOnlyChangesAreSent)
{
    SignalLog emitted(&vm);
    // 300 is clamped to 255. A first edit on the preset announces it as modified and as having an
    // effect, and it queues one table.
    vm.setHueOffset(300);
    EXPECT_EQ(vm.hueOffset(), 255);
    EXPECT_TRUE(vm.currentPresetModified());
    EXPECT_TRUE(vm.hasGradingEffect());
    EXPECT_EQ(emitted.seen(),
              (QStringList{"currentPresetModifiedChanged", "hasGradingEffectChanged", "hueOffsetChanged"}));
    EXPECT_EQ(sendsAttempted(), 1);

    emitted.clear();
    // Setting a value equal to the current one (saturation's default is 128) emits nothing and
    // sends nothing.
    vm.setHueOffset(255); // the value it already has
    vm.setSaturationOffset(128);
    EXPECT_TRUE(emitted.seen().isEmpty());
    EXPECT_EQ(sendsAttempted(), 1);

    // -5 is clamped to 0, the lower bound. That edit and the two saturation edits after it are
    // sent as a single table, so the total reaches only 2.
    vm.setBrightnessOffset(-5);
    EXPECT_EQ(vm.brightnessOffset(), 0);
    // A burst of edits makes one table.
    vm.setSaturationOffset(10);
    vm.setSaturationOffset(11);
    EXPECT_EQ(sendsAttempted(), 2);

    // The offsets belong to the preset being edited.
    vm.selectPreset(ColorGradingVM::Cyan);
    // Cyan has its own offsets, so the hue reads back as the default 128. The effect stays on,
    // because red still holds 255.
    EXPECT_EQ(vm.hueOffset(), 128);
    EXPECT_FALSE(vm.currentPresetModified());
    EXPECT_TRUE(vm.hasGradingEffect());
    EXPECT_EQ(sendsAttempted(), 2); // selecting sends nothing
    vm.selectPreset(ColorGradingVM::Red);
    EXPECT_EQ(vm.hueOffset(), 255);
    // The reset returns red's offsets to the defaults. No offset is left anywhere, so the effect
    // goes off and the cleared table is sent.
    vm.resetCurrentPreset();
    EXPECT_FALSE(vm.hasGradingEffect());
    EXPECT_EQ(sendsAttempted(), 3);

    // Out-of-range values are rejected: the warning is logged and red stays selected.
    vm.selectPreset(ColorGradingVM::ColorPreset(7));
    EXPECT_EQ(vm.selectedPreset(), ColorGradingVM::Red);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[ColorGradingVM] Invalid preset value:")), 1);
}

TEST_F(ColorGradingEdit, AddingAColourSelectsAPresetAFavouriteOrANewEntry)
{
    // One row per call, checked in order. Each row's `count` and `sends` depend on the rows before
    // it.
    const struct
    {
        const char *text;
        int result;
        // The selection afterwards: a favourite's index, or -1 with a preset.
        int favorite;
        ColorGradingVM::ColorPreset preset;
        int count;
        bool sends;
    } steps[] = {
        {"#FF0000", -1, -1, ColorGradingVM::Red, 0, false},
        {"#00ffff", -1, -1, ColorGradingVM::Cyan, 0, false},
        {"#ff0000", -1, -1, ColorGradingVM::Red, 0, false},
        {"#102030", 0, 0, ColorGradingVM::Red, 1, true},
        {"#112233", 1, 1, ColorGradingVM::Red, 2, true},
        {"#102030", 0, 0, ColorGradingVM::Red, 2, false}, // same colour: selected again
        {"#102030", 0, 0, ColorGradingVM::Red, 2, false},
        {"not a colour", 2, 2, ColorGradingVM::Red, 3, true},
        {"#000000", 2, 2, ColorGradingVM::Red, 3, false}, // black, like the text before
        {"#000001", 3, 3, ColorGradingVM::Red, 4, true},
        {"#000002", 4, 4, ColorGradingVM::Red, 5, true},
        {"#000003", 5, 5, ColorGradingVM::Red, 6, true},
        {"#000004", 5, 5, ColorGradingVM::Red, 6, true}, // the seventh replaces the sixth
        {"#000003", 5, 5, ColorGradingVM::Red, 6, true},  // gone with it: new again
    };
    int sends = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.text);
        // The result is the favourite's index, or -1 when the text named a preset.
        const int result = vm.addFavoriteColor(QString::fromLatin1(step.text));
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(vm.favoriteCount(), step.count);
        EXPECT_EQ(vm.selectedIsPicked(), step.favorite >= 0);
        if (step.favorite >= 0)
            EXPECT_EQ(vm.selectedFavoriteIndex(), step.favorite);
        else
            EXPECT_EQ(vm.selectedPreset(), step.preset);
        sends += step.sends ? 1 : 0;
        EXPECT_EQ(sendsAttempted(), sends);
    }
    // Six favourites at most. #000004 took slot 5 from #000003, and the re-added #000003 then took
    // slot 5 back. Unparsable text is kept as typed.
    EXPECT_EQ(favoriteTexts(),
              (QStringList{"#102030", "#112233", "not a colour", "#000001", "#000002", "#000003"}));
    const QVariantMap first = vm.favoriteColors().first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("index")).toInt(), 0);
}

TEST_F(ColorGradingEdit, RemovingFavouritesKeepsASensibleSelection)
{
    for (const char *color : {"#0a0000", "#0b0000", "#0c0000"})
        vm.addFavoriteColor(QString::fromLatin1(color));
    vm.setSelectedFavoriteIndex(1);

    // With the middle one removed, the selection keeps index 1, which now holds C. Removing the
    // last entry moves the selection back one. Removing the only entry leaves none selected (-1).
    vm.removeSelectedFavorite(); // B: C moves into its place
    EXPECT_EQ(favoriteTexts(), (QStringList{"#0a0000", "#0c0000"}));
    EXPECT_EQ(vm.selectedFavoriteIndex(), 1);
    EXPECT_TRUE(vm.selectedIsPicked());
    vm.removeSelectedFavorite(); // C, the last: A
    EXPECT_EQ(vm.selectedFavoriteIndex(), 0);
    EXPECT_TRUE(vm.selectedIsPicked());
    vm.removeSelectedFavorite(); // the only one
    EXPECT_EQ(vm.selectedFavoriteIndex(), -1);
    EXPECT_FALSE(vm.selectedIsPicked());
    // The list is empty, so index 0 is out of range. Only the warning follows.
    vm.removeFavoriteColor(0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[ColorGradingVM] removeFavoriteColor: invalid index: 0")), 1);

    // While a preset is edited, the kept index still follows the removals.
    for (const char *color : {"#0a0000", "#0b0000", "#0c0000", "#0d0000"})
        vm.addFavoriteColor(QString::fromLatin1(color));
    vm.setSelectedFavoriteIndex(2);
    vm.setHueOffset(100); // on favourite 2
    // Selecting a preset keeps favourite index 2 in memory, but it is no longer the picked target.
    // Later hue edits go to green.
    vm.selectPreset(ColorGradingVM::Green);
    vm.setHueOffset(140);
    // Removing the kept favourite leaves the index at 2, which now refers to #0d0000. Removing an
    // earlier entry shifts the index down to 1, and green's hue of 140 is untouched.
    vm.removeFavoriteColor(2);
    EXPECT_EQ(vm.selectedFavoriteIndex(), 2);
    EXPECT_FALSE(vm.selectedIsPicked());
    EXPECT_EQ(vm.hueOffset(), 140);
    vm.removeFavoriteColor(0);
    EXPECT_EQ(vm.selectedFavoriteIndex(), 1);
    EXPECT_EQ(vm.hueOffset(), 140);

    // Clearing drops the kept index to -1 but does not change the preset being edited.
    vm.clearAllFavorites();
    EXPECT_EQ(vm.favoriteCount(), 0);
    EXPECT_EQ(vm.selectedFavoriteIndex(), -1);
    EXPECT_EQ(vm.selectedPreset(), ColorGradingVM::Green);
}

TEST_F(ColorGradingEdit, GradingEffectComesFromOffsetsOfEitherKind)
{
    EXPECT_FALSE(vm.hasGradingEffect());
    // A new favourite starts at the neutral offsets (128), so it adds no effect. 129 is one step
    // off neutral, enough to give an effect.
    vm.addFavoriteColor(QStringLiteral("#123456"));
    EXPECT_FALSE(vm.hasGradingEffect());
    vm.setSaturationOffset(129);
    EXPECT_TRUE(vm.hasGradingEffect());
    EXPECT_TRUE(vm.currentPresetModified());
    vm.selectPreset(ColorGradingVM::Blue);
    EXPECT_FALSE(vm.currentPresetModified());
    EXPECT_TRUE(vm.hasGradingEffect());
    // Offsets on presets and favourites go back to neutral, but the colours stay.
    vm.restoreAllColors();
    EXPECT_FALSE(vm.hasGradingEffect());
    EXPECT_EQ(vm.favoriteCount(), 1); // the colours stay
}

TEST_F(ColorGradingEdit, PickedColourIsAnnouncedBeforeThePickEnds)
{
    vm.setColorPickState(ColorGradingVM::Picking);
    QStringList order;
    QString picked;
    // Both connections use the view model as context. The handlers therefore run directly when the
    // signal is emitted, and `order` records the exact emission order.
    QObject::connect(&vm, &ColorGradingVM::colorPicked, &vm, [&](const QString &hex) {
        order.append(QStringLiteral("colorPicked"));
        picked = hex;
    });
    QObject::connect(&vm, &ColorGradingVM::colorPickStateChanged, &vm, [&] { order.append(QStringLiteral("state")); });
    // Confirming announces the colour first and ends the pick afterwards. Adding the colour is
    // left to whoever receives colorPicked.
    vm.confirmPickedColor(QStringLiteral("#A1B2C3"));
    EXPECT_EQ(order, (QStringList{"colorPicked", "state"}));
    EXPECT_EQ(picked, QStringLiteral("#A1B2C3"));
    EXPECT_EQ(vm.colorPickState(), ColorGradingVM::Idle);
    EXPECT_EQ(vm.favoriteCount(), 0); // the palette view adds it
}

TEST_F(ColorGradingEdit, FilterListNamesEveryLookWithItsThumbnail)
{
    const QVariantList list = vm.filterList();
    ASSERT_EQ(list.size(), 6);
    const QStringList labels{"FilterOriginPalette", "FilterPosi",         "FilterNega",
                             "FilterJFilm",         "FilterBleachBypass", "FilterMonoBW"};
    const QStringList pictures{"Origin", "Posi", "Nega", "JFilm", "BleachBypass", "MonoBW"};
    for (int i = 0; i < 6; ++i) {
        const QVariantMap entry = list.at(i).toMap();
        EXPECT_EQ(entry.value(QStringLiteral("key")).toInt(), i);
        EXPECT_EQ(entry.value(QStringLiteral("labelKey")).toString(), labels.at(i));
        const QString img = entry.value(QStringLiteral("img")).toString();
        // Thumbnail paths share one pattern, and the index of each entry is its key.
        EXPECT_EQ(img, QStringLiteral("qrc:res2/data/image/picture/filter/%1.png").arg(pictures.at(i)));
        // The thumbnail is compiled in.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + img.mid(4))) << img.toStdString();
    }
    // Keys 0 and 6 have no cube file, and neither do keys outside the range, such as -1.
    const QStringList stems{"", "posi", "nega", "jfilm", "bleach", "mono", ""};
    for (int key = 0; key < 7; ++key)
        EXPECT_EQ(ColorGrading::filterCubeName(key), stems.at(key));
    EXPECT_TRUE(ColorGrading::filterCubeName(-1).isEmpty());
}

TEST_F(ColorGradingEdit, WithoutAControlledCameraTheLinkCallsDoNothing)
{
    QSignalSpy loading(&vm, &ColorGradingVM::compareLoading);
    QSignalSpy filter(&vm, &ColorGradingVM::currentFilterChanged);
    // With no controlled device, each call stops after one warning. It emits nothing and leaves
    // the filter at Origin.
    vm.activate();
    vm.applyFilter(ColorGrading::Filter::Nega);
    vm.switchLutMode(ColorGradingVM::LutMode::ProHsl);
    vm.beginCompare();
    for (const char *warning : {"activate: no controlled device", "applyFilter: no controlled device",
                                "switchLutMode: no controlled device", "beginCompare: no controlled device"})
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[ColorGradingVM] ") + QLatin1String(warning)), 1) << warning;
    EXPECT_TRUE(loading.isEmpty());
    EXPECT_TRUE(filter.isEmpty());
    EXPECT_EQ(vm.currentFilter(), ColorGrading::Filter::Origin);
}

// --- the simple-HSL table -----------------------------------------------------

TEST_F(ColorGradingEdit, TableCarriesPresetsThenFavourites)
{
    // Yellow's hue moves to 1. Four favourites follow, and the last one added, #000102, is
    // selected, so the brightness of 200 (0xc8) lands on it.
    vm.selectPreset(ColorGradingVM::Yellow);
    vm.setHueOffset(1);
    for (const char *color : {"#0a0b0c", "#FFFFFE", "no colour", "#000102"})
        vm.addFavoriteColor(QString::fromLatin1(color));
    vm.setBrightnessOffset(200); // on the last favourite

    // Layout: one count byte, then 6-byte records of RGB followed by the hue, saturation and
    // brightness offsets. Ten records (six presets, then four favourites) make 1 + 60 = 61 bytes.
    const QByteArray table = vm.buildSimpleHslPayload();
    ASSERT_EQ(table.size(), 61);
    EXPECT_EQ(table.at(0), 10);
    EXPECT_EQ(table.mid(1, 6).toHex(), "ff0000808080");
    // Yellow is the fourth preset, at 1 + 3 × 6 = 19, and carries hue 1. At 31 is the sixth
    // preset, and favourites start at 37.
    EXPECT_EQ(table.mid(19, 6).toHex(), "ffff00018080"); // Yellow, the fourth record
    EXPECT_EQ(table.mid(31, 6).toHex(), "ff00ff808080");
    EXPECT_EQ(table.mid(37, 6).toHex(), "0a0b0c808080");
    EXPECT_EQ(table.mid(43, 6).toHex(), "fffffe808080");
    // "no colour" does not parse, so it goes out as black.
    EXPECT_EQ(table.mid(49, 6).toHex(), "000000808080");
    EXPECT_EQ(table.mid(55, 6).toHex(), "0001028080c8");

    // The legacy table is the six presets alone.
    const QByteArray expected = QByteArray::fromHex("ff0000808080" "00ff00808080" "0000ff808080"
                                                    "ffff00018080" "00ffff808080" "ff00ff808080");
    // The legacy layout has no count byte and no favourites: the given favourite is left out and
    // only the six 6-byte presets remain, 36 bytes. The new layout with nothing added is 1 + 36 =
    // 37.
    EXPECT_EQ(ColorGrading::buildSimpleHslPayload({{60, {1, 128, 128}}}, {{"#010101", {}}}, false), expected);
    EXPECT_EQ(ColorGrading::buildSimpleHslPayload({}, {}, true).size(), 37);
}

TEST(ColorGradingTable, LayoutIsToldByLengthAndCount)
{
    // The first byte holds the count, and the rest is padding. Only the length and the count
    // matter for recognition.
    const auto table = [](int length, int count) {
        QByteArray data(length, '\x80');
        if (length > 0)
            data[0] = char(count);
        return data;
    };
    using ColorGrading::TableLayout;
    const struct
    {
        QByteArray data;
        TableLayout layout;
    } cases[] = {
        {table(36, 99), TableLayout::Legacy}, {table(37, 6), TableLayout::New},  {table(7, 1), TableLayout::New},
        {table(73, 12), TableLayout::New},    {table(43, 6), TableLayout::Unrecognised},
        {table(38, 6), TableLayout::Unrecognised}, {table(1, 0), TableLayout::Unrecognised},
        {table(0, 0), TableLayout::Unrecognised},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColorGrading::recogniseSimpleHsl(c.data), c.layout) << c.data.size();
}

// --- .cube files --------------------------------------------------------------

std::uint16_t word(const QByteArray &block, int plane, int index)
{
    // The block is three planes of 9 × 9 × 9 = 729 samples, with two bytes per sample: 1458 bytes
    // per plane and 4374 in all. Each word is little-endian.
    const int at = plane * 1458 + 2 * index;
    return std::uint16_t(std::uint8_t(block.at(at)) | (std::uint8_t(block.at(at + 1)) << 8));
}

// A cube of size n whose samples come from `sample(r, g, b)`, red fastest.
QByteArray cube(const QByteArray &head, int n, const std::function<QByteArray(int, int, int)> &sample)
{
    // Samples end in CRLF, red varies fastest and blue slowest, so sample (r, g, b) is line r +
    // n·g + n²·b.
    QByteArray text = head;
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r)
                text += sample(r, g, b) + "\r\n";
        }
    }
    return text;
}

class CubeFiles : public ::testing::Test
{
protected:
    QByteArray parse(const QByteArray &content)
    {
        // TempDir::write returns the path of the file it created, and the parser reads from that
        // path.
        return ColorGrading::parseCubeToLut3d(dir.write(QStringLiteral("look.cube"), content));
    }
    TempDir dir;
};

TEST_F(CubeFiles, NineCubedIsCopiedWordForWord)
{
    // The comment, TITLE and DOMAIN_MIN lines carry no samples. Tabs, doubled spaces and trailing
    // words on a sample line are accepted.
    const QByteArray head = "# nine\nTITLE \"x\"\nLUT_3D_SIZE 9\nDOMAIN_MIN 0 0 0\n";
    const QByteArray block = parse(cube(head, 9, [](int r, int g, int b) {
        if (r == 0 && g == 0 && b == 0)
            return QByteArray("1.0 1.0 0.5");
        return QByteArray::number(r / 8.0) + "\t" + QByteArray::number(g / 8.0) + "  " + QByteArray::number(b / 8.0)
               + " extra";
    }));
    ASSERT_EQ(block.size(), 4374);
    // The red and blue planes scale 1.0 to 1023 and the green plane scales it to 4095, with
    // fractions truncated: blue 0.5 becomes 511.
    EXPECT_EQ(word(block, 0, 0), 1023);
    EXPECT_EQ(word(block, 1, 0), 4095);
    EXPECT_EQ(word(block, 2, 0), 511);
    // Point (8, 4, 2) is sample 8 + 9 * 4 + 81 * 2.
    EXPECT_EQ(word(block, 0, 8 + 36 + 162), 1023);
    EXPECT_EQ(word(block, 1, 8 + 36 + 162), 2047);
    EXPECT_EQ(word(block, 2, 8 + 36 + 162), 255);
}

TEST_F(CubeFiles, OtherSizesAreResampledToNinePoints)
{
    // The identity of size 2, its size line in lower case: each output level
    // is k * 0.125 on its axis.
    const QByteArray block = parse(cube("lut_3d_size 2\n", 2, [](int r, int g, int b) {
        return QByteArray::number(r) + " " + QByteArray::number(g) + " " + QByteArray::number(b);
    }));
    ASSERT_EQ(block.size(), 4374);
    for (int b = 0; b < 9; ++b) {
        for (int g = 0; g < 9; ++g) {
            for (int r = 0; r < 9; ++r) {
                const int i = r + 9 * g + 81 * b;
                // Values are truncated, not rounded: at r = 3, 0.375 × 1023 = 383.6 becomes 383.
                ASSERT_EQ(word(block, 0, i), int(r * 0.125 * 1023)) << i;
                ASSERT_EQ(word(block, 1, i), int(g * 0.125 * 4095)) << i;
                ASSERT_EQ(word(block, 2, i), int(b * 0.125 * 1023)) << i;
            }
        }
    }
}

TEST_F(CubeFiles, UnusableFilesGiveNoBlock)
{
    const auto constant = [](int, int, int) { return QByteArray("0.5 0.5 0.5"); };
    const struct
    {
        const char *name;
        QByteArray content;
        int size;
    } cases[] = {
        {"one sample too many", cube("LUT_3D_SIZE 2\n", 2, constant) + "0 0 0\n", 0},
        {"one sample too few", cube("LUT_3D_SIZE 2\n", 2, constant).chopped(13), 0},
        {"no size line", cube("", 2, constant), 0},
        {"size not a number", cube("LUT_3D_SIZE two\n", 2, constant), 0},
        {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", 0},
        // Its count wraps round to 8 in 32 bits.
        {"size 2^30 + 2", cube("LUT_3D_SIZE 1073741826\n", 2, constant), 0},
        {"size 257", cube("LUT_3D_SIZE 257\n", 2, constant), 0},
        {"a later size line wins", cube("LUT_3D_SIZE 3\nLUT_3D_SIZE 2\n", 2, constant), 4374},
        // Lower case is no domain keyword: a sample of (0, 0, 0) too many.
        {"lower-case domain line", cube("LUT_3D_SIZE 2\ndomain_min 0 0 0\n", 2, constant), 0},
        {"short lines ignored", cube("LUT_3D_SIZE 2\n0.5 0.5\n\n", 2, constant), 4374},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.content).size(), c.size) << c.name;

    LogCapture log;
    // A file that cannot be opened gives an empty block and one critical log line.
    EXPECT_TRUE(ColorGrading::parseCubeToLut3d(dir.filePath(QStringLiteral("missing.cube"))).isEmpty());
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("[ColorGradingVM] open cube failed:")), 1);
}

TEST_F(CubeFiles, LowerCaseDomainLineCountsAsASample)
{
    // Seven samples and the domain line make the eight of size 2; the
    // keyword reads 0.
    QByteArray text = "LUT_3D_SIZE 2\ndomain_max 0.25 1.0 9\n";
    for (int i = 0; i < 7; ++i)
        text += "1 1 1\n";
    const QByteArray block = parse(text);
    ASSERT_EQ(block.size(), 4374);
    // Red reads 0 from the keyword. Green is 0.25 × 4095 = 1023.75, truncated to 1023. Blue's 9 is
    // clamped to 1.0, giving 1023.
    EXPECT_EQ(word(block, 0, 0), 0);
    EXPECT_EQ(word(block, 1, 0), 1023); // 0.25 of 4095
    EXPECT_EQ(word(block, 2, 0), 1023);
}

TEST_F(CubeFiles, SamplesOutsideTheRangeAreClamped)
{
    const QByteArray block = parse(cube("LUT_3D_SIZE 9\n", 9, [](int r, int, int) {
        return r == 0 ? QByteArray("-0.001 1.5 nan") : QByteArray("abc 0.999999 +1e0");
    }));
    ASSERT_EQ(block.size(), 4374);
    // The values are clamped to 0 to 1 before scaling: -0.001 gives 0, 1.5 gives 4095, and NaN
    // gives 0.
    EXPECT_EQ(word(block, 0, 0), 0);
    EXPECT_EQ(word(block, 1, 0), 4095);
    EXPECT_EQ(word(block, 2, 0), 0);
    EXPECT_EQ(word(block, 0, 1), 0);    // no number
    // 0.999999 × 4095 = 4094.996 is truncated to 4094. "+1e0" parses as 1.0, giving 1023.
    EXPECT_EQ(word(block, 1, 1), 4094); // truncated
    EXPECT_EQ(word(block, 2, 1), 1023);
}

TEST(ShippedCubes, EachGivesACameraBlock)
{
    for (const char *stem : {"posi", "nega", "jfilm", "bleach", "mono"}) {
        const QString path = ColorGrading::filterCubePath(QString::fromLatin1(stem));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << stem;
        const QByteArray content = file.readAll();
        // Each shipped file begins with a comment and uses CRLF for every line break. A size of 32
        // is resampled down to the same 4374-byte block.
        EXPECT_TRUE(content.startsWith('#')) << stem;
        EXPECT_TRUE(content.contains("\r\nLUT_3D_SIZE 32\r\n")) << stem;
        EXPECT_EQ(content.count('\n'), content.count("\r\n")) << stem;
        const QByteArray block = ColorGrading::parseCubeToLut3d(path);
        EXPECT_EQ(block.size(), 4374) << stem;
    }
}

} // namespace
