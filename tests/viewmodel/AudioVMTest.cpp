// The audio view model over the real registry, USB device manager (other
// makers' microphones through the fake sysfs tree and ALSA mixer), AV device
// manager and media controller. The speakers are in AudioVMSpeakersTest.cpp.

#include "AudioVMSupport.h"

// --- Audio.json ------------------------------------------------------------------

TEST(AudioInputItem, ReadsItsEntryLeavingWhatItCannotReadAsItWas)
{
    // Each case pairs a stored entry with the mode, value and delay expected after fromJson reads
    // it.
    struct Case
    {
        const char *what;
        QJsonObject entry;
        MicPickupMode mode;
        int value;
        double delay;
    };
    // Defaults are PickupWithVideo, 100 and 0.0. The mode is read from a whole number or from text
    // holding one ("2" gives Mute, 1 gives Pickup). An unknown 7, non-numeric text and 1.5 all
    // keep the default, and a value stored as text "x" leaves 100.
    const Case cases[] = {
        {"nothing stored", {}, MicPickupMode::PickupWithVideo, 100, 0.0},
        {"mode as text", {{"mode", "2"}, {"value", 40}, {"delay", 0.25}}, MicPickupMode::Mute, 40, 0.25},
        {"mode as a number", {{"mode", 1}}, MicPickupMode::Pickup, 100, 0.0},
        {"an unknown mode", {{"mode", "7"}}, MicPickupMode::PickupWithVideo, 100, 0.0},
        {"a mode that is no number", {{"mode", "loud"}, {"value", "x"}}, MicPickupMode::PickupWithVideo, 100, 0.0},
        {"a fractional mode", {{"mode", 1.5}}, MicPickupMode::PickupWithVideo, 100, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh item per case, so no value from an earlier case carries over.
        AudioInputItem item;
        item.fromJson(c.entry);
        EXPECT_EQ(item.mode(), c.mode);
        EXPECT_EQ(item.value(), c.value);
        EXPECT_DOUBLE_EQ(item.delay(), c.delay);
    }

    // Only a change is announced; the delay is compared exactly.
    AudioInputItem item;
    QSignalSpy delays(&item, &AudioInputItem::delayChanged);
    // Trace: 0.0 to 0.25 signals, the repeated 0.25 does not, 0.24 signals, and back to 0.25
    // signals, which makes three.
    for (double delay : {0.25, 0.25, 0.24, 0.25})
        item.setDelay(delay);
    EXPECT_EQ(delays.size(), 3);
}


TEST_F(AudioVMTest, LoadsTheFileOrItsDefaults)
{
    // A file with every key set and the master mute on; the two inputs store their mode as text
    // and as a number.
    const QByteArray muted = R"json({"masterMute": true, "inputArray": [
        {"deviceKey": "192_13199_A1", "name": "Cam A1", "value": 70, "mode": "1", "delay": 0.5},
        {"deviceKey": "192_13199_B1", "name": "Cam B1", "value": 40, "mode": 2}],
        "outputSelect": "Follow System(x)", "outputSoundValue": 35.9, "outputMuteStoreValue": 80,
        "outputMute": true})json";
    struct Case
    {
        const char *what;
        std::optional<QByteArray> file;
        int sound;
        int store;
        bool mute;
        bool master;
        QStringList inputs;
        int warnings;
    };
    // A missing file and a non-object each warn once; the fully keyed file also gives one warning
    // under the two counted phrases. Keys of the wrong kind fall back to defaults without a
    // warning. The stored volume 35.9 is expected as 35, so it is truncated to an int.
    const Case cases[] = {
        {"no file", std::nullopt, 100, 100, false, false, {}, 1},
        {"not an object", "[1, 2]", 100, 100, false, false, {}, 1},
        {"every key", muted, 35, 80, true, true, {"Cam A1", "Cam B1"}, 1},
        {"keys of the wrong kind", R"({"masterMute": 1, "outputSoundValue": "20", "inputArray": {}})", 100, 100,
         false, false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so each case starts from no file unless it writes one.
        QFile::remove(audioFile());
        if (c.file)
            writeAudioFile(*c.file);
        // Counted before make(), so only this construction's warnings are compared.
        const int warningsBefore = log.count(QtWarningMsg, QStringLiteral("json file."))
                                   + log.count(QtWarningMsg, QStringLiteral("inconsistency fixed"));
        make();
        EXPECT_EQ(vm->outputSoundValue(), c.sound);
        EXPECT_EQ(vm->outputMuteStoreValue(), c.store);
        EXPECT_EQ(vm->outputMute(), c.mute);
        EXPECT_EQ(vm->masterMute(), c.master);
        EXPECT_EQ(names(vm->inputDeviceList()), c.inputs);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("json file."))
                      + log.count(QtWarningMsg, QStringLiteral("inconsistency fixed")) - warningsBefore,
                  c.warnings);
        // Whatever was stored, including "Follow System(x)", the selection is rebuilt as following
        // the system.
        EXPECT_TRUE(vm->outputDeviceSelect().startsWith(QStringLiteral("Follow System(")));
        vm.reset();
    }

    // Under the master mute an input that was heard is muted at load, what
    // it had kept for the restore; one already in Mute is left as stored.
    writeAudioFile(muted);
    make();
    AudioInputItem *a = vm->inputDeviceList().at(0);
    AudioInputItem *b = vm->inputDeviceList().at(1);
    // A was stored at 70 in mode "1" (Pickup). Under the master mute it loads at 0 in Mute and
    // keeps 70 and Pickup for the restore.
    EXPECT_EQ(a->value(), 0);
    EXPECT_EQ(a->mode(), MicPickupMode::Mute);
    EXPECT_EQ(a->masterStoreValue(), 70);
    EXPECT_EQ(a->masterStoreMode(), MicPickupMode::Pickup);
    EXPECT_TRUE(a->masterApplied);
    EXPECT_DOUBLE_EQ(a->delay(), 0.5);
    // B was already in Mute, so it keeps its stored 40.
    EXPECT_EQ(b->value(), 40);
    EXPECT_EQ(b->mode(), MicPickupMode::Mute);
    EXPECT_TRUE(b->masterApplied);
    for (const AudioInputItem *item : {a, b}) {
        // Inputs read from the file have no capture index until their device connects, so they sit
        // at index 0 and are not shown.
        EXPECT_EQ(item->micIndex(), 0u);
        EXPECT_FALSE(item->isShow());
    }
}

