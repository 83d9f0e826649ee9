/*
 * Declares the face-beautification record: fifteen properties, each with a getter, a setter and a
 * notify signal, plus a catch-all valueChanged. The property names are also the keys of
 * BeautyFilter.json, because the manager stores and reads the record by walking its
 * meta-properties. Renaming a property therefore changes its key, and a file written before the
 * rename no longer restores that value. The field initialisers are the values in use until the
 * file supplies others. They also stay in place for any key that is absent or holds the wrong JSON
 * type.
 */
#pragma once

#include <QObject>

// Every parameter of the face-beautification effect; the persisted record.
// The JSON store walks these properties, so a property added here is stored
// without further code.
class BeautyFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool beautyEnabled READ beautyEnabled WRITE setBeautyEnabled NOTIFY beautyEnabledChanged)
    Q_PROPERTY(double beautySmooth READ beautySmooth WRITE setBeautySmooth NOTIFY beautySmoothChanged)
    Q_PROPERTY(double beautyWhitenNatural READ beautyWhitenNatural WRITE setBeautyWhitenNatural NOTIFY
                   beautyWhitenNaturalChanged)
    Q_PROPERTY(double beautyWhitenFair READ beautyWhitenFair WRITE setBeautyWhitenFair NOTIFY beautyWhitenFairChanged)
    Q_PROPERTY(double beautyWhitenRosy READ beautyWhitenRosy WRITE setBeautyWhitenRosy NOTIFY beautyWhitenRosyChanged)
    Q_PROPERTY(
        double beautyWhitenRuddy READ beautyWhitenRuddy WRITE setBeautyWhitenRuddy NOTIFY beautyWhitenRuddyChanged)
    Q_PROPERTY(double beautySharpen READ beautySharpen WRITE setBeautySharpen NOTIFY beautySharpenChanged)
    Q_PROPERTY(double beautyClarity READ beautyClarity WRITE setBeautyClarity NOTIFY beautyClarityChanged)
    Q_PROPERTY(
        int beautyWhitenSelect READ beautyWhitenSelect WRITE setBeautyWhitenSelect NOTIFY beautyWhitenSelectChanged)
    Q_PROPERTY(bool delicateFeaturesEnabled READ delicateFeaturesEnabled WRITE setDelicateFeaturesEnabled NOTIFY
                   delicateFeaturesEnabledChanged)
    Q_PROPERTY(double delicateFeaturesFaceFaceslimmingFaceslimming READ delicateFeaturesFaceFaceslimmingFaceslimming
                   WRITE setDelicateFeaturesFaceFaceslimmingFaceslimming NOTIFY
                       delicateFeaturesFaceFaceslimmingFaceslimmingChanged)
    Q_PROPERTY(double delicateFeaturesFaceFaceslimmingMalegod READ delicateFeaturesFaceFaceslimmingMalegod WRITE
                   setDelicateFeaturesFaceFaceslimmingMalegod NOTIFY delicateFeaturesFaceFaceslimmingMalegodChanged)
    Q_PROPERTY(double delicateFeaturesFaceFaceslimmingGoddess READ delicateFeaturesFaceFaceslimmingGoddess WRITE
                   setDelicateFeaturesFaceFaceslimmingGoddess NOTIFY delicateFeaturesFaceFaceslimmingGoddessChanged)
    Q_PROPERTY(double delicateFeaturesEyelidSize READ delicateFeaturesEyelidSize WRITE setDelicateFeaturesEyelidSize
                   NOTIFY delicateFeaturesEyelidSizeChanged)
    Q_PROPERTY(int delicateFeaturesFaceFaceslimmingSelect READ delicateFeaturesFaceFaceslimmingSelect WRITE
                   setDelicateFeaturesFaceFaceslimmingSelect NOTIFY delicateFeaturesFaceFaceslimmingSelectChanged)

