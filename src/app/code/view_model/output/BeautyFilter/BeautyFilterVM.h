/*
 * Declares the beauty window's view model: the numbered item enums that QML passes as plain
 * numbers, one read-write property per stored strength and switch, the two group selections, and
 * the read-only isBeautyFilterActive derived from the two switches. The single instance is made
 * privately through getInstance.
 */
#pragma once

#include <QObject>

// The items of the two groups and the two choices; QML reads and writes them
// as numbers.
enum VMBeautyType { VMBeautyNone = 0, VMBeautySmooth = 1, VMBeautyWhiten = 2, VMBeautySharpen = 3, VMBeautyClarity = 4 };
// The constructor clamps a stored whitening choice to 0..3, so a new value here needs that clamp
// widened as well.
enum VMWhitenType { VMWhitenNatural = 0, VMWhitenFair = 1, VMWhitenRosy = 2, VMWhitenRuddy = 3 };
// Zero, None, is the value that switches the group off; every other item switches it on.
enum VMDelicateFeaturesType { VMDelicateFeaturesNone = 0, VMDelicateFeaturesSlimming = 1, VMDelicateFeaturesEyeSize = 2 };
// The constructor clamps a stored slimming style to 0..2, matching these three values.
enum VMSlimFaceType { VMSlimFaceNatural = 0, VMSlimFaceGoddess = 1, VMSlimFaceMaleGod = 2 };

// The beauty window's face: mirrors the stored parameters, holds which item
// of each group is selected, and switches a group off when "None" is chosen.
// Edits flow one way, from here into the stored record. GUI thread only.
class BeautyFilterVM : public QObject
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
    Q_PROPERTY(VMBeautyType beautySelect READ beautySelect WRITE setBeautySelect NOTIFY beautySelectChanged)
    Q_PROPERTY(VMWhitenType beautyWhitenSelect READ beautyWhitenSelect WRITE setBeautyWhitenSelect NOTIFY
                   beautyWhitenSelectChanged)
    Q_PROPERTY(bool delicateFeaturesEnabled READ delicateFeaturesEnabled WRITE setDelicateFeaturesEnabled NOTIFY
                   delicateFeaturesEnabledChanged)
    Q_PROPERTY(double delicateFeaturesFaceFaceslimmingFaceslimming READ delicateFeaturesFaceFaceslimmingFaceslimming
                   WRITE setDelicateFeaturesFaceFaceslimmingFaceslimming NOTIFY
                       delicateFeaturesFaceFaceslimmingFaceslimmingChanged)
    Q_PROPERTY(double delicateFeaturesFaceFaceslimmingGoddess READ delicateFeaturesFaceFaceslimmingGoddess WRITE
                   setDelicateFeaturesFaceFaceslimmingGoddess NOTIFY delicateFeaturesFaceFaceslimmingGoddessChanged)
    Q_PROPERTY(double delicateFeaturesFaceFaceslimmingMalegod READ delicateFeaturesFaceFaceslimmingMalegod WRITE
                   setDelicateFeaturesFaceFaceslimmingMalegod NOTIFY delicateFeaturesFaceFaceslimmingMalegodChanged)
    Q_PROPERTY(double delicateFeaturesEyelidSize READ delicateFeaturesEyelidSize WRITE setDelicateFeaturesEyelidSize
                   NOTIFY delicateFeaturesEyelidSizeChanged)
    Q_PROPERTY(VMDelicateFeaturesType delicateFeaturesSelect READ delicateFeaturesSelect WRITE
                   setDelicateFeaturesSelect NOTIFY delicateFeaturesSelectChanged)
    Q_PROPERTY(VMSlimFaceType delicateFeaturesFaceFaceslimmingSelect READ delicateFeaturesFaceFaceslimmingSelect WRITE
                   setDelicateFeaturesFaceFaceslimmingSelect NOTIFY delicateFeaturesFaceFaceslimmingSelectChanged)
    Q_PROPERTY(bool isBeautyFilterActive READ isBeautyFilterActive NOTIFY isBeautyFilterActiveChanged)

