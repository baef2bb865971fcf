#pragma once
// The suite's shared file dialogs as the program asks for them: the save / open file
// dialog and the summary-information dialog of a document's header. Both run through
// the prompt service by id, so the core stays headless: the GUI registers their
// windows (suite/tesmar), tests answer them from a script.
//
// Request fields (DialogRequest::in / out):
//   "KWFileDialog"    in: open (bool), defaultExt ("kvr", no dot), fileName, flags
//                     (OFN_* word), filter ("Name (*.x) |*.x || "), folder, title
//                     out: path (absolute; the default extension added when missing)
//   "CSummaryInfoDlg" in: description, creator, text;  out: description, creator

#include <QString>

class CHeader;

namespace tesmar {
inline constexpr const char* kDlgFileDialog = "KWFileDialog";
inline constexpr const char* kDlgSummaryInfo = "CSummaryInfoDlg";

// Open-file-name flags the program passes.
inline constexpr unsigned kOfnOverwritePrompt = 0x2;
inline constexpr unsigned kOfnHideReadOnly = 0x4;
inline constexpr unsigned kOfnEnableTemplate = 0x40;
} // namespace tesmar

// What the save functions need of a document: its path name and its file writer.
class CSaveTarget {
public:
    virtual ~CSaveTarget() = default;
    // The framework's path name ("" while the document has none).
    virtual QString GetPathName() const = 0;
    virtual void SetPathName(const QString& strPath) = 0;
    // Writes the document to the path; true when the file was written.
    virtual bool OnSaveDocument(const QString& strPath) = 0;
    // Why the last OnSaveDocument failed (the file library's text).
    virtual QString GetLastSaveError() const { return QString(); }
    // The name the Save As dialog proposes (without folder).
    virtual QString GetSaveAsProposal() const { return QString(); }
    // The folder the Save As dialog starts in.
    virtual QString GetSaveAsFolder() const { return QString(); }
};

class KWFileDialog {
public:
    // bOpen: an open dialog (else save). lpszDefExt without the dot. nReserved: the
    // suite's dialog style word (1 = the program's own template), kept for the window.
    KWFileDialog(bool bOpen, const QString& strDefExt, const QString& strFileName, unsigned dwFlags,
                 const QString& strFilter, void* pParent = nullptr, int nReserved = 0);

    int DoModal();                        // IDOK or IDCANCEL
    QString GetPathName() const { return m_strPathName; }

    QString m_strInitialDir;              // the folder the dialog starts in
    QString m_strTitle;                   // caption ("" = the toolkit's)

    // The document's save under its path name (Save As while it has none) and Save As
    // with a .KVR name the user chooses (a name with another extension gets .KVR
    // appended, so a sequence or result file is never overwritten by a document). Both
    // end with the document's OnSaveDocument and leave its path name set to the path;
    // non-zero for success. A failed write shows the file library's text.
    static int OnFileSave(CSaveTarget* pDoc);
    static int OnFileSaveAs(CSaveTarget* pDoc);

private:
    bool m_bOpen;
    QString m_strDefExt;
    QString m_strFileName;
    unsigned m_dwFlags;
    QString m_strFilter;
    int m_nReserved;
    QString m_strPathName;
};

// The suite's basic file dialog: the same dialog with the suite's plain style.
class KWBasicFileDlg : public KWFileDialog {
public:
    KWBasicFileDlg(bool bOpen, const QString& strDefExt, const QString& strFileName, unsigned dwFlags,
                   const QString& strFilter, void* pParent = nullptr)
        : KWFileDialog(bOpen, strDefExt, strFileName, dwFlags, strFilter, pParent, 0) {}
};

// The summary-information dialog on a document's header: shows the header's
// description and creator id and, on OK, exposes the edited ones (the caller writes
// them into the header).
class CSummaryInfoDlg {
public:
    CSummaryInfoDlg(CHeader& header, void* pParent, const QString& strText);
    int DoModal();                        // IDOK or IDCANCEL

    QString m_strDescription;
    QString m_strCreator;

private:
    QString m_strText;
};
