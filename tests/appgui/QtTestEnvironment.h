#pragma once
// One QApplication (offscreen unless a platform is set) for the application's window tests.

#include "tests/support/QtEnvironment.h"

class QtTestEnvironment : public testsupport::QtEnvironment {
public:
    QtTestEnvironment() : QtEnvironment("test_appgui") {}
};
