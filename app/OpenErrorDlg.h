#pragma once
// "Error opening file" (dialog 10735): after a failed open with nothing loaded, the user
// chooses between ending the program (to mend the sequence or result file) and choosing
// another file. Works on the document's "exit on open error" choice; OK is the only way
// out besides closing the window. Help is the dialog base's.

#include "suite/kandor2/KWDialog.h"

class QRadioButton;

class COpenErrorDlg : public CKW_Dialog {
public:
    explicit COpenErrorDlg(QWidget* pParent = nullptr);

    // 1: "Exit application so Sequence or Result can be fixed."; 0: "Select new file to open."
    int m_nExitOnOpenError = 0;

    int DoModal();

private:
    QRadioButton* m_pExit = nullptr;
    QRadioButton* m_pOpen = nullptr;
};
