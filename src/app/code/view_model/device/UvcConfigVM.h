#pragma once

// The image settings of the device page: the exposure, colour, advanced and
// focus parameters of the controlled camera as lists of records for QML, its
// filter presets, anti-flicker and the exposure, white-balance and focus
// locks. Writes go to the camera unchanged; the lists follow only what the
// camera reports back. It keeps no camera state of its own beyond what it
// shows: the values live in the registry's record of the camera.

#include "app/code/controller/device/Filter.h"
#include "app/code/controller/device/FilterParam.h"
#include "app/code/model/device/VideoDeviceInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class FilterParamsModel;

class UvcConfigVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList filterGroupData READ filterGroupData NOTIFY filterGroupDataChanged)
    Q_PROPERTY(QString activeFilterKey READ activeFilterKey NOTIFY activeFilterKeyChanged)
    Q_PROPERTY(QVariantList effectUvcParamKeys READ effectUvcParamKeys NOTIFY effectUvcParamKeysChanged)
    Q_PROPERTY(QVariantList effectUvcParamList READ effectUvcParamList NOTIFY effectUvcParamsChanged)
    Q_PROPERTY(QVariantList exposureParamKeys READ exposureParamKeys NOTIFY exposureParamKeysChanged)
    Q_PROPERTY(QVariantList exposureParamList READ exposureParamList NOTIFY exposureParamsChanged)
    Q_PROPERTY(bool exposureIsAuto READ exposureIsAuto NOTIFY exposureParamsChanged)
    Q_PROPERTY(QVariantList colorParamKeys READ colorParamKeys NOTIFY colorParamKeysChanged)
    Q_PROPERTY(QVariantList colorParamList READ colorParamList NOTIFY colorParamsChanged)
    Q_PROPERTY(bool antiFlickerEnabled READ antiFlickerEnabled NOTIFY antiFlickerEnabledChanged)
    Q_PROPERTY(bool whiteBalanceAuto READ whiteBalanceAuto NOTIFY whiteBalanceAutoChanged)
    Q_PROPERTY(bool antiFlickerAutoMode READ antiFlickerAutoMode WRITE setAntiFlickerAutoMode NOTIFY
                   antiFlickerAutoModeChanged)
    Q_PROPERTY(bool hasAntiFlickerAutoCapability READ hasAntiFlickerAutoCapability NOTIFY
                   hasAntiFlickerAutoCapabilityChanged)
    Q_PROPERTY(QVariantList advanceUvcParamKeys READ advanceUvcParamKeys NOTIFY advanceUvcParamKeysChanged)
    Q_PROPERTY(QVariantList advanceUvcParamList READ advanceUvcParamList NOTIFY advanceUvcParamsChanged)
    Q_PROPERTY(QVariantList focusParamKeys READ focusParamKeys NOTIFY focusParamKeysChanged)
    Q_PROPERTY(QVariantList focusParamList READ focusParamList NOTIFY focusParamsChanged)
    Q_PROPERTY(bool focusIsAuto READ focusIsAuto NOTIFY focusParamsChanged)
    Q_PROPERTY(QString activeAntiFlicker READ activeAntiFlicker NOTIFY activeAntiFlickerChanged)
    Q_PROPERTY(double zoomFilterValue READ zoomFilterValue WRITE setZoomFilterValue NOTIFY zoomFilterValueChanged)
    Q_PROPERTY(bool exposureLock READ exposureLock WRITE setExposureLock NOTIFY exposureLockChanged)
    Q_PROPERTY(bool whiteBalanceLock READ whiteBalanceLock WRITE setWhiteBalanceLock NOTIFY whiteBalanceLockChanged)
    Q_PROPERTY(bool focusLock READ focusLock WRITE setFocusLock NOTIFY focusLockChanged)
    Q_PROPERTY(bool supportsUvcExtLock READ supportsUvcExtLock NOTIFY supportsUvcExtLockChanged)
    Q_PROPERTY(bool exposureSectionOpen READ exposureSectionOpen WRITE setExposureSectionOpen NOTIFY
                   exposureSectionOpenChanged)

public:
    explicit UvcConfigVM(QObject *parent = nullptr);
    ~UvcConfigVM() override;

    QVariantList filterGroupData() const { return m_filterGroupData; }
    QString activeFilterKey() const { return m_activeFilterKey; }
    QVariantList effectUvcParamKeys() const { return m_effect.keys; }
    QVariantList effectUvcParamList() const { return m_effect.records; }
    QVariantList exposureParamKeys() const { return m_exposure.keys; }
    QVariantList exposureParamList() const { return m_exposure.records; }
    bool exposureIsAuto() const { return firstIsAuto(m_exposure.records); }
    QVariantList colorParamKeys() const { return m_color.keys; }
    QVariantList colorParamList() const { return m_color.records; }
    bool antiFlickerEnabled() const { return m_antiFlickerEnabled; }
    bool whiteBalanceAuto() const { return m_whiteBalanceAuto; }
    bool antiFlickerAutoMode() const { return m_antiFlickerAutoMode; }
    // Asked of the capability table on every read, with a log line.
    bool hasAntiFlickerAutoCapability() const;
    QVariantList advanceUvcParamKeys() const { return m_advance.keys; }
    QVariantList advanceUvcParamList() const { return m_advance.records; }
    QVariantList focusParamKeys() const { return m_focus.keys; }
    QVariantList focusParamList() const { return m_focus.records; }
    bool focusIsAuto() const { return firstIsAuto(m_focus.records); }
    QString activeAntiFlicker() const { return m_activeAntiFlicker; }
    double zoomFilterValue() const { return m_zoomFilterValue; }
    bool exposureLock() const { return m_exposureLock; }
    bool whiteBalanceLock() const { return m_whiteBalanceLock; }
    bool focusLock() const { return m_focusLock; }
    bool supportsUvcExtLock() const { return m_supportsUvcExtLock; }
    bool exposureSectionOpen() const { return m_exposureSectionOpen; }

    // The lock setters ask the camera; the property follows its report.
    void setExposureLock(bool locked);
    void setWhiteBalanceLock(bool locked);
    void setFocusLock(bool locked);
    void setZoomFilterValue(double value);
    void setExposureSectionOpen(bool open);

    // Reset to the effect group's keys on every rebuild.
    FilterParamsModel *filterParamsModel() const { return m_filterParamsModel; }

    // The zoom control's value as a factor with one decimal: 150 is 1.5.
    static double zoomFactor(int zoomValue);
    // The QML record of one parameter; a default reading stands in for a
    // parameter the camera has not reported.
    static QVariantMap transferUvcParam(FilterParamKey key, const FilterParam &param);

    Q_INVOKABLE void changeActiveFilterKey(const QString &key);
    Q_INVOKABLE void setAntiFlickerAutoMode(bool autoMode);
    Q_INVOKABLE void changeActiveAntiFlicker(const QString &list);
    Q_INVOKABLE QVariant getParamByKeyFromList(int keyId);
    Q_INVOKABLE void changeUvcParam(const QString &key, long value, bool isAuto = false);
    Q_INVOKABLE void commitSonixParam(const QString &key);

