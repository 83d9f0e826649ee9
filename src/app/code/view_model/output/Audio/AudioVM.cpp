/*
 * Holds the audio settings shown in the UI and keeps them on disk. These settings cover the
 * speakers, the inputs of registry video devices, network devices and other makers' microphones,
 * and a master mute. Each change schedules a debounced write of Audio.json. Speaker enumeration
 * runs once synchronously at start. After that, every Qt or sound-server event restarts a
 * single-shot timer, and the enumeration runs on a blocking pool thread; its result is queued back
 * to the GUI thread. Input changes rebuild a mutex-guarded InputSettings snapshot, which the media
 * controller reads from its own thread. Master mute is applied to one input per event-loop turn.
 */
#include "AudioVM.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/ChangeNotify.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/view_model/global/ListItemConfig.h"
#include "app/code/view_model/output/Audio/AudioOutputWatch.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Translation context used by translated(). It must match the context of the QT_TRANSLATE_NOOP
// markers below, or the keys come back untranslated.
const char *const kContext = "TAVROSTUDIO";
const char *const kFileName = "Audio.json";
// Prefix of the speaker entry that follows the system default. The full label carries the
// default's description, such as "Follow System(Speakers)", so matching goes by prefix.
const QString kFollowSystem = QStringLiteral("Follow System");

// These are marked for extraction only. translated() resolves them each time the options are
// built, so a language change can rebuild the labels.
const char *const kOutputKey = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Output");
const char *const kInputKey = QT_TRANSLATE_NOOP("TAVROSTUDIO", "Input");

// Pairs a pickup mode with its translation key. The cascader list takes this order and stores
// int(mode) as each entry's value.
struct ModeOption
{
    MicPickupMode mode;
    const char *key;
};
const ModeOption kModeOptions[] = {
    {MicPickupMode::PickupWithVideo, QT_TRANSLATE_NOOP("TAVROSTUDIO", "PickupWithVideoMode")},
    {MicPickupMode::Pickup, QT_TRANSLATE_NOOP("TAVROSTUDIO", "PickupMode")},
    {MicPickupMode::Mute, QT_TRANSLATE_NOOP("TAVROSTUDIO", "MuteMode")},
};

// An enumeration on the pool thread slower than this is logged as a warning.
constexpr qint64 kSlowEnumMs = 100;
// Threshold in ms for the slow-call guard around applyOutputDeviceList.
constexpr qint64 kSlowApplyMs = 50;

QString translated(const char *key)
{
    return QCoreApplication::translate(kContext, key);
}

// Guards installedQuery(), which setOutputDeviceQuery writes and pool-thread enumerations read.
std::mutex &queryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Optional replacement for the QMediaDevices enumeration; it is empty until setOutputDeviceQuery
// installs one.
AudioVM::OutputDeviceQuery &installedQuery()
{
    static AudioVM::OutputDeviceQuery query;
    return query;
}

// `defaultId`: the sound server's default output as the output watch knows
// it, which Qt's own default may lag behind; empty: Qt's.
AudioVM::OutputDevices queryOutputDevices(const QByteArray &defaultId)
{
    // The query is copied under the lock and called outside it. A slow query therefore never
    // blocks setOutputDeviceQuery or another enumeration.
    AudioVM::OutputDeviceQuery query;
    {
        std::lock_guard lock(queryMutex());
        query = installedQuery();
    }
    // An installed query's result is returned as is; defaultId is not applied to it.
    if (query)
        return query();
    // Qt's default comes first, and a listed device whose id equals defaultId replaces it. For
    // example, if the watch reports id B while Qt still says A, the default becomes the listed B
    // device. With no match, or an empty id, Qt's default stays.
    AudioVM::OutputDevices found{QMediaDevices::defaultAudioOutput(), QMediaDevices::audioOutputs()};
    for (const QAudioDevice &device : std::as_const(found.devices)) {
        if (!defaultId.isEmpty() && device.id() == defaultId)
            found.defaultDevice = device;
    }
    return found;
}

// Matches any label built in applyOutputDeviceList, whatever default description it carries. A
// saved "Follow System(...)" label therefore still counts as following after the default changes.
bool isFollowLabel(const QString &label)
{
    return label.startsWith(kFollowSystem, Qt::CaseSensitive);
}

} // namespace

// Index, volume and delay of every input in list order, for the media
// controller's thread. Rebuilt on the GUI thread at every change; the
// lookups never touch the inputs themselves.
struct AudioVM::InputSettings
{
    // One input's values, copied so lookups never touch the AudioInputItem.
    struct Entry
    {
        uint micIndex;
        int value;
        double delay;
    };

    // The whole list is swapped under the lock, so a reader sees either the old list or the new
    // one, never a mix.
    void replace(QList<Entry> entries)
    {
        std::lock_guard lock(mutex);
        this->entries = std::move(entries);
    }

    // Linear search in which the first entry with that index wins. A copy is returned so the
    // caller holds no lock.
    std::optional<Entry> find(uint micIndex) const
    {
        std::lock_guard lock(mutex);
        for (const Entry &entry : entries) {
            if (entry.micIndex == micIndex)
                return entry;
        }
        return std::nullopt;
    }

    mutable std::mutex mutex;
    QList<Entry> entries;
};

