#pragma once
// The one way a test reaches a system profile of its own: a function that only the
// test-hook library (tests/hooks) defines. The application never links that
// library, so in the shipped program the reference is empty and the build-time
// system profile holds.

#include "platform/Profile.h"

namespace platform::testhook {

// Fills `info` and answers true to replace the system profile; `profileRoot` is the
// per-user profile root in force (may be empty).
[[gnu::weak]] bool TestSystemProfile(const QString& profileRoot, SystemProfileInfo* info);

// The folder that stands in for the user's data folder in a test program that
// redirected no profile root, so that a test never writes below the account's home.
[[gnu::weak]] QString TestUserDataFolder();

} // namespace platform::testhook
