// The test main of the application-object tests: the application object of
// the process is the program's own.
#include "app/code/VXApplication.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The application object outlives every test: what one test gave it (the
// edition flag, an offered version) is gone before the next.
class ApplicationReset : public ::testing::EmptyTestEventListener
{
public:
    explicit ApplicationReset(VXApplication &app)
        : m_app(app)
    {
    }

    void OnTestEnd(const ::testing::TestInfo &) override { m_app.resetForTests(); }

private:
    VXApplication &m_app;
};

} // namespace

int main(int argc, char **argv)
{
    return tavro::test::runTestMain(argc, argv, true, [](int &argc, char **argv) {
        // The check that construction starts goes to a loopback port where
        // nothing listens; the tests start their own checks.
        VXApplication::setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:1/update.json"));
        VXApplication app(argc, argv);
        ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
        auto *reset = new ApplicationReset(app);
        listeners.Append(reset);
        const int result = RUN_ALL_TESTS();
        delete listeners.Release(reset);
        return result;
    });
}
