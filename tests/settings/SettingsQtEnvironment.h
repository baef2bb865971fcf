#pragma once
// One QApplication (offscreen unless a platform is set) for the settings sheets' tests.

#include "tests/support/QtEnvironment.h"

class SettingsQtEnvironment : public testsupport::QtEnvironment {
public:
    SettingsQtEnvironment() : QtEnvironment("test_settings") {}
};
