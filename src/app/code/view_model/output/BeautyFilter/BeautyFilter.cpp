/*
 * Holds the beauty parameters and announces their changes. Each setter hands its own field and its
 * matching notify signal to setNotifying. The constructor chains every one of those notify signals
 * into valueChanged, so a listener that only needs to know that something changed needs a single
 * connection. Storage and engine updates listen from outside.
 */
#include "BeautyFilter.h"

#include "app/code/view_model/account/NotifyingSetter.h"

#include <QMetaMethod>

BeautyFilter::BeautyFilter(QObject *parent)
    : QObject(parent)
{
    // Every effective change of any parameter announces itself, then the
    // record as a whole.
    const QMetaObject *meta = metaObject();
    // valueChanged is looked up as a meta-method so that it can be the target of signal-to-signal
    // connections chosen at run time.
    const QMetaMethod whole = QMetaMethod::fromSignal(&BeautyFilter::valueChanged);
    // Starting at propertyOffset walks only the properties this class declares, skipping those
    // inherited from QObject such as objectName. A new property with a NOTIFY signal is wired here
    // with no further code.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // In a signal-to-signal connection the specific signal reaches its other receivers with
        // its value, then valueChanged follows with the argument dropped.
        if (property.hasNotifySignal())
            connect(this, property.notifySignal(), this, whole);
    }
}

void BeautyFilter::setBeautyEnabled(bool value)
{
    setNotifying(this, m_beautyEnabled, value, &BeautyFilter::beautyEnabledChanged);
}

void BeautyFilter::setBeautySmooth(double value)
{
    setNotifying(this, m_beautySmooth, value, &BeautyFilter::beautySmoothChanged);
}

void BeautyFilter::setBeautyWhitenNatural(double value)
{
    setNotifying(this, m_beautyWhitenNatural, value, &BeautyFilter::beautyWhitenNaturalChanged);
}

void BeautyFilter::setBeautyWhitenFair(double value)
{
    setNotifying(this, m_beautyWhitenFair, value, &BeautyFilter::beautyWhitenFairChanged);
}

void BeautyFilter::setBeautyWhitenRosy(double value)
{
    setNotifying(this, m_beautyWhitenRosy, value, &BeautyFilter::beautyWhitenRosyChanged);
}

void BeautyFilter::setBeautyWhitenRuddy(double value)
{
    setNotifying(this, m_beautyWhitenRuddy, value, &BeautyFilter::beautyWhitenRuddyChanged);
}

void BeautyFilter::setBeautySharpen(double value)
{
    setNotifying(this, m_beautySharpen, value, &BeautyFilter::beautySharpenChanged);
}

void BeautyFilter::setBeautyClarity(double value)
{
    setNotifying(this, m_beautyClarity, value, &BeautyFilter::beautyClarityChanged);
}

void BeautyFilter::setBeautyWhitenSelect(int value)
{
    setNotifying(this, m_beautyWhitenSelect, value, &BeautyFilter::beautyWhitenSelectChanged);
}

void BeautyFilter::setDelicateFeaturesEnabled(bool value)
{
    setNotifying(this, m_delicateFeaturesEnabled, value, &BeautyFilter::delicateFeaturesEnabledChanged);
}

void BeautyFilter::setDelicateFeaturesFaceFaceslimmingFaceslimming(double value)
{
    // The Faceslimming property is backed by m_slimmingNatural. Each field and its signal must
    // stay paired here, or a change would be announced under the wrong property.
    setNotifying(this, m_slimmingNatural, value, &BeautyFilter::delicateFeaturesFaceFaceslimmingFaceslimmingChanged);
}

void BeautyFilter::setDelicateFeaturesFaceFaceslimmingMalegod(double value)
{
    setNotifying(this, m_slimmingMalegod, value, &BeautyFilter::delicateFeaturesFaceFaceslimmingMalegodChanged);
}

void BeautyFilter::setDelicateFeaturesFaceFaceslimmingGoddess(double value)
{
    setNotifying(this, m_slimmingGoddess, value, &BeautyFilter::delicateFeaturesFaceFaceslimmingGoddessChanged);
}

void BeautyFilter::setDelicateFeaturesEyelidSize(double value)
{
    setNotifying(this, m_eyelidSize, value, &BeautyFilter::delicateFeaturesEyelidSizeChanged);
}

void BeautyFilter::setDelicateFeaturesFaceFaceslimmingSelect(int value)
{
    setNotifying(this, m_slimmingSelect, value, &BeautyFilter::delicateFeaturesFaceFaceslimmingSelectChanged);
}
