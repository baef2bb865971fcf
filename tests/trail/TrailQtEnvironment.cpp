// One QApplication (offscreen unless a platform is set) for the trail window.
#include "tests/support/QtEnvironment.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_trail"));

} // namespace