namespace {

// Written by getInstance and read by existingInstance; the release/acquire pair publishes the
// finished object to other threads.
std::atomic<AudioVM *> programModel{nullptr};

} // namespace

// Function-local static: the first call constructs the model, and every call records its address.
AudioVM *AudioVM::getInstance()
{
    static AudioVM instance;
    programModel.store(&instance, std::memory_order_release);
    return &instance;
}

// Returns null until getInstance has run once. It never creates the model.
AudioVM *AudioVM::existingInstance()
{
    return programModel.load(std::memory_order_acquire);
}

void AudioVM::flushPendingSave()
{
    saveDebouncer_->flush();
}

// Takes effect for the next enumeration; one already running keeps the query it copied.
void AudioVM::setOutputDeviceQuery(OutputDeviceQuery query)
{
    std::lock_guard lock(queryMutex());
    installedQuery() = std::move(query);
}

// The debouncer calls writeJson after kSaveDelayMs, and each trigger() restarts the wait. The
// snapshot is shared so the media controller's lookup can hold it on its own.
AudioVM::AudioVM()
    : saveDebouncer_(new Debouncer(kSaveDelayMs, [this] { writeJson(); }, this))
    , inputSettings_(std::make_shared<InputSettings>())
{
    // A save still waiting when the model goes is dropped: the inputs it
    // would write are being torn down.
    saveDebouncer_->setFlushOnDestroy(false);
    // Registered so these types can cross queued connections and the meta-object system.
    qRegisterMetaType<MicPickupMode>("MicPickupMode");
    qRegisterMetaType<QList<AudioInputItem *>>("QList<AudioInputItem*>");
    // The media controller's copy follows every change of the list.
    connect(this, &AudioVM::inputDeviceListChanged, this, &AudioVM::refreshInputSettings);

    // cleanPath collapses doubled separators in case the config path already ends in a slash.
    fileStorePath_ = QDir::cleanPath(FileStoreManager::getConfigPath() + QLatin1Char('/') + QLatin1String(kFileName));
    qInfo().noquote() << "fileStorePath_ =" << fileStorePath_;
    // Reading emits property signals, but the output volume handler is connected later. That is
    // why the level is pushed explicitly further down.
    readJson();

    // One single-shot timer serves both Qt's event and the sound server's. Each event restarts it,
    // so a burst yields one enumeration kOutputEnumDelayMs after the last event.
    outputEnumTimer_ = new QTimer(this);
    outputEnumTimer_->setSingleShot(true);
    outputEnumTimer_->setInterval(kOutputEnumDelayMs);
    connect(outputEnumTimer_, &QTimer::timeout, this, &AudioVM::startOutputDeviceEnumAsync);
    connect(&mediaDevices_, &QMediaDevices::audioOutputsChanged, this, &AudioVM::on_outputDeviceListChanged);
    // Qt's watcher stays silent on this system: the sound server's events
    // start the same enumeration.
    outputWatch_ = new AudioOutputWatch(this);
    connect(outputWatch_, &AudioOutputWatch::changed, this, &AudioVM::on_outputDeviceListChanged);

    // Any type or state change in the registry rebuilds the input list from the currently
    // connected devices.
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    connect(registry, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this,
            &AudioVM::on_DeviceConnectedTypeChanged);
    connect(registry, &VideoDeviceManage::sigDeviceConnectedStaChanged, this, &AudioVM::on_DeviceConnectedStaChanged);

    // Options are built from translation keys; retranslateOptions rebuilds them when the language
    // changes.
    buildInputOutModeOpt();
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &AudioVM::retranslateOptions);

    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::micDeviceListChanged, this, &AudioVM::on_micDeviceListChanged);
    // The single-shot connection is dropped after the first emission; later changes arrive through
    // micDeviceListChanged.
    connect(usb, &UsbDeviceManager::firstMicEnumDone, this, &AudioVM::on_firstMicEnumDone, Qt::SingleShotConnection);

    // The first enumeration blocks on the GUI thread, so the list and selection exist before the
    // UI shows them. Later enumerations go to the pool.
    refreshOutputDevicesSync();

    AvDeviceManager *avDevices = AvDeviceManager::getInstance();
    connect(this, &AudioVM::micMonitoringChanged, avDevices, &AvDeviceManager::enableMonitoring);
    // Every level change, including the 0 set by on_OutputMuteChanged, reaches the mix and
    // schedules a save.
    connect(this, &AudioVM::outputSoundValueChanged, this, [this](int value) {
        AvDeviceManager::getInstance()->setOutputVolumePercent(double(value));
        qInfo().noquote() << QStringLiteral("output value:%1").arg(value);
        saveDebouncer_->trigger();
    });
    // The file was read before the handler above existed: the mix would
    // otherwise keep its own level until the user moves the slider.
    qInfo().noquote() << QStringLiteral("output value at start:%1").arg(outputSoundValue_);
    avDevices->setOutputVolumePercent(double(outputSoundValue_));
    connect(this, &AudioVM::outputDeviceSelectChanged, this, &AudioVM::onSpeakerSelected);
    // Made here rather than by the manager: the manager exists first at
    // start-up, and making this model from its constructor would re-enter
    // the manager's own static initialisation.
    connect(this, &AudioVM::micModeChanged, avDevices, &AvDeviceManager::onMicModeChanged);
    // The QPointer makes the lookup return an empty list once the model is gone, instead of
    // touching a dead object.
    avDevices->setMicModeListLookup([model = QPointer<AudioVM>(this)] {
        QList<AvDeviceManager::MicModeEntry> entries;
        if (!model)
            return entries;
        const QList<AudioInputItem *> inputs = model->inputDeviceList();
        for (const AudioInputItem *input : inputs)
            entries.append({input->micIndex(), input->mode()});
        return entries;
    });
    // The lambda captures the shared snapshot, not this, so it stays valid as long as the
    // controller keeps it. An unknown index yields a default AudioInputSetting.
    VXMediaController::getInstance()->setAudioInputLookup([settings = inputSettings_](uint micIndex) {
        const std::optional<InputSettings::Entry> entry = settings->find(micIndex);
        if (!entry)
            return VXMediaController::AudioInputSetting{};
        return VXMediaController::AudioInputSetting{double(entry->value), entry->delay};
    });

    buildInputCascaderList();

    // Connected one event-loop turn later. Capturer completions signalled before then are not seen
    // here.
    QTimer::singleShot(0, this, [this] {
        AvDeviceManager *manager = AvDeviceManager::getInstance();
        connect(manager, &AvDeviceManager::startVideoCapturerDone, this, &AudioVM::on_startVideoCapturerDone);
        connect(manager, &AvDeviceManager::stopVideoCapturerDone, this, &AudioVM::on_stopVideoCapturerDone);
    });

    // The saved speaker is announced once the application runs.
    QTimer::singleShot(0, this, [this] {
        qInfo().noquote() << "Speaker init sync on startup:" << outputDeviceSelect_;
        emit outputDeviceSelectChanged(outputDeviceSelect_);
    });
}

