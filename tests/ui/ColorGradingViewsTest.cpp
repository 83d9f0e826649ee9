// The colour-grading views on the real view model, with a simulated camera
// as the controlled device: what the views call and when, which slot is
// selected and where the bubble points, the favourite swatches' badge and
// menu, the looks grid, and the tabs of the full view.

#include "app/code/model/device/Lut3dCdcManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/device/color_grading/ColorGradingVM.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include "ItemLookup.h"
#include "UiTestSupport.h"
#include "viewmodel/LutChannelCamera.h"
#include "support/Eventually.h"
#include "support/DeviceControlBed.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "viewmodel/LoadedTranslation.h"

#include <QColor>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace tavro::test;

namespace {

// Upper bound in milliseconds for waits on the simulated camera and its serial channel.
constexpr int kWaitMs = 20000;
// A camera type with the colour-grading module.
constexpr std::uint16_t kGradingCamera = 0xFC;
// Prefix of the view model's log lines; vmLines strips it so lines can be matched by their start.
const QString kTag = QStringLiteral("[ColorGradingVM] ");

// Turns the enum into an int so comparisons print plain numbers.
int filterNumber(ColorGrading::Filter filter)
{
    return int(filter);
}

// Each test gets a simulated grading camera as the controlled device, a fresh view model exposed
// to QML as colorGradingVM, a log capture and a harness. TearDown removes all of these again in a
// fixed order.
class ColorGradingViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camera = DeviceControlBed::instance().add(kGradingCamera, "CGV1");
        VideoDeviceManage *registry = VideoDeviceManage::getInstance();
        // Switching only when needed; the wait below processes events until the registry reports
        // this camera, up to kWaitMs.
        if (registry->getControlledDeviceKey() != camera.key)
            registry->setControlledDevice({camera.key, camera.index});
        ASSERT_TRUE(QTest::qWaitFor([&] { return registry->getControlledDeviceKey() == camera.key; }, kWaitMs));
        // The view model's QML types are registered before any view that uses them is loaded.
        ColorGradingVM::registerQmlTypes();
        vm = std::make_unique<ColorGradingVM>();
        vm->setTimingForTest(0, 60000);
        // Every QML view loaded afterwards sees the view model under this context name.
        harness.setContextProperty(QStringLiteral("colorGradingVM"), vm.get());
    }

    // Lists the colour-grading serial channel of the camera, played on a
    // pty pair, to the view model's next open of it.
    LutChannelCamera &plugLutChannel()
    {
        // The simulated channel answers on one side of a pty pair; isValid is checked with EXPECT
        // so a bad pty is reported without aborting here.
        lutCamera = std::make_unique<LutChannelCamera>(camera.serial);
        EXPECT_TRUE(lutCamera->pty.isValid());
        // The locator lambda captures this, so TearDown must reset it before the fixture is
        // destroyed.
        UsbUartCtrl::setPortLocator([this] {
            return QList<UsbUartPortInfo>{{lutCamera->pty.path(), DeviceControlBed::kVendor, kGradingCamera,
                                           QString::fromStdString(lutCamera->serial)}};
        });
        return *lutCamera;
    }

    // The order matters. Views are unloaded before the LUT manager closes, because they still call
    // the view model while being destroyed. The camera is unplugged last.
    void TearDown() override
    {
        // The pointer leaves the window: where a test left it, the next
        // test's move to the same point would be no move at all.
        harness.leave();
        // The views call the view model as they go.
        harness.load("import QtQuick\nItem {}");
        // Lets deferred destruction and the calls it makes run before the LUT manager is closed.
        harness.settle();
        Lut3dCdcManage::getInstance()->close();
        // An empty locator drops the lambda that points at this fixture.
        UsbUartCtrl::setPortLocator({});
        // The next test plugs the same camera in again: a new one, with its
        // own HID interface.
        DeviceControlBed::instance().unplugAll();
    }

    // For example, show("ColorGrading") loads "import QtQuick\nimport DeviceOpt\nColorGrading {}"
    // in a 360x900 window.
    QObject *show(const char *type, QSize size = QSize(360, 900))
    {
        return harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + type + " {}", size);
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool shown(const QString &name) const { return shownNamed(harness, name); }

    // The view model's own lines in the order they were logged, without
    // the tag.
    QStringList vmLines() const
    {
        QStringList lines;
        for (const LogCapture::Entry &entry : log.entries()) {
            if (entry.text.startsWith(kTag))
                lines.append(entry.text.mid(kTag.size()));
        }
        return lines;
    }

    // Index of the first line that starts with the text, -1 when none.
    int lineOf(const QString &start) const
    {
        // Several tests compare two such indices, for example asserting that "activate" appears
        // after "setSimpleModuleActive: true".
        const QStringList lines = vmLines();
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(start))
                return i;
        }
        return -1;
    }

    QPointF centreInWindow(QQuickItem *item) const
    {
        // Maps the item's centre into scene coordinates, the same space used for the bubble's
        // arrow tip.
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    DeviceControlBed::Camera camera;
    LogCapture log;
    QmlHarness harness;
    std::unique_ptr<ColorGradingVM> vm;
    std::unique_ptr<LutChannelCamera> lutCamera;
};

