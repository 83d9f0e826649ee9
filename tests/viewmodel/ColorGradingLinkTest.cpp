// Colour grading against a simulated camera behind the real stack: the
// camera is plugged into the USB device manager and listed by the registry
// as the controlled device; its HID device answers the LUT-mode command with
// success, and the master side of a pty pair plays its colour-grading serial
// channel, recording tables, LUT blocks and mode selects and answering the
// table query as each test chooses.

#include "LutChannelCamera.h"
#include "UvcConfigVMSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/Lut3dCdcManage.h"
#include "app/code/view_model/device/color_grading/ColorGradingVM.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include <atomic>
#include <memory>
#include <optional>

using namespace uvc_vm_test;
using tavro::test::LogCapture;
using tavro::test::LutChannelCamera;

namespace {

constexpr std::uint16_t kLutCamera = 0xFC;
// A table in the new layout: the six presets, Red's offsets given, the
// others neutral, then the records of `extra` ({r, g, b, h, s, v} each).
QByteArray newTable(const QByteArray &red, const QList<QByteArray> &extra = {})
{
    QByteArray table(1, char(6 + extra.size()));
    table += QByteArray::fromHex("ff0000") + red;
    for (const char *anchor : {"00ff00", "0000ff", "ffff00", "00ffff", "ff00ff"})
        table += QByteArray::fromHex(anchor) + QByteArray::fromHex("808080");
    for (const QByteArray &record : extra)
        table += record;
    return table;
}

class ColorGradingLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.pty.isValid());
        ASSERT_TRUE(second.pty.isValid());
        camera = bed().add(kLutCamera, first.serial);
        control(camera.key, camera.index);
        answerLutMode(camera);
        lutReplies =
            std::make_unique<QSignalSpy>(HidConfigManage::getInstance(), &HidConfigManage::sigLut3dModeSetResult);
        UsbUartCtrl::setPortLocator([this] {
            ++locatorCalls;
            QList<UsbUartPortInfo> ports;
            if (portsPresent) {
                for (const LutChannelCamera *target : {&first, &second}) {
                    ports.append({target->pty.path(), DeviceControlBed::kVendor, kLutCamera,
                                  QString::fromStdString(target->serial)});
                }
            }
            return ports;
        });
        // As start-up wires it.
        QObject::connect(VXDeviceUpgradeManager::getInstance(), &VXDeviceUpgradeManager::sigStartOrDone,
                         Lut3dCdcManage::getInstance(), &Lut3dCdcManage::onUpgradeStartOrDone,
                         Qt::UniqueConnection);
        vm = std::make_unique<ColorGradingVM>();
        vm->setTimingForTest(0, 60000);
        modesOf(camera);
    }

    void TearDown() override
    {
        vm.reset();
        Lut3dCdcManage::getInstance()->close();
        UsbUartCtrl::setPortLocator({});
        // The next test plugs a camera of the same identity: a new one, with
        // its own HID interface, must become the controlled one.
        bed().unplugAll();
    }

    // The camera's HID device confirms every LUT-mode command, while
    // `hidAnswers` is set.
    void answerLutMode(const Camera &target)
    {
        using tavro::test::HidBytes;
        target.hid->setHandler([this](const tavro::test::FakeHidCommand &command) -> std::optional<HidBytes> {
            const auto &head = command.head;
            if (hidAnswers && head.size() == 4 && (head[1] & 0x1F) == 4 && head[2] == 0 && head[3] == 0x27)
                return HidBytes{0x20};
            return std::nullopt;
        });
    }

    // The LUT modes the camera's HID device took since the last call.
    QList<int> modesOf(const Camera &target)
    {
        QList<int> modes;
        const QString head = hidCommand(VXHidCmdHelper::CMD_SET_LUT3D_MODE_VAL, 0).section(QLatin1Char('|'), 0, 0);
        for (const QString &command : hidCommands(target)) {
            if (command.startsWith(head))
                modes.append(command.section(QLatin1String("| "), 1).toInt(nullptr, 16));
        }
        return modes;
    }

    bool until(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
    {
        return tavro::test::spinUntil(
            [&] {
                first.pump();
                second.pump();
                return condition();
            },
            timeoutMs);
    }

    // Waits until every frame sent so far reached the camera.
    void settle(LutChannelCamera &target)
    {
        const int expected = target.markers + 1;
        ASSERT_GT(Lut3dCdcManage::getInstance()->sendLutModeSet(LutChannelCamera::kMarker), 0);
        ASSERT_TRUE(until([&] { return target.markers == expected; }));
    }

    // A change of the camera's record, as its reports make them.
    void touch(const QString &name)
    {
        VideoDeviceInfo device = *registry().getVideoDeviceByKey(camera.key);
        device.setCustomDeviceName(name);
        ASSERT_TRUE(registry().updateVideoDeviceByKey(camera.key, device));
    }

    // Waits for the camera's answers to the LUT-mode commands so far, so
    // that none of them arrives later, in the middle of a compare.
    void awaitLutReplies(int count)
    {
        ASSERT_TRUE(until([&] { return lutReplies->size() == count; }));
    }

    // Activates and waits until the camera was asked for its table.
    void activateAndOpen(LutChannelCamera &target)
    {
        const int queries = target.queries;
        vm->activate();
        ASSERT_TRUE(until([&] { return target.queries == queries + 1; }));
    }

    LutChannelCamera first{"LUT1"};
    LutChannelCamera second{"LUT2"};
    Camera camera;
    std::atomic<bool> hidAnswers{true};
    // Read by the locator on the channel's thread.
    std::atomic<bool> portsPresent{true};
    std::atomic<int> locatorCalls{0};
    std::unique_ptr<ColorGradingVM> vm;
    LogCapture log;
    std::unique_ptr<QSignalSpy> lutReplies;
};

