#pragma once

#include <QString>

#include <functional>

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

// The body of every test main: answers test discovery before anything else
// exists, then sets up the private environment (and the offscreen platform
// for `gui` tests) and runs `runWithApplication`, which creates the
// process's application object and runs the tests. A skip that the
// allow-list of machine-dependent skips does not name fails the process
// (see SkipGate.h).
int runTestMain(int argc, char **argv, bool gui,
                const std::function<int(int &argc, char **argv)> &runWithApplication);

// For tests of top-level windows, whose flags, geometry and moves are the
// window system's business: puts the process on the display's window system
// (xcb) when there is a display (Xvfb in the suite) and no platform was
// chosen. Call before the application starts, from a namespace-scope
// initialiser. Returns whether there is a display.
bool useDisplayWhenThereIsOne();

} // namespace tavro::test
