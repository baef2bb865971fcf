// One QApplication (offscreen unless a platform is set): pages are drawn with Qt's painter.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class ReportsQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "test_reports";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance())
            m_app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ReportsQtEnvironment);

} // namespace
