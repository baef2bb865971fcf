/*
 * Asks for file names and summary texts through the prompt service, and saves documents under the
 * chosen path. OnFileSave writes straight to a known path and otherwise goes through OnFileSaveAs,
 * which runs a KWFileDialog, settles the extension and joins the same path at SaveTo. A document
 * gets its new path name only after its writer has succeeded. CSummaryInfoDlg copies its texts
 * from the header in the constructor and keeps no reference to it.
 */
#include "suite/tesmar/core/FileDialogs.h"

#include <QDir>
#include <QFileInfo>

#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"

namespace {

// The document template's fields 3 (filter name) and 4 (extension) of string 10000.
QString KvrFilter() {
    // Field 4 must keep its dot here: "Files (*.ext)" and ".EXT" give "Files (*.ext) |*.ext || ",
    // the paired form that tesmar::ToQtFilter splits.
    return LoadStringResPart(10000, 3) + QStringLiteral(" |*") + LoadStringResPart(10000, 4).toLower()
           + QStringLiteral(" || ");
}

// The dot is dropped because the code that appends the extension adds its own.
QString KvrExtension() {
    QString ext = LoadStringResPart(10000, 4);
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    return ext;
}

// Writes the document; a failure shows why and leaves its path name as it was.
int SaveTo(CSaveTarget* pDoc, const QString& path) {
    if (!pDoc->OnSaveDocument(path)) {
        // CSaveTarget's default gives no reason, so a general text with the path stands in for it.
        QString why = pDoc->GetLastSaveError();
        if (why.isEmpty())
            why = QStringLiteral("The file <%1> could not be saved.").arg(QDir::toNativeSeparators(path));
        platform::MessageBox(why, QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return 0;
    }
    pDoc->SetPathName(path);
    return 1;
}

} // namespace

KWFileDialog::KWFileDialog(bool bOpen, const QString& strDefExt, const QString& strFileName, unsigned dwFlags,
                           const QString& strFilter, void* pParent, int nReserved)
    : m_bOpen(bOpen), m_strDefExt(strDefExt), m_strFileName(strFileName), m_dwFlags(dwFlags),
      m_strFilter(strFilter), m_nReserved(nReserved) {
    (void)pParent;
}

int KWFileDialog::DoModal() {
    platform::DialogRequest req;
    req.id = QString::fromLatin1(tesmar::kDlgFileDialog);
    req.caption = m_strTitle;
    req.in.insert(QStringLiteral("open"), m_bOpen);
    req.in.insert(QStringLiteral("defaultExt"), m_strDefExt);
    req.in.insert(QStringLiteral("fileName"), m_strFileName);
    req.in.insert(QStringLiteral("flags"), m_dwFlags);
    req.in.insert(QStringLiteral("filter"), m_strFilter);
    req.in.insert(QStringLiteral("folder"), m_strInitialDir);
    req.in.insert(QStringLiteral("title"), m_strTitle);
    req.in.insert(QStringLiteral("style"), m_nReserved);
    // Every result other than IDOK is returned as IDCANCEL, and the path of an earlier run stays
    // in place.
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return platform::IDCANCEL;
    QString path = req.out.value(QStringLiteral("path")).toString();
    // An answer without a path counts as cancelled, so after IDOK the path name is not empty.
    if (path.isEmpty())
        return platform::IDCANCEL;
    // A name typed without extension gets the default one, as the dialog would add it.
    if (!m_bOpen && !m_strDefExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += u'.' + m_strDefExt;
    // A relative answer is resolved against the current directory now, so a later change of that
    // directory does not move the file.
    m_strPathName = QFileInfo(path).absoluteFilePath();
    return platform::IDOK;
}

int KWFileDialog::OnFileSave(CSaveTarget* pDoc) {
    if (!pDoc)
        return 0;
    const QString path = pDoc->GetPathName();
    if (path.isEmpty())
        return OnFileSaveAs(pDoc);
    return SaveTo(pDoc, path);
}

int KWFileDialog::OnFileSaveAs(CSaveTarget* pDoc) {
    if (!pDoc)
        return 0;
    KWFileDialog dlg(false, KvrExtension(), pDoc->GetSaveAsProposal(),
                     tesmar::kOfnOverwritePrompt | tesmar::kOfnHideReadOnly, KvrFilter());
    dlg.m_strInitialDir = pDoc->GetSaveAsFolder();
    dlg.m_strTitle = QStringLiteral("Save As");
    if (dlg.DoModal() != platform::IDOK)
        return 0;
    QString path = dlg.GetPathName();
    // The comparison ignores case: with the extension "KVR", "batch.kvr" stays as it is and
    // "batch.seq" becomes "batch.seq.KVR".
    if (QFileInfo(path).suffix().compare(KvrExtension(), Qt::CaseInsensitive) != 0)
        path += u'.' + KvrExtension();
    return SaveTo(pDoc, path);
}

CSummaryInfoDlg::CSummaryInfoDlg(CHeader& header, void* pParent, const QString& strText)
    : m_strText(strText) {
    (void)pParent;
    m_strDescription = header.ReadDesc();
    m_strCreator = header.WhoCreatedId();
}

int CSummaryInfoDlg::DoModal() {
    platform::DialogRequest req;
    req.id = QString::fromLatin1(tesmar::kDlgSummaryInfo);
    req.in.insert(QStringLiteral("description"), m_strDescription);
    req.in.insert(QStringLiteral("creator"), m_strCreator);
    req.in.insert(QStringLiteral("text"), m_strText);
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return platform::IDCANCEL;
    // A missing key keeps the header's text, while a key with an empty text clears it.
    if (req.out.contains(QStringLiteral("description")))
        m_strDescription = req.out.value(QStringLiteral("description")).toString();
    if (req.out.contains(QStringLiteral("creator")))
        m_strCreator = req.out.value(QStringLiteral("creator")).toString();
    return platform::IDOK;
}
