// The masses dialog's window through real keys and clicks: the preset values shown, the
// typed ones handed back on OK, nothing on Esc; precision held to 0 to 10.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "ModalDriver.h"
#include "QtTestEnvironment.h"
#include "platform/gui/QtPrompts.h"
#include "suite/tesmar/MassesOptionsWindow.h"
#include "suite/tesmar/core/MassesOptions.h"

namespace {

// Each test fills a CMassesOptions, queues its keystrokes with OnNextModal and then calls DoModal,
// which blocks until those steps close the window. The queueing must come first, since nothing
// after DoModal runs while the dialog is open. The checks then read the object's fields, so they
// cover both the way in and the way back.
class MassesOptionsGui : public ::testing::Test {
protected:
    void SetUp() override { tesmar::RegisterMassesOptionsDialog(); }
    // Ctrl+A selects the shown number so that the typed text replaces it; without it the keys
    // would land among the old digits.
    static void Type(QAbstractSpinBox* pBox, const QString& text) {
        pBox->setFocus();
        QTest::keyClick(pBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pBox, text);
    }
    platform::QtPrompts prompts;
    platform::ScopedPrompts scope{prompts};
};

TEST_F(MassesOptionsGui, ShowsThePresetAndHandsBackWhatWasTyped) {
    CMassesOptions dlg;
    dlg.m_dMassTolerance = 10.0;
    dlg.m_nToleranceUnit = 0;
    dlg.m_nMassPrecision = 3;
    // Both start at -1, which neither preset uses, so the checks fail if the steps never ran.
    double shownTolerance = -1.0;
    int shownPrecision = -1;
    OnNextModal([&](QWidget* w) {
        auto* pTolerance = w->findChild<QDoubleSpinBox*>("tolerance");
        auto* pPrecision = w->findChild<QSpinBox*>("precision");
        auto* pUnit = w->findChild<QComboBox*>("unit");
        shownTolerance = pTolerance->value();
        shownPrecision = pPrecision->value();
        Type(pTolerance, "5.5");
        Type(pPrecision, "12");   // beyond the range: the box keeps what fits
        pUnit->setFocus();
        // One step down moves the list from index 0 to 1, the value expected after OK.
        QTest::keyClick(pUnit, Qt::Key_Down);
        QTest::mouseClick(w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(shownTolerance, 10.0);
    EXPECT_EQ(shownPrecision, 3);
    EXPECT_DOUBLE_EQ(dlg.m_dMassTolerance, 5.5);
    EXPECT_EQ(dlg.m_nToleranceUnit, 1);
    EXPECT_GE(dlg.m_nMassPrecision, tesmar::kMinMassPrecision);
    EXPECT_LE(dlg.m_nMassPrecision, tesmar::kMaxMassPrecision);
}

TEST_F(MassesOptionsGui, EscapeHandsNothingBack) {
    CMassesOptions dlg;
    dlg.m_dMassTolerance = 10.0;
    dlg.m_nMassPrecision = 3;
    OnNextModal([](QWidget* w) {
        // The edit comes before Esc so that there is a changed value to drop: 10.0 must survive
        // the typed 7.
        Type(w->findChild<QDoubleSpinBox*>("tolerance"), "7");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(dlg.m_dMassTolerance, 10.0);
    EXPECT_EQ(dlg.m_nMassPrecision, 3);
}

} // namespace