public:
    // Makes the instance on first use, which also makes the beauty manager if none exists yet.
    static BeautyFilterVM *getInstance();
    // For tests that share a process: the view model goes and the next use
    // makes it again from the stored record.
    static void resetForTests();

    // The getters read only the view model's own fields, never the record, which can differ if the
    // record is changed elsewhere.
    bool beautyEnabled() const { return m_beautyEnabled; }
    double beautySmooth() const { return m_beautySmooth; }
    double beautyWhitenNatural() const { return m_beautyWhitenNatural; }
    double beautyWhitenFair() const { return m_beautyWhitenFair; }
    double beautyWhitenRosy() const { return m_beautyWhitenRosy; }
    double beautyWhitenRuddy() const { return m_beautyWhitenRuddy; }
    double beautySharpen() const { return m_beautySharpen; }
    double beautyClarity() const { return m_beautyClarity; }
    VMBeautyType beautySelect() const { return m_beautySelect; }
    VMWhitenType beautyWhitenSelect() const { return m_beautyWhitenSelect; }
    bool delicateFeaturesEnabled() const { return m_delicateFeaturesEnabled; }
    // The getter names follow the QML properties, while the fields use shorter style names; this
    // one reads the natural slimming style.
    double delicateFeaturesFaceFaceslimmingFaceslimming() const { return m_slimmingNatural; }
    double delicateFeaturesFaceFaceslimmingGoddess() const { return m_slimmingGoddess; }
    double delicateFeaturesFaceFaceslimmingMalegod() const { return m_slimmingMalegod; }
    double delicateFeaturesEyelidSize() const { return m_eyelidSize; }
    VMDelicateFeaturesType delicateFeaturesSelect() const { return m_delicateFeaturesSelect; }
    VMSlimFaceType delicateFeaturesFaceFaceslimmingSelect() const { return m_slimmingSelect; }
    // True when either group is on. Example: beauty off and delicate features on gives true; it is
    // false only when both are off.
    bool isBeautyFilterActive() const { return m_beautyEnabled || m_delicateFeaturesEnabled; }

    // These are public and also the QML write paths. Writing a strength or switch here writes it
    // into the record.
    void setBeautyEnabled(bool value);
    void setBeautySmooth(double value);
    void setBeautyWhitenNatural(double value);
    void setBeautyWhitenFair(double value);
    void setBeautyWhitenRosy(double value);
    void setBeautyWhitenRuddy(double value);
    void setBeautySharpen(double value);
    void setBeautyClarity(double value);
    void setBeautySelect(VMBeautyType value);
    void setBeautyWhitenSelect(VMWhitenType value);
    void setDelicateFeaturesEnabled(bool value);
    void setDelicateFeaturesFaceFaceslimmingFaceslimming(double value);
    void setDelicateFeaturesFaceFaceslimmingGoddess(double value);
    void setDelicateFeaturesFaceFaceslimmingMalegod(double value);
    void setDelicateFeaturesEyelidSize(double value);
    void setDelicateFeaturesSelect(VMDelicateFeaturesType value);
    void setDelicateFeaturesFaceFaceslimmingSelect(VMSlimFaceType value);

signals:
    // Each signal carries the new value, and the constructor forwards that argument unchanged to
    // the record setter, so its type must match the setter's parameter.
    void beautyEnabledChanged(bool value);
    void beautySmoothChanged(double value);
    void beautyWhitenNaturalChanged(double value);
    void beautyWhitenFairChanged(double value);
    void beautyWhitenRosyChanged(double value);
    void beautyWhitenRuddyChanged(double value);
    void beautySharpenChanged(double value);
    void beautyClarityChanged(double value);
    // This signal and delicateFeaturesSelectChanged feed only the switch handlers, never the
    // record.
    void beautySelectChanged(VMBeautyType value);
    void beautyWhitenSelectChanged(VMWhitenType value);
    void delicateFeaturesEnabledChanged(bool value);
    void delicateFeaturesFaceFaceslimmingFaceslimmingChanged(double value);
    void delicateFeaturesFaceFaceslimmingGoddessChanged(double value);
    void delicateFeaturesFaceFaceslimmingMalegodChanged(double value);
    void delicateFeaturesEyelidSizeChanged(double value);
    void delicateFeaturesSelectChanged(VMDelicateFeaturesType value);
    void delicateFeaturesFaceFaceslimmingSelectChanged(VMSlimFaceType value);
    // Emitted after either switch changes, even when the derived value stays the same.
    void isBeautyFilterActiveChanged(bool value);

private slots:
    // Both handlers map a selection to its group switch: None means off, and anything else means
    // on.
    void on_BeautySelectChanged(VMBeautyType beautySelect);
    void on_delicateFeaturesSelectChanged(VMDelicateFeaturesType delicateFeaturesSelect);

private:
    // Private: instances come only from getInstance, and the constructor needs the manager's
    // record to exist.
    BeautyFilterVM();

    // Both groups start on with their first item selected. The constructor overwrites every
    // strength, switch and choice from the record, but not the two selections, which keep these
    // defaults while their group is on.
    bool m_beautyEnabled = true;
    double m_beautySmooth = 0;
    double m_beautyWhitenNatural = 0;
    double m_beautyWhitenFair = 0;
    double m_beautyWhitenRosy = 0;
    double m_beautyWhitenRuddy = 0;
    double m_beautySharpen = 0;
    double m_beautyClarity = 0;
    // Default shown when the Beautification group is on. The constructor sets it to None when the
    // stored switch is off.
    VMBeautyType m_beautySelect = VMBeautySmooth;
    VMWhitenType m_beautyWhitenSelect = VMWhitenNatural;
    bool m_delicateFeaturesEnabled = true;
    double m_slimmingNatural = 0;
    double m_slimmingGoddess = 0;
    double m_slimmingMalegod = 0;
    double m_eyelidSize = 0;
    // Default shown when the DelicateFeatures group is on. The constructor sets it to None when
    // the stored switch is off.
    VMDelicateFeaturesType m_delicateFeaturesSelect = VMDelicateFeaturesSlimming;
    VMSlimFaceType m_slimmingSelect = VMSlimFaceNatural;
};