TEST_F(ColorGradingLink, FirstActivationResetsAndLaterOnesKeepTheState)
{
    vm->selectPreset(ColorGradingVM::Blue);
    vm->setHueOffset(10);
    vm->addFavoriteColor(QStringLiteral("#123456"));

    activateAndOpen(first);
    EXPECT_EQ(vm->favoriteCount(), 0);
    EXPECT_EQ(vm->selectedPreset(), ColorGradingVM::Red);
    EXPECT_FALSE(vm->hasGradingEffect());
    vm->selectPreset(ColorGradingVM::Blue);
    EXPECT_EQ(vm->hueOffset(), 128);
    EXPECT_EQ(modesOf(camera), QList<int>{1});

    vm->addFavoriteColor(QStringLiteral("#123456"));
    ASSERT_TRUE(until([&] { return first.tables.size() == 1; }));
    EXPECT_EQ(first.tables.first(), vm->buildSimpleHslPayload());

    vm->deactivate();
    EXPECT_FALSE(Lut3dCdcManage::getInstance()->isOpen());
    activateAndOpen(first);
    EXPECT_EQ(vm->favoriteCount(), 1);
    EXPECT_TRUE(vm->selectedIsPicked());
    EXPECT_EQ(modesOf(camera), QList<int>{1});
}

TEST_F(ColorGradingLink, StoredLookIsReplayedBeforeTheTableIsAsked)
{
    registry().updateDeviceGradingFilter(camera.key, int(ColorGrading::Filter::Nega));
    first.answer = newTable(QByteArray::fromHex("64a0b0"));
    QSignalSpy hue(vm.get(), &ColorGradingVM::hueOffsetChanged);

    activateAndOpen(first);
    EXPECT_EQ(first.commands, (QList<int>{4, 1}));
    ASSERT_EQ(first.blocks.size(), 1);
    EXPECT_EQ(first.blocks.first(), vm->parseCubeToLut3d(QStringLiteral(":/res2/data/lut/nega.cube")));
    EXPECT_EQ(modesOf(camera), QList<int>{3}); // no simple-HSL mode
    EXPECT_EQ(vm->currentFilter(), ColorGrading::Filter::Nega);
    EXPECT_TRUE(vm->hasGradingEffect());

    ASSERT_TRUE(until([&] { return vm->hueOffset() == 0x64; }));
    EXPECT_EQ(vm->saturationOffset(), 0xa0);
    EXPECT_EQ(vm->brightnessOffset(), 0xb0);
}

