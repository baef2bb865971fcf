#pragma once
// One QApplication for a whole test executable, on the offscreen platform unless the
// caller set one. A test executable registers it once, named as the executable:
//
//   const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_gravon"));
//
// When an application already exists (another environment made it) it is left alone.

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(const char* pszName) : m_name(pszName) {}

    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) {
            m_argv[0] = m_name.data();
            m_app = new QApplication(m_argc, m_argv);
        }
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    // QApplication keeps references to these: they live as long as the environment.
    std::string m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    QApplication* m_app = nullptr;
};

} // namespace testsupport
