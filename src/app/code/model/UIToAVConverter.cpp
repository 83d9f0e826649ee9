/*
 * Keeps per-camera input parameters and the output resolution behind one mutex, and turns the
 * model manager's output settings into encoder and file parameters. Setters change the containers
 * inside the lock and emit only after leaving it, and getters copy a value out under it.
 * getOutputParams copies the provider under the lock and calls it outside the lock. It then maps
 * each index through the quality table and fixed switches.
 */
#include "UIToAVConverter.h"

#include "app/code/VXGlobalSignalSlot.h"

#include <QDebug>

const std::array<OutputQuality, 15> kOutputQualityTable = {{
    {0, 2, 23, 120'000'000, 110'000'000},
    {0, 1, 24, 100'000'000, 85'000'000},
    {0, 0, 26, 70'000'000, 60'000'000},
    {1, 2, 21, 70'000'000, 55'000'000},
    {1, 1, 21, 50'000'000, 45'000'000},
    {1, 0, 23, 40'000'000, 35'000'000},
    {2, 2, 18, 70'000'000, 55'000'000},
    {2, 1, 19, 50'000'000, 45'000'000},
    {2, 0, 19, 40'000'000, 35'000'000},
    {3, 2, 24, 30'000'000, 20'000'000},
    {3, 1, 23, 20'000'000, 15'000'000},
    {3, 0, 26, 15'000'000, 12'000'000},
    {4, 2, 21, 15'000'000, 12'000'000},
    {4, 1, 23, 10'000'000, 7'000'000},
    {4, 0, 26, 5'000'000, 3'000'000},
}};

// Linear scan of the fifteen rows. Each capability and rate pair occurs once, so the first match
// is the only one. Example: capability 3 and rate 0, the OutputSettings defaults, give crf 26,
// maxRate 15,000,000 and targetRate 12,000,000.
void lookupOutputQuality(std::uint8_t capabilityIndex, std::uint8_t rateIndex, int &crf,
                         qint64 &maxRate, qint64 &targetRate)
{
    for (const OutputQuality &row : kOutputQualityTable) {
        if (row.capabilityIndex == capabilityIndex && row.rateIndex == rateIndex) {
            crf = row.crf;
            maxRate = row.maxRate;
            targetRate = row.targetRate;
            return;
        }
    }
}

namespace {

// Field order follows AvInputParams: width, height, fps, bitrate, ristBufferMs, isPortrait.
constexpr AvInputParams kDefaultInputParams{1920, 1080, 30, 4500, 1000, false};

void logInvalidCamIndex(uint camIndex)
{
    qCritical() << "Invalid camIndex:" << camIndex;
}

} // namespace

UIToAVConverter *UIToAVConverter::getInstance()
{
    // A function-local static, so it is built once on the first call, its initialisation is
    // thread-safe, and it lives until program exit.
    static UIToAVConverter instance;
    return &instance;
}

UIToAVConverter::UIToAVConverter()
{
    // These are the only names setOutputResolution accepts. The lookup is case-sensitive, so
    // "1080p" falls through to (0, 0).
    resolutionMap_.insert(QStringLiteral("4K"), {3840, 2160});
    resolutionMap_.insert(QStringLiteral("2K"), {2560, 1440});
    resolutionMap_.insert(QStringLiteral("1080P"), {1920, 1080});
    resolutionMap_.insert(QStringLiteral("720P"), {1280, 720});
    // A canvas change reported elsewhere overwrites outputRes_ and is re-announced as
    // outputResChanged.
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::OBSCanvasResolutionChanged, this,
            &UIToAVConverter::onCanvasResolutionChanged);
}

void UIToAVConverter::setInputParams(uint camIndex, const AvInputParams &params)
{
    // Camera 0 is refused before the lock is taken, so nothing is stored and no signal goes out.
    if (camIndex == 0) {
        logInvalidCamIndex(camIndex);
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        // insert replaces earlier parameters of the same camera. The set marks the camera as
        // explicitly registered, which hasInputParams reports.
        inputParams_.insert(camIndex, params);
        registeredCams_.insert(camIndex);
    }
    // Emitted after the locker's scope has closed, so a directly connected receiver can call the
    // getters without blocking on m_mutex.
    emit inputParamsRegistered(camIndex);
}

void UIToAVConverter::removeInputParams(uint camIndex)
{
    if (camIndex == 0) {
        logInvalidCamIndex(camIndex);
        return;
    }
    QMutexLocker locker(&m_mutex);
    // Both containers are cleared together. This also drops a camera that only received defaults
    // from getInputResolution. No signal is emitted.
    registeredCams_.remove(camIndex);
    inputParams_.remove(camIndex);
}

std::pair<int, int> UIToAVConverter::getInputResolution(uint camIndex)
{
    bool storedDefaults = false;
    {
        // Checked and stored in one step, so that a registration made
        // meanwhile on another thread is never replaced by the defaults.
        QMutexLocker locker(&m_mutex);
        const auto it = inputParams_.constFind(camIndex);
        if (it != inputParams_.constEnd())
            return {it->width, it->height};
        if (camIndex != 0) {
            // Stored, but the camera does not count as registered: the
            // announcement below must resume no stream.
            inputParams_.insert(camIndex, kDefaultInputParams);
            storedDefaults = true;
        }
    }
    logInvalidCamIndex(camIndex);
    if (storedDefaults)
        emit inputParamsRegistered(camIndex);
    else
        logInvalidCamIndex(camIndex); // refused like any registration of camera 0
    return {kDefaultInputParams.width, kDefaultInputParams.height};
}