TEST_F(AudioVMTest, WritesTheSettingsWholeOnceAfterABurstAndKeepsAnUnreadableFile)
{
    // An unreadable file: loading must fall back to defaults, and the file must still be kept.
    writeAudioFile("not json");
    make();
    const QString key = connectDevice("A1", 5);
    AudioInputItem *item = input(5);
    ASSERT_NE(item, nullptr);
    item->setMode(MicPickupMode::Mute);
    item->setDelay(0.25);
    // A dragged slider writes once.
    const int before = settledWrites();
    // Six volume changes, 10 to 60, made within the save delay must coalesce into one write
    // holding the last value, 60.
    for (int value = 10; value <= 60; value += 10)
        vm->on_OutputValudChanged(value);
    expectWrites(before + 1);

    // The unreadable file is set aside under a .bad name with its bytes intact, not simply
    // overwritten.
    EXPECT_TRUE(QFile::exists(audioFile() + QStringLiteral(".bad")));
    EXPECT_EQ(readFile(audioFile() + QStringLiteral(".bad")), QByteArray("not json"));
    const QJsonObject stored = storedObject();
    QStringList keys = stored.keys();
    keys.sort();
    // The whole settings object is written each time, with exactly these six keys.
    EXPECT_EQ(keys, QStringList({"inputArray", "masterMute", "outputMute", "outputMuteStoreValue", "outputSelect",
                                 "outputSoundValue"}));
    EXPECT_EQ(stored.value("outputSoundValue").toInt(), 60);
    // A volume change that is not a mute leaves nothing to restore, so the stored restore value is
    // 0.
    EXPECT_EQ(stored.value("outputMuteStoreValue").toInt(), 0);
    const QJsonObject entry = stored.value("inputArray").toArray().at(0).toObject();
    // The capture index is not stored; it is given again on each connect.
    EXPECT_FALSE(entry.contains("micIndex"));
    // Modes are stored as text, as in the loading cases above, where "2" reads as Mute.
    EXPECT_EQ(entry.value("mode"), QJsonValue(QStringLiteral("2")));
    EXPECT_EQ(entry.value("masterStoreMode"), QJsonValue(QStringLiteral("0")));
    EXPECT_EQ(entry.value("deviceKey").toString(), key);

    // Read back, the input is the same but for its index, which the
    // registry passes give it again.
    const QJsonObject written = item->toJson();
    // The JSON snapshot is taken before reset, so the reload can be compared with what was
    // written.
    vm.reset();
    make();
    ASSERT_EQ(vm->inputDeviceList().size(), 1);
    AudioInputItem *loaded = vm->inputDeviceList().at(0);
    // Index 0 until the registry connects the device again; everything else in the entry matches.
    EXPECT_EQ(loaded->micIndex(), 0u);
    EXPECT_EQ(loaded->toJson(), written);
}