signals:
    void filterGroupDataChanged();
    void activeFilterKeyChanged();
    void effectUvcParamKeysChanged();
    void advanceUvcParamKeysChanged();
    void effectUvcParamsChanged();
    // Declared for the views; nothing emits it.
    void effectUvcParamsModelChanged();
    void advanceUvcParamsChanged();
    void focusParamKeysChanged();
    void focusParamsChanged();
    void activeAntiFlickerChanged();
    void zoomFilterValueChanged();
    void exposureParamKeysChanged();
    void exposureParamsChanged();
    void colorParamKeysChanged();
    void colorParamsChanged();
    void antiFlickerEnabledChanged();
    void whiteBalanceAutoChanged();
    void antiFlickerAutoModeChanged();
    void hasAntiFlickerAutoCapabilityChanged();
    void exposureLockChanged();
    void whiteBalanceLockChanged();
    void focusLockChanged();
    void supportsUvcExtLockChanged();
    void exposureSectionOpenChanged();

private slots:
    void retranslateOptions();
    void onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice,
                                   DeviceKeyIndexPair oldDevice = DeviceKeyIndexPair(QString(), 0));
    void onCurrentFilterChanged(QString deviceKey, FilterKey currentFilter);
    void onUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam);
    void onUvcExtLockStatusLoaded(QString deviceKey, bool exposureLock, bool whiteBalanceLock, bool focusLock);
    void onUvcExtExposureLockChanged(QString deviceKey, bool locked);
    void onUvcExtWhiteBalanceLockChanged(QString deviceKey, bool locked);
    void onUvcExtFocusLockChanged(QString deviceKey, bool locked);
    void onPowerLineModeChanged(QString deviceKey, bool isAutoMode);

private:
    // One group of parameters: its keys and their records, in one order.
    struct Group
    {
        QVariantList keys;
        QVariantList records;
        void (UvcConfigVM::*keysChanged)();
        void (UvcConfigVM::*recordsChanged)();
    };

    static bool firstIsAuto(const QVariantList &records);
    // The controlled camera's key; empty when no camera is controlled.
    static QString controlledCameraKey();

    void rebuildGroup(Group &group, const QList<FilterParamKey> &keys,
                      const QHash<FilterParamKey, FilterParam> &params);
    void rebuildFilterGroupData(const QList<Filter> &filters);
    void rebuildLocks(const QString &deviceKey);
    void setActiveFilterKey(const QString &name);
    void storeZoom(const QHash<FilterParamKey, FilterParam> &params);
    void storeLocks(bool exposureLock, bool whiteBalanceLock, bool focusLock);
    // Sets a lock and signals it when the value differs.
    void storeLock(bool &lock, bool value, void (UvcConfigVM::*changed)());
    // Writes the power-line frequency that `m_activeAntiFlicker` names,
    // unless it names none.
    void writeActiveAntiFlicker(const QString &deviceKey);

    QVariantList m_filterGroupData;
    QString m_activeFilterKey;
    Group m_effect{{}, {}, &UvcConfigVM::effectUvcParamKeysChanged, &UvcConfigVM::effectUvcParamsChanged};
    Group m_exposure{{}, {}, &UvcConfigVM::exposureParamKeysChanged, &UvcConfigVM::exposureParamsChanged};
    Group m_color{{}, {}, &UvcConfigVM::colorParamKeysChanged, &UvcConfigVM::colorParamsChanged};
    Group m_advance{{}, {}, &UvcConfigVM::advanceUvcParamKeysChanged, &UvcConfigVM::advanceUvcParamsChanged};
    Group m_focus{{}, {}, &UvcConfigVM::focusParamKeysChanged, &UvcConfigVM::focusParamsChanged};
    bool m_antiFlickerEnabled = true;
    bool m_whiteBalanceAuto = true;
    bool m_antiFlickerAutoMode = true;
    QString m_activeAntiFlicker;
    // No zoom known until the first rebuild.
    double m_zoomFilterValue = 0.0;
    bool m_exposureLock = false;
    bool m_whiteBalanceLock = false;
    bool m_focusLock = false;
    bool m_supportsUvcExtLock = false;
    bool m_exposureSectionOpen = true;
    FilterParamsModel *m_filterParamsModel = nullptr;
};
