// "Error opening file": its two choices, OK, and its "&Help" (Alt+H) through the dialog
// base's help, driven by clicks on the real dialog.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QKeySequence>
#include <QTest>

#include "ModalDriver.h"
#include "QtTestEnvironment.h"
#include "app/OpenErrorDlg.h"

static ::testing::Environment* const g_qtEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

namespace {

struct HelpCall {
    int kind = 0;
    unsigned context = 0;
};

class OpenErrorDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        CKW_Dialog::SetHelpHook([this](QWidget*, int kind, unsigned context, const QString&) {
            calls.push_back({kind, context});
        });
    }
    void TearDown() override { CKW_Dialog::SetHelpHook(nullptr); }
    std::vector<HelpCall> calls;
};

QPushButton* ButtonWithText(QWidget* dlg, const QString& text) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST_F(OpenErrorDlgTest, HelpIsTheDialogsOwnAndOkTakesTheChoice) {
    struct Case {
        int start;
        const char* click;   // the radio button clicked, or none
        int expected;
    };
    const Case cases[] = {{0, nullptr, 0}, {1, nullptr, 1}, {0, "radio10767", 1}, {1, "radio10768", 0}};
    for (const Case& c : cases) {
        calls.clear();
        COpenErrorDlg dlg;
        dlg.m_nExitOnOpenError = c.start;
        bool bSeen = false;
        OnNextModal([&](QWidget* modal) {
            bSeen = modal == &dlg;
            QPushButton* help = ButtonWithText(modal, QStringLiteral("&Help"));
            EXPECT_NE(help, nullptr);
            // Its access key is Alt+H; a click shows the topic of dialog 10735.
            EXPECT_EQ(QKeySequence::mnemonic(help->text()), QKeySequence(Qt::ALT | Qt::Key_H));
            QTest::mouseClick(help, Qt::LeftButton);
            if (c.click) {
                // On the button's indicator (the row is wider than its text).
                QRadioButton* radio = modal->findChild<QRadioButton*>(QString::fromLatin1(c.click));
                QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
            }
            QTest::mouseClick(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.DoModal(), 1) << c.start;
        EXPECT_TRUE(bSeen);
        EXPECT_EQ(dlg.windowTitle(), "Error opening file");
        EXPECT_EQ(dlg.m_nExitOnOpenError, c.expected) << c.start << " " << (c.click ? c.click : "");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, 1);
        EXPECT_EQ(calls[0].context, 10735u);
    }
}

} // namespace
