/*
 * Registers the Qt environment before the tests run and starts the shared batch empty.
 */
#include "CalFixture.h"

QTemporaryDir* CalBatchTest::s_batch = nullptr;

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_calsettings"));
}