TEST_F(ColorGradingLink, EditsAreDebouncedAndLaterReadBacksDropped)
{
    vm->addFavoriteColor(QStringLiteral("#123456"));
    activateAndOpen(first);
    vm->addFavoriteColor(QStringLiteral("#123456"));
    ASSERT_TRUE(until([&] { return first.tables.size() == 1; }));

    vm->selectPreset(ColorGradingVM::Red);
    for (int hue = 10; hue <= 50; hue += 10)
        vm->setHueOffset(hue);
    ASSERT_TRUE(until([&] { return first.tables.size() == 2; }));
    settle(first);
    ASSERT_EQ(first.tables.size(), 2);
    EXPECT_EQ(first.tables.last().size(), 43);
    EXPECT_EQ(first.tables.last().mid(1, 6).toHex(), "ff0000328080");

    // The camera's table after a send is stale.
    first.reply(1, newTable(QByteArray::fromHex("c8c8c8")));
    ASSERT_TRUE(until([&] { return log.count(QtInfoMsg, "[ColorGradingVM] simple hsl recv, stale") == 1; }));
    EXPECT_EQ(vm->hueOffset(), 50);
    EXPECT_EQ(vm->favoriteCount(), 1);

    // A legacy one still tells the layout, which has no picked colours.
    QSignalSpy layout(vm.get(), &ColorGradingVM::supportsPickedColorChanged);
    first.reply(1, QByteArray(36, '\x10'));
    ASSERT_TRUE(until([&] { return layout.size() == 1; }));
    EXPECT_FALSE(vm->supportsPickedColor());
    EXPECT_EQ(vm->favoriteCount(), 0);
    EXPECT_FALSE(vm->selectedIsPicked());
    EXPECT_EQ(vm->hueOffset(), 50);
    vm->setSaturationOffset(1);
    ASSERT_TRUE(until([&] { return first.tables.size() == 3; }));
    EXPECT_EQ(first.tables.last().size(), 36);
}

TEST_F(ColorGradingLink, NewLayoutReadBackIsReconciledWithThePickedColours)
{
    activateAndOpen(first);
    EXPECT_EQ(vm->addFavoriteColor(QStringLiteral("#0A0B0C")), 0);
    ASSERT_TRUE(until([&] { return first.tables.size() == 1; }));

    const auto record = [](const char *hex) { return QByteArray::fromHex(hex); };
    first.answer = newTable(record("102030"), {
                                                  record("0a0b0c 010203"),
                                                  record("00ff00 405060"), // a preset's anchor
                                                  record("0a0b0c 090909"), // the same colour again
                                                  record("000001 808080"),
                                                  record("000002 808080"),
                                                  record("000003 808080"),
                                                  record("000004 808080"),
                                                  record("000005 808080"),
                                                  record("000006 808080"), // a seventh
                                              });
    vm->deactivate();
    QSignalSpy favorites(vm.get(), &ColorGradingVM::favoriteColorsChanged);
    activateAndOpen(first);
    ASSERT_TRUE(until([&] { return favorites.size() == 1; }));

    QStringList texts;
    for (const QVariant &entry : vm->favoriteColors())
        texts.append(entry.toMap().value(QStringLiteral("color")).toString());
    EXPECT_EQ(texts, (QStringList{"#0a0b0c", "#000001", "#000002", "#000003", "#000004", "#000005"}));
    // Only the case differs from the colour added, yet that is a new list:
    // the selection is gone.
    EXPECT_EQ(vm->selectedFavoriteIndex(), -1);
    EXPECT_FALSE(vm->selectedIsPicked());
    EXPECT_EQ(vm->hueOffset(), 0x10);
    vm->setSelectedFavoriteIndex(0);
    EXPECT_EQ(vm->brightnessOffset(), 3);
    vm->selectPreset(ColorGradingVM::Green);
    EXPECT_EQ(vm->saturationOffset(), 0x50);
}

TEST_F(ColorGradingLink, EditWhileClosedIsDroppedAndTheCameraTableWins)
{
    portsPresent = false;
    vm->activate();
    ASSERT_TRUE(until([&] { return log.count(QtCriticalMsg, "[ColorGradingVM] cdc open failed") == 1; }));

    vm->setHueOffset(40);
    ASSERT_TRUE(until([&] { return log.count(QtWarningMsg, "[ColorGradingVM] send skipped, cdc not open") == 1; }));
    vm->setHueOffset(41);
    vm->setHueOffset(42);
    ASSERT_TRUE(until([&] { return log.count(QtWarningMsg, "[ColorGradingVM] send skipped, cdc not open") == 2; }));

    portsPresent = true;
    first.answer = newTable(QByteArray::fromHex("4d8080"));
    vm->deactivate();
    activateAndOpen(first);
    ASSERT_TRUE(until([&] { return vm->hueOffset() == 0x4d; }));
    EXPECT_TRUE(first.tables.isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, "[ColorGradingVM] send skipped, cdc not open"), 2);
}