// ---- the simple module

TEST_F(ColorGradingViews, SimpleContentHoldsTheModuleWhileItLivesAndGreysOutDuringAnUpgrade)
{
    ASSERT_NE(show("ColorGradingSimpleContent"), nullptr);
    // Showing the simple content marks the module active before the view model logs activate, as
    // the index comparison checks.
    EXPECT_TRUE(vm->simpleModuleActive());
    const int marked = lineOf(QStringLiteral("setSimpleModuleActive: true"));
    const int activated = lineOf(QStringLiteral("activate"));
    ASSERT_GE(marked, 0);
    EXPECT_GT(activated, marked) << vmLines().join(QLatin1Char('\n')).toStdString();

    QQuickItem *content = at(QStringLiteral("comp_color_grading_simple"));
    EXPECT_TRUE(content->isEnabled());
    EXPECT_DOUBLE_EQ(content->opacity(), 1.0);
    // An upgrade starting greys the content out to half opacity and disables it; the done signal
    // enables it again.
    emit VXDeviceUpgradeManager::getInstance()->sigStartOrDone(true);
    EXPECT_FALSE(content->isEnabled());
    EXPECT_DOUBLE_EQ(content->opacity(), 0.5);
    emit VXDeviceUpgradeManager::getInstance()->sigStartOrDone(false);
    EXPECT_TRUE(content->isEnabled());

    // The log is cleared first, so the indices below only see lines from unloading the view.
    log.clear();
    harness.load("import QtQuick\nItem {}");
    harness.settle();
    EXPECT_FALSE(vm->simpleModuleActive());
    // The flag is cleared before deactivate is logged, mirroring the order on load.
    const int cleared = lineOf(QStringLiteral("setSimpleModuleActive: false"));
    ASSERT_GE(cleared, 0);
    EXPECT_GT(lineOf(QStringLiteral("deactivate")), cleared);
}

TEST_F(ColorGradingViews, ALookGreysThePaletteBelowItsTitleAndOriginFreesItAgain)
{
    ASSERT_NE(show("ColorGradingSimpleContent"), nullptr);
    QQuickItem *paletteContent = at(QStringLiteral("comp_color_grading_palette_content"));
    EXPECT_TRUE(paletteContent->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("bar_color_grading_palette_disabled")));

    // Option 3 selects filter 3. The palette content is disabled, while the bar above it and its
    // fold and tips icons stay enabled.
    harness.click(at(QStringLiteral("btngroup_color_grading_filter_select_option_3")));
    EXPECT_EQ(filterNumber(vm->currentFilter()), 3);
    EXPECT_FALSE(paletteContent->isEnabled());
    EXPECT_DOUBLE_EQ(paletteContent->opacity(), 0.5);
    EXPECT_TRUE(shown(QStringLiteral("bar_color_grading_palette_disabled")));
    EXPECT_TRUE(at(QStringLiteral("bar_color_grading_palette_disabled"))->isEnabled());
    EXPECT_TRUE(at(QStringLiteral("icon_color_grading_palette_collapse"))->isEnabled());
    EXPECT_TRUE(at(QStringLiteral("icon_color_grading_palette_tips"))->isEnabled());

    harness.click(at(QStringLiteral("btngroup_color_grading_filter_select_option_0")));
    EXPECT_EQ(vm->currentFilter(), ColorGrading::Filter::Origin);
    EXPECT_TRUE(paletteContent->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("bar_color_grading_palette_disabled")));

    // Shown again with a look kept for the camera: greyed out from the
    // start, the sliders still stand on the slot's values.
    vm->applyFilter(ColorGrading::Filter::Mono);
    vm->setSaturationOffset(200);
    ASSERT_NE(show("ColorGradingSimpleContent"), nullptr);
    EXPECT_FALSE(at(QStringLiteral("comp_color_grading_palette_content"))->isEnabled());
    // Returns the inner slider's value, or -1 when the palette slider has no inner slider object.
    const auto handle = [&](const char *slider) {
        QObject *inner = at(QStringLiteral("comp_color_grading_hsl_palette_") + QLatin1String(slider))
                             ->property("slider")
                             .value<QObject *>();
        return inner ? inner->property("value").toInt() : -1;
    };
    EXPECT_EQ(handle("hue"), 128);
    EXPECT_EQ(handle("saturation"), 200);
    EXPECT_EQ(handle("brightness"), 128);
}