// The debouncer is deleted before the lists, with flush-on-destroy off, so no save runs over
// half-deleted inputs. The snapshot is emptied so the controller's lookup falls back to defaults.
AudioVM::~AudioVM()
{
    // The debouncer goes first, without running its save.
    delete saveDebouncer_;
    saveDebouncer_ = nullptr;
    inputSettings_->replace({});
    qDeleteAll(inputDeviceList_);
    qDeleteAll(inputOutModeOpt_);
    qDeleteAll(outputDeviceList_);
    qDeleteAll(inputCascaderList_);
}

// --- properties -----------------------------------------------------------

void AudioVM::setInputOutModeOpt(const QList<ListItemConfig *> &value)
{
    assignAndNotify(this, inputOutModeOpt_, value, &AudioVM::inputOutModeOptChanged);
}

void AudioVM::setIsOutputMode(bool value)
{
    assignAndNotify(this, isOutputMode_, value, &AudioVM::isOutputModeChanged);
}

void AudioVM::setMicMonitoring(bool value)
{
    assignAndNotify(this, micMonitoring_, value, &AudioVM::micMonitoringChanged);
}

void AudioVM::setOutputDeviceList(const QList<ListItemConfig *> &value)
{
    assignAndNotify(this, outputDeviceList_, value, &AudioVM::outputDeviceListChanged);
}

void AudioVM::setOutputDeviceSelect(const QString &value)
{
    assignAndNotify(this, outputDeviceSelect_, value, &AudioVM::outputDeviceSelectChanged);
}

void AudioVM::setOutputSoundValue(int value)
{
    assignAndNotify(this, outputSoundValue_, value, &AudioVM::outputSoundValueChanged);
}

void AudioVM::setOutputMuteStoreValue(int value)
{
    assignAndNotify(this, outputMuteStoreValue_, value, &AudioVM::outputMuteStoreValueChanged);
}

void AudioVM::setOutputMute(bool value)
{
    assignAndNotify(this, outputMute_, value, &AudioVM::outputMuteChanged);
}

void AudioVM::setInputDeviceList(const QList<AudioInputItem *> &value)
{
    assignAndNotify(this, inputDeviceList_, value, &AudioVM::inputDeviceListChanged);
}

void AudioVM::setInputCascaderList(const QList<ListItemConfig *> &value)
{
    assignAndNotify(this, inputCascaderList_, value, &AudioVM::inputCascaderListChanged);
}

void AudioVM::setMasterMute(bool value)
{
    assignAndNotify(this, masterMute_, value, &AudioVM::masterMuteChanged);
}

// --- lookups for the media side ---------------------------------------------

int AudioVM::inputValueByIndex(uint micIndex) const
{
    const std::optional<InputSettings::Entry> entry = inputSettings_->find(micIndex);
    // An index with no input reads as full level 100. A missing delay reads as 0.0 below.
    return entry ? entry->value : 100;
}

double AudioVM::inputDelayByIndex(uint micIndex) const
{
    const std::optional<InputSettings::Entry> entry = inputSettings_->find(micIndex);
    return entry ? entry->delay : 0.0;
}

// Rebuilds entries from every input, not just the one that changed. It runs on list changes and on
// each value, delay or index change.
void AudioVM::refreshInputSettings()
{
    QList<InputSettings::Entry> entries;
    entries.reserve(inputDeviceList_.size());
    for (const AudioInputItem *input : std::as_const(inputDeviceList_))
        entries.append({input->micIndex(), input->value(), input->delay()});
    inputSettings_->replace(std::move(entries));
}

