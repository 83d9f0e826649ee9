// The audio view model's speakers, from a private PulseAudio server. The
// media backend makes its device list once per process, with the first sound
// server it reaches: each test here starts its own server and needs a
// process of its own.

#include "AudioVMSupport.h"

// --- speakers ------------------------------------------------------------------

namespace {

class AudioVMSpeakers : public AudioVMTest
{
protected:
    void SetUp() override
    {
        withSoundServer_ = true;
        AudioVMTest::SetUp();
        std::string why;
        ASSERT_TRUE(pulse.start(&why)) << why;
        ASSERT_TRUE(pulse.addSink("desk", "Desk-Speaker")) << "desk";
        ASSERT_TRUE(pulse.addSink("phones", "Headphones")) << "phones";
        ASSERT_TRUE(pulse.setDefaultSink("desk", &why)) << why;
    }

    // The label offered for each output, in order.
    QStringList labels() const
    {
        QStringList list;
        for (const ListItemConfig *option : vm->outputDeviceList())
            list.append(option->label());
        return list;
    }

    // Qt 6.4's sound-server backend learns of a new default only when it
    // reads a sink again (a change of each sink makes it), and it never
    // tells its device watchers of a change: once its lists show `ready`,
    // the test sends the change notification the watcher would get.
    void announceChange(const QStringList &touched, const std::function<bool()> &ready)
    {
        for (const QString &sink : touched) {
            std::string why;
            ASSERT_TRUE(pulse.pactl({QStringLiteral("set-sink-mute"), sink, QStringLiteral("toggle")}, &why)) << why;
        }
        ASSERT_TRUE(QTest::qWaitFor(ready, kWaitMs));
        QMetaObject::invokeMethod(vm.get(), "on_outputDeviceListChanged");
    }

    static QString defaultOutput() { return QMediaDevices::defaultAudioOutput().description(); }

    // The media controller's monitoring output reopens on each announced
    // speaker; one reopening at a time, as a user's clicks would come.
    static void monitorReopened()
    {
        // A controller that an earlier test shut down runs nothing queued.
        ASSERT_TRUE(VXMediaController::getInstance()->thread()->isRunning())
            << "the media controller was shut down before this test";
        auto reached = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(VXMediaController::getInstance(), [reached] { *reached = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached->load(); }, kWaitMs));
    }

    tavro::test::audio::PulseServer pulse;
};

} // namespace

TEST_F(AudioVMSpeakers, KeepsAPresentSpeakerAndFallsBackFromAVanishedOne)
{
    struct Case
    {
        const char *what;
        QString saved;
        QString selected;
        QString announced;
    };
    const Case cases[] = {
        {"present", "Headphones", "Headphones", "Headphones"},
        {"vanished", "Old Speaker", "Follow System(Desk-Speaker)", "Desk-Speaker"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeAudioFile(QJsonDocument(QJsonObject{{"outputSelect", c.saved}}).toJson());
        QSignalSpy speaker(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::speakerChanged);
        make();
        EXPECT_EQ(vm->outputDeviceSelect(), c.selected);
        EXPECT_TRUE(labels().contains(QStringLiteral("Headphones"))) << labels().join('|').toStdString();
        EXPECT_EQ(labels().value(0), QStringLiteral("Follow System(Desk-Speaker)"));
        ASSERT_EQ(speaker.size(), 1);
        EXPECT_EQ(speaker.at(0).at(0).value<QAudioDevice>().description(), c.announced);
        monitorReopened();
        vm.reset();
    }
}

TEST_F(AudioVMSpeakers, FollowingTheSystemTracksItsDefaultAndADeviceThatGoes)
{
    make();
    ASSERT_EQ(vm->outputDeviceSelect(), QStringLiteral("Follow System(Desk-Speaker)"));
    QSignalSpy speaker(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::speakerChanged);
    std::string why;
    ASSERT_TRUE(pulse.setDefaultSink("phones", &why)) << why;
    announceChange({"desk", "phones"}, [] { return defaultOutput() == QStringLiteral("Headphones"); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return vm->outputDeviceSelect() == QStringLiteral("Follow System(Headphones)"); }, kWaitMs))
        << vm->outputDeviceSelect().toStdString();
    ASSERT_FALSE(speaker.isEmpty());
    EXPECT_EQ(speaker.last().at(0).value<QAudioDevice>().description(), QStringLiteral("Headphones"));
    monitorReopened();

    // A chosen speaker that is unplugged gives way to the system's choice.
    vm->setOutputDeviceSelect(QStringLiteral("Desk-Speaker"));
    EXPECT_EQ(speaker.last().at(0).value<QAudioDevice>().description(), QStringLiteral("Desk-Speaker"));
    monitorReopened();
    ASSERT_TRUE(pulse.removeSink("desk"));
    announceChange({}, [] { return QMediaDevices::audioOutputs().size() == 2; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return vm->outputDeviceSelect() == QStringLiteral("Follow System(Headphones)"); }, kWaitMs))
        << vm->outputDeviceSelect().toStdString();
    EXPECT_FALSE(labels().contains(QStringLiteral("Desk-Speaker")));
    EXPECT_EQ(speaker.last().at(0).value<QAudioDevice>().description(), QStringLiteral("Headphones"));
    monitorReopened();
}

TEST_F(AudioVMSpeakers, FollowsTheSoundServersOutputsWithoutBeingTold)
{
    make();
    ASSERT_EQ(vm->outputDeviceSelect(), QStringLiteral("Follow System(Desk-Speaker)"));
    QSignalSpy speaker(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::speakerChanged);

    // A speaker plugged in is offered.
    ASSERT_TRUE(pulse.addSink("usb", "USB-Speaker"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return labels().contains(QStringLiteral("USB-Speaker")); }, kWaitMs))
        << labels().join('|').toStdString();

    // The system's new default is followed at once.
    std::string why;
    ASSERT_TRUE(pulse.setDefaultSink("usb", &why)) << why;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return vm->outputDeviceSelect() == QStringLiteral("Follow System(USB-Speaker)"); }, kWaitMs))
        << vm->outputDeviceSelect().toStdString();
    ASSERT_FALSE(speaker.isEmpty());
    EXPECT_EQ(speaker.last().at(0).value<QAudioDevice>().description(), QStringLiteral("USB-Speaker"));
    monitorReopened();

    // Unplugged, it goes from the list and from the selection.
    ASSERT_TRUE(pulse.removeSink("usb"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !labels().contains(QStringLiteral("USB-Speaker")); }, kWaitMs))
        << labels().join('|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !vm->outputDeviceSelect().contains(QStringLiteral("USB-Speaker")); }, kWaitMs))
        << vm->outputDeviceSelect().toStdString();
    monitorReopened();
}