TEST_F(ColorGradingViews, TitleSignsShowTheirTipsWhileHoveredAndFoldThePalette)
{
    ASSERT_NE(show("ColorGradingSimpleContent"), nullptr);
    // Each tip opens on hover and closes on leave through timers or animation, hence the polling
    // asserts; the tip popup is expected to be 272 px wide.
    for (const char *sign : {"icon_color_grading_palette_tips", "icon_color_grading_filter_tips"}) {
        const QString name = QString::fromLatin1(sign);
        QQuickItem *popup = at(name + QStringLiteral("_popup"));
        EXPECT_FALSE(popup->property("opened").toBool()) << sign;
        harness.move(at(name));
        ASSERT_EVENTUALLY(popup->property("opened").toBool());
        EXPECT_DOUBLE_EQ(popup->width(), 272);
        harness.leave();
        ASSERT_EVENTUALLY(!popup->property("opened").toBool());
    }

    // The fold icon animates its rotation, to 0 when folded and to 180 when open, while the
    // content hides and shows at once.
    QQuickItem *fold = at(QStringLiteral("icon_color_grading_palette_collapse"));
    harness.click(fold);
    EXPECT_FALSE(shown(QStringLiteral("comp_color_grading_palette_content")));
    ASSERT_EVENTUALLY_EQ(fold->rotation(), 0.0);
    harness.click(fold);
    EXPECT_TRUE(shown(QStringLiteral("comp_color_grading_palette_content")));
    ASSERT_EVENTUALLY_EQ(fold->rotation(), 180.0);
}

// ---- the looks grid

TEST_F(ColorGradingViews, TheLooksGridAsksOnlyForAnotherLookAndCountsOriginAsASelection)
{
    // The grid reports a click only for a look other than the current one. It does not change the
    // checked look itself; it waits for the owner to set inputCurrentFilter.
    ASSERT_NE(harness.load(R"(
        import QtQuick
        import DeviceOpt
        ColorGradingSimpleFilter {
            property var asked: []
            width: 360
            onFilterSelected: key => asked = asked.concat([key])
        }
    )",
                           QSize(360, 400)),
              nullptr);
    QObject *grid = harness.rootItem();
    const auto option = [&](int key) {
        return at(QStringLiteral("btngroup_color_grading_filter_select_option_%1").arg(key));
    };
    const auto asked = [&] { return plain(grid->property("asked")).toList(); };

    // Origin, the value 0, shows as the current look.
    EXPECT_TRUE(option(0)->property("checked").toBool());
    // Origin, value 0, is current, so clicking it reports nothing.
    harness.click(option(0));
    EXPECT_TRUE(asked().isEmpty());

    harness.click(option(2));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_EQ(asked().at(0).toInt(), 2);
    // Nobody took the look over: the current one stays shown.
    EXPECT_TRUE(option(0)->property("checked").toBool());
    EXPECT_FALSE(option(2)->property("checked").toBool());

    // Once the owner takes look 2, clicking it reports nothing and clicking origin reports 0, the
    // second entry.
    grid->setProperty("inputCurrentFilter", 2);
    EXPECT_TRUE(option(2)->property("checked").toBool());
    harness.click(option(2));
    harness.click(option(0));
    ASSERT_EQ(asked().size(), 2);
    EXPECT_EQ(asked().at(1).toInt(), 0);
}

// A language whose look names differ from the English ones.
class MarkedLooks : public QTranslator
{
public:
    // Marks every source text that starts with "Filter" with a leading "#", for example
    // "FilterJFilm" → "#FilterJFilm". Returning an empty string leaves other texts untranslated.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(sourceText).startsWith("Filter"))
            return QStringLiteral("#") + QString::fromLatin1(sourceText);
        return {};
    }
};

TEST_F(ColorGradingViews, LookLabelsFollowALanguageSwitchAtOnce)
{
    ASSERT_NE(show("ColorGradingSimpleFilter"), nullptr);
    QQuickItem *jfilm = at(QStringLiteral("btngroup_color_grading_filter_select_option_3"));
    EXPECT_EQ(jfilm->property("bottomTagText").toString(),
              QCoreApplication::translate("TAVROSTUDIO", "FilterJFilm"));

    MarkedLooks language;
    QCoreApplication::installTranslator(&language);
    // retranslate re-evaluates the translated bindings in place, so the label changes without the
    // view being reloaded.
    harness.engine().retranslate();
    harness.settle();
    // The item is looked up again after settling instead of reusing the earlier pointer.
    jfilm = at(QStringLiteral("btngroup_color_grading_filter_select_option_3"));
    EXPECT_EQ(jfilm->property("bottomTagText").toString(), QStringLiteral("#FilterJFilm"));
    // The translator is a stack object, so it must be removed before it goes out of scope.
    QCoreApplication::removeTranslator(&language);
}