// --- option lists -----------------------------------------------------------

void AudioVM::replaceOptions(QList<ListItemConfig *> &held, const QList<ListItemConfig *> &options,
                             void (AudioVM::*changed)(QList<ListItemConfig *>))
{
    // Swap, emit the new list, then deleteLater the old items. Views still bound to the old items
    // can touch them until control returns to the event loop.
    const QList<ListItemConfig *> old = std::exchange(held, options);
    emit(this->*changed)(held);
    for (ListItemConfig *option : old)
        option->deleteLater();
}

void AudioVM::buildInputOutModeOpt()
{
    replaceOptions(inputOutModeOpt_,
                   {new ListItemConfig(true, translated(kOutputKey)), new ListItemConfig(false, translated(kInputKey))},
                   &AudioVM::inputOutModeOptChanged);
}

void AudioVM::buildInputCascaderList()
{
    QList<ListItemConfig *> options;
    for (const ModeOption &option : kModeOptions)
        options.append(new ListItemConfig(int(option.mode), translated(option.key)));
    replaceOptions(inputCascaderList_, options, &AudioVM::inputCascaderListChanged);
}

// Both lists are rebuilt from their keys in the current language; the old items are deleted later
// by replaceOptions.
void AudioVM::retranslateOptions()
{
    buildInputOutModeOpt();
    buildInputCascaderList();
}

// --- Audio.json -------------------------------------------------------------

void AudioVM::readJson()
{
    // A missing or unopenable file leaves the defaults. Show flags and the list signal still run,
    // so the UI gets a consistent list.
    QFile file(fileStorePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Coundn't open json file." << fileStorePath_;
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A parse failure gives a null document, which is not an object, so the defaults stay.
        if (document.isObject())
            Value2Json(document.object());
        else
            qWarning().noquote() << "doc is not a json file." << QString::fromUtf8(document.toJson());
        file.close();
    }
    qInfo() << "read json finish.";
    refreshInputShowFlags();
    emit inputDeviceListChanged(inputDeviceList_);
}

void AudioVM::Value2Json(const QJsonObject &object)
{
    // Master mute is read first so that each input read below can be checked against it.
    const QJsonValue master = object.value(QLatin1String("masterMute"));
    if (master.isBool())
        setMasterMute(master.toBool());

    const QJsonValue inputs = object.value(QLatin1String("inputArray"));
    if (inputs.isArray()) {
        qInfo() << "clear before read json file";
        // Existing inputs are disconnected and deleted later before the saved ones replace them.
        // Without an "inputArray" key, the current list stays.
        for (AudioInputItem *input : std::as_const(inputDeviceList_))
            removeInput(input);
        inputDeviceList_.clear();
        for (const QJsonValue &element : inputs.toArray()) {
            auto *input = new AudioInputItem;
            input->fromJson(element.toObject());
            // Hidden until refreshInputShowFlags finds its device key among the registry's
            // connected devices.
            input->setIsShow(false);
            // If the file says master mute is on but an input is not muted, the input's value and
            // mode are stored and it is muted, so turning master mute off restores them.
            if (masterMute_ && input->mode() != MicPickupMode::Mute) {
                qWarning().noquote() << "master mute inconsistency fixed:" << input->toString();
                applyMasterMuteToItem(input);
            }
            // Marks the input as already matching the master state, so applyMasterMuteStep skips
            // it.
            input->masterApplied = masterMute_;
            connectInputItem(input, true);
            inputDeviceList_.append(input);
        }
    }

    const QJsonValue select = object.value(QLatin1String("outputSelect"));
    if (select.isString())
        setOutputDeviceSelect(select.toString());
    const QJsonValue sound = object.value(QLatin1String("outputSoundValue"));
    // JSON numbers are doubles and are truncated to int: 42.7 becomes 42.
    if (sound.isDouble())
        setOutputSoundValue(int(sound.toDouble()));
    const QJsonValue store = object.value(QLatin1String("outputMuteStoreValue"));
    if (store.isDouble())
        setOutputMuteStoreValue(int(store.toDouble()));
    const QJsonValue mute = object.value(QLatin1String("outputMute"));
    if (mute.isBool())
        setOutputMute(mute.toBool());
}

void AudioVM::writeJson()
{
    // A file this model could not read is kept aside as "Audio.json.bad"
    // rather than replaced.
    if (!FileStoreManager::setAsideUnreadableJsonFile(fileStorePath_)) {
        qWarning().noquote() << "Coundn't open json file." << fileStorePath_;
        return;
    }
    qInfo() << "write to json file.";
    QJsonArray inputs;
    for (const AudioInputItem *input : std::as_const(inputDeviceList_))
        inputs.append(input->toJson());
    // Keys mirror those read by Value2Json, so a written file reads back to the same state.
    QJsonObject object;
    object.insert(QLatin1String("inputArray"), inputs);
    object.insert(QLatin1String("outputSelect"), outputDeviceSelect_);
    object.insert(QLatin1String("outputSoundValue"), outputSoundValue_);
    object.insert(QLatin1String("outputMuteStoreValue"), outputMuteStoreValue_);
    object.insert(QLatin1String("outputMute"), outputMute_);
    object.insert(QLatin1String("masterMute"), masterMute_);
    if (!FileStoreManager::writeJsonDocumentToFile(fileStorePath_, QJsonDocument(object)))
        qWarning().noquote() << "Coundn't open json file." << fileStorePath_;
}

