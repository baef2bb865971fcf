/*
 * Carries the caller's preset choice into two radio buttons, runs the dialog modally and copies
 * the selection back into the same public field. The constructor builds the widgets once, and
 * DoModal does the exchange on each run.
 */
#include "app/OpenErrorDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

COpenErrorDlg::COpenErrorDlg(QWidget* pParent) : CKW_Dialog(10735, pParent) {
    setObjectName(QStringLiteral("OpenErrorDlg"));
    setWindowTitle(QStringLiteral("Error opening file"));
    auto* layout = new QVBoxLayout(this);
    for (const char* text : {"Unable to locate all the required Raw and Result files", "associated with a Sequence. ",
                             "Possible Errors", "Raw file cannot be found in the same folder", "as a Result file"})
        layout->addWidget(new QLabel(QString::fromLatin1(text), this));
    // Both buttons have the dialog as their parent, so Qt's auto-exclusive behaviour keeps at most
    // one checked without a button group.
    m_pExit = new QRadioButton(QStringLiteral("Exit application so Sequence or Result can be fixed."), this);
    m_pOpen = new QRadioButton(QStringLiteral("Select new file to open."), this);
    m_pExit->setObjectName(QStringLiteral("radio10767"));
    m_pOpen->setObjectName(QStringLiteral("radio10768"));
    layout->addWidget(m_pExit);
    layout->addWidget(m_pOpen);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->addButton(AddHelpButton(buttons), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Any non-zero m_nExitOnOpenError preselects the exit choice. A result of 1 rewrites the field as
// 1 or 0; any other result leaves the preset value untouched.
int COpenErrorDlg::DoModal() {
    (m_nExitOnOpenError ? m_pExit : m_pOpen)->setChecked(true);
    const int nResult = CKW_Dialog::DoModal();
    if (nResult == 1)
        m_nExitOnOpenError = m_pExit->isChecked() ? 1 : 0;
    return nResult;
}
