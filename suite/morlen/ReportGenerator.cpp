/*
 * Fills a report document from an attached results file, then saves or prints it. A file must be
 * attached and CreateFile called before a report is written; the Write methods check this through
 * Header and add their blocks to the one open document. SaveFileAs and PrintOut leave that
 * document open, so it can go to both, until CloseFile drops it. Methods answer 1 for success and
 * 0 for failure, and the Write methods give the reason in *pError.
 */
#include "suite/morlen/ReportGenerator.h"

#include "suite/morlen/ListFields.h"

#include <QFileInfo>
#include <optional>
#include <utility>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/ResultDecimals.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/morlen/ResultCells.h"

namespace {

// A missing value becomes an empty cell, not a number.
QString Number(double v, int nDecimals) {
    return IsNoValue(v) ? QString() : QString::number(v, 'f', nDecimals);
}

using namespace resultdecimals;


} // namespace

CJQReportGenerator::CJQReportGenerator(std::function<bool()> aborted) : m_aborted(std::move(aborted)) {}
CJQReportGenerator::~CJQReportGenerator() = default;

// Drops the document but only forgets the file, which is not closed or deleted here.
void CJQReportGenerator::Shutdown() {
    m_pDoc.reset();
    m_pFile = nullptr;
}

// Answers 1 only for a file with sample rows. The pointer is kept in either case, and null
// detaches the current file.
int CJQReportGenerator::AttachTalloFile(CTalloFile* pFile) {
    m_pFile = pFile;
    return pFile && pFile->NumSeqRows() > 0 ? 1 : 0;
}

void CJQReportGenerator::SetSignatures(const QStringList& lines, const QString& strCreatedBy) {
    m_signatures = lines;
    m_strCreatedBy = strCreatedBy;
}

// Replaces a document that is still open. The foot line is made here, so SetSignatures must be
// called before this to appear in it.
int CJQReportGenerator::CreateFile() {
    m_pDoc = std::make_unique<CReportDocument>();
    const QStringList created = morlen::SplitListFields(m_strCreatedBy);
    // One call with three arguments, so that a "%2" inside a name is not taken for a place to
    // fill. Fields missing from the list come out empty.
    m_pDoc->m_strFootLine =
        QStringLiteral("Created by %1 (%2) on %3").arg(created.value(0), created.value(1), created.value(2));
    return 1;
}

// Common start of every report and its check for an open document and an attached file; nothing is
// added when either is missing.
bool CJQReportGenerator::Header(const QString& strTitle) {
    if (!m_pDoc || !m_pFile)
        return false;
    m_pDoc->m_strTitle = strTitle;
    // The running heading shows the file name without its folder; the full name stands once in the
    // text below the title.
    m_pDoc->m_strHeading = QFileInfo(m_pFile->FileName()).fileName() + QStringLiteral("  -  ") + strTitle;
    m_pDoc->AddTitle(strTitle);
    if (!m_strBracket.isEmpty()) {
        m_pDoc->m_strHeading += QStringLiteral("  -  ") + m_strBracket;
        m_pDoc->AddText(m_strBracket);
    }
    m_pDoc->AddText(QStringLiteral("File: %1    Samples: %2    Components: %3")
                        .arg(m_pFile->FileName())
                        .arg(m_pFile->NumSeqRows())
                        .arg(m_pFile->NumComponents()));
    return true;
}

int CJQReportGenerator::WriteSignaturePageReport(int* pError) {
    if (!Header(QStringLiteral("Signature Page"))) {
        *pError = 1;
        return 0;
    }
    if (m_signatures.isEmpty())
        m_pDoc->AddText(QStringLiteral("Not signed."));
    else
        m_pDoc->AddSignatures(m_signatures);
    if (m_nSignatureLineFlag)
        m_pDoc->AddText(QStringLiteral("Signature: ______________________________    Date: ____________"));
    return 1;
}