// --- speakers ---------------------------------------------------------------

void AudioVM::refreshOutputDevicesSync()
{
    VXElapsedTimer timer;
    timer.start();
    // Uses the sound server's default id so the follow entry names the real current default.
    const OutputDevices found = queryOutputDevices(outputWatch_->defaultOutputId());
    qInfo().noquote() << "[耗时] AudioVM::refreshOutputDevicesSync | 启动时枚举扬声器 =>" << timer.elapsed()
                      << "ms, count:" << found.devices.size();
    applyOutputDeviceList(found.defaultDevice, found.devices);
}

void AudioVM::on_outputDeviceListChanged()
{
    // Restarting a running single-shot timer pushes the enumeration back to kOutputEnumDelayMs
    // after this event.
    outputEnumTimer_->start();
}

// At most one enumeration runs at a time. Requests during a run set one pending flag, and any
// number of them collapse into a single rerun from applyOutputDeviceList.
void AudioVM::startOutputDeviceEnumAsync()
{
    if (outputEnumRunning_) {
        outputEnumPending_ = true;
        return;
    }
    outputEnumRunning_ = true;
    runOutputEnumeration();
}

// The worker captures only a QPointer and the default id. The result is posted with a queued call
// to the application object, so applyOutputDeviceList runs on the GUI thread, and only while the
// model still exists.
void AudioVM::runOutputEnumeration()
{
    // The pointer is only looked at on the GUI thread, where the model goes.
    (void)QtConcurrent::run(&blockingTaskPool(), withThreadSignalStack([model = QPointer<AudioVM>(this),
                                                            defaultId = outputWatch_->defaultOutputId()] {
        VXElapsedTimer timer;
        timer.start();
        OutputDevices found = queryOutputDevices(defaultId);
        const qint64 elapsed = timer.elapsed();
        const char *const tag = "[耗时] AudioVM::startOutputDeviceEnumAsync | 工作线程枚举扬声器 =>";
        if (elapsed < kSlowEnumMs)
            qInfo().noquote() << tag << elapsed << "ms, count:" << found.devices.size();
        else
            qWarning().noquote() << tag << elapsed << "ms（已移出 GUI 线程）, count:" << found.devices.size();
        // Without an application object, the result is dropped.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [model, found = std::move(found)] {
                if (model)
                    model->applyOutputDeviceList(found.defaultDevice, found.devices);
            },
            Qt::QueuedConnection);
    }));
}

// Keeps the raw devices for resolveOutputDevice and builds the labels: the follow entry first,
// then one per device description. The selection is settled before the list signal goes out.
void AudioVM::applyOutputDeviceList(const QAudioDevice &defaultDevice, const QList<QAudioDevice> &devices)
{
    VXSlowCallGuard guard("AudioVM::applyOutputDeviceList", kSlowApplyMs);
    defaultOutputDevice_ = defaultDevice;
    outputDevices_ = devices;
    const QString previous = outputDeviceSelect_;

    const QString followLabel = QStringLiteral("Follow System(%1)").arg(defaultDevice.description());
    QList<ListItemConfig *> list;
    auto *follow = new ListItemConfig;
    follow->setLabel(followLabel);
    list.append(follow);

    bool found = false;
    // A follow selection is relabelled with the current default. For example, "Follow System(A)"
    // becomes "Follow System(B)" when the default moves to B. The setter's signal then lets
    // onSpeakerSelected switch the speaker.
    if (isFollowLabel(previous)) {
        setOutputDeviceSelect(followLabel);
        found = true;
    }
    for (const QAudioDevice &device : devices) {
        qInfo().noquote() << "Output Device:" << device.description();
        auto *entry = new ListItemConfig;
        entry->setLabel(device.description());
        list.append(entry);
        // A selection matches by description. A saved device missing from the new list falls back
        // to the follow entry.
        if (!found && device.description() == previous)
            found = true;
    }
    if (!found) {
        qInfo().noquote() << "Previous selected device not found, fallback to default:" << followLabel;
        setOutputDeviceSelect(followLabel);
    }

    replaceOptions(outputDeviceList_, list, &AudioVM::outputDeviceListChanged);

    // Cleared here on the GUI thread, so a pending rerun starts only after this result is applied.
    outputEnumRunning_ = false;
    if (outputEnumPending_) {
        outputEnumPending_ = false;
        outputEnumRunning_ = true;
        runOutputEnumeration();
    }
}

// A follow label gives the stored default; otherwise the first device with that description. An
// unknown label gives a null QAudioDevice.
QAudioDevice AudioVM::resolveOutputDevice(const QString &label) const
{
    if (isFollowLabel(label))
        return defaultOutputDevice_;
    for (const QAudioDevice &device : outputDevices_) {
        if (device.description() == label)
            return device;
    }
    return {};
}