// In English every look's name fits the bottom tag of its 80 px button.
TEST_F(ColorGradingViews, LookNamesFitTheirButtonsInEnglish)
{
    tavro::test::Translation english(LanguageType::English, &harness.engine());
    ASSERT_NE(show("ColorGradingSimpleFilter", QSize(368, 300)), nullptr);
    harness.settle();
    int looks = 0;
    // Walks the tag names from option 0 upward until a lookup returns null, so the count below is
    // the number of looks found.
    while (QQuickItem *tag = named(harness, QStringLiteral("btngroup_color_grading_filter_select_option_%1_bottom_tag_text")
                                                .arg(looks))) {
        EXPECT_FALSE(tag->property("truncated").toBool()) << tag->property("text").toString().toStdString();
        ++looks;
    }
    EXPECT_EQ(looks, 6);
}

// ---- the palette

TEST_F(ColorGradingViews, TheEyedropperEntryGoesAtSixFavouritesAndForTheLegacyTable)
{
    // The eyedropper entry shows while fewer than six favourites exist. A camera table in the
    // legacy layout hides the entry at any count.
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    const QString entry = QStringLiteral("btn_color_grading_eyedropper");
    EXPECT_TRUE(shown(entry));
    // Clicking the entry starts picking in the view model.
    harness.click(at(entry));
    EXPECT_EQ(vm->colorPickState(), ColorGradingVM::Picking);

    for (const char *colour : {"#102030", "#203040", "#304050", "#405060", "#506070"})
        vm->addFavoriteColor(QString::fromLatin1(colour));
    EXPECT_TRUE(shown(entry)) << "five favourites";
    vm->addFavoriteColor(QStringLiteral("#607080"));
    EXPECT_FALSE(shown(entry)) << "six favourites";
    vm->removeFavoriteColor(0);
    EXPECT_TRUE(shown(entry));

    // Shown on the device page, the module reads the camera's table back:
    // one in the old layout has no picked colours.
    QByteArray legacy;
    // Builds the camera's answer from six pairs of hex values in the layout the test calls legacy.
    for (const char *anchor : {"ff0000", "00ff00", "0000ff", "ffff00", "00ffff", "ff00ff"})
        legacy += QByteArray::fromHex(anchor) + QByteArray::fromHex("808080");
    LutChannelCamera &lut = plugLutChannel();
    lut.answer = legacy;
    ASSERT_NE(show("ColorGradingSimpleContent"), nullptr);
    // pump lets the simulated camera answer the view model's query over the pty; the loop ends
    // once the view model reports no picked-colour support.
    ASSERT_TRUE(spinUntil(
        [&] {
            lut.pump();
            return !vm->supportsPickedColor();
        },
        kWaitMs));
    harness.settle();
    // The table is read exactly once for the shown module.
    EXPECT_EQ(lut.queries, 1);
    EXPECT_FALSE(shown(entry));
}

TEST_F(ColorGradingViews, PresetAndFavouriteSlotsAreSelectedByTheirOwnRule)
{
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    const auto selected = [&](const QString &name) { return at(name)->property("isSelected").toBool(); };
    const QString red = QStringLiteral("radio_color_grading_preset_0");
    const QString blue = QStringLiteral("radio_color_grading_preset_2");
    const QString first = QStringLiteral("radio_color_grading_favorite_0");
    const QString second = QStringLiteral("radio_color_grading_favorite_1");

    // With no favourites the red preset, slot 0, is selected; each added favourite becomes the
    // selected one, so two adds select index 1.
    EXPECT_TRUE(selected(red));
    vm->addFavoriteColor(QStringLiteral("#123456"));
    vm->addFavoriteColor(QStringLiteral("#654321"));
    EXPECT_TRUE(selected(second));
    EXPECT_FALSE(selected(first));
    EXPECT_FALSE(selected(red));

    harness.click(at(blue));
    EXPECT_EQ(vm->selectedPreset(), ColorGradingVM::Blue);
    // The favourite index is kept while a preset is edited; it selects
    // nothing then.
    EXPECT_EQ(vm->selectedFavoriteIndex(), 1);
    EXPECT_TRUE(selected(blue));
    EXPECT_FALSE(selected(second));

    // Clicking a favourite selects it by index and marks the selection as picked; the preset loses
    // its mark.
    harness.click(at(first));
    EXPECT_EQ(vm->selectedFavoriteIndex(), 0);
    EXPECT_TRUE(vm->selectedIsPicked());
    EXPECT_TRUE(selected(first));
    EXPECT_FALSE(selected(blue));

    // A picked colour from the preview becomes a favourite.
    vm->confirmPickedColor(QStringLiteral("#0A0B0C"));
    EXPECT_EQ(vm->favoriteCount(), 3);
    EXPECT_TRUE(selected(QStringLiteral("radio_color_grading_favorite_2")));
}

