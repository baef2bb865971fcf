/*
 * Registers the shared Qt environment with GoogleTest before the tests run.
 */
#include "GridTestSupport.h"

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_gravon"));
}