// An unresolved label sends no speakerChanged, but the label itself is still saved.
void AudioVM::onSpeakerSelected(const QString &label)
{
    const QAudioDevice device = resolveOutputDevice(label);
    if (!device.isNull()) {
        qInfo().noquote() << "Speaker changed:" << device.description();
        emit VXGlobalSignalSlot::getInstance()->speakerChanged(device);
    }
    saveDebouncer_->trigger();
}

// Moving the slider ends an output mute and clears the level it had stored.
void AudioVM::on_OutputValudChanged(int value)
{
    setOutputSoundValue(value);
    setOutputMute(false);
    setOutputMuteStoreValue(0);
    saveDebouncer_->trigger();
}

// Example: at level 60, muting stores 60 and sets 0; unmuting sets the level back from the stored
// 60. The stored value is not reset on unmute.
void AudioVM::on_OutputMuteChanged(bool mute)
{
    setOutputMute(mute);
    qInfo().noquote() << QStringLiteral("mute:%1").arg(mute);
    if (mute) {
        setOutputMuteStoreValue(outputSoundValue_);
        setOutputSoundValue(0);
    } else {
        setOutputSoundValue(outputMuteStoreValue_);
    }
    saveDebouncer_->trigger();
}

// --- inputs of the registry's devices -------------------------------------------

void AudioVM::on_DeviceConnectedTypeChanged(QString, ConnectedType, ConnectedSta, uint)
{
    updateInputMicList();
}

void AudioVM::on_DeviceConnectedStaChanged(QString, ConnectedSta, ConnectedType, uint)
{
    updateInputMicList();
}

// Each connected registry device is matched to an input by device key. A new key creates an input;
// a known one has its fields updated. Inputs whose key is no longer connected are then removed,
// except other makers' microphones, which sync3rdPartyMics handles.
void AudioVM::updateInputMicList()
{
    const QList<VideoDeviceInfo> devices = VideoDeviceManage::getInstance()->getConnectedVideoDevices();
    QSet<QString> keys;
    for (const VideoDeviceInfo &device : devices) {
        const QString key = device.getDeviceKey();
        const uint index = uint(device.getDeviceIndex());
        keys.insert(key);
        qInfo().noquote() << "index = " << index << " key = " << key << " connect tpye = "
                          << int(device.getConnectedType()) << "connect status " << int(device.getConnectedSta());
        const auto found = std::find_if(inputDeviceList_.cbegin(), inputDeviceList_.cend(),
                                        [&key](const AudioInputItem *input) { return input->deviceKey() == key; });
        // Shared by new and existing inputs. Online means the Connected state, and USB means a USB
        // connection type.
        const auto describe = [&device, &key, index](AudioInputItem *input) {
            input->setMicIndex(index);
            input->setDeviceKey(key);
            input->setProductName(device.getProductName());
            input->setName(device.getProductName());
            input->setIsOnline(device.getConnectedSta() == ConnectedSta::Connected);
            input->setIsUSB(device.getConnectedType() == ConnectedType::USB_CONNECTED);
        };
        if (found == inputDeviceList_.cend()) {
            auto *input = new AudioInputItem;
            describe(input);
            connectInputItem(input, true);
            inputDeviceList_.append(input);
            // A new input joins an active master mute at once, with its own value and mode stored
            // for restore.
            if (masterMute_)
                applyMasterMuteToItem(input);
            refreshInputShowFlags();
            emit inputDeviceListChanged(inputDeviceList_);
        } else {
            AudioInputItem *input = *found;
            const uint previous = input->micIndex();
            describe(input);
            // A changed index re-emits mode, value and delay, so the handlers push them to the
            // device under its new index.
            if (index != previous)
                republishInput(input);
        }
        saveDebouncer_->trigger();
    }

    // The search restarts after each erase because erase invalidates the iterators; each pass
    // removes one input and emits the list.
    for (;;) {
        const auto gone = std::find_if(inputDeviceList_.cbegin(), inputDeviceList_.cend(),
                                       [&keys](const AudioInputItem *input) {
                                           return !input->is3rdDevice() && !keys.contains(input->deviceKey());
                                       });
        if (gone == inputDeviceList_.cend())
            break;
        AudioInputItem *input = *gone;
        inputDeviceList_.erase(gone);
        qInfo() << "remove mic" << input->micIndex();
        removeInput(input);
        refreshInputShowFlags();
        emit inputDeviceListChanged(inputDeviceList_);
        saveDebouncer_->trigger();
    }
}

// Applies to every input, whatever its kind: it is shown only when the registry lists its device
// key.
void AudioVM::refreshInputShowFlags()
{
    const QList<VideoDeviceInfo> devices = VideoDeviceManage::getInstance()->getConnectedVideoDevices();
    for (AudioInputItem *input : std::as_const(inputDeviceList_)) {
        const bool listed = std::any_of(devices.cbegin(), devices.cend(), [input](const VideoDeviceInfo &device) {
            return device.getDeviceKey() == input->deviceKey();
        });
        input->setIsShow(listed);
    }
}

void AudioVM::on_deviceAdd(VideoDeviceInfo device)
{
    qInfo().noquote() << "device = " << device.getDeviceKey();
    refreshInputShowFlags();
}

