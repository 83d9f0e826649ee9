/*
 * Builds the beauty window's view model from the manager's stored record: each field is copied
 * once, then each change signal is connected to the matching record setter, so edits flow from
 * here into the record and never back. The two group selections are not mirrored. Choosing "None"
 * turns that group's switch off and any other item turns it on, and every switch change
 * re-announces isBeautyFilterActive. The record pointer is the context of every connection, so the
 * links end if the record is destroyed; the manager's own reset asks for this view model to be
 * reset first.
 */
#include "BeautyFilterVM.h"

#include "BeautyFilter.h"
#include "BeautyFilterManager.h"

#include "app/code/view_model/account/NotifyingSetter.h"
#include "frameworks/qt/tool/RemakeableInstance.h"

#include <algorithm>

BeautyFilterVM *BeautyFilterVM::getInstance()
{
    // The first call builds the view model through the factory. After resetForTests drops it, the
    // next call builds a fresh one from the record as it then stands.
    return remakeable::get<BeautyFilterVM>([] { return new BeautyFilterVM; });
}

void BeautyFilterVM::resetForTests()
{
    remakeable::drop<BeautyFilterVM>();
}

BeautyFilterVM::BeautyFilterVM()
{
    // Makes the manager, and with it the record loaded from its file, if neither exists yet. The
    // record stays owned by the manager and is only borrowed here.
    BeautyFilter *stored = BeautyFilterManager::getInstance()->beautyFilter();

    // The Beautification group: copied, then mirrored one way into the record.
    setBeautyEnabled(stored->beautyEnabled());
    setBeautySmooth(stored->beautySmooth());
    setBeautyWhitenNatural(stored->beautyWhitenNatural());
    setBeautyWhitenFair(stored->beautyWhitenFair());
    setBeautyWhitenRosy(stored->beautyWhitenRosy());
    setBeautyWhitenRuddy(stored->beautyWhitenRuddy());
    setBeautySharpen(stored->beautySharpen());
    setBeautyClarity(stored->beautyClarity());
    // The record stores the tone as a plain int, so it is clamped into the enum's range: a stored
    // 7 becomes 3 (VMWhitenRuddy), and -1 becomes 0 (VMWhitenNatural).
    setBeautyWhitenSelect(VMWhitenType(std::clamp(stored->beautyWhitenSelect(), 0, 3)));
    // The connections come after the copies, so copying values in does not write them back into
    // the record. Each signal's argument goes straight to the record setter of the same name.
    connect(this, &BeautyFilterVM::beautyEnabledChanged, stored, &BeautyFilter::setBeautyEnabled);
    connect(this, &BeautyFilterVM::beautySmoothChanged, stored, &BeautyFilter::setBeautySmooth);
    connect(this, &BeautyFilterVM::beautyWhitenNaturalChanged, stored, &BeautyFilter::setBeautyWhitenNatural);
    connect(this, &BeautyFilterVM::beautyWhitenFairChanged, stored, &BeautyFilter::setBeautyWhitenFair);
    connect(this, &BeautyFilterVM::beautyWhitenRosyChanged, stored, &BeautyFilter::setBeautyWhitenRosy);
    connect(this, &BeautyFilterVM::beautyWhitenRuddyChanged, stored, &BeautyFilter::setBeautyWhitenRuddy);
    connect(this, &BeautyFilterVM::beautySharpenChanged, stored, &BeautyFilter::setBeautySharpen);
    connect(this, &BeautyFilterVM::beautyClarityChanged, stored, &BeautyFilter::setBeautyClarity);
    // A lambda is needed because the record takes an int and the signal carries VMWhitenType.
    connect(this, &BeautyFilterVM::beautyWhitenSelectChanged, stored,
            [stored](VMWhitenType value) { stored->setBeautyWhitenSelect(int(value)); });

    // The DelicateFeatures group, likewise.
    setDelicateFeaturesEnabled(stored->delicateFeaturesEnabled());
    // The "Faceslimming" strength is the natural slimming style and lands in m_slimmingNatural.
    setDelicateFeaturesFaceFaceslimmingFaceslimming(stored->delicateFeaturesFaceFaceslimmingFaceslimming());
    setDelicateFeaturesFaceFaceslimmingMalegod(stored->delicateFeaturesFaceFaceslimmingMalegod());
    setDelicateFeaturesFaceFaceslimmingGoddess(stored->delicateFeaturesFaceFaceslimmingGoddess());
    setDelicateFeaturesEyelidSize(stored->delicateFeaturesEyelidSize());
    // Clamped to 0..2, the range of VMSlimFaceType, for the same reason as the whitening choice.
    setDelicateFeaturesFaceFaceslimmingSelect(
        VMSlimFaceType(std::clamp(stored->delicateFeaturesFaceFaceslimmingSelect(), 0, 2)));
    connect(this, &BeautyFilterVM::delicateFeaturesEnabledChanged, stored, &BeautyFilter::setDelicateFeaturesEnabled);
    connect(this, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingFaceslimmingChanged, stored,
            &BeautyFilter::setDelicateFeaturesFaceFaceslimmingFaceslimming);
    connect(this, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingMalegodChanged, stored,
            &BeautyFilter::setDelicateFeaturesFaceFaceslimmingMalegod);
    connect(this, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingGoddessChanged, stored,
            &BeautyFilter::setDelicateFeaturesFaceFaceslimmingGoddess);
    connect(this, &BeautyFilterVM::delicateFeaturesEyelidSizeChanged, stored,
            &BeautyFilter::setDelicateFeaturesEyelidSize);
    // Converts the enum to the int the record stores, as for the whitening choice.
    connect(this, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingSelectChanged, stored,
            [stored](VMSlimFaceType value) { stored->setDelicateFeaturesFaceFaceslimmingSelect(int(value)); });

    // The selections are linked only to the switch handlers, never to the record, so a selection
    // reaches the record only through the switch it sets.
    connect(this, &BeautyFilterVM::beautySelectChanged, this, &BeautyFilterVM::on_BeautySelectChanged);
    connect(this, &BeautyFilterVM::delicateFeaturesSelectChanged, this,
            &BeautyFilterVM::on_delicateFeaturesSelectChanged);
    // Announced on every switch change, also when the result stays.
    connect(this, &BeautyFilterVM::beautyEnabledChanged, this,
            [this] { emit isBeautyFilterActiveChanged(isBeautyFilterActive()); });
    // Both switches feed the same derived flag, so each announces it on its own.
    connect(this, &BeautyFilterVM::delicateFeaturesEnabledChanged, this,
            [this] { emit isBeautyFilterActiveChanged(isBeautyFilterActive()); });

    // A group that is off shows "None"; one that is on, its first effect.
    if (!m_beautyEnabled)
        setBeautySelect(VMBeautyNone);
    // This runs after the connections, so it also reaches the switch handler. Example: the stored
    // switch is off, so m_beautySelect goes from its default VMBeautySmooth to VMBeautyNone, and
    // on_BeautySelectChanged sets the switch to false, which it already is. A group that is on
    // keeps its default first item.
    if (!m_delicateFeaturesEnabled)
        setDelicateFeaturesSelect(VMDelicateFeaturesNone);
}

