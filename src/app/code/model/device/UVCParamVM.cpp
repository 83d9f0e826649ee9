/*
 * Exposes one UVCParameter to QML: each getter and setter reads or writes a field of the same
 * m_parameter, the setters signal through assignAndNotify, and setFromParameter replaces the whole
 * struct without a signal.
 */
#include "UVCParamVM.h"

#include "ChangeNotify.h"

UVCParamVM::UVCParamVM(QObject *parent)
    : QObject(parent)
{
}

void UVCParamVM::setResult(int value)
{
    // Only the stored member is compared, so a value equal to what setFromParameter last wrote
    // emits nothing.
    assignAndNotify(this, m_parameter.result, value, &UVCParamVM::resultChanged);
}

void UVCParamVM::setMin(int value)
{
    assignAndNotify(this, m_parameter.min, value, &UVCParamVM::minChanged);
}

void UVCParamVM::setMax(int value)
{
    assignAndNotify(this, m_parameter.max, value, &UVCParamVM::maxChanged);
}

void UVCParamVM::setVal(int value)
{
    assignAndNotify(this, m_parameter.val, value, &UVCParamVM::valChanged);
}

void UVCParamVM::setDef(int value)
{
    assignAndNotify(this, m_parameter.def, value, &UVCParamVM::defChanged);
}

void UVCParamVM::setStep(int value)
{
    assignAndNotify(this, m_parameter.step, value, &UVCParamVM::stepChanged);
}

void UVCParamVM::setFlags(int value)
{
    assignAndNotify(this, m_parameter.flags, value, &UVCParamVM::flagsChanged);
}

void UVCParamVM::setProgress(int value)
{
    assignAndNotify(this, m_parameter.progress, value, &UVCParamVM::progressChanged);
}

void UVCParamVM::setFromParameter(const UVCParameter &parameter)
{
    m_parameter = parameter;
}