// Adds one table for the component, or nothing when the file has no component of that name.
void CJQReportGenerator::ComponentResults(const QString& strComponent) {
    CTalloComponent* pComponent = m_pFile->GetComponent(strComponent);
    if (!pComponent)
        return;
    // The cells as the results grid shows them: "NF" for a peak not found, nothing where
    // the grid shows "NA" or "Undefined".
    const resultcells::Context context = resultcells::ContextOf(m_pFile, std::as_const(*pComponent));
    QList<QStringList> rows;
    for (int i = 0; i < m_pFile->NumSeqRows(); ++i) {
        const CSeqRow& row = *m_pFile->SeqRow(i);
        // Results are looked up by the sample's row number, not its position in the loop; samples
        // without a result are left out.
        const CTalloResultsRow* r = pComponent->GetTalloResultsRow(row.RowNumber());
        if (!r)
            continue;
        const CResultCells c = CResultCells::Of(*r, context);
        // The order must match the titles and the flags passed to AddTable below: four texts, then
        // seven numbers. The leading texts are also what the renderer can repeat when it splits a
        // wide table.
        rows << QStringList{row.SampleName(),          row.RawFile(),          SampleTypeText(row.SampleType()),
                            row.CalLevel(),            c.rt.Text(),            c.response.Text(),
                            c.istdResponse.Text(),     c.ratio.Text(),         c.specified.Text(),
                            c.amount.Text(),           c.percentDiff.Text()};
    }
    m_pDoc->AddTable(strComponent,
                     {QStringLiteral("Sample"), QStringLiteral("Raw File"), QStringLiteral("Type"), QStringLiteral("Level"),
                      QStringLiteral("RT"), QStringLiteral("Response"), QStringLiteral("ISTD Response"),
                      QStringLiteral("Ratio"), QStringLiteral("Specified"), QStringLiteral("Calculated"),
                      QStringLiteral("% Diff")},
                     rows, {false, false, false, false, true, true, true, true, true, true, true});
}

int CJQReportGenerator::WriteComponentReport(int* pError) {
    if (!Header(QStringLiteral("Peak Integration Report"))) {
        *pError = 1;
        return 0;
    }
    if (m_pFile->NumComponents() == 0) {
        *pError = 4;
        return 0;
    }
    for (int k = 0; k < m_pFile->NumComponents(); ++k) {
        // Asked before each component. An abort ends the loop but not the report: the tables made
        // so far stay and the answer is still 1.
        if (m_aborted && m_aborted())
            break;
        ComponentResults(m_pFile->GetComponentAt(k)->Name());
    }
    return 1;
}

int CJQReportGenerator::WriteQCReport(int* pError) {
    if (!Header(QStringLiteral("Component Calibration Report"))) {
        *pError = 1;
        return 0;
    }
    if (m_pFile->NumComponents() == 0) {
        *pError = 4;
        return 0;
    }
    // Two tables per component: its levels from the method settings, then the samples measured
    // against them.
    for (int k = 0; k < m_pFile->NumComponents(); ++k) {
        CTalloComponent* pComponent = m_pFile->GetComponentAt(k);
        const CComponentIO& settings = pComponent->MethodSettings();
        QList<QStringList> levels;
        // A fixed calibration has no levels: its line stands in their place.
        if (const std::optional<dorvex::FixedLine> fixed = dorvex::FixedCalibration(settings))
            levels << QStringList{QStringLiteral("Calibration"), dorvex::FixedEquationText(*fixed), QString()};
        else
            for (int i = 0; i < settings.NumCalLevels(); ++i)
                levels << QStringList{QStringLiteral("Calibration"), settings.GetCalLevel(i)->LevelName(),
                                      Number(settings.GetCalLevel(i)->BaseAmount(), kAmount)};
        // QC levels follow in the same table, also after a fixed calibration.
        for (int i = 0; i < settings.NumQCLevels(); ++i)
            levels << QStringList{QStringLiteral("QC"), settings.GetQCLevel(i)->LevelName(),
                                  Number(settings.GetQCLevel(i)->BaseAmount(), kAmount)};
        m_pDoc->AddTable(pComponent->Name() + QStringLiteral(" - levels"),
                         {QStringLiteral("Kind"), QStringLiteral("Level"), QStringLiteral("Amount")}, levels,
                         {false, false, true});
        // The standards and QCs of the component.
        const resultcells::Context context = resultcells::ContextOf(m_pFile, std::as_const(*pComponent));
        QList<QStringList> rows;
        for (int i = 0; i < m_pFile->NumSeqRows(); ++i) {
            const CSeqRow& row = *m_pFile->SeqRow(i);
            // Unknowns, blanks and other sample types do not belong in this table.
            if (!IsStandardSampleType(row.SampleType()) && row.SampleType() != kSampleQC)
                continue;
            const CTalloResultsRow* r = pComponent->GetTalloResultsRow(row.RowNumber());
            if (!r)
                continue;
            const CResultCells c = CResultCells::Of(*r, context);
            rows << QStringList{row.RawFile(), SampleTypeText(row.SampleType()), row.CalLevel(),
                                c.specified.Text(), c.amount.Text(),
                                c.percentDiff.Text(), r->Excluded() ? QStringLiteral("Yes") : QString()};
        }
        m_pDoc->AddTable(pComponent->Name() + QStringLiteral(" - standards and QCs"),
                         {QStringLiteral("Raw File"), QStringLiteral("Type"), QStringLiteral("Level"),
                          QStringLiteral("Specified"), QStringLiteral("Calculated"), QStringLiteral("% Diff"),
                          QStringLiteral("Excluded")},
                         rows, {false, false, false, true, true, true, false});
    }
    return 1;
}

