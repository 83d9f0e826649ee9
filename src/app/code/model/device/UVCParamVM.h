#pragma once

// One UVC control's range and value for QML, field for field a UVCParameter.

#include "frameworks/qt/device/usb_device/UvcKind.h"

#include <QObject>

class UVCParamVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int result READ getResult WRITE setResult NOTIFY resultChanged)
    Q_PROPERTY(int min READ getMin WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(int max READ getMax WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(int val READ getVal WRITE setVal NOTIFY valChanged)
    Q_PROPERTY(int def READ getDef WRITE setDef NOTIFY defChanged)
    Q_PROPERTY(int step READ getStep WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(int flags READ getFlags WRITE setFlags NOTIFY flagsChanged)
    Q_PROPERTY(int progress READ getProgress WRITE setProgress NOTIFY progressChanged)

public:
    explicit UVCParamVM(QObject *parent = nullptr);

    int getResult() const { return m_parameter.result; }
    int getMin() const { return m_parameter.min; }
    int getMax() const { return m_parameter.max; }
    int getVal() const { return m_parameter.val; }
    int getDef() const { return m_parameter.def; }
    int getStep() const { return m_parameter.step; }
    int getFlags() const { return m_parameter.flags; }
    int getProgress() const { return m_parameter.progress; }

    // Each stores and signals only a different value.
    void setResult(int value);
    void setMin(int value);
    void setMax(int value);
    void setVal(int value);
    void setDef(int value);
    void setStep(int value);
    void setFlags(int value);
    void setProgress(int value);

    // All eight at once and without a signal: the owner announces the new
    // state itself, so QML reads the object once rather than eight times.
    void setFromParameter(const UVCParameter &parameter);

signals:
    void resultChanged(int value);
    void minChanged(int value);
    void maxChanged(int value);
    void valChanged(int value);
    void defChanged(int value);
    void stepChanged(int value);
    void flagsChanged(int value);
    void progressChanged(int value);

private:
    UVCParameter m_parameter;
};