TEST_F(ColorGradingViews, TheBubblePointsAtTheSelectedSlotAndTheFirstFavouriteOpensTheSecondRow)
{
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    // Four favourites fill the second row from its start.
    for (const char *colour : {"#102030", "#203040", "#304050", "#405060"})
        vm->addFavoriteColor(QString::fromLatin1(colour));
    harness.settle();

    QQuickItem *firstPreset = at(QStringLiteral("radio_color_grading_preset_0"));
    QQuickItem *seventh = at(QStringLiteral("slot_color_grading_favorite_0"));
    EXPECT_DOUBLE_EQ(seventh->x(), firstPreset->x());
    // The first favourite sits under the first preset, one row lower by 32 + 8 = 40 px.
    EXPECT_DOUBLE_EQ(seventh->y(), firstPreset->y() + 32 + 8);

    QQuickItem *bubble = at(QStringLiteral("bubble_color_grading_palette"));
    // The arrow's tip lies at the bubble's radius plus arrow offset plus half the arrow width,
    // mapped into the scene.
    const auto arrowTipX = [&] {
        const double start = bubble->property("inputRadius").toDouble() + bubble->property("inputArrowOffset").toDouble();
        return bubble->mapToScene(QPointF(start + bubble->property("inputArrowWidth").toDouble() / 2, 0)).x();
    };
    const struct
    {
        const char *what;
        std::function<void()> select;
        const char *slot;
    } cases[] = {
        {"Red", [&] { vm->selectPreset(ColorGradingVM::Red); }, "radio_color_grading_preset_0"},
        {"Cyan", [&] { vm->selectPreset(ColorGradingVM::Cyan); }, "radio_color_grading_preset_4"},
        {"Magenta", [&] { vm->selectPreset(ColorGradingVM::Magenta); }, "radio_color_grading_preset_5"},
        {"first favourite", [&] { vm->setSelectedFavoriteIndex(0); }, "slot_color_grading_favorite_0"},
        {"fourth favourite", [&] { vm->setSelectedFavoriteIndex(3); }, "slot_color_grading_favorite_3"},
    };
    // For each selection the tip must lie within 0.5 px of the selected slot's centre.
    for (const auto &c : cases) {
        c.select();
        harness.settle();
        EXPECT_NEAR(arrowTipX(), centreInWindow(at(QString::fromLatin1(c.slot))).x(), 0.5) << c.what;
    }
    // The first favourite lines up with the first preset, so its arrow offset is 0.
    vm->setSelectedFavoriteIndex(0);
    EXPECT_DOUBLE_EQ(bubble->property("inputArrowOffset").toDouble(), 0.0);
}

TEST_F(ColorGradingViews, HoveringAFavouriteShowsItsDeleteBadge)
{
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    vm->addFavoriteColor(QStringLiteral("#123456"));
    vm->addFavoriteColor(QStringLiteral("#654321"));
    harness.settle();
    const QString badge = QStringLiteral("badge_color_grading_favorite_delete_0");
    EXPECT_FALSE(shown(badge));

    // Hovering slot 0 shows only its own badge.
    harness.move(at(QStringLiteral("slot_color_grading_favorite_0")));
    ASSERT_EVENTUALLY(shown(badge));
    EXPECT_FALSE(shown(QStringLiteral("badge_color_grading_favorite_delete_1")));
    QQuickItem *badgeItem = at(badge);
    // The badge sits at x 32 − 16 + 2 = 18 and y −2 relative to its slot.
    EXPECT_DOUBLE_EQ(badgeItem->x(), 32 - 16 + 2);
    EXPECT_DOUBLE_EQ(badgeItem->y(), -2);

    // Clicking the badge deletes that favourite, leaving the second colour at index 0.
    harness.click(badgeItem);
    ASSERT_EQ(vm->favoriteCount(), 1);
    EXPECT_EQ(plain(vm->favoriteColors().at(0)).toMap().value("color").toString(), QStringLiteral("#654321"));
}

TEST_F(ColorGradingViews, RemoveInTheMenuClosesItWithoutAFadeBeforeTheSlotGoes)
{
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    vm->addFavoriteColor(QStringLiteral("#123456"));
    harness.settle();
    // A right click opens the slot's menu without selecting the slot.
    harness.click(at(QStringLiteral("slot_color_grading_favorite_0")), QPointF(16, 16), Qt::RightButton);
    QObject *popup = at(QStringLiteral("popup_color_grading_favorite_menu_0"));
    ASSERT_TRUE(popup->property("opened").toBool());
    // A right click does not select.
    EXPECT_FALSE(vm->selectedIsPicked() && vm->selectedFavoriteIndex() != 0);

    // QPointer guards the check below in case the popup is deleted before the list changes.
    QPointer<QObject> watched(popup);
    bool closedFirst = false;
    // At the moment the favourites list changes, this records whether the menu had already closed;
    // the slot must not vanish under an open menu.
    QObject::connect(vm.get(), &ColorGradingVM::favoriteColorsChanged, vm.get(), [&] {
        closedFirst = watched && !watched->property("opened").toBool();
    });
    QQuickItem *remove = visualItem(QStringLiteral("menu_color_grading_favorite_0_item_remove_click"));
    ASSERT_NE(remove, nullptr);
    harness.click(remove);
    EXPECT_EQ(vm->favoriteCount(), 0);
    EXPECT_TRUE(closedFirst);
}