int CJQReportGenerator::WriteAuditReport(int* pError) {
    // Header runs first, so without a document or file the audit rows are not looked at; both
    // cases give error 1.
    if (!Header(QStringLiteral("Audit Log Report")) || m_auditRows.isEmpty()) {
        *pError = 1;
        return 0;
    }
    // The first audit row holds the column titles. If it is the only one, the table has a header
    // and no rows. No numeric flags are passed, so all columns are set as text.
    m_pDoc->AddTable(QString(), m_auditRows.first(), m_auditRows.mid(1));
    return 1;
}

// Shared body of the three reports on one component. The checks run in a fixed order, so the first
// that fails sets the code: 1 no document or file, 4 no components, 3 unknown component, 2 no
// pictures.
int CJQReportGenerator::Snapshot(const QString& strTitle, const QString& strComponent, bool bResults, int* pError) {
    if (!Header(strTitle + QStringLiteral(": ") + strComponent)) {
        *pError = 1;
        return 0;
    }
    if (m_pFile->NumComponents() == 0) {
        *pError = 4;
        return 0;
    }
    if (!m_pFile->GetComponent(strComponent)) {
        *pError = 3;
        return 0;
    }
    if (m_images.isEmpty()) {
        *pError = 2;
        return 0;
    }
    // The pictures come first, in list order, and the results table after them.
    for (const auto& [caption, image] : m_images)
        m_pDoc->AddImage(caption, image);
    if (bResults)
        ComponentResults(strComponent);
    return 1;
}

int CJQReportGenerator::WritePeak_n_CalibrationReport(const QString& strComponent, int* pError) {
    return Snapshot(QStringLiteral("Peak and Calibration"), strComponent, true, pError);
}

int CJQReportGenerator::WriteCalibrationReport(const QString& strComponent, int* pError) {
    // Pictures only; the other two reports add the table of results.
    return Snapshot(QStringLiteral("Calibration"), strComponent, false, pError);
}

int CJQReportGenerator::WritePeakReport(const QString& strComponent, int* pError) {
    return Snapshot(QStringLiteral("Peak"), strComponent, true, pError);
}

// Answers 0 without setting an error text when no document is open; otherwise a failed write
// leaves its reason in m_strError.
int CJQReportGenerator::SaveFileAs(const QString& strPath) {
    if (!m_pDoc)
        return 0;
    return morlen::WriteReportFile(*m_pDoc, strPath, &m_strError) ? 1 : 0;
}

int CJQReportGenerator::PrintOut() {
    if (!m_pDoc)
        return 0;
    // m_printer holds the printer settings; an installed print target receives them as they are.
    return morlen::PrintDocument(*m_pDoc, m_printer, &m_strError) ? 1 : 0;
}

// The attached file and the signatures stay, so CreateFile can start the next report at once.
// Closing with no document open answers 0.
int CJQReportGenerator::CloseFile() {
    if (!m_pDoc)
        return 0;
    m_pDoc.reset();
    return 1;
}