TEST_F(AudioVMTest, DestructionDropsAPendingSave)
{
    make();
    // Queues a save, then destroys the view model before the save delay ends.
    vm->on_OutputValudChanged(30);
    vm.reset();
    // Twice the save delay: a save that survived destruction would have been written by then.
    QTest::qWait(AudioVM::kSaveDelayMs * 2);
    EXPECT_FALSE(QFile::exists(audioFile()));
    EXPECT_EQ(writes(), 0);
}

TEST_F(AudioVMTest, WithoutASoundServerTheMakingThreadKeepsItsName)
{
    // The output watch's failed connection is reported on the thread that
    // makes it; a crash report would otherwise name the GUI thread after
    // the sound server client.
    char before[32] = {};
    // 32 bytes is above Linux's 16-byte thread-name limit; a return of 0 means the name was read.
    ASSERT_EQ(pthread_getname_np(pthread_self(), before, sizeof before), 0);
    make();
    char after[32] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), after, sizeof after), 0);
    EXPECT_STREQ(after, before);
}


TEST_F(AudioVMTest, CoalescesOutputNotificationsAndRunsOneEnumerationAtATime)
{
    std::atomic<int> runs{0};
    ThreadGate gate;
    std::atomic<bool> holding{false};
    // Counts each enumeration. While holding is set, the query blocks at the gate, acting as a
    // slow enumeration still in progress.
    AudioVM::setOutputDeviceQuery([&] {
        ++runs;
        if (holding)
            gate.arrive();
        return AudioVM::OutputDevices{QMediaDevices::defaultAudioOutput(), QMediaDevices::audioOutputs()};
    });
    make();
    EXPECT_EQ(runs, 1); // the one at construction
    const auto notify = [this] { QMetaObject::invokeMethod(vm.get(), "on_outputDeviceListChanged"); };
    QSignalSpy lists(vm.get(), &AudioVM::outputDeviceListChanged);

    // Five notifications in a row must coalesce into one enumeration (runs 2) and one list signal.
    for (int i = 0; i < 5; ++i)
        notify();
    ASSERT_TRUE(lists.wait(kWaitMs));
    // Three times the enumeration delay is long enough for a wrongly queued extra run to show up.
    QTest::qWait(AudioVM::kOutputEnumDelayMs * 3);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(lists.size(), 1);

    // A notification while an enumeration runs gives exactly one more.
    gate.shut();
    // The gate is shut and holding is set before notifying, so run 3 blocks inside the query.
    holding = true;
    notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 3; }, kWaitMs));
    // Run 3 has reached the gate, so an enumeration is now in progress.
    ASSERT_TRUE(gate.waitForArrivals(1, std::chrono::milliseconds(kWaitMs)));
    // Cleared so that the follow-up run passes the gate without blocking.
    holding = false;
    notify();
    notify();
    QTest::qWait(AudioVM::kOutputEnumDelayMs * 3);
    // While run 3 is blocked, the two notifications start nothing new; runs stays at 3.
    EXPECT_EQ(runs, 3);
    gate.open();
    // Opening the gate lets run 3 finish (second list signal). The pending notifications then give
    // exactly one more run, 4, and the third list signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists.size() == 3; }, kWaitMs)) << lists.size();
    QTest::qWait(AudioVM::kOutputEnumDelayMs * 3);
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(lists.size(), 3);
}