TEST_F(ColorGradingViews, RestoringAllColoursWaitsForTheConfirmation)
{
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    // Any offset other than 128 is enough to see whether the restore went through.
    vm->setHueOffset(150);
    const QString dialog = QStringLiteral("dialog_color_grading_restore");

    harness.click(at(QStringLiteral("icon_color_grading_palette_restore")));
    ASSERT_TRUE(shown(dialog));
    // Cancel closes the dialog and keeps the offset; confirm closes it and resets the hue to 128.
    harness.click(at(dialog + QStringLiteral("_cancel")));
    EXPECT_FALSE(shown(dialog));
    EXPECT_EQ(vm->hueOffset(), 150);

    harness.click(at(QStringLiteral("icon_color_grading_palette_restore")));
    ASSERT_TRUE(shown(dialog));
    harness.click(at(dialog + QStringLiteral("_confirm")));
    EXPECT_FALSE(shown(dialog));
    EXPECT_EQ(vm->hueOffset(), 128);
}

TEST_F(ColorGradingViews, ThePaletteSlidersWriteTheSlotAndLimitTheHue)
{
    ASSERT_NE(show("ColorGradingSimplePalette"), nullptr);
    const QString sliders = QStringLiteral("comp_color_grading_hsl_palette");
    QQuickItem *hue = at(sliders + QStringLiteral("_hue"));
    // The hue slider spans only 64 to 192, while saturation spans the full 0 to 255.
    EXPECT_EQ(hue->property("fromValue").toInt(), 64);
    EXPECT_EQ(hue->property("toValue").toInt(), 192);
    QQuickItem *saturation = at(sliders + QStringLiteral("_saturation"));
    EXPECT_EQ(saturation->property("fromValue").toInt(), 0);
    EXPECT_EQ(saturation->property("toValue").toInt(), 255);

    // Emitting the slider's valueChanged stands for a drag and writes the slot's saturation.
    QMetaObject::invokeMethod(saturation, "valueChanged", Q_ARG(double, 200));
    EXPECT_EQ(vm->saturationOffset(), 200);
    vm->selectPreset(ColorGradingVM::Green);
    // The base hue in degrees follows the selection: 120 for the green preset, about 240 for a
    // picked #0000C0, and 0 for a grey.
    EXPECT_DOUBLE_EQ(at(sliders)->property("inputBaseHue").toDouble(), 120);
    // A picked colour's own hue; a grey has none.
    vm->addFavoriteColor(QStringLiteral("#0000C0"));
    EXPECT_NEAR(at(sliders)->property("inputBaseHue").toDouble(), 240, 0.5);
    vm->addFavoriteColor(QStringLiteral("#777777"));
    EXPECT_DOUBLE_EQ(at(sliders)->property("inputBaseHue").toDouble(), 0);

    // The slider reset returns the current preset to its unmodified state.
    harness.click(at(sliders + QStringLiteral("_reset")));
    EXPECT_FALSE(vm->currentPresetModified());
}

// ---- the sliders' tracks

struct Stop
{
    double position;
    QColor colour;
};

// Converts the QML list of {position, color} maps into Stops.
QList<Stop> stopsOf(const QVariant &value)
{
    QList<Stop> stops;
    for (const QVariant &entry : plain(value).toList()) {
        const QVariantMap map = plain(entry).toMap();
        stops.append({map.value("position").toDouble(), map.value("color").value<QColor>()});
    }
    return stops;
}

