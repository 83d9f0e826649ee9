// Settings and restart: the language, the theme and the flip of a camera's
// preview, changed through the window, are as the user left them when the
// program starts again with the same folders after a quit through the
// window's close; and the log of both runs holds no warning beyond the
// expected ones listed here.

#include "JourneyHarness.h"

#include "app/code/language/LanguageManagerV2.h"

#include <QColor>
#include <QQuickItem>
#include <QRegularExpression>

#include <gtest/gtest.h>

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
    // firmware and cloud hosts), no Wi-Fi, no sound server, no window
    // manager's caption buttons, and the engine's version without the
    // preferred-adapter call.
    R"(\]\[readReply\] Network error: )",
    R"(get device upgrade json error!)",
    R"(\]\[connectedWifiName\] WlanOpenHandle failed)",
    R"(\]\[wifiEncrypted\] timeout)",
    R"(PulseAudioService: pa_context_connect\(\) failed)",
    R"(No audio device detected)",
    R"(DWMWA_CAPTION_BUTTON_BOUNDS unavailable)",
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
    // The first start finds no files yet; some stay unwritten while their
    // settings keep their defaults.
    R"(File not exists)",
    R"(Coundn't (open|find) json file)",
    R"(Failed to load or parse)",
    R"(\]\[warning\] Can not find key:)",
    // The simulated camera answers only the commands a journey scripts (no
    // firmware version) and has no extension unit.
    R"(firmware version query timeout after retries)",
    R"(roll is not reachable through the UVC driver)",
    // Reports of the program's own design: a user-set image value other
    // than exposure, white balance and focus has no lock to set; the preview asks for camera 0
    // before a camera is chosen (on the second start the remembered camera
    // is the controlled one, without an index, until it arrives), and is
    // placed before the engine's first video reset; the second start
    // restores the stored preview over the live one.
    R"(sendSetLock V2 unsupported key: )",
    R"(Invalid camIndex: 0)",
    R"(\[PreviewItem\] Can not find device =  0)",
    R"(\]\[PreviewVM\.cpp:\d+\]\[warning\] can't find device\.)",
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
        QStringList unexpected;
        for (const QString &line : logWarnings()) {
            if (!expected(line))
                unexpected << line;
        }
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        QQuickItem *flip = previewingCamera(d);
        ASSERT_TRUE(flip);
        const QString language = QStringLiteral("item_language_%1").arg(kGerman);
        if (phase() == 1) {
            EXPECT_FALSE(flip->property("checked").toBool());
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

        // The second start: as left.
        EXPECT_TRUE(d.waitUntil([&] { return d.propertyOf(kFlip, "checked").toBool(); })) << "the flip is lost";
        EXPECT_TRUE(darkLayout(d)) << "the theme is lost";
        EXPECT_EQ(LanguageManagerV2::getInstance()->currentLanguage(), LanguageType::German);
        openSettings(d, QStringLiteral("Language"));
        EXPECT_TRUE(d.waitUntil([&] { return chosen(d, language); })) << "the language is lost";
    });
    EXPECT_EQ(result, 0);
}