// --- mute rules ------------------------------------------------------------------

TEST_F(AudioVMTest, SpeakerAndInputMutesKeepTheValueToRestore)
{
    make();
    connectDevice("A1", 5);
    AudioInputItem *item = input(5);
    ASSERT_NE(item, nullptr);
    QSignalSpy output(avDevices(), &AvDeviceManager::setOutputVolumePercentSig);
    QSignalSpy inputs(avDevices(), &AvDeviceManager::setInputVolumePercentSig);
    QSignalSpy monitoring(avDevices(), &AvDeviceManager::enableMonitoringSig);

    struct Step
    {
        const char *what;
        std::function<void()> act;
        int sound;
        int store;
        bool mute;
        int value;
        int valueStore;
        bool inputMute;
    };
    // Muting the speaker keeps the current volume and sets 0, and unmuting restores it. A volume
    // set while muted unmutes and clears the kept value to 0. Inputs follow the same rules, e.g.
    // muting at 70 keeps 70. The unknown index 9 changes nothing.
    const Step steps[] = {
        {"speaker at 40", [&] { vm->on_OutputValudChanged(40); }, 40, 0, false, 100, 100, false},
        {"speaker muted", [&] { vm->on_OutputMuteChanged(true); }, 0, 40, true, 100, 100, false},
        {"speaker unmuted", [&] { vm->on_OutputMuteChanged(false); }, 40, 40, false, 100, 100, false},
        {"muted again", [&] { vm->on_OutputMuteChanged(true); }, 0, 40, true, 100, 100, false},
        {"a volume while muted", [&] { vm->on_OutputValudChanged(55); }, 55, 0, false, 100, 100, false},
        {"input at 70", [&] { vm->on_InputValudChanged(5, 70); }, 55, 0, false, 70, 0, false},
        {"input muted", [&] { vm->on_InputMuteChanged(5, true); }, 55, 0, false, 0, 70, true},
        {"input unmuted", [&] { vm->on_InputMuteChanged(5, false); }, 55, 0, false, 70, 70, false},
        {"input at 30", [&] { vm->on_InputValudChanged(5, 30); }, 55, 0, false, 30, 0, false},
        {"unknown input", [&] { vm->on_InputValudChanged(9, 10); }, 55, 0, false, 30, 0, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(vm->outputSoundValue(), step.sound);
        EXPECT_EQ(vm->outputMuteStoreValue(), step.store);
        EXPECT_EQ(vm->outputMute(), step.mute);
        EXPECT_EQ(item->value(), step.value);
        EXPECT_EQ(item->muteStoreValue(), step.valueStore);
        EXPECT_EQ(item->isMute(), step.inputMute);
    }
    QList<double> sent;
    for (const QList<QVariant> &call : output)
        sent.append(call.at(0).toDouble());
    // One volume send per change, including the 55 set while muted, which goes out directly with
    // no restore step.
    EXPECT_EQ(sent, QList<double>({40, 0, 40, 0, 55}));
    sent.clear();
    // Only index 5 is sent to (70, 0, 70, 30); the call for the unknown index 9 sends nothing.
    for (const QList<QVariant> &call : inputs) {
        EXPECT_EQ(call.at(0).toUInt(), 5u);
        sent.append(call.at(1).toDouble());
    }
    EXPECT_EQ(sent, QList<double>({70, 0, 70, 30}));

    // Turning monitoring on is forwarded to the device manager once, carrying true.
    vm->setMicMonitoring(true);
    ASSERT_EQ(monitoring.size(), 1);
    EXPECT_TRUE(monitoring.at(0).at(0).toBool());
}

TEST_F(AudioVMTest, MasterMuteTakesOneInputPerTurnAndRestoresEach)
{
    make();
    for (uint index : {5u, 6u, 7u})
        connectDevice("S" + std::to_string(index), index);
    ASSERT_EQ(vm->inputDeviceList().size(), 3);
    // Each input gets a different setting (volume, mode, delay) so the restore can be checked per
    // input.
    vm->on_InputValudChanged(5, 70);
    input(6)->setMode(MicPickupMode::Pickup);
    input(7)->setDelay(0.5);
    // Saves from the setup are settled first, so exactly one more write can be expected after the
    // mute and restore.
    const int before = settledWrites();
    QSignalSpy volumes(avDevices(), &AvDeviceManager::setInputVolumePercentSig);
    QSignalSpy modes(vm.get(), &AudioVM::micModeChanged);
    const QList<AudioInputItem *> items = vm->inputDeviceList();
    const auto applied = [&] {
        int n = 0;
        for (const AudioInputItem *item : items)
            n += item->masterApplied ? 1 : 0;
        return n;
    };

    // Nothing changes at once: each posted-event pass below mutes one more input, one per turn.
    vm->on_MasterMuteChanged(true);
    EXPECT_EQ(applied(), 0);
    for (int turn = 1; turn <= 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(applied(), turn);
        // While the master mute is on, changes to index 7 are refused with a warning: two per
        // turn, six over three turns.
        vm->on_InputValudChanged(7, 20);
        vm->on_InputMuteChanged(7, true);
    }
    for (const AudioInputItem *item : items) {
        EXPECT_EQ(item->value(), 0);
        EXPECT_EQ(item->mode(), MicPickupMode::Mute);
    }
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("ignored: master mute is on, micIndex = 7")), 6);
    // One volume send (0) and one mode signal per muted input.
    EXPECT_EQ(volumes.size(), 3);
    EXPECT_EQ(modes.size(), 3);

    // Unmuting works through the inputs one per turn too, so the applied count falls 2, 1, 0.
    vm->on_MasterMuteChanged(false);
    for (int turn = 1; turn <= 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(applied(), 3 - turn);
    }
    // Each input gets back its own setting: 5 its 70, 6 Pickup, and 7 the defaults 100 and
    // PickupWithVideo; its delay 0.5 was never touched.
    EXPECT_EQ(input(5)->value(), 70);
    EXPECT_EQ(input(6)->mode(), MicPickupMode::Pickup);
    EXPECT_EQ(input(7)->value(), 100);
    EXPECT_EQ(input(7)->mode(), MicPickupMode::PickupWithVideo);
    EXPECT_DOUBLE_EQ(input(7)->delay(), 0.5);
    // Three more volume sends, one per restored input, the last of them 100.
    EXPECT_EQ(volumes.size(), 6);
    EXPECT_EQ(volumes.last().at(1).toDouble(), 100.0);
    // The whole mute and restore round writes the file once, with masterMute false.
    expectWrites(before + 1);
    EXPECT_FALSE(storedObject().value("masterMute").toBool());
}