public:
    // Wires each declared property's notify signal to valueChanged; the parent is only passed on
    // to QObject.
    explicit BeautyFilter(QObject *parent = nullptr);

    bool beautyEnabled() const { return m_beautyEnabled; }
    double beautySmooth() const { return m_beautySmooth; }
    double beautyWhitenNatural() const { return m_beautyWhitenNatural; }
    double beautyWhitenFair() const { return m_beautyWhitenFair; }
    double beautyWhitenRosy() const { return m_beautyWhitenRosy; }
    double beautyWhitenRuddy() const { return m_beautyWhitenRuddy; }
    double beautySharpen() const { return m_beautySharpen; }
    double beautyClarity() const { return m_beautyClarity; }
    int beautyWhitenSelect() const { return m_beautyWhitenSelect; }
    bool delicateFeaturesEnabled() const { return m_delicateFeaturesEnabled; }
    // The slimming getters read fields with shorter names: Faceslimming reads m_slimmingNatural,
    // Malegod reads m_slimmingMalegod and Goddess reads m_slimmingGoddess.
    double delicateFeaturesFaceFaceslimmingFaceslimming() const { return m_slimmingNatural; }
    double delicateFeaturesFaceFaceslimmingMalegod() const { return m_slimmingMalegod; }
    double delicateFeaturesFaceFaceslimmingGoddess() const { return m_slimmingGoddess; }
    double delicateFeaturesEyelidSize() const { return m_eyelidSize; }
    int delicateFeaturesFaceFaceslimmingSelect() const { return m_slimmingSelect; }

    // Each setter goes through setNotifying with its own field and signal. Writes made by the JSON
    // reader therefore announce themselves the same way as writes from QML.
    void setBeautyEnabled(bool value);
    void setBeautySmooth(double value);
    void setBeautyWhitenNatural(double value);
    void setBeautyWhitenFair(double value);
    void setBeautyWhitenRosy(double value);
    void setBeautyWhitenRuddy(double value);
    void setBeautySharpen(double value);
    void setBeautyClarity(double value);
    void setBeautyWhitenSelect(int value);
    void setDelicateFeaturesEnabled(bool value);
    void setDelicateFeaturesFaceFaceslimmingFaceslimming(double value);
    void setDelicateFeaturesFaceFaceslimmingMalegod(double value);
    void setDelicateFeaturesFaceFaceslimmingGoddess(double value);
    void setDelicateFeaturesEyelidSize(double value);
    void setDelicateFeaturesFaceFaceslimmingSelect(int value);

signals:
    // Each signal carries the new value. The JSON reader writes through the setters, so these
    // signals also fire while the file is loaded.
    void beautyEnabledChanged(bool value);
    void beautySmoothChanged(double value);
    void beautyWhitenNaturalChanged(double value);
    void beautyWhitenFairChanged(double value);
    void beautyWhitenRosyChanged(double value);
    void beautyWhitenRuddyChanged(double value);
    void beautySharpenChanged(double value);
    void beautyClarityChanged(double value);
    void beautyWhitenSelectChanged(int value);
    void delicateFeaturesEnabledChanged(bool value);
    void delicateFeaturesFaceFaceslimmingFaceslimmingChanged(double value);
    void delicateFeaturesFaceFaceslimmingMalegodChanged(double value);
    void delicateFeaturesFaceFaceslimmingGoddessChanged(double value);
    void delicateFeaturesEyelidSizeChanged(double value);
    void delicateFeaturesFaceFaceslimmingSelectChanged(int value);
    // Emitted after any of the signals above. The manager uses it both to schedule its delayed
    // write and to push the parameters to the engine.
    void valueChanged();

private:
    bool m_beautyEnabled = false;
    // The levels are doubles, but the manager truncates each one toward zero before sending it, so
    // 60.7 reaches the engine as 60.
    double m_beautySmooth = 60;
    double m_beautyWhitenNatural = 30;
    double m_beautyWhitenFair = 30;
    double m_beautyWhitenRosy = 30;
    double m_beautyWhitenRuddy = 30;
    double m_beautySharpen = 40;
    double m_beautyClarity = 20;
    // The two select fields are ints. A stored number with a fraction is truncated when read, so
    // 2.9 becomes 2.
    int m_beautyWhitenSelect = 0;
    bool m_delicateFeaturesEnabled = false;
    double m_slimmingNatural = 30;
    double m_slimmingMalegod = 30;
    double m_slimmingGoddess = 30;
    double m_eyelidSize = 30;
    int m_slimmingSelect = 0;
};