TEST_F(ColorGradingLink, LookChosenWhileClosedIsStoredAndSentAfterTheReopen)
{
    portsPresent = false;
    vm->activate();
    ASSERT_TRUE(until([&] { return log.count(QtCriticalMsg, "[ColorGradingVM] cdc open failed") == 1; }));
    modesOf(camera);

    portsPresent = true;
    QSignalSpy filterChanged(vm.get(), &ColorGradingVM::currentFilterChanged);
    vm->applyFilter(ColorGrading::Filter::Posi);
    // Stored before the camera is reached.
    EXPECT_EQ(registry().getControlledDeviceGradingFilter(), int(ColorGrading::Filter::Posi));
    EXPECT_EQ(filterChanged.size(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[ColorGradingVM] applyFilter: cdc not open, try reopen"), 1);

    ASSERT_TRUE(until([&] { return first.queries == 1; }));
    EXPECT_EQ(first.commands, (QList<int>{4, 1}));
    EXPECT_EQ(first.blocks.first(), vm->parseCubeToLut3d(QStringLiteral(":/res2/data/lut/posi.cube")));
    EXPECT_EQ(modesOf(camera), QList<int>{3});

    // Back to the palette: its mode, then the table.
    vm->applyFilter(ColorGrading::Filter::Origin);
    ASSERT_TRUE(until([&] { return first.tables.size() == 1; }));
    EXPECT_EQ(modesOf(camera), QList<int>{1});
    EXPECT_EQ(registry().getControlledDeviceGradingFilter(), 0);
}

TEST_F(ColorGradingLink, UpdateOfTheControlledCameraReopensAClosedChannelOnce)
{
    portsPresent = false;
    vm->activate();
    ASSERT_TRUE(until([&] { return log.count(QtCriticalMsg, "[ColorGradingVM] cdc open failed") == 1; }));
    EXPECT_EQ(locatorCalls, 1);

    portsPresent = true;
    touch(QStringLiteral("Desk"));
    ASSERT_TRUE(until([&] { return first.queries == 1; }));
    EXPECT_EQ(locatorCalls, 2);

    // Open now: further updates leave the channel alone.
    touch(QStringLiteral("Desk 2"));
    settle(first);
    EXPECT_EQ(locatorCalls, 2);
    EXPECT_EQ(log.count(QtInfoMsg, "[ColorGradingVM] reopen cdc:"), 1);

    // Inactive: nothing either.
    vm->deactivate();
    touch(QStringLiteral("Desk 3"));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(QtInfoMsg, "[ColorGradingVM] reopen cdc:"), 1);
}

TEST_F(ColorGradingLink, CompareWaitsForTheCameraOrTheTimeOut)
{
    activateAndOpen(first);
    awaitLutReplies(1);
    modesOf(camera);
    QSignalSpy loading(vm.get(), &ColorGradingVM::compareLoading);
    QSignalSpy finished(vm.get(), &ColorGradingVM::compareFinished);

    vm->beginCompare();
    ASSERT_EQ(loading.size(), 1);
    EXPECT_TRUE(loading.first().at(0).toBool());
    ASSERT_TRUE(until([&] { return finished.size() == 1; }));
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_EQ(modesOf(camera), QList<int>{0});

    vm->endCompare();
    EXPECT_FALSE(loading.last().at(0).toBool());
    ASSERT_TRUE(until([&] { return finished.size() == 2; }));
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_EQ(modesOf(camera), QList<int>{1});

    // A silent camera: the time-out ends it.
    hidAnswers = false;
    vm->setTimingForTest(0, 50);
    vm->endCompare();
    ASSERT_TRUE(until([&] { return finished.size() == 3; }));
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_EQ(log.count(QtWarningMsg, "[ColorGradingVM] compare ack timeout, force finish, restoringDefault: false"),
              1);
}

TEST_F(ColorGradingLink, CompareWithTheChannelClosedEndsWithTheReplay)
{
    portsPresent = false;
    vm->activate();
    ASSERT_TRUE(until([&] { return log.count(QtCriticalMsg, "[ColorGradingVM] cdc open failed") == 1; }));
    awaitLutReplies(1);
    modesOf(camera);
    QSignalSpy finished(vm.get(), &ColorGradingVM::compareFinished);

    vm->beginCompare();
    ASSERT_TRUE(until([&] { return finished.size() == 1; }));
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_EQ(modesOf(camera), QList<int>{0});

    // The end only reopens; the replay's mode command after the open, the
    // one mode command sent, ends it.
    portsPresent = true;
    vm->endCompare();
    ASSERT_TRUE(until([&] { return finished.size() == 2; }));
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_EQ(first.queries, 1);
    EXPECT_EQ(modesOf(camera), QList<int>{1});

    // With a silent camera the time-out does.
    vm->deactivate();
    portsPresent = false;
    vm->activate();
    ASSERT_TRUE(until([&] { return log.count(QtCriticalMsg, "[ColorGradingVM] cdc open failed") == 2; }));
    awaitLutReplies(4);
    hidAnswers = false;
    vm->setTimingForTest(0, 50);
    portsPresent = true;
    vm->endCompare();
    ASSERT_TRUE(until([&] { return finished.size() == 3; }));
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_EQ(log.count(QtWarningMsg, "[ColorGradingVM] compare ack timeout"), 1);
}

TEST_F(ColorGradingLink, ModeSwitchesReachTheChannelAndTheCamera)
{
    activateAndOpen(first);
    modesOf(camera);
    vm->setHueOffset(90);
    ASSERT_TRUE(until([&] { return first.tables.size() == 1; }));

    // The professional palette: its channel mode now, every offset neutral
    // without a table, then the camera's mode.
    vm->switchLutMode(ColorGradingVM::LutMode::ProHsl);
    EXPECT_EQ(vm->hueOffset(), 128);
    settle(first);
    EXPECT_EQ(first.modeSelects, QList<int>{1});
    EXPECT_EQ(first.tables.size(), 1);
    EXPECT_EQ(modesOf(camera), QList<int>{2});

    // Back to the simple one: its channel mode waits for the next open and
    // goes out before the table is asked for.
    vm->switchLutMode(ColorGradingVM::LutMode::SimpleHsl);
    vm->switchLutMode(ColorGradingVM::LutMode::Cube);
    settle(first);
    EXPECT_EQ(first.modeSelects, QList<int>{1});
    EXPECT_TRUE(modesOf(camera).isEmpty());
    vm->deactivate();
    first.commands.clear();
    activateAndOpen(first);
    EXPECT_EQ(first.commands, (QList<int>{6, 1}));
    EXPECT_EQ(first.modeSelects, (QList<int>{1, 2}));
}

TEST_F(ColorGradingLink, FactoryResetWithoutRestartForgetsTheLook)
{
    registry().updateDeviceGradingFilter(camera.key, int(ColorGrading::Filter::Mono));
    QSignalSpy filterChanged(vm.get(), &ColorGradingVM::currentFilterChanged);
    DeviceControlManage *control = DeviceControlManage::getInstance();

    emit control->sigResetFactoryResult(camera.key, true, true);
    emit control->sigResetFactoryResult(camera.key, false, false);
    EXPECT_EQ(vm->currentFilter(), ColorGrading::Filter::Mono);
    EXPECT_TRUE(filterChanged.isEmpty());

    emit control->sigResetFactoryResult(camera.key, true, false);
    EXPECT_EQ(vm->currentFilter(), ColorGrading::Filter::Origin);
    EXPECT_EQ(filterChanged.size(), 1);
}

TEST_F(ColorGradingLink, FirmwareUpgradeHoldsTheLinkUntilItEnds)
{
    VXDeviceUpgradeManager *upgrade = VXDeviceUpgradeManager::getInstance();
    vm->setSimpleModuleActive(true);
    activateAndOpen(first);

    emit upgrade->sigStartOrDone(true);
    EXPECT_TRUE(vm->upgradeActive());
    EXPECT_FALSE(Lut3dCdcManage::getInstance()->isOpen());
    vm->activate();
    EXPECT_EQ(log.count(QtWarningMsg, "[ColorGradingVM] activate skipped: firmware upgrade in progress"), 1);

    QSignalSpy upgradeChanged(vm.get(), &ColorGradingVM::upgradeActiveChanged);
    emit upgrade->sigStartOrDone(false);
    EXPECT_FALSE(vm->upgradeActive());
    EXPECT_EQ(upgradeChanged.size(), 1);
    ASSERT_TRUE(until([&] { return first.queries == 2; }));

    // Not shown: the end leaves the link closed.
    vm->setSimpleModuleActive(false);
    emit upgrade->sigStartOrDone(true);
    emit upgrade->sigStartOrDone(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Lut3dCdcManage::getInstance()->isOpen());
}

TEST_F(ColorGradingLink, AnotherControlledCameraWhileActiveStartsOverWithIt)
{
    const Camera other = bed().add(kLutCamera, second.serial);
    answerLutMode(other);
    activateAndOpen(first);
    vm->addFavoriteColor(QStringLiteral("#123456"));
    modesOf(other);

    second.answer = newTable(QByteArray::fromHex("218080"));
    control(other.key, other.index);
    ASSERT_TRUE(until([&] { return second.queries == 1; }));
    EXPECT_EQ(vm->favoriteCount(), 0);
    EXPECT_EQ(modesOf(other), QList<int>{1});
    ASSERT_TRUE(until([&] { return vm->hueOffset() == 0x21; }));
    EXPECT_EQ(log.count(QtInfoMsg, "[ColorGradingVM] controlled device changed while active:"), 1);
}

} // namespace