// A pointer to member selects the field, so the four getters share one locked lookup. Example:
// getInputFps(2) with no entry for camera 2 logs and returns 30.
template<typename T>
T UIToAVConverter::inputField(uint camIndex, T AvInputParams::*field, T fallback) const
{
    {
        QMutexLocker locker(&m_mutex);
        const auto it = inputParams_.constFind(camIndex);
        if (it != inputParams_.constEnd())
            return (*it).*field;
    }
    logInvalidCamIndex(camIndex);
    return fallback;
}

int UIToAVConverter::getInputFps(uint camIndex) const
{
    return inputField(camIndex, &AvInputParams::fps, 30);
}

int UIToAVConverter::getInputBitrate(uint camIndex) const
{
    return inputField(camIndex, &AvInputParams::bitrate, 1);
}

int UIToAVConverter::getInputRistBufferMs(uint camIndex) const
{
    return inputField(camIndex, &AvInputParams::ristBufferMs, 1000);
}

bool UIToAVConverter::getIsPortrait(uint camIndex) const
{
    return inputField(camIndex, &AvInputParams::isPortrait, false);
}

bool UIToAVConverter::hasInputParams(uint camIndex) const
{
    QMutexLocker locker(&m_mutex);
    // Only setInputParams adds to this set. A camera holding only defaults therefore reads false
    // here while the field getters still find its values.
    return registeredCams_.contains(camIndex);
}

std::pair<int, int> UIToAVConverter::getOutputResolution() const
{
    QMutexLocker locker(&m_mutex);
    return outputRes_;
}

int UIToAVConverter::getOutputFps() const
{
    QMutexLocker locker(&m_mutex);
    return outputFps_;
}

void UIToAVConverter::setOutputResolution(const QString &resolutionName, int fps)
{
    std::pair<int, int> resolution;
    {
        QMutexLocker locker(&m_mutex);
        // An unknown name stores (0, 0) and still emits it. The fps value is stored as given.
        outputRes_ = resolutionMap_.value(resolutionName, {0, 0});
        outputFps_ = fps;
        resolution = outputRes_;
    }
    // The copy taken under the lock is what gets emitted, so a concurrent
    // onCanvasResolutionChanged cannot alter what this call announces.
    emit outputResChanged(resolution);
}

void UIToAVConverter::onCanvasResolutionChanged(std::pair<int, int> resolution)
{
    {
        QMutexLocker locker(&m_mutex);
        // The frame rate is left as it was; only the resolution follows the canvas.
        outputRes_ = resolution;
    }
    emit outputResChanged(resolution);
}

void UIToAVConverter::setOutputSettingsProvider(OutputSettingsProvider provider)
{
    QMutexLocker locker(&m_mutex);
    // Replaces any earlier provider. An empty one makes getOutputParams fall back to the
    // OutputSettings defaults.
    outputSettingsProvider_ = std::move(provider);
}

AvOutputParams UIToAVConverter::getOutputParams() const
{
    OutputSettingsProvider provider;
    {
        QMutexLocker locker(&m_mutex);
        provider = outputSettingsProvider_;
    }
    // Asked outside the lock: the provider belongs to another object.
    const OutputSettings settings = provider ? provider() : OutputSettings{};

    // The settings pages' indexes are one-byte values.
    const auto capabilityIndex = static_cast<std::uint8_t>(settings.outputCapabilIndex);
    const auto rateIndex = static_cast<std::uint8_t>(settings.outputRateIndex);
    const auto channelIndex = static_cast<std::uint8_t>(settings.outputChannelIndex);
    const auto formIndex = static_cast<std::uint8_t>(settings.outputFormIndex);
    const auto recordTimeIndex = static_cast<std::uint8_t>(settings.recordTimeIndex);

    AvOutputParams params;
    // Only channel index 1 gives stereo. Every other index, including the default 0, gives mono.
    params.channels = channelIndex == 1 ? 2 : 1;

    // Starting values, kept when the indexes match no table row. For example, capability 5 keeps
    // crf 23 and both rates at 10,000,000.
    params.crf = 23;
    params.maxRate = 10'000'000;
    params.targetRate = 10'000'000;
    lookupOutputQuality(capabilityIndex, rateIndex, params.crf, params.maxRate, params.targetRate);

    // Index 0 and any index not listed give mp4.
    switch (formIndex) {
    case 1: params.container = QStringLiteral("mov"); break;
    case 2: params.container = QStringLiteral("flv"); break;
    case 3: params.container = QStringLiteral("mkv"); break;
    default: params.container = QStringLiteral("mp4"); break;
    }
    params.outputPath = settings.outputPath;
    // With the defaults, maxRate 15,000,000 gives a bufferSize of 30,000,000.
    params.bufferSize = 2 * params.maxRate;

    // Segment lengths are 15, 30 and 60 minutes. Index 3, the default, or any higher index gives
    // two hours.
    switch (recordTimeIndex) {
    case 0: params.segmentDurationS = 900; break;
    case 1: params.segmentDurationS = 1800; break;
    case 2: params.segmentDurationS = 3600; break;
    default: params.segmentDurationS = 7200; break;
    }
    return params;
}