void AudioVM::on_deviceRemove(QString key)
{
    qInfo().noquote() << "key = " << key;
    refreshInputShowFlags();
}

// --- network inputs ----------------------------------------------------------

void AudioVM::on_startVideoCapturerDone(bool success, uint index)
{
    // Only successful starts of network devices count. After the list is updated, the input is
    // republished so the started capturer gets its mode, level and delay.
    if (!success || !NetDeviceManager::isNetDeviceIndex(index))
        return;
    if (!NetDeviceManager::getInstance()->getNetDevice(index)) {
        qWarning() << "AudioVM: Net device not found for index:" << index;
        return;
    }
    updateInputMicList();
    if (AudioInputItem *input = inputByIndex(index))
        republishInput(input);
}

void AudioVM::on_stopVideoCapturerDone(bool, uint index)
{
    if (NetDeviceManager::isNetDeviceIndex(index))
        updateInputMicList();
}

// --- other makers' microphones ---------------------------------------------------

void AudioVM::on_micDeviceListChanged()
{
    sync3rdPartyMics();
}

void AudioVM::on_firstMicEnumDone()
{
    sync3rdPartyMics();
}

// Other makers' microphones are matched by name. Removed ones go first, then new ones are added
// muted and moved indexes updated. The list signal and save happen once, at the end, and only if
// inputs were added or removed.
void AudioVM::sync3rdPartyMics()
{
    const QList<VXMicDevice> mics = UsbDeviceManager::getInstance()->getCommonMicDevices();
    QSet<QString> names;
    for (const VXMicDevice &mic : mics)
        names.insert(QString::fromStdString(mic.name));

    bool changed = false;
    for (;;) {
        const auto gone = std::find_if(inputDeviceList_.cbegin(), inputDeviceList_.cend(),
                                       [&names](const AudioInputItem *input) {
                                           return input->is3rdDevice() && !names.contains(input->name());
                                       });
        if (gone == inputDeviceList_.cend())
            break;
        AudioInputItem *input = *gone;
        qInfo().noquote() << "Remove uninstalled 3rd mic:" << input->name();
        inputDeviceList_.erase(gone);
        removeInput(input);
        changed = true;
    }

    for (const VXMicDevice &mic : mics) {
        const QString name = QString::fromStdString(mic.name);
        const auto found = std::find_if(inputDeviceList_.cbegin(), inputDeviceList_.cend(),
                                        [&name](const AudioInputItem *input) { return input->name() == name; });
        if (found == inputDeviceList_.cend()) {
            qInfo().noquote() << "add 3rd mic:" << mic.index << name;
            auto *input = new AudioInputItem;
            connectInputItem(input, true);
            input->setMicIndex(mic.index);
            input->setName(name);
            input->setIsShow(true);
            input->setIs3rdDevice(true);
            // Not heard until the user picks a mode.
            input->setMode(MicPickupMode::Mute);
            // Pushed here because the new input's valueChanged has not fired for this index.
            AvDeviceManager::getInstance()->setInputVolumePercent(mic.index, double(input->value()));
            input->setIsUSB(true);
            inputDeviceList_.append(input);
            if (masterMute_)
                applyMasterMuteToItem(input);
            changed = true;
        } else if ((*found)->micIndex() != mic.index) {
            AudioInputItem *input = *found;
            qInfo() << "update 3rd mic index:" << input->micIndex() << "->" << mic.index;
            input->setMicIndex(mic.index);
            republishInput(input);
        }
    }

    if (changed) {
        refreshInputShowFlags();
        emit inputDeviceListChanged(inputDeviceList_);
        saveDebouncer_->trigger();
    }
}

// --- one input ----------------------------------------------------------------

AudioInputItem *AudioVM::inputByIndex(uint micIndex) const
{
    for (AudioInputItem *input : inputDeviceList_) {
        if (input->micIndex() == micIndex)
            return input;
    }
    return nullptr;
}

// Ignores signals from items no longer listed, such as removed ones awaiting deletion. It also
// returns null when called directly or when the sender is not an AudioInputItem.
AudioInputItem *AudioVM::listedSender() const
{
    auto *input = qobject_cast<AudioInputItem *>(sender());
    return inputDeviceList_.contains(input) ? input : nullptr;
}

// Both branches use the same four pairs, so removeInput undoes exactly what was connected.
void AudioVM::connectInputItem(AudioInputItem *input, bool connect)
{
    if (connect) {
        QObject::connect(input, &AudioInputItem::valueChanged, this, &AudioVM::on_inputMicValueChanged);
        QObject::connect(input, &AudioInputItem::delayChanged, this, &AudioVM::on_inputMicDelayChanged);
        QObject::connect(input, &AudioInputItem::modeChanged, this, &AudioVM::on_inputMicModeChanged);
        QObject::connect(input, &AudioInputItem::micIndexChanged, this, &AudioVM::refreshInputSettings);
    } else {
        QObject::disconnect(input, &AudioInputItem::valueChanged, this, &AudioVM::on_inputMicValueChanged);
        QObject::disconnect(input, &AudioInputItem::delayChanged, this, &AudioVM::on_inputMicDelayChanged);
        QObject::disconnect(input, &AudioInputItem::modeChanged, this, &AudioVM::on_inputMicModeChanged);
        QObject::disconnect(input, &AudioInputItem::micIndexChanged, this, &AudioVM::refreshInputSettings);
    }
}

