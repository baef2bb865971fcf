#pragma once
// One QApplication (offscreen unless a platform is set) for the views' tests.

#include "tests/support/QtEnvironment.h"

class ViewsQtEnvironment : public testsupport::QtEnvironment {
public:
    ViewsQtEnvironment() : QtEnvironment("test_views") {}
};
