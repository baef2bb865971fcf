// One QApplication (offscreen unless a platform is set): pages are drawn with Qt's painter.
#include "views/QtAppEnvironment.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ViewsQtEnvironment);

} // namespace
