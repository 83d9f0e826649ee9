#pragma once

#include <QString>

namespace tavro::test {

// A fresh private folder for this test process, with the XDG configuration,
// data, cache and runtime folders pointed inside it, so that parallel tests
// never share configuration, logs or lock files. Removed at destruction.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    const QString &root() const { return m_root; }

private:
    QString m_root;
};

} // namespace tavro::test