// Any item other than None turns the group on. Example: picking VMBeautyWhiten (2) sets the switch
// true, which writes the record and re-announces isBeautyFilterActive.
void BeautyFilterVM::on_BeautySelectChanged(VMBeautyType beautySelect)
{
    setBeautyEnabled(beautySelect != VMBeautyNone);
}

void BeautyFilterVM::on_delicateFeaturesSelectChanged(VMDelicateFeaturesType delicateFeaturesSelect)
{
    setDelicateFeaturesEnabled(delicateFeaturesSelect != VMDelicateFeaturesNone);
}

// Every setter in this file stores through setNotifying with its own change signal. The
// constructor's links to the record and to the active flag hang off those signals, so a setter
// that skipped it would stop reaching them.
void BeautyFilterVM::setBeautyEnabled(bool value)
{
    setNotifying(this, m_beautyEnabled, value, &BeautyFilterVM::beautyEnabledChanged);
}

void BeautyFilterVM::setBeautySmooth(double value)
{
    setNotifying(this, m_beautySmooth, value, &BeautyFilterVM::beautySmoothChanged);
}

void BeautyFilterVM::setBeautyWhitenNatural(double value)
{
    setNotifying(this, m_beautyWhitenNatural, value, &BeautyFilterVM::beautyWhitenNaturalChanged);
}