TEST_F(ColorGradingViews, TheTracksPreviewTheColoursOfTheirRanges)
{
    ASSERT_NE(harness.load(R"(
        import QtQuick
        import DeviceOpt
        ColorGradingHSLSliders { width: 300; inputBaseHue: 10; inputHueMin: 64; inputHueMax: 192 }
    )"),
              nullptr);
    QObject *sliders = harness.rootItem();

    // -30 to +30 degrees around the base hue, a stop every 5 degrees, the
    // last at the end whatever the step.
    const QList<Stop> hue = stopsOf(sliders->property("hueStops_"));
    ASSERT_EQ(hue.size(), 13);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(hue.at(i).position, i / 12.0, 1e-9) << i;
        const double degrees = std::fmod(10 - 30 + 5 * i + 360, 360.0);
        EXPECT_NEAR(hue.at(i).colour.hslHueF() * 360, degrees, 0.6) << i;
        EXPECT_NEAR(hue.at(i).colour.lightnessF(), 0.5, 0.01) << i;
    }
    EXPECT_DOUBLE_EQ(hue.last().position, 1.0);
    EXPECT_NEAR(hue.last().colour.hslHueF() * 360, 40, 0.6);

    const QList<Stop> saturation = stopsOf(sliders->property("saturationStops_"));
    const QList<Stop> brightness = stopsOf(sliders->property("brightnessStops_"));
    // Saturation and brightness each have 11 stops at tenths. Stop i has saturation or lightness
    // i/10, and the base hue is kept.
    ASSERT_EQ(saturation.size(), 11);
    ASSERT_EQ(brightness.size(), 11);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_DOUBLE_EQ(saturation.at(i).position, i / 10.0);
        EXPECT_NEAR(saturation.at(i).colour.hslSaturationF(), i / 10.0, 0.01) << i;
        EXPECT_NEAR(brightness.at(i).colour.lightnessF(), i / 10.0, 0.01) << i;
    }
    EXPECT_NEAR(saturation.last().colour.hslHueF() * 360, 10, 0.6);
    EXPECT_NEAR(brightness.at(5).colour.hslHueF() * 360, 10, 0.6);
    EXPECT_NEAR(brightness.at(5).colour.hslSaturationF(), 1.0, 0.01);

    // An empty hue range draws the base hue alone.
    sliders->setProperty("inputHueMax", 64);
    const QList<Stop> flat = stopsOf(sliders->property("hueStops_"));
    ASSERT_EQ(flat.size(), 1);
    EXPECT_NEAR(flat.at(0).colour.hslHueF() * 360, 10, 0.6);
}

// ---- the tabbed view

TEST_F(ColorGradingViews, FastTabFollowsTheSelectedPresetAndOffersResetOnlyWhenModified)
{
    ASSERT_NE(show("ColorGradingFastContent"), nullptr);
    EXPECT_GE(lineOf(QStringLiteral("activate")), 0);
    const QString sliders = QStringLiteral("comp_color_grading_hsl_fast");
    QQuickItem *reset = at(sliders + QStringLiteral("_reset"));
    // Reset stays disabled until the current preset is modified.
    EXPECT_FALSE(reset->isEnabled());

    // Radio 2 selects the blue preset; a hue offset of 140 enables reset, and reset brings it back
    // to 128 and disables itself again.
    harness.click(at(QStringLiteral("radiogroup_color_grading_fast_2")));
    EXPECT_EQ(vm->selectedPreset(), ColorGradingVM::Blue);
    vm->setHueOffset(140);
    EXPECT_TRUE(reset->isEnabled());
    harness.click(reset);
    EXPECT_EQ(vm->hueOffset(), 128);
    EXPECT_FALSE(reset->isEnabled());

    // A stale handle, then another preset with the same offsets: the
    // sliders are put on the view model's values all the same.
    QQuickItem *hue = at(sliders + QStringLiteral("_hue"));
    // The handle is moved off the view model's value by hand. Selecting yellow, whose offsets
    // equal the old ones, must still put the handle back to 128 even though no offset changed.
    hue->setProperty("currentValue", 10);
    vm->selectPreset(ColorGradingVM::Yellow);
    EXPECT_EQ(hue->property("currentValue").toInt(), 128);
    EXPECT_EQ(at(QStringLiteral("radiogroup_color_grading_fast"))->property("inputSelectedValue").toInt(),
              int(ColorGradingVM::Yellow));

    // Unloading the fast tab logs deactivate.
    log.clear();
    harness.load("import QtQuick\nItem {}");
    harness.settle();
    EXPECT_GE(lineOf(QStringLiteral("deactivate")), 0);
}

TEST_F(ColorGradingViews, SwitchingTabsSwitchesTheCameraFirstAndHoldsTheLinkOnlyInFast)
{
    // Only the fast tab's content exists at first; the pro content is created when its tab is
    // shown.
    ASSERT_NE(show("ColorGrading"), nullptr);
    EXPECT_NE(visualItem(QStringLiteral("comp_color_grading_fast")), nullptr);
    EXPECT_EQ(visualItem(QStringLiteral("comp_color_grading_pro")), nullptr);

    log.clear();
    harness.click(at(QStringLiteral("btngroup_color_grading_mode_1")));
    harness.settle();
    // The camera mode switch is logged before the link is released, and the fast content is
    // destroyed.
    const int toPro = lineOf(QStringLiteral("switchLutMode: ProHsl"));
    ASSERT_GE(toPro, 0) << vmLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(lineOf(QStringLiteral("deactivate")), toPro);
    EXPECT_EQ(visualItem(QStringLiteral("comp_color_grading_fast")), nullptr);
    EXPECT_NE(visualItem(QStringLiteral("comp_color_grading_pro")), nullptr);

    // The shown tab again: nothing.
    log.clear();
    harness.click(at(QStringLiteral("btngroup_color_grading_mode_1")));
    EXPECT_EQ(lineOf(QStringLiteral("switchLutMode")), -1);

    harness.click(at(QStringLiteral("btngroup_color_grading_mode_0")));
    harness.settle();
    // Back on fast, the switch to SimpleHsl comes before activate.
    const int toFast = lineOf(QStringLiteral("switchLutMode: SimpleHsl"));
    ASSERT_GE(toFast, 0);
    EXPECT_GT(lineOf(QStringLiteral("activate")), toFast);
    EXPECT_NE(visualItem(QStringLiteral("comp_color_grading_fast")), nullptr);

    // Folding the section keeps the tab and the link.
    log.clear();
    // Folding the section keeps the fast content and its link, so no deactivate is logged.
    harness.click(at(QStringLiteral("icon_color_grading_collapse")));
    harness.settle();
    EXPECT_EQ(lineOf(QStringLiteral("deactivate")), -1);
}

