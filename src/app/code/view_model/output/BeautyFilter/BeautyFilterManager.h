#pragma once

#include "app/code/obs_core/VXOBSManager.h"

#include <QObject>
#include <QString>

class BeautyFilter;
class Debouncer;

// Owns the one beauty record: loads it from "BeautyFilter.json", writes it
// back 500 ms after the last change and pushes every change to the media
// engine once the engine is ready. GUI thread only.
class BeautyFilterManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BeautyFilter *beautyFilter READ beautyFilter WRITE setBeautyFilter NOTIFY beautyFilterChanged)

public:
    static BeautyFilterManager *getInstance();
    // The manager when one was made; never makes one.
    static BeautyFilterManager *existingInstance();
    ~BeautyFilterManager() override;
    // Writes a change still waiting for its delayed write now; nothing when
    // none waits. The program ends without destructors: its quit calls this.
    void flushPendingSave();
    // For tests that share a process: the manager and its record go (a write
    // still pending runs first) and the next use makes them again from the
    // file, as a process's first use does. Reset the view model first.
    static void resetForTests();

    BeautyFilter *beautyFilter() const { return m_beautyFilter; }
    void setBeautyFilter(BeautyFilter *filter);

    // Hears the media engine's start through the front end published in the
    // application's "VXOBSAppPtr" property.
    void bindObsApp();

    // The engine settings for the record's strengths, the two group switches
    // and the chosen whitening tone and slimming style.
    static BeautyParams buildBeautyParams(const BeautyFilter &filter, bool beautyEnabled,
                                          bool delicateFeaturesEnabled, int whitenSelect, int slimFaceSelect);

    QString jsonFilePath() const { return m_jsonFilePath; }

signals:
    void beautyFilterChanged();

private:
    BeautyFilterManager();

    void readJson();
    void writeJson();
    void applyToEngine();

    BeautyFilter *m_beautyFilter = nullptr;
    QString m_jsonFilePath;
    Debouncer *m_debouncer = nullptr;
};