// --- inputs ------------------------------------------------------------------------

TEST_F(AudioVMTest, OtherMakersMicrophonesComeAndGoWithTheirSettings)
{
    // The headset, on sound card 20, is present before the view model is made.
    plugHeadset("1-5", 20, "USB Headset");
    make();
    startUsb(0);
    // The USB scan starts after make(), so the input arrives through the device-list change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->inputDeviceList().size() == 1; }, kWaitMs));
    AudioInputItem *headset = vm->inputDeviceList().at(0);
    EXPECT_TRUE(headset->is3rdDevice());
    // Another maker's microphone starts muted at volume 100.
    EXPECT_EQ(headset->mode(), MicPickupMode::Mute);
    EXPECT_EQ(headset->value(), 100);
    EXPECT_TRUE(headset->isUSB());
    const QString name = headset->name();
    EXPECT_FALSE(name.isEmpty());
    // Set to 40 so the later replug can show whether the setting survived.
    vm->on_InputValudChanged(headset->micIndex(), 40);

    // A second microphone of the same name is the same input.
    plugHeadset("1-6", 21, "USB Headset");
    // The spy is made before the refresh so the list signal cannot be missed; sendPostedEvents
    // lets the view model handle it.
    QSignalSpy lists(usb, &UsbDeviceManager::micDeviceListChanged);
    ASSERT_TRUE(usb->reqRefreshDevices());
    ASSERT_TRUE(lists.wait(kWaitMs));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(names(vm->inputDeviceList()), QStringList({name}));

    bus().tree.removeUsbDevice("1-5");
    bus().tree.removeUsbDevice("1-6");
    ASSERT_TRUE(usb->reqRefreshDevices());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->inputDeviceList().isEmpty(); }, kWaitMs));

    // Plugged in again, it starts over.
    plugHeadset("1-5", 20, "USB Headset");
    ASSERT_TRUE(usb->reqRefreshDevices());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->inputDeviceList().size() == 1; }, kWaitMs));
    EXPECT_EQ(vm->inputDeviceList().at(0)->value(), 100);
}

