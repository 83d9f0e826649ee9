/*
 * Keeps the selected camera's on-card recording options and state for QML. Support reports for the
 * controlled camera wait in pendingParams_ behind a single-shot debounce timer. Unless the camera
 * is recording, they are then copied to appliedParams_ and turned into resolution and frame-rate
 * item lists, and a language change rebuilds from appliedParams_. Recording-state reports are
 * stored as JSON, and a change from recording to not recording asks for fresh info, which lets a
 * held-back report through. User choices go to the device-control facade, a repeating timer polls
 * the card while it records, and error reports map to translated toast or dialog texts.
 */
#include "SdCardOptVM.h"

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include <QDebug>
#include <QTimer>

#include <array>
#include <set>
#include <utility>

namespace {

// Indexed by the resolution id that the registry returns for a size, so id 2 is shown as 1080P.
// Ids at or past the array's size get no item.
const std::array<const char *, 6> kResolutionNames{"4K", "2K", "1080P", "720P", "480P", "360P"};

// QT_TRANSLATE_NOOP only marks the key for extraction; the text is looked up at run time through
// translated().
const char *const kFpsKey = QT_TRANSLATE_NOOP("TAVROSTUDIO", "FPS");

// Seconds paired with label keys, in the order the list shows them; 0 is the entry without a
// limit.
const std::array<std::pair<int, const char *>, 5> kSegDurationKeys{{
    {7200, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min120")},
    {3600, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min60")},
    {1800, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min30")},
    {900, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min15")},
    {0, QT_TRANSLATE_NOOP("TAVROSTUDIO", "NoLimit")},
}};

// How each recording error reaches the user.
enum class Shown { Toast, Dialog };

struct ErrorText
{
    SdRecordErrType err;
    const char *key;
    Shown shown;
};

// Searched linearly by error type; an error type missing from this table produces no signal at
// all.
const std::array<ErrorText, 9> kErrorTexts{{
    {SdRecordErrType::SpeedLow, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardSpeedLow"), Shown::Toast},
    {SdRecordErrType::CapacityLow, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardCapacityLow"), Shown::Toast},
    {SdRecordErrType::NoCapacity, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardCapacityNo"), Shown::Dialog},
    {SdRecordErrType::NotMounted, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardUnMounted"), Shown::Dialog},
    {SdRecordErrType::EndedByDevice, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardAutoEnd"), Shown::Toast},
    {SdRecordErrType::NoCard, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardNotExist"), Shown::Dialog},
    {SdRecordErrType::Conflict, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardConflict"), Shown::Dialog},
    {SdRecordErrType::PrivacyMode, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardPrivacyModeEnabled"), Shown::Dialog},
    {SdRecordErrType::Initialising, QT_TRANSLATE_NOOP("TAVROSTUDIO", "SdCardDuringInitEnabled"), Shown::Dialog},
}};

QString translated(const char *key)
{
    return LanguageManagerV2::getInstance()->translate(key);
}

// An empty optional counts as not recording.
bool isRecording(const std::optional<SDCardRecordInfo> &info)
{
    return info && info->getSdRecordSta() == RecordSta::Recording;
}

// Compares items pairwise by value and label, in order, so the same options in another order count
// as different.
bool sameOptions(const SdCardOptVM::OptionList &a, const SdCardOptVM::OptionList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i]->value() != b[i]->value() || a[i]->label() != b[i]->label())
            return false;
    }
    return true;
}

} // namespace

SdCardOptVM::SdCardOptVM(QObject *parent)
    : QObject(parent)
    , paramDebounceTimer_(new QTimer(this))
{
    qInfo() << "[SdCardOptVM] Constructor called";
    // Registers the type under this name with the meta-type system, which queued connections
    // carrying it need.
    qRegisterMetaType<SDCardRecordInfo>("SDCardRecordInfo");
    // The resolution and frame-rate lists start empty until a support report is applied; the
    // segment durations are fixed and built right away.
    initSdRecordResolutions();
    initSdRecordFpsOptions();
    initSdRecordSegDurationOptions();

    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    connect(registry, &VideoDeviceManage::controlledDeviceChanged, this, &SdCardOptVM::onControlledDeviceChanged);
    connect(registry, &VideoDeviceManage::sigSdCardRecordInfoChanged, this, &SdCardOptVM::onSdCardRecordInfoChanged);
    connect(DeviceControlManage::getInstance(), &DeviceControlManage::sigShowSdCardRecordAbnormalInfo, this,
            &SdCardOptVM::onShowSdCardRecordAbnormalInfo);
    connect(HidConfigManage::getInstance(), &HidConfigManage::sigSdRecordSupportVideoParamChanged, this,
            &SdCardOptVM::onSdRecordSupportVideoParamChanged);
    qInfo() << "[SdCardOptVM] Connected to HidConfigManage::sigSdRecordSupportVideoParamChanged";
    connect(NetConfigManage::getInstance(), &NetConfigManage::sigSdRecordSupportVideoParamChanged, this,
            &SdCardOptVM::onSdRecordSupportVideoParamChanged);
    qInfo() << "[SdCardOptVM] Connected to NetConfigManage::sigSdRecordSupportVideoParamChanged";
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &SdCardOptVM::retranslateOptions);

    // The timer is single-shot and restarted by each report, so a burst yields one rebuild
    // kParamDebounceMs after the last report: reports at 0, 100 and 250 ms give one rebuild at 450
    // ms.
    paramDebounceTimer_->setSingleShot(true);
    paramDebounceTimer_->setInterval(kParamDebounceMs);
    connect(paramDebounceTimer_, &QTimer::timeout, this, &SdCardOptVM::onParamDebounceTimeout);
}

SdCardOptVM::~SdCardOptVM() = default;

void SdCardOptVM::setParamDebounceIntervalForTest(int ms)
{
    paramDebounceTimer_->setInterval(ms);
}

// --- option lists

void SdCardOptVM::replaceList(OptionList &held, OptionList list, void (SdCardOptVM::*signal)())
{
    // The function takes ownership of list on every path: it either deletes the items here or
    // swaps them in.
    if (sameOptions(held, list)) {
        // Never shown: the views keep the items they have.
        qDeleteAll(list);
        return;
    }
    // After the swap, held has the new items and list the old ones, which are then released.
    std::swap(held, list);
    emit(this->*signal)();
    // The views let go of the old items while the signal is handled; they
    // go once control is back in the event loop.
    for (ListItemConfig *item : std::as_const(list))
        item->deleteLater();
}

void SdCardOptVM::initSdRecordResolutions()
{
    // An empty list against an empty held one matches, so the first call emits nothing; against a
    // filled one it empties the view and defers deletion of the old items.
    replaceList(sdRecordResolutions_, {}, &SdCardOptVM::sdRecordResolutionsChanged);
}

void SdCardOptVM::initSdRecordFpsOptions()
{
    replaceList(sdRecordFpsOptions_, {}, &SdCardOptVM::sdRecordFpsOptionsChanged);
}

void SdCardOptVM::initSdRecordSegDurationOptions()
{
    OptionList list;
    // Labels are translated at build time, which is why a language change builds this list again.
    for (const auto &[seconds, key] : kSegDurationKeys)
        list.append(new ListItemConfig(seconds, translated(key), this));
    replaceList(sdRecordSegDurationOptions_, list, &SdCardOptVM::sdRecordSegDurationOptionsChanged);
}

void SdCardOptVM::rebuildOptions(const QList<SupportVideoParam> &params)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    std::set<quint8> resolutions;
    std::set<int> rates;
    for (const SupportVideoParam &param : params) {
        // Only sizes the registry maps to an id count. The set drops duplicates and keeps ids
        // ascending, so reports of 1920x1080 at 30 and at 60 give one resolution and two rates.
        if (const std::optional<quint8> id = registry->findSdRecordResolution(param.width, param.height))
            resolutions.insert(*id);
        // A size the card cannot record still tells which rates there are.
        rates.insert(param.fps);
    }

    OptionList resolutionList;
    for (quint8 id : resolutions) {
        // An id from the registry past the end of the name table is dropped rather than used as an
        // index.
        if (id < kResolutionNames.size())
            resolutionList.append(new ListItemConfig(int(id), QString::fromLatin1(kResolutionNames[id]), this));
    }
    OptionList rateList;
    const QString fps = translated(kFpsKey);
    for (int rate : rates)
        rateList.append(new ListItemConfig(rate, QStringLiteral("%1 %2").arg(rate).arg(fps), this));
    replaceList(sdRecordResolutions_, resolutionList, &SdCardOptVM::sdRecordResolutionsChanged);
    replaceList(sdRecordFpsOptions_, rateList, &SdCardOptVM::sdRecordFpsOptionsChanged);

    // The info is a local value, so the corrections below reach the camera through the facade and
    // leave the registry's stored info unchanged.
    const std::optional<VideoDeviceInfo> device = registry->getVideoDeviceByKey(QString());
    std::optional<SDCardRecordInfo> info = device ? device->getSdCardRecordInfo() : std::nullopt;
    // With either list empty there is nothing to fall back to, so the stored choices stay
    // untouched.
    if (!sdRecordResolutions_.isEmpty() && !sdRecordFpsOptions_.isEmpty() && info) {
        bool replaced = false;
        const std::optional<VideoResolution> resolution = info->getSdRecordResolution();
        // A stored choice that the new report does not offer falls back to the first item, which
        // is the smallest id or the lowest rate because the sets sort ascending.
        if (!resolution || !resolutions.contains(quint8(*resolution))) {
            info->setSdRecordResolution(VideoResolution(sdRecordResolutions_.constFirst()->value().toInt()));
            replaced = true;
        }
        const std::optional<VideoFps> rate = info->getSdRecordFps();
        if (!rate || !rates.contains(int(*rate))) {
            info->setSdRecordFps(VideoFps(sdRecordFpsOptions_.constFirst()->value().toInt()));
            replaced = true;
        }
        // The registry's copy follows once the camera confirms.
        if (replaced)
            DeviceControlManage::getInstance()->sendSetSdcardRecordParam(device->getDeviceKey(), *info);
    }
    // The views select their values again in the new lists.
    emit sdCardRecordInfoChanged();
}

void SdCardOptVM::retranslateOptions()
{
    qInfo() << "[SdCardOptVM] retranslateOptions called - regenerating options with saved params";
    // Before any report has been applied the lists stay as they are, and an applied empty report
    // has nothing to retranslate either.
    if (!appliedParams_.isEmpty())
        rebuildOptions(appliedParams_);
    else
        qInfo() << "[SdCardOptVM] No saved params, initializing empty lists";
    // The segment labels are rebuilt on every call; after a real language change replaceList sees
    // new labels and swaps them in.
    initSdRecordSegDurationOptions();
}

// --- support reports

void SdCardOptVM::onSdRecordSupportVideoParamChanged(QString deviceKey, QList<SupportVideoParam> list)
{
    qInfo().noquote() << "[SdCardOptVM] SD record support params of" << deviceKey << "count:" << list.size();
    const QString controlledKey = VideoDeviceManage::getInstance()->getControlledDeviceKey();
    // Reports for other cameras are dropped, not held; only the controlled camera's reports reach
    // the debounce.
    if (deviceKey != controlledKey) {
        qInfo().noquote() << "[SdCardOptVM] Skip: not current controlled device. Current key:" << controlledKey;
        return;
    }
    for (const SupportVideoParam &param : std::as_const(list)) {
        qInfo() << "[SdCardOptVM] width:" << param.width << "height:" << param.height << "fps:" << param.fps
                << "bitrate:" << param.bitrate << "format:" << param.format;
    }
    // A later report replaces an earlier one that is still waiting, so only the last report of a
    // burst is applied.
    pendingParams_ = list;
    // Calling start() on a running single-shot timer restarts its countdown.
    paramDebounceTimer_->start();
}

void SdCardOptVM::onParamDebounceTimeout()
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(QString());
    // pendingParams_ is kept, while appliedParams_ and the lists keep their previous values.
    if (device && isRecording(device->getSdCardRecordInfo())) {
        // A recording keeps the lists it started with; the report is taken
        // up again once it stops.
        qInfo() << "[SdCardOptVM] Currently recording, ignoring param update. Will refresh after recording stops.";
        return;
    }
    // The report is copied before the rebuild so that a later language change rebuilds from the
    // same report.
    appliedParams_ = pendingParams_;
    rebuildOptions(appliedParams_);
    qInfo() << "[SdCardOptVM] onParamDebounceTimeout completed, params applied";
}

// --- the user's choices

void SdCardOptVM::changeSdRecordResolution(const QString &deviceKey, int resolution)
{
    // The three wrappers only fix the parameter type for QML calls that name one parameter.
    changeSdRecordParam(deviceKey, resolution, RecordParamType::Resolution);
}

void SdCardOptVM::changeSdRecordFps(const QString &deviceKey, int fps)
{
    changeSdRecordParam(deviceKey, fps, RecordParamType::Fps);
}

void SdCardOptVM::changeSdRecordSegDuration(const QString &deviceKey, int seconds)
{
    changeSdRecordParam(deviceKey, seconds, RecordParamType::SegDuration);
}

void SdCardOptVM::changeSdRecordParam(const QString &deviceKey, int value, RecordParamType type)
{
    // An unknown camera, or one without stored record info, ends the call with nothing sent.
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    std::optional<SDCardRecordInfo> info = device->getSdCardRecordInfo();
    if (!info)
        return;
    DeviceControlManage *control = DeviceControlManage::getInstance();
    // The registry's key is sent rather than the argument, so a call made with the empty key still
    // sends the selected camera's own key.
    const QString key = device->getDeviceKey();
    switch (type) {
    case RecordParamType::Resolution: {
        const auto resolution = VideoResolution(quint8(value));
        // Choosing the value already stored sends nothing.
        if (info->getSdRecordResolution() == resolution)
            return;
        info->setSdRecordResolution(resolution);
        // The whole info goes out with one field changed, so resolution and frame rate travel
        // together in one set command.
        control->sendSetSdcardRecordParam(key, *info);
        break;
    }
    case RecordParamType::Fps: {
        const auto rate = VideoFps(quint8(value));
        if (info->getSdRecordFps() == rate)
            return;
        info->setSdRecordFps(rate);
        control->sendSetSdcardRecordParam(key, *info);
        break;
    }
    case RecordParamType::SegDuration:
        // The segment duration has its own command and is sent in seconds: picking 1800 sends a
        // command unless 1800 is already stored.
        if (value != int(info->getSdRecordSegDuration()))
            control->sendSetSdRecordSegmentDuration(key, TimeType(value));
        break;
    }
}

void SdCardOptVM::toggleRecord(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    // Unlike the parameter changes, an unknown key is passed on as given rather than dropped.
    DeviceControlManage::getInstance()->toggleSdRecord(device ? device->getDeviceKey() : deviceKey);
}

// --- the recording state

void SdCardOptVM::applyRecordInfo(const QString &deviceKey, const std::optional<SDCardRecordInfo> &info)
{
    // An empty report changes neither the stored JSON nor wasRecording_.
    if (!info)
        return;
    const bool recording = isRecording(info);
    // Only the change from recording to not recording triggers the refresh; repeated not-recording
    // reports do not.
    if (wasRecording_ && !recording) {
        // Brings a fresh support report, which applies one held back while
        // the camera recorded.
        qInfo() << "[SdCardOptVM] Recording stopped, refreshing SD record support params";
        DeviceControlManage::getInstance()->refreshSdRecordInfo(deviceKey);
    }
    // Updated before the JSON comparison, so the recording flag is tracked even when the JSON is
    // unchanged.
    wasRecording_ = recording;
    const QJsonObject json = info->toJson();
    // Equal JSON returns without a signal, so repeated polls of an unchanged card cause no view
    // updates.
    if (json == sdCardRecordInfo_)
        return;
    sdCardRecordInfo_ = json;
    emit sdCardRecordInfoChanged();
}

void SdCardOptVM::onSdCardRecordInfoChanged(QString deviceKey, std::optional<SDCardRecordInfo> info)
{
    // Reports for cameras other than the controlled one are ignored.
    if (deviceKey != VideoDeviceManage::getInstance()->getControlledDeviceKey())
        return;
    applyRecordInfo(deviceKey, info);
}

void SdCardOptVM::onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice, DeviceKeyIndexPair oldDevice)
{
    qInfo().noquote() << "[SdCardOptVM] Controlled device changed from" << oldDevice.first << "to"
                      << controlledDevice.first;
    // A poll belongs to the camera the SD page showed.
    if (sdPollTimer_ && !polledDeviceKey_.isEmpty() && polledDeviceKey_ != controlledDevice.first) {
        sdPollTimer_->stop();
        polledDeviceKey_.clear();
    }
    const std::optional<VideoDeviceInfo> device =
        VideoDeviceManage::getInstance()->getVideoDeviceByKey(controlledDevice.first);
    if (!device) {
        qInfo().noquote() << "[SdCardOptVM] Device not found for key:" << controlledDevice.first;
        return;
    }
    qInfo().noquote() << "[SdCardOptVM] Requesting SD record support video params for device:"
                      << device->getDeviceKey();
    // Asks for fresh info, while the stored info is applied at once so the view is current before
    // the answer arrives.
    DeviceControlManage::getInstance()->refreshSdRecordInfo(device->getDeviceKey());
    // Because this goes through applyRecordInfo, switching from a recording camera to an idle one
    // also counts as a stop and sends a second refresh for the new camera.
    applyRecordInfo(device->getDeviceKey(), device->getSdCardRecordInfo());
}

// --- polling and errors

void SdCardOptVM::timedFetchSdInfo(const QString &deviceKey, bool isStart)
{
    if (!isStart) {
        // Stops in every state: the page that asked is gone, recording or not.
        if (sdPollTimer_)
            sdPollTimer_->stop();
        polledDeviceKey_.clear();
        return;
    }
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    // Polling starts only for a camera that is recording now; otherwise a start request does
    // nothing and any poll already running continues.
    if (!device || !isRecording(device->getSdCardRecordInfo()))
        return;
    // The timer is created on first use and reused after that; start() on a running timer restarts
    // it with the given interval.
    if (!sdPollTimer_) {
        sdPollTimer_ = new QTimer(this);
        sdPollTimer_->setSingleShot(false);
        connect(sdPollTimer_, &QTimer::timeout, this, &SdCardOptVM::onTimedFetchTriggered);
    }
    // The interval is read from sdPollMs_ at each start, so an interval a test set earlier applies
    // here.
    sdPollTimer_->start(sdPollMs_);
    polledDeviceKey_ = device->getDeviceKey();
    // Fetches once right away instead of waiting a full interval.
    onTimedFetchTriggered();
}

bool SdCardOptVM::isPolling() const
{
    return sdPollTimer_ && sdPollTimer_->isActive();
}

void SdCardOptVM::onTimedFetchTriggered()
{
    // A timeout after the key has been cleared fetches nothing.
    if (!polledDeviceKey_.isEmpty())
        DeviceControlManage::getInstance()->fetchSdCardState(polledDeviceKey_);
}

void SdCardOptVM::onShowSdCardRecordAbnormalInfo(QString deviceKey, SdRecordErrType err)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    // Errors from an unknown or disconnected camera show nothing.
    if (!device || device->getConnectedSta() != ConnectedSta::Connected)
        return;
    for (const ErrorText &text : kErrorTexts) {
        if (text.err != err)
            continue;
        const QString tips = translated(text.key);
        // An unmounted card also sets the stored state to not recording before the view is told.
        if (err == SdRecordErrType::NotMounted)
            DeviceControlManage::getInstance()->updateSdRecordSta(deviceKey, RecordSta::NotRecording);
        // The first table entry with this error type decides between toast and dialog, and the
        // loop ends there.
        if (text.shown == Shown::Toast)
            emit sigShowSdCardRecordAbnormalToast(deviceKey, tips);
        else
            emit sigShowSdCardRecordAbnormalDlg(deviceKey, tips);
        return;
    }
}