TEST_F(ColorGradingViews, ProTabShapesItsOwnColourAndKeepsItAsAFavourite)
{
    ASSERT_NE(show("ColorGradingProfessionalContent"), nullptr);
    QQuickItem *wheel = at(QStringLiteral("wheel_color_grading_pro"));
    // The wheel starts at hue 45, saturation 0.5, brightness 0.5; adding stores that colour as the
    // fromHslF name and selects it.
    EXPECT_DOUBLE_EQ(wheel->property("inputHue").toDouble(), 45);
    EXPECT_DOUBLE_EQ(wheel->property("inputSaturation").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(wheel->property("inputBrightness").toDouble(), 0.5);

    harness.click(at(QStringLiteral("btn_color_grading_pro_add")));
    ASSERT_EQ(vm->favoriteCount(), 1);
    EXPECT_EQ(plain(vm->favoriteColors().at(0)).toMap().value("color").toString(),
              QColor::fromHslF(45 / 360.0, 0.5, 0.5).name());
    EXPECT_EQ(vm->selectedFavoriteIndex(), 0);
    EXPECT_TRUE(at(QStringLiteral("icon_color_grading_pro_delete"))->isEnabled());

    // A turn of the wheel leaves the favourite.
    harness.click(wheel, QPointF(wheel->width() / 2 + 60, wheel->height() / 2));
    EXPECT_NEAR(wheel->property("inputHue").toDouble(), 0, 0.5);
    EXPECT_EQ(vm->selectedFavoriteIndex(), -1);
    EXPECT_FALSE(at(QStringLiteral("icon_color_grading_pro_delete"))->isEnabled());

    // A picked grey: hue 0, no saturation; the wheel follows.
    harness.click(at(QStringLiteral("radio_color_grading_pro_favorite_0")));
    EXPECT_EQ(vm->selectedFavoriteIndex(), 0);
    // Confirming a grey while a favourite is selected moves the wheel to hue 0 and saturation 0
    // and clears the selection; the favourites count stays 1.
    vm->confirmPickedColor(QStringLiteral("#808080"));
    EXPECT_EQ(vm->selectedFavoriteIndex(), -1);
    EXPECT_DOUBLE_EQ(wheel->property("inputHue").toDouble(), 0);
    EXPECT_DOUBLE_EQ(wheel->property("inputSaturation").toDouble(), 0);
    EXPECT_EQ(vm->favoriteCount(), 1) << "the pro tab only takes the colour up";

    // Reset returns the wheel to its starting hue 45 and saturation 0.5.
    harness.click(at(QStringLiteral("icon_color_grading_pro_reset")));
    EXPECT_DOUBLE_EQ(wheel->property("inputHue").toDouble(), 45);
    EXPECT_DOUBLE_EQ(wheel->property("inputSaturation").toDouble(), 0.5);
}

TEST_F(ColorGradingViews, TheStrawTogglesPickingAndTheProTabEndsItWhenItGoes)
{
    ASSERT_NE(show("ColorGradingProfessionalContent"), nullptr);
    QQuickItem *straw = at(QStringLiteral("btn_color_grading_straw"));
    // Each straw click toggles between picking and idle; the third click leaves it picking.
    harness.click(straw);
    EXPECT_EQ(vm->colorPickState(), ColorGradingVM::Picking);
    harness.click(straw);
    EXPECT_EQ(vm->colorPickState(), ColorGradingVM::Idle);
    harness.click(straw);
    ASSERT_EQ(vm->colorPickState(), ColorGradingVM::Picking);

    // Unloading the pro content while picking returns the view model to idle.
    harness.load("import QtQuick\nItem {}");
    harness.settle();
    EXPECT_EQ(vm->colorPickState(), ColorGradingVM::Idle);
}

} // namespace
