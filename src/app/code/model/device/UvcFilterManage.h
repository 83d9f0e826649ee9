#pragma once

// The one way the program reads and writes cameras' UVC image parameters.
// Callers speak of FilterParamKey and FilterParam; the cameras are reached
// through their UVC controls, and every result comes back as a signal on the
// GUI thread. USB cameras are read synchronously (one task at a time on the
// thread pool) or asynchronously; network cameras only asynchronously. Every
// write goes through the asynchronous control of the camera's connection and
// is announced only once the device layer has read it back.
//
// Also holds the per-camera timers that reopen a Sonix camera's capture after
// its parameters changed, which such cameras need to keep a new value.

#include "app/code/DeviceType.h"
#include "app/code/controller/device/Filter.h"
#include "app/code/controller/device/FilterParam.h"
#include "frameworks/qt/device/usb_device/UvcKind.h"
#include "frameworks/qt/tool/SerialTaskRunner.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;
class UvcAsyncCtrl;
enum class ConnectedType : std::uint8_t;

class UvcFilterManage : public QObject
{
    Q_OBJECT

public:
    static UvcFilterManage *getInstance();
    ~UvcFilterManage() override;

    // --- loading

    // Asks for all 18 parameters at once; each answer arrives later as
    // sigUvcParamChanged.
    void loadUvcParamsByUsbAsyncCtrl(const QString &deviceKey, ConnectedType connectedType, unsigned int index);
    // Reads the twelve named parameters of a USB camera on the pool; the map
    // arrives as sigUvcParamsMapLoaded.
    void loadUvcParamsByUsbDevice(const QString &deviceKey, unsigned int index);
    // Reads one of brightness, sharpness, saturation, zoom and focus on the
    // pool; any other key reads nothing.
    void loadSingleUvcParamByUsbDevice(const QString &deviceKey, unsigned int index, FilterParamKey key);
    // Asks a network camera for one parameter.
    void loadSingleUvcParamByNetAsyncCtrl(const QString &deviceKey, unsigned int index, FilterParamKey key);

    // --- writing

    // Writes one parameter of a registered camera (an empty key means the
    // controlled one).
    void changeUvcParam(const QString &deviceKey, FilterParamKey key, long value, bool isAuto);
    void setUvcParamsByUsbAsyncCtrl(const QString &deviceKey, unsigned int index, ConnectedType connectedType,
                                    FilterParamKey key, long value, bool isAuto);

    // --- reset and the Sonix reopen

    // Every loaded parameter back to the camera's default, then "Custom" as
    // the camera's preset.
    void resetUvcParams(const QString &deviceKey);
    // (Re)starts the camera's reopen timer: 300 ms after a change, 800 ms
    // after a reset. Only Sonix cameras take part.
    void commitSonixParam(const QString &deviceKey, const FilterParamKey &key);
    void commitSonixReset(const QString &deviceKey);
    void scheduleSonixReopen(const QString &deviceKey, int milliseconds);

    // --- lookups and the key table

    // The parameter as the device's record holds it.
    std::optional<FilterParam> getDeviceUvcParam(const QString &deviceKey, FilterParamKey key);
    // Invalid for a kind without a key.
    static FilterParamKey uvcKindToFilterParamKey(UvcKind kind);
    // None for a key without a control (18 and above).
    static UvcKind filterParamKeyToUvcKind(FilterParamKey key);
    // The key of an image-parameter id of the network protocol; Invalid for
    // an id without one.
    static FilterParamKey netImageParamToFilterParamKey(int id);

    // The controller of the connection; empty when there is none now. A
    // network camera that is not connected is asked to connect instead.
    std::shared_ptr<UvcAsyncCtrl> createUvcAsyncCtrl(const QString &deviceKey, ConnectedType connectedType,
                                                     unsigned int index);
    static void requestUvcParamByAsyncCtrl(const std::shared_ptr<UvcAsyncCtrl> &ctrl, FilterParamKey key);

    // --- filter presets

    // Reads the "filters" section of every preset file compiled in, after
    // emptying the map.
    void loadAllTypeFilters();
    // Stores one file's presets under each of its device types; false (and
    // the map as it was) when the file or any preset in it is unusable. A
    // file without a "filters" section has none to store and is no failure.
    bool loadFiltersFromFile(const QString &path);
    // Writes the parameters of the camera's own preset with this key; nothing
    // for a key the camera's list lacks or an unregistered camera.
    void applyFilter(const QString &deviceKey, const FilterKey &key);
    // Records the camera's current preset in the registry.
    void changeCurrentFilter(const QString &deviceKey, const FilterKey &key);
    // The first preset that the camera's current parameters satisfy.
    std::optional<Filter> findMatchingFilter(const QList<Filter> &filters,
                                             const QHash<FilterParamKey, FilterParam> &uvcParams);
    // Copies a parameter's current value and mode into every preset with the
    // key.
    void updateFilterParam(QList<Filter> &filters, const FilterKey &key, const FilterParamKey &paramKey,
                           const FilterParam &param);
    // The presets of a device type as loaded; empty for a type without any.
    QList<Filter> presetsOfType(DeviceType type) const;

    // The order of an asynchronous full load.
    const std::vector<FilterParamKey> &uvcParamKeys() const { return uvcParamKeys_; }

signals:
    void sigAllTypeFiltersLoaded(QMap<DeviceType, QList<Filter>> allTypeDefaultFilters);
    void sigUvcParamsMapLoaded(QString deviceKey, QHash<FilterParamKey, FilterParam> uvcParamsMap);
    void sigCurrentFilterChanged(QString deviceKey, FilterKey currentFilter);
    void sigUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam);

private slots:
    void onUsbUvcParamRecv(unsigned int index, UvcKind kind, UVCParameter param, UvcParamSource source);
    void onNetUvcParamRecv(unsigned int index, UvcKind kind, UVCParameter param, UvcParamSource source);

private:
    class Mailbox;

    UvcFilterManage();
    void reopenSonixCapture(const QString &deviceKey);
    bool isSonixCamera(const QString &deviceKey, QString *recordKey);

    std::vector<FilterParamKey> uvcParamKeys_;
    QMap<DeviceType, QList<Filter>> allTypeDefaultFilters_;
    SerialTaskRunner taskRunner_;
    QHash<QString, QTimer *> sonixReopenTimers_;
    // Where the pool's tasks post their results; closed first on teardown.
    std::shared_ptr<Mailbox> mailbox_;
};