TEST_F(AudioVMTest, RegistryDevicesKeepTheirSettingsAcrossIndexesAndLeaveWithTheirDevice)
{
    make();
    // A registry camera connected over USB at capture index 5.
    const QString key = connectDevice("A1", 5);
    AudioInputItem *item = input(5);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->deviceKey(), key);
    EXPECT_TRUE(item->isUSB());
    EXPECT_TRUE(item->isShow());
    EXPECT_FALSE(item->is3rdDevice());
    item->setMode(MicPickupMode::Pickup);
    item->setDelay(0.25);
    vm->on_InputValudChanged(5, 60);

    QSignalSpy volumes(avDevices(), &AvDeviceManager::setInputVolumePercentSig);
    QSignalSpy delays(avDevices(), &AvDeviceManager::setAudioDelaySig);
    QSignalSpy modes(vm.get(), &AudioVM::micModeChanged);
    const uint netIndex = 0x80000003u;
    // Reconnecting the same key over Wi-Fi at another index moves the same item there and resends
    // its volume, delay and mode to the new index, each exactly once.
    connectDevice("A1", netIndex, ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(item->micIndex(), netIndex);
    EXPECT_FALSE(item->isUSB());
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes.at(0), QList<QVariant>({netIndex, 60.0}));
    ASSERT_EQ(delays.size(), 1);
    EXPECT_EQ(delays.at(0), QList<QVariant>({netIndex, 0.25}));
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes.at(0).at(0).toUInt(), netIndex);
    EXPECT_EQ(modes.at(0).at(1).value<MicPickupMode>(), MicPickupMode::Pickup);

    // A network capturer of an index the network layer does not know.
    const QList<AudioInputItem *> before = vm->inputDeviceList();
    // 0x80000007 appears in decimal, as 2147483655, in the warning; the list must stay as it was.
    emit avDevices()->startVideoCapturerDone(true, 0x80000007u);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("AudioVM: Net device not found for index: 2147483655")), 1);
    EXPECT_EQ(vm->inputDeviceList(), before);

    // Disconnecting the device in the registry removes its input from the list.
    registry().updateDeviceConnectedType(key, ConnectedType::NOT_CONNECTED, 0);
    EXPECT_TRUE(vm->inputDeviceList().isEmpty());
}

// --- the media side --------------------------------------------------------------