void BeautyFilterVM::setBeautyWhitenFair(double value)
{
    setNotifying(this, m_beautyWhitenFair, value, &BeautyFilterVM::beautyWhitenFairChanged);
}

void BeautyFilterVM::setBeautyWhitenRosy(double value)
{
    setNotifying(this, m_beautyWhitenRosy, value, &BeautyFilterVM::beautyWhitenRosyChanged);
}

void BeautyFilterVM::setBeautyWhitenRuddy(double value)
{
    setNotifying(this, m_beautyWhitenRuddy, value, &BeautyFilterVM::beautyWhitenRuddyChanged);
}

void BeautyFilterVM::setBeautySharpen(double value)
{
    setNotifying(this, m_beautySharpen, value, &BeautyFilterVM::beautySharpenChanged);
}

void BeautyFilterVM::setBeautyClarity(double value)
{
    setNotifying(this, m_beautyClarity, value, &BeautyFilterVM::beautyClarityChanged);
}

// Only the view model holds this value; its change reaches on_BeautySelectChanged and nothing
// else.
void BeautyFilterVM::setBeautySelect(VMBeautyType value)
{
    setNotifying(this, m_beautySelect, value, &BeautyFilterVM::beautySelectChanged);
}

void BeautyFilterVM::setBeautyWhitenSelect(VMWhitenType value)
{
    setNotifying(this, m_beautyWhitenSelect, value, &BeautyFilterVM::beautyWhitenSelectChanged);
}

void BeautyFilterVM::setDelicateFeaturesEnabled(bool value)
{
    setNotifying(this, m_delicateFeaturesEnabled, value, &BeautyFilterVM::delicateFeaturesEnabledChanged);
}

// The property name and the field differ: "Faceslimming" is the natural slimming style.
void BeautyFilterVM::setDelicateFeaturesFaceFaceslimmingFaceslimming(double value)
{
    setNotifying(this, m_slimmingNatural, value, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingFaceslimmingChanged);
}

void BeautyFilterVM::setDelicateFeaturesFaceFaceslimmingGoddess(double value)
{
    setNotifying(this, m_slimmingGoddess, value, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingGoddessChanged);
}

// "Malegod" is stored in m_slimmingMalegod, as the getter reads it.
void BeautyFilterVM::setDelicateFeaturesFaceFaceslimmingMalegod(double value)
{
    setNotifying(this, m_slimmingMalegod, value, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingMalegodChanged);
}

void BeautyFilterVM::setDelicateFeaturesEyelidSize(double value)
{
    setNotifying(this, m_eyelidSize, value, &BeautyFilterVM::delicateFeaturesEyelidSizeChanged);
}

// Like the beauty selection, this value is not stored; it drives only the DelicateFeatures switch.
void BeautyFilterVM::setDelicateFeaturesSelect(VMDelicateFeaturesType value)
{
    setNotifying(this, m_delicateFeaturesSelect, value, &BeautyFilterVM::delicateFeaturesSelectChanged);
}

void BeautyFilterVM::setDelicateFeaturesFaceFaceslimmingSelect(VMSlimFaceType value)
{
    setNotifying(this, m_slimmingSelect, value, &BeautyFilterVM::delicateFeaturesFaceFaceslimmingSelectChanged);
}
