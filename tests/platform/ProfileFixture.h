#pragma once
// Points the profile storage at a fresh temporary folder for one test.

#include "platform/Profile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::SetProfileRoot(m_dir.path());
    }
    void TearDown() override {
        platform::SetProfileRoot(QString());
    }
    QString Dir() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};