TEST_F(AudioVMTest, TheSpeakerVolumeItStartsWithReachesTheMediaSideOnce)
{
    struct Case
    {
        const char *what;
        std::optional<QByteArray> file;
        double sent;
    };
    // The starting volume goes out once: the stored 35, or 100 with no file.
    const Case cases[] = {
        {"stored", R"({"outputSoundValue": 35})", 35.0},
        {"no file", std::nullopt, 100.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(audioFile());
        if (c.file)
            writeAudioFile(*c.file);
        QSignalSpy output(avDevices(), &AvDeviceManager::setOutputVolumePercentSig);
        make();
        ASSERT_EQ(output.size(), 1);
        EXPECT_EQ(output.at(0).at(0).toDouble(), c.sent);
        vm.reset();
    }
}

TEST_F(AudioVMTest, ModeChangesReachTheManagerOnceAndItReadsTheModesBack)
{
    make();
    connectDevice("A1", 5);
    AudioInputItem *early = input(5);
    ASSERT_NE(early, nullptr);
    connectDevice("B1", 6);
    AudioInputItem *late = input(6);
    ASSERT_NE(late, nullptr);
    early->setMode(MicPickupMode::Pickup);
    late->setMode(MicPickupMode::Mute);
    // The mode changes are posted, so they are delivered here; each is logged once with its number
    // (Pickup 1, Mute 2).
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("onMicModeChanged micIndex: 5 mode: 1")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("onMicModeChanged micIndex: 6 mode: 2")), 1);

    EXPECT_EQ(avDevices()->getMicMode(5), MicPickupMode::Pickup);
    EXPECT_EQ(avDevices()->getMicMode(6), MicPickupMode::Mute);
    // An index the manager never saw answers nullopt and logs one warning.
    EXPECT_EQ(avDevices()->getMicMode(9), std::nullopt);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("getMicMode: micIndex not found: 9")), 1);
}

TEST_F(AudioVMTest, LookupsAnswerFromAnyThreadWhileTheListChanges)
{
    make();
    // An index with no listed input answers the defaults 100 and 0.0.
    EXPECT_EQ(vm->inputValueByIndex(5), 100);
    EXPECT_EQ(vm->inputDelayByIndex(5), 0.0);

    // Each index has one volume and one delay while it is listed.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    AudioVM *model = vm.get();
    // Reads indexes 5 to 8 while the main thread adds and removes them. Each answer must be either
    // the default or that index's own setting, e.g. index 6 gives 100 or 60, and 0.0 or 0.06; any
    // other pair counts as wrong.
    std::thread reader([&] {
        while (!stop) {
            for (uint index = 5; index <= 8; ++index) {
                const int value = model->inputValueByIndex(index);
                const double delay = model->inputDelayByIndex(index);
                if (value != 100 && value != int(index) * 10)
                    ++wrong;
                if (delay != 0.0 && delay != index / 100.0)
                    ++wrong;
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        for (uint index = 5; index <= 8; ++index) {
            connectDevice("R" + std::to_string(index), index);
            vm->on_InputValudChanged(index, int(index) * 10);
            input(index)->setDelay(index / 100.0);
        }
        for (uint index = 5; index <= 8; ++index)
            registry().updateDeviceConnectedType(usbKey(kCameraType, "R" + std::to_string(index)),
                                                 ConnectedType::NOT_CONNECTED, 0);
        // Runs pending deferred deletions each round, so an item dropped with deleteLater is
        // destroyed while the reader is still querying.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);

    // The media controller opens a microphone with the listed volume and delay.
    connectDevice("R5", 5);
    vm->on_InputValudChanged(5, 40);
    input(5)->setDelay(0.25);
    // FFmpeg is set up so that the lavfi source below can be opened.
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    VXMediaController *controller = VXMediaController::getInstance();
    // Every capture lookup returns a lavfi sine source, so no real microphone is needed.
    controller->setCaptureDeviceLookup([](uint, VXMediaController::CaptureKind) {
        return QStringLiteral("lavfi:sine=frequency=1000:sample_rate=48000");
    });
    // A controller that an earlier test shut down runs nothing queued.
    ASSERT_TRUE(controller->thread()->isRunning()) << "the media controller was shut down before this test";
    controller->startAudioCapturer(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->hasAudioCapturer(5); }, kWaitMs));
    // Read on the controller's thread, where the capturer lives.
    auto context = std::make_shared<std::optional<std::shared_ptr<MicContext>>>();
    QMetaObject::invokeMethod(controller, [controller, context] {
        AudioCapturer *capturer = controller->audioCapturer(5);
        *context = capturer ? capturer->getContext() : nullptr;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->has_value(); }, kWaitMs));
    const std::shared_ptr<MicContext> opened = **context;
    ASSERT_TRUE(opened);
    // The listed 40 percent opens as volume 0.4, and the 0.25 s delay as 250 ms.
    EXPECT_DOUBLE_EQ(opened->volume, 0.4);
    EXPECT_EQ(opened->delayMs, 250);
}
