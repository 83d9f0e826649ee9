#pragma once

// The setter of a notifying property: store and signal only a value that
// differs. Comparison is plain `==`, so a float NaN always counts as a change.
template <typename Owner, typename T, typename Arg>
bool assignAndNotify(Owner *owner, T &member, const T &value, void (Owner::*changed)(Arg))
{
    if (member == value)
        return false;
    member = value;
    emit(owner->*changed)(member);
    return true;
}
