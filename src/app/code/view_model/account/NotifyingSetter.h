#pragma once

// The setter of a view-model property: stores the value and announces it
// with the change signal, only when it differs from the stored one.
template<typename Owner, typename T, typename Argument>
void setNotifying(Owner *owner, T &member, const T &value, void (Owner::*changed)(Argument))
{
    if (member == value)
        return;
    member = value;
    emit(owner->*changed)(value);
}
