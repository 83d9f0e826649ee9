// Settings and restart: the language, the theme and the flip of a camera's
// preview, changed through the window, are as the user left them when the
// program starts again with the same folders after a quit through the
// window's close; and the log of both runs holds no warning beyond the
// expected ones listed here.

#include "JourneyHarness.h"

#include "app/code/language/LanguageManagerV2.h"

#include <QColor>
#include <QMap>
#include <QQuickItem>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace tavro::journey;

namespace {

const char kSerial[] = "PTZ0006";
const QString kFlip = QStringLiteral("btn_preview_hflip");
// German: like every language but English, its file translates the names of
// the languages; the marker of the chosen row is what the user sees of it.
constexpr int kGerman = int(LanguageType::German);
constexpr int kDarkTheme = 1;

// The warnings (and worse) that the two runs may log, each a pattern of the
// line's text. Anything else in the log is a fault to look into.
const char *const kExpectedWarnings[] = {
    // The machine of the tests: no network beyond loopback (the update,
    // firmware and cloud hosts), no Wi-Fi, no sound server, and the
    // engine's version without the preferred-adapter call.
    R"(\]\[readReply\] Network error: )",
    R"(get device upgrade json error!)",
    R"(\]\[connectedWifiName\] WlanOpenHandle failed)",
    R"(\]\[wifiEncrypted\] timeout)",
    R"(PulseAudioService: pa_context_connect\(\) failed)",
    R"(No audio device detected)",
    R"(\[GpuSelect\] .*obs_set_preferred_adapter_luid)",
    // The cloud's host is a closed loopback port here: a batch of usage
    // reports fails and stays stored for the next try.
    R"(\[RpcClient\] FAIL http://127\.0\.0\.1:1/)",
    R"(\[HttpAnalyticsReporter\] rpc failed)",
    R"(\[AnalyticsManager\] report failed, persisted)",
    // The streaming logins listen on fixed loopback ports, which another
    // program on the machine (a parallel test) may hold.
    R"(OAuth\] Callback listener could not open port)",
    // Timing reports of a software-rendered display on a shared machine:
    // slow events, render ticks, frame gaps, slow calls, a late GPU sync.
    R"(\[事件耗时\])",
    R"(\[渲染卡顿\])",
    R"(\[断流\])",
    R"(\[耗时\])",
    R"(updatePaintNode # \d+ AcquireSync\(.*\) timeout)",
    // The simulated camera answers only the commands a journey scripts (no
    // firmware version) and has no extension unit.
    R"(firmware version query timeout after retries)",
    R"(roll is not reachable through the UVC driver)",
    // Reports of the program's own design: a user-set image value other
    // than exposure, white balance and focus has no lock to set; the
    // preview tile looks for camera 0 before a camera is chosen, and is
    // placed before the engine's first video reset; the second start
    // restores the stored preview over the live one.
    R"(sendSetLock V2 unsupported key: )",
    R"(\[PreviewItem\] Can not find device =  0)",
    R"(\[PtzPiP\] setPtzFramePreviewItem: initObsSide SKIPPED)",
    R"(\[ZOOM-TRACE\] updateAvDeviceInfo: about to overwrite)",
};

bool expected(const QString &line)
{
    for (const char *pattern : kExpectedWarnings) {
        if (QRegularExpression(QString::fromUtf8(pattern)).match(line).hasMatch())
            return true;
    }
    return false;
}

// The settings files the runs may find missing, each by name with the times
// it may be reported: once where the first run writes it, twice where it
// stays unwritten in both runs while its settings keep their defaults.
const struct
{
    const char *file;
    int times;
} kMissingFiles[] = {
    {"Audio.json", 1},
    {"BeautyFilter.json", 1},
    {"globalSettingConfig.json", 1},
    {"languageSetting.json", 1},
    {"Preview.json", 1},
    {"wiressDeviceListConfig.json", 1},
    {"deviceView.json", 2},
    {"GpuSelect.json", 2},
    {"live.json", 2},
    {"positionSilder.json", 2},
    {"scene_1.json", 2},
    {"scene_2.json", 2},
    {"scene_3.json", 2},
    {"scene_4.json", 2},
    {"settingViewConfig.json", 2},
};
// Reports of a missing file that name it only by what it holds, and the
// camera the first run's save finds no stored entry for yet.
const struct
{
    const char *pattern;
    int times;
} kMissingFileReports[] = {
    {R"(\[loadGlobalSettingConfig\] Failed to load or parse globalSettingFile\.)", 1},
    {R"(\[loadDeviceListFromJson\] Failed to load or parse JSON document\.)", 1},
    {R"(\[loadSettingData\] Failed to load or parse JSON document\.)", 2},
    {R"(\]\[warning\] Can not find key:)", 1},
};

// The lines of the log that are neither expected nor an accepted report
// of a missing file, and the reports beyond their accepted count.
QStringList unexpectedWarnings(const QStringList &lines)
{
    static const QRegularExpression missingFile(
        QStringLiteral(R"re((File not exists：|Coundn't (open|find) json file\.) "?.*/([^/"]+)"?$)re"));
    QMap<QString, int> filesSeen;
    QMap<const char *, int> reportsSeen;
    QStringList unexpected;
    for (const QString &line : lines) {
        if (const QRegularExpressionMatch match = missingFile.match(line); match.hasMatch()) {
            const QString file = match.captured(3);
            const auto known = std::find_if(std::begin(kMissingFiles), std::end(kMissingFiles),
                                             [&](const auto &entry) { return file == QLatin1String(entry.file); });
            if (known == std::end(kMissingFiles) || ++filesSeen[file] > known->times)
                unexpected << line;
            continue;
        }
        const auto report = std::find_if(std::begin(kMissingFileReports), std::end(kMissingFileReports),
                                         [&](const auto &entry) {
                                             return QRegularExpression(QString::fromUtf8(entry.pattern))
                                                 .match(line)
                                                 .hasMatch();
                                         });
        if (report != std::end(kMissingFileReports)) {
            if (++reportsSeen[report->pattern] > report->times)
                unexpected << line;
            continue;
        }
        if (!expected(line))
            unexpected << line;
    }
    return unexpected;
}


// The camera is plugged in and previewing; returns its preview's
// horizontal-flip button.
QQuickItem *previewingCamera(Driver &d)
{
    const SimulatedUsb::Camera camera = SimulatedUsb::instance().plugCamera(kPtzCamera, kSerial);
    EXPECT_TRUE(waitForControlledCamera(d, camera.key)) << "not the controlled camera";
    if (!d.waitForPreview())
        return nullptr;
    return d.waitForItem(kFlip);
}

// Opens the settings dialog from the top band's more button on a page.
void openSettings(Driver &d, const QString &page)
{
    QQuickItem *more = d.waitForItem(QStringLiteral("btn_title_more"));
    ASSERT_NE(more, nullptr) << "no more button in the window's top band";
    d.click(more);
    ASSERT_TRUE(d.waitForItem(QStringLiteral("dialog_global_setting")));
    d.click(d.waitForItem(QStringLiteral("item_global_setting_menu_") + page));
}

// Mean lightness of a vertical strip of the preview tile's picture, between
// `from` and `to` (fractions of its width), above its toolbars.
double stripLightness(Driver &d, double from, double to)
{
    QQuickItem *tile = d.find(QStringLiteral("comp_video_preview_canvas"));
    if (!tile)
        return -1;
    const QImage picture = d.grab(tile);
    if (picture.isNull())
        return -1;
    double sum = 0;
    int count = 0;
    for (int y = picture.height() / 5; y < picture.height() * 3 / 5; y += 4) {
        for (int x = int(picture.width() * from); x < int(picture.width() * to); x += 4) {
            sum += QColor(picture.pixel(x, y)).lightnessF();
            ++count;
        }
    }
    return count ? sum / count : -1;
}

// The mark shows at the left edge, or, mirrored, at the right edge.
bool blackBandAtLeft(Driver &d)
{
    return stripLightness(d, 0.02, 0.15) < 0.1 && stripLightness(d, 0.85, 0.98) > 0.2;
}
bool blackBandAtRight(Driver &d)
{
    return stripLightness(d, 0.85, 0.98) < 0.1 && stripLightness(d, 0.02, 0.15) > 0.2;
}

bool darkLayout(Driver &d)
{
    const QVariant color = d.propertyOf(QStringLiteral("MainLayoutName"), "color");
    return color.isValid() && color.value<QColor>().lightnessF() < 0.3;
}

bool chosen(Driver &d, const QString &name)
{
    return d.propertyOf(name, "chosen_").toBool();
}

} // namespace

TEST(Journeys, SettingsRestart)
{
    if (!inProgram()) {
        expectPassed(runProgramSide(1));
        expectPassed(runProgramSide(2));
        const QStringList unexpected = unexpectedWarnings(logWarnings());
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
        return;
    }
    const int result = runProgram([](Driver &d) {
        // A black band down the left quarter of the picture: where it shows
        // says whether the picture is mirrored.
        generatedCaptures(QStringLiteral("drawbox=x=0:y=0:w=iw/4:h=ih:color=black:t=fill"));
        QQuickItem *flip = previewingCamera(d);
        ASSERT_TRUE(flip);
        const QString language = QStringLiteral("item_language_%1").arg(kGerman);
        if (phase() == 1) {
            EXPECT_FALSE(flip->property("checked").toBool());
            EXPECT_TRUE(d.waitUntil([&] { return blackBandAtLeft(d); })) << "the mark is not where drawn";
            d.click(flip);
            EXPECT_TRUE(d.waitUntil([&] { return d.propertyOf(kFlip, "checked").toBool(); })) << "not flipped";

            ASSERT_FALSE(darkLayout(d));
            openSettings(d, QStringLiteral("Display"));
            d.click(d.waitForItem(QStringLiteral("card_theme_mode_%1").arg(kDarkTheme)));
            EXPECT_TRUE(d.waitUntil([&] { return darkLayout(d); })) << "the theme stays light";

            d.click(d.waitForItem(QStringLiteral("item_global_setting_menu_Language")));
            ASSERT_FALSE(chosen(d, language));
            d.click(d.waitForItem(language));
            EXPECT_TRUE(d.waitUntil([&] {
                return chosen(d, language) && LanguageManagerV2::getInstance()->currentLanguage() == LanguageType::German;
            })) << "the language did not change";
            // Quit at once, through the window's close (the script's end).
            return;
        }

        // The second start: as left, the picture mirrored too.
        EXPECT_TRUE(d.waitUntil([&] { return d.propertyOf(kFlip, "checked").toBool(); })) << "the flip is lost";
        EXPECT_TRUE(d.waitUntil([&] { return blackBandAtRight(d); })) << "the picture is not mirrored";
        EXPECT_TRUE(darkLayout(d)) << "the theme is lost";
        EXPECT_EQ(LanguageManagerV2::getInstance()->currentLanguage(), LanguageType::German);
        openSettings(d, QStringLiteral("Language"));
        EXPECT_TRUE(d.waitUntil([&] { return chosen(d, language); })) << "the language is lost";
    });
    EXPECT_EQ(result, 0);
}