void AudioVM::removeInput(AudioInputItem *input)
{
    connectInputItem(input, false);
    // deleteLater rather than delete, because the item may be the sender of the signal now
    // running, or still bound in a view.
    input->deleteLater();
}

// The handlers treat these as changes, so each one also refreshes the snapshot and schedules a
// save.
void AudioVM::republishInput(AudioInputItem *input)
{
    emit input->modeChanged(input->mode());
    emit input->valueChanged(input->value());
    emit input->delayChanged(input->delay());
}

void AudioVM::on_inputMicValueChanged()
{
    // The snapshot is rebuilt even when the sender is not listed.
    refreshInputSettings();
    if (AudioInputItem *input = listedSender()) {
        qInfo().noquote() << QStringLiteral("micIndex:%1 value:%2").arg(input->micIndex()).arg(input->value());
        AvDeviceManager::getInstance()->setInputVolumePercent(input->micIndex(), double(input->value()));
    }
    saveDebouncer_->trigger();
}

void AudioVM::on_inputMicDelayChanged()
{
    refreshInputSettings();
    if (AudioInputItem *input = listedSender())
        AvDeviceManager::getInstance()->setAudioDelay(input->micIndex(), input->delay());
    saveDebouncer_->trigger();
}

void AudioVM::on_inputMicModeChanged()
{
    if (AudioInputItem *input = listedSender())
        emit micModeChanged(input->micIndex(), input->mode());
    saveDebouncer_->trigger();
}

void AudioVM::on_InputValudChanged(uint micIndex, int value)
{
    // Refused under master mute, so the values stored by applyMasterMuteToItem stay the ones
    // restored when it ends.
    if (masterMute_) {
        qWarning() << "ignored: master mute is on, micIndex =" << micIndex;
        return;
    }
    AudioInputItem *input = inputByIndex(micIndex);
    if (!input)
        return;
    input->setValue(value);
    input->setIsMute(false);
    input->setMuteStoreValue(0);
    saveDebouncer_->trigger();
}

void AudioVM::on_InputMuteChanged(uint micIndex, bool mute)
{
    if (masterMute_) {
        qWarning() << "ignored: master mute is on, micIndex =" << micIndex;
        return;
    }
    qInfo().noquote() << QStringLiteral("micIndex:%1 mute:%2").arg(micIndex).arg(mute);
    AudioInputItem *input = inputByIndex(micIndex);
    if (!input)
        return;
    qInfo().noquote() << QStringLiteral("mute:%1").arg(mute);
    input->setIsMute(mute);
    // Example: at level 70, muting stores 70 and sets 0; unmuting sets the level from the stored
    // 70. Unmuting with a stored 0 leaves the level at 0.
    int value = input->muteStoreValue();
    if (mute) {
        input->setMuteStoreValue(input->value());
        value = 0;
    }
    input->setValue(value);
    saveDebouncer_->trigger();
}

// --- master mute ------------------------------------------------------------------

void AudioVM::on_MasterMuteChanged(bool mute)
{
    // Repeating the current state does nothing, so no step or save is scheduled.
    if (mute == masterMute_)
        return;
    qInfo().noquote() << QStringLiteral("masterMute:%1").arg(mute);
    setMasterMute(mute);
    scheduleMasterMuteApply();
    saveDebouncer_->trigger();
}

void AudioVM::scheduleMasterMuteApply()
{
    // At most one step is queued at a time.
    if (masterApplyScheduled_)
        return;
    masterApplyScheduled_ = true;
    QTimer::singleShot(0, this, &AudioVM::applyMasterMuteStep);
}

// Handles one input per event-loop turn, so a long list does not stall the GUI. Each turn takes
// the first input whose masterApplied differs from the current state. If master mute flips partway
// through, the next turns follow the new state, and a save is triggered once no input differs.
void AudioVM::applyMasterMuteStep()
{
    masterApplyScheduled_ = false;
    const auto differs = std::find_if(inputDeviceList_.cbegin(), inputDeviceList_.cend(),
                                      [this](const AudioInputItem *input) { return input->masterApplied != masterMute_; });
    if (differs == inputDeviceList_.cend()) {
        saveDebouncer_->trigger();
        return;
    }
    AudioInputItem *input = *differs;
    if (masterMute_) {
        applyMasterMuteToItem(input);
    } else {
        // Restores the value and mode stored when master mute was applied.
        input->setValue(input->masterStoreValue());
        input->setMode(input->masterStoreMode());
        input->masterApplied = false;
    }
    scheduleMasterMuteApply();
}

void AudioVM::applyMasterMuteToItem(AudioInputItem *input)
{
    // Stores before zeroing. For example, level 80 in Pickup mode becomes 0 and Mute, with 80 and
    // Pickup kept for restore.
    input->setMasterStoreValue(input->value());
    input->setMasterStoreMode(input->mode());
    input->setValue(0);
    input->setMode(MicPickupMode::Mute);
    input->masterApplied = true;
    qInfo().noquote() << "master mute applied:" << input->toString();
}
