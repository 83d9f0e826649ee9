#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tavro::test {

// Sets an environment variable (or unsets it, with no value) for its
// lifetime and then puts back what it found: the old value, or no variable
// at all. Later tests of the process see the environment as it was.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, std::optional<QByteArray> value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedEnv() { set(old_); }

    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const std::optional<QByteArray> &value) const
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

    const char *name_;
    std::optional<QByteArray> old_;
};

} // namespace tavro::test
