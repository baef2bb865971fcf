// The Reports dialog as the program runs it: through the prompt service over the main
// window, and its Select Samples button with the real selection dialog.
#include "ReportFixture.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "appgui/ModalDriver.h"
#include "platform/gui/QtPrompts.h"
#include "reports/ReportsDlg.h"
#include "reports/SampleSelectDialog.h"
#include "suite/kandor2/DataExchange.h"

namespace {

// A missing control is reported with its id, but ASSERT returns only from this helper, so the
// caller's next line still runs.
void ClickButton(QWidget* dlg, unsigned id) {
    QWidget* b = FindCtrl(dlg, id);
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}

// visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the tree
// widget itself.
void ClickItem(QTreeWidget* list, int nPosition, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTreeWidgetItem* item = list->topLevelItem(nPosition);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(item).center());
}

using ReportsDlgRun = ReportFixture;

TEST_F(ReportsDlgRun, TheDialogRunsOverTheMainWindow) {
    RegisterReportsDialog();
    QWidget mainWindow;
    mainWindow.resize(900, 700);
    mainWindow.show();
    platform::QtPrompts gui(&mainWindow);
    platform::ScopedPrompts scope(gui);
    QString name;
    QWidget* parent = nullptr;
    // The handler must be set before RunDialog, which returns only once the dialog is closed; the
    // click on button 2 closes it and yields IDCANCEL.
    OnNextModal([&](QWidget* dlg) {
        name = dlg->objectName();
        parent = dlg->parentWidget();
        ClickButton(dlg, 2);
    });
    platform::DialogRequest req;
    req.id = QStringLiteral("10008");
    EXPECT_EQ(platform::Prompts().RunDialog(req), platform::IDCANCEL);
    EXPECT_EQ(name, "dlg10008");
    EXPECT_EQ(parent, &mainWindow);
    // Takes back the registration made at the start, so that other tests do not find this dialog.
    platform::UnregisterDialog(QStringLiteral("10008"));
}

TEST_F(ReportsDlgRun, SelectSamplesThroughTheRealDialog) {
    Select({});
    CReportsDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.SampleReportsGroup()->title(), "Sample Reports  -  0 selected samples");
    QList<int> chosen;
    // The scripted prompt hands the request on to the real selection dialog, so the samples picked
    // there travel back to the Reports dialog through r.
    prompts.ExpectDialog(CMerovanDoc::kDlgSampleSelect, [&](platform::DialogRequest& r) {
        OnNextModal([&](QWidget* select) {
            auto* choices = select->findChild<QTreeWidget*>("list10783");
            ASSERT_NE(choices, nullptr);
            ASSERT_GE(choices->topLevelItemCount(), 2);
            ClickItem(choices, 0);
            // Control adds the second row to the selection; a plain click would replace the first.
            ClickItem(choices, 1, Qt::ControlModifier);
            chosen = {choices->topLevelItem(0)->data(0, Qt::UserRole).toInt(),
                      choices->topLevelItem(1)->data(0, Qt::UserRole).toInt()};
            ClickButton(select, 10787);
            ClickButton(select, 1);
            // If OK left the dialog open, rejecting it ends the modal loop, and the test fails on
            // its checks instead of hanging.
            if (select->isVisible())
                static_cast<QDialog*>(select)->reject();
        });
        return RunSampleSelectDialog(r, nullptr);
    });
    ClickButton(&dlg, CReportsDlg::IDC_SELECT_SAMPLES);
    EXPECT_EQ(dlg.SampleReportsGroup()->title(), "Sample Reports  -  2 selected samples");
    ASSERT_EQ(bracket->NumSelectedSamples(), 2);
    EXPECT_EQ(QList<int>({bracket->SelectedSample(0), bracket->SelectedSample(1)}), chosen);
}

} // namespace
