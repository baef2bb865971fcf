/*
 * Makes one report from a template and a data sample list: the template is loaded and held between
 * calls, the list's data is filled into a document, and that document is saved, printed or both.
 * The print step only sets a flag, so it has to run before CreateDataDoc to have an effect. A
 * failed load, read, save or print answers 0 and leaves its text in the shared error string.
 */
#include "suite/tivrak/WordDriver.h"

#include <QFileInfo>
#include <QGuiApplication>

#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/sprent/Excel.h"
#include "suite/tivrak/ReportData.h"
#include "suite/tivrak/ReportTemplate.h"

namespace {

// A workbook of the report's tables, a sheet each, numbers as numbers.
bool WriteWorkbook(const CReportDocument& doc, const QString& strPath, QString* error) {
    CExcel book;
    book.GetNewExcel();
    // Counts untitled blocks alone: blocks titled "", "Areas", "" become the sheets Table 1, Areas
    // and Table 2.
    int nTable = 0;
    for (const CReportBlock& b : doc.m_blocks) {
        if (b.kind != CReportBlock::kTable && b.kind != CReportBlock::kSignatures)
            continue;
        const int nSheet = book.AddSheet(b.strText.isEmpty() ? QStringLiteral("Table %1").arg(++nTable) : b.strText);
        for (int c = 0; c < b.header.size(); ++c)
            book.WriteString(nSheet, 0, c, b.header[c]);
        for (int r = 0; r < b.rows.size(); ++r) {
            for (int c = 0; c < b.header.size(); ++c) {
                const QString cell = b.rows[r].value(c);
                bool ok = false;
                const double v = cell.toDouble(&ok);
                // A cell becomes a number only in a numeric column and when all of it parses, so
                // "n/a" there stays text. Empty cells are not written.
                if (c < b.numeric.size() && b.numeric[c] && ok)
                    book.WriteNumber(nSheet, r + 1, c, v);
                else if (!cell.isEmpty())
                    book.WriteString(nSheet, r + 1, c, cell);
            }
        }
    }
    if (book.NumSheets() == 0)
        book.AddSheet(doc.m_strTitle);
    return book.SaveAs(strPath, error);
}

} // namespace

CGRD_WordDriver::CGRD_WordDriver() = default;
CGRD_WordDriver::~CGRD_WordDriver() = default;

int CGRD_WordDriver::Initialize() {
    m_strError.clear();
    // Pages are drawn with Qt's painter, which needs the GUI application.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? 1 : 0;
}

int CGRD_WordDriver::OpenTemplate(QString strTemplate, QString strMacro) {
    (void)strMacro;
    m_pTemplate = std::make_unique<CReportTemplate>();
    if (!m_pTemplate->Load(strTemplate, &m_strError)) {
        // Dropped so that a later CreateDataDoc can't fill a template that was only partly read.
        m_pTemplate.reset();
        return 0;
    }
    return 1;
}

int CGRD_WordDriver::RunMacro(QString strMacro) {
    if (strMacro == u"AutomaticallyCloseDataDoc")
        m_bCloseDataDoc = true;
    else if (strMacro == u"PrintWhenResolvingData")
        m_bPrintWhenResolving = true;
    else if (strMacro == u"CloseTemplate")
        m_pTemplate.reset();
    return 1;
}

int CGRD_WordDriver::CreateDataDoc(QString strListFile) {
    // Cleared before the first early return, so a failed call doesn't report the files of the one
    // before.
    m_saved.clear();
    m_bPrinted = false;
    if (!m_pTemplate)
        return 0;   // the template's own error stands
    CReportData data;
    if (!data.Read(strListFile, &m_strError))
        return 0;
    CReportDocument doc;
    m_pTemplate->Fill(data, doc, m_plots);
    bool bOk = true;
    if (!data.list.strSaveAs.isEmpty()) {
        const QString ext = QFileInfo(data.list.strSaveAs).suffix().toLower();
        // The suffix is lower-cased, so "Run.XLSX" takes the workbook branch too; other suffixes,
        // or none, go to the report writer.
        const bool bSaved = ext == u"xls" || ext == u"xlsx" ? WriteWorkbook(doc, data.list.strSaveAs, &m_strError)
                                                           : morlen::WriteReportFile(doc, data.list.strSaveAs, &m_strError);
        if (bSaved)
            m_saved << data.list.strSaveAs;
        bOk = bSaved;
    }
    // Printing is tried even when the save failed. If both fail, the print error replaces the save
    // error.
    if (!data.list.bPrintFalse && m_bPrintWhenResolving) {
        QString error;
        m_bPrinted = morlen::PrintDocument(doc, m_printerSettings, &error);
        if (!m_bPrinted) {
            m_strError = error;
            bOk = false;
        }
    }
    return bOk ? 1 : 0;
}

int CGRD_WordDriver::Cleanup() {
    // The error, the saved files and the printed flag stay, so they can still be read after the
    // clean-up.
    m_pTemplate.reset();
    m_bCloseDataDoc = false;
    m_bPrintWhenResolving = false;
    return 1;
}
