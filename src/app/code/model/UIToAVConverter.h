#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

// One camera's input parameters, as capture and streaming must use them.
struct AvInputParams
{
    int width = 0;
    int height = 0;
    int fps = 0;
    // In the unit of the RIST push start request (kbit/s).
    int bitrate = 0;
    int ristBufferMs = 1000;
    bool isPortrait = false;
};

// Encoder and file parameters of recording and live pushing.
struct AvOutputParams
{
    int channels = 2;
    QString container;
    QString outputPath;
    int crf = 0;
    // Bits per second; bufferSize in bits is twice maxRate.
    qint64 maxRate = 0;
    qint64 bufferSize = 0;
    qint64 targetRate = 0;
    qint64 segmentDurationS = 0;
};

// One quality of the output settings: capability and rate index to the
// encoder's rate factor and rates (bits per second).
struct OutputQuality
{
    std::uint8_t capabilityIndex;
    std::uint8_t rateIndex;
    int crf;
    qint64 maxRate;
    qint64 targetRate;
};

extern const std::array<OutputQuality, 15> kOutputQualityTable;

// Writes the rate factor and rates of the first table row with both indexes;
// leaves them untouched when no row has them.
void lookupOutputQuality(std::uint8_t capabilityIndex, std::uint8_t rateIndex, int &crf,
                         qint64 &maxRate, qint64 &targetRate);

// Where values chosen on the user-interface side are handed to the AV side:
// per camera the input parameters (by camera index, 0 is never a camera),
// the output resolution and frame rate of the composed canvas, and the
// encoder and file parameters derived from the output settings.
//
// Called from the GUI thread, the media controller's thread and the AV
// device manager. One mutex guards the containers and output fields; the
// signals are emitted after it is released, so a receiver connected
// directly may call back in.
class UIToAVConverter : public QObject
{
    Q_OBJECT
public:
    // The output settings of the model manager that the output parameters
    // derive from, as its indexes of the settings pages.
    struct OutputSettings
    {
        int outputCapabilIndex = 3;
        int outputRateIndex = 0;
        int outputChannelIndex = 0;
        int outputFormIndex = 0;
        int recordTimeIndex = 3;
        QString outputPath;
    };
    using OutputSettingsProvider = std::function<OutputSettings()>;

    static UIToAVConverter *getInstance();

    void setInputParams(uint camIndex, const AvInputParams &params);
    void removeInputParams(uint camIndex);

    // Registers the default parameters (1920x1080 at 30 fps, 4500) for a
    // camera that has none, without counting it as registered.
    std::pair<int, int> getInputResolution(uint camIndex);
    int getInputFps(uint camIndex) const;
    int getInputBitrate(uint camIndex) const;
    int getInputRistBufferMs(uint camIndex) const;
    bool getIsPortrait(uint camIndex) const;
    // Whether the camera's parameters came through setInputParams.
    bool hasInputParams(uint camIndex) const;

    std::pair<int, int> getOutputResolution() const;
    int getOutputFps() const;
    // By name ("4K", "2K", "1080P", "720P"); another name gives (0, 0).
    void setOutputResolution(const QString &resolutionName, int fps);

    AvOutputParams getOutputParams() const;

    // Installed by the model manager; until then the output settings are its
    // construction defaults. An empty function restores those.
    void setOutputSettingsProvider(OutputSettingsProvider provider);

signals:
    void outputResChanged(std::pair<int, int> resolution);
    void inputParamsRegistered(uint camIndex);

private:
    UIToAVConverter();

    void onCanvasResolutionChanged(std::pair<int, int> resolution);
    // The camera's field, or the fallback (logged) when it has no parameters.
    template<typename T>
    T inputField(uint camIndex, T AvInputParams::*field, T fallback) const;

    mutable QMutex m_mutex;
    QMap<QString, std::pair<int, int>> resolutionMap_;
    QMap<uint, AvInputParams> inputParams_;
    QSet<uint> registeredCams_;
    std::pair<int, int> outputRes_{1920, 1080};
    int outputFps_ = 30;
    OutputSettingsProvider outputSettingsProvider_;
};
