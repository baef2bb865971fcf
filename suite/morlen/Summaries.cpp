/*
 * Turns one bracket of a quantitation file into a workbook, either as one sheet of calculated
 * amounts or as one detailed sheet per component. Both ways walk the sequence rows, look up each
 * component's result by row number and pass it through the shared cell rules, so the numbers agree
 * with the results grid. The samples and signatures sheets follow, and only then is the workbook
 * saved. Errors leave as exceptions. The short form can also be rebuilt as a report document and
 * printed, after the save. The column titles and the cells are written separately and match by
 * position alone.
 */
#include "suite/morlen/Summaries.h"

#include <QFileInfo>
#include <stdexcept>
#include <utility>
#include <vector>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/ResultDecimals.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/morlen/ListFields.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/morlen/ResultCells.h"
#include "suite/sprent/Excel.h"

namespace {


// The result row of a component for a sequence row (null when none).
CTalloResultsRow* ResultRow(CTalloComponent* pComponent, const CSeqRow& row) {
    // The lookup goes by the row's own number, not by its position in the loop. A null component
    // gives a null result, so callers test only the result.
    return pComponent ? pComponent->GetTalloResultsRow(row.RowNumber()) : nullptr;
}

// Fills columns 0 to 3 in the order of kSampleHeader; result columns start at
// kSampleHeader.size(). A column added here needs its title there, and BuildReport lists the same
// four texts itself.
void WriteSampleColumns(CExcel& book, int nSheet, int nRow, const CSeqRow& row) {
    book.WriteString(nSheet, nRow, 0, row.SampleName());
    book.WriteString(nSheet, nRow, 1, row.RawFile());
    book.WriteString(nSheet, nRow, 2, SampleTypeText(row.SampleType()));
    book.WriteString(nSheet, nRow, 3, row.CalLevel());
}

// A result cell: a number, "NF" for a peak not found, or nothing.
void WriteCell(CExcel& book, int nSheet, int nRow, int nCol, const CResultCell& cell) {
    if (cell.kind == CResultCell::kValue)
        book.WriteNumber(nSheet, nRow, nCol, cell.value, cell.decimals);
    else if (cell.kind == CResultCell::kNotFound)
        book.WriteString(nSheet, nRow, nCol, cell.Text());
}

// The cell rules' context of every component of the bracket, in the bracket's order.
std::vector<resultcells::Context> ContextsOf(const CTalloFile& file) {
    // Entry k belongs to GetComponentAt(k); callers index by that number, so no component may be
    // skipped here. Taking the contexts once up front spares working them out again for each
    // sample.
    std::vector<resultcells::Context> contexts;
    for (int k = 0; k < file.NumComponents(); ++k)
        contexts.push_back(resultcells::ContextOf(&file, *file.GetComponentAt(k)));
    return contexts;
}

// The components for which the row is an excluded standard, in the bracket's order.
QString ExcludedComponents(const CTalloFile& file, const CSeqRow& row) {
    QStringList names;
    for (int k = 0; k < file.NumComponents(); ++k) {
        CTalloComponent* pComponent = file.GetComponentAt(k);
        const CTalloResultsRow* r = ResultRow(pComponent, row);
        // The exclusion flag counts only on a standard's result; a flagged row of another type is
        // not listed. A component without a result for the row is passed over.
        if (r && r->ResultsType() == kResultsStandard && r->Excluded())
            names << pComponent->Name();
    }
    return names.join(QStringLiteral(", "));
}

const QString kExcludedHeader = QStringLiteral("Excluded Standard Of");

const QStringList kSampleHeader = {QStringLiteral("Sample"), QStringLiteral("Raw File"), QStringLiteral("Sample Type"),
                                   QStringLiteral("Level")};

} // namespace

QString CSummaryBase::HeadingText() const {
    if (!m_strBracket.isEmpty())
        return m_strBracket;
    return m_pTalloFile ? QFileInfo(m_pTalloFile->FileName()).fileName() : QString();
}

// Each line is cut or filled up to exactly four fields, so callers may index 0 to 3 without a
// check. "u1;User One;10:00" gives a fourth, empty field. The creator's line is in the same text
// and is skipped here; CreatedBy picks it up.
QList<QStringList> CSummaryBase::Signers() const {
    QList<QStringList> out;
    for (const QString& line : m_strSignatures.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("CREATEDBY=")))
            continue;
        QStringList f = morlen::SplitListFields(line);
        while (f.size() < 4)
            f << QString();
        out << f.mid(0, 4);
    }
    return out;
}

// The first creator line wins. mid(10) drops the ten characters of "CREATEDBY=". At most three
// fields are returned and, unlike the signers, they are not filled up, so callers use value() or
// the list's size. No such line gives an empty list.
QStringList CSummaryBase::CreatedBy() const {
    for (const QString& line : m_strSignatures.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("CREATEDBY=")))
            return morlen::SplitListFields(line.mid(10)).mid(0, 3);
    return {};
}

// Reads m_pTalloFile without a test; both summaries check it before they get here.
void CSummaryBase::WriteSamplesSheet(CExcel& book) const {
    const int s = book.AddSheet(QStringLiteral("Samples"));
    const QStringList header = {QStringLiteral("Row"),       QStringLiteral("Sample"),  QStringLiteral("Sample ID"),
                                QStringLiteral("Raw File"),  QStringLiteral("Folder"),  QStringLiteral("Sample Type"),
                                QStringLiteral("Level"),     QStringLiteral("Vial"),    QStringLiteral("Comment")};
    book.WriteString(s, 0, 0, HeadingText());
    for (int c = 0; c < header.size(); ++c)
        book.WriteString(s, kFirstDataRow - 1, c, header[c]);
    for (int i = 0; i < m_pTalloFile->NumSeqRows(); ++i) {
        const CSeqRow& row = *m_pTalloFile->SeqRow(i);
        // The first sample goes to row index 2, below the heading (0) and the titles (1), while
        // the number in its first column counts from 1.
        const int r = kFirstDataRow + i;
        book.WriteNumber(s, r, 0, i + 1);
        book.WriteString(s, r, 1, row.SampleName());
        book.WriteString(s, r, 2, row.SampleId());
        book.WriteString(s, r, 3, row.RawFile());
        // replace() changes the string it is called on, so it works on a temporary copy and the
        // sequence row keeps its path.
        book.WriteString(s, r, 4, QString(row.Path()).replace(u'\\', u'/'));
        book.WriteString(s, r, 5, SampleTypeText(row.SampleType()));
        book.WriteString(s, r, 6, row.CalLevel());
        book.WriteString(s, r, 7, row.Vial());
        book.WriteString(s, r, 8, row.Comment());
    }
}

// This sheet has no heading row: the titles are in row 0 and the signers start at row 1, so
// kFirstDataRow does not apply.
void CSummaryBase::WriteSignaturesSheet(CExcel& book) const {
    const int s = book.AddSheet(QStringLiteral("Signatures"));
    const QStringList header = {QStringLiteral("User"), QStringLiteral("Name"), QStringLiteral("Signed"),
                                QStringLiteral("Meaning")};
    for (int c = 0; c < header.size(); ++c)
        book.WriteString(s, 0, c, header[c]);
    int r = 1;
    for (const QStringList& signer : Signers()) {
        for (int c = 0; c < 4; ++c)
            book.WriteString(s, r, c, signer[c]);
        ++r;
    }
    const QStringList created = CreatedBy();
    if (!created.isEmpty()) {
        // Leaves one row blank between signers and creator. With two signers in rows 1 and 2, r is
        // 3 after the loop, "Created by" goes to row 4 and the creator's fields to row 5.
        ++r;
        book.WriteString(s, r, 0, QStringLiteral("Created by"));
        for (int c = 0; c < created.size(); ++c)
            book.WriteString(s, r + 1, c, created[c]);
    }
}

// The written name is set only after a successful save, so a failed one doesn't make
// GetReportFileName name a workbook that was not written.
void CSummaryBase::Save(CExcel& book) {
    QString error;
    if (!book.SaveAs(m_strFileName, &error))
        throw std::runtime_error(error.toStdString());
    m_strWritten = m_strFileName;
}

// Needs the file and the writing workbook to be set, and throws before touching either if one is
// missing. The sheet has a row per sequence row, whether or not it has results.
void CShortSummary::DumpSummaryDataToExcel() {
    if (!m_pTalloFile || !m_pExcel2)
        throw std::runtime_error("no data or no workbook");
    CExcel& book = *m_pExcel2;
    const int s = book.AddSheet(QStringLiteral("Short Summary"));
    book.WriteString(s, 0, 0, HeadingText());
    const int nHeader = kFirstDataRow - 1;
    for (int c = 0; c < kSampleHeader.size(); ++c)
        book.WriteString(s, nHeader, c, kSampleHeader[c]);
    // Components follow the four sample columns, and the exclusion column comes last. With three
    // components the amounts are in columns 4 to 6 and the exclusions in column 7.
    const int nBase = int(kSampleHeader.size());
    const int nComponents = m_pTalloFile->NumComponents();
    for (int k = 0; k < nComponents; ++k)
        book.WriteString(s, nHeader, nBase + k, m_pTalloFile->GetComponentAt(k)->Name());
    book.WriteString(s, nHeader, nBase + nComponents, kExcludedHeader);
    const std::vector<resultcells::Context> contexts = ContextsOf(*m_pTalloFile);
    for (int i = 0; i < m_pTalloFile->NumSeqRows(); ++i) {
        const CSeqRow& row = *m_pTalloFile->SeqRow(i);
        const int r = kFirstDataRow + i;
        WriteSampleColumns(book, s, r, row);
        for (int k = 0; k < nComponents; ++k) {
            CTalloComponent* pComponent = m_pTalloFile->GetComponentAt(k);
            // Without a result for this sample the cell is left unwritten; the columns after it
            // keep their place because each is addressed by k.
            if (const CTalloResultsRow* pResult = ResultRow(pComponent, row))
                WriteCell(book, s, r, nBase + k, CResultCells::Of(*pResult, contexts[size_t(k)]).amount);
        }
        // A standard left out of a calibration says so beside its amounts.
        const QString excluded = ExcludedComponents(*m_pTalloFile, row);
        if (!excluded.isEmpty())
            book.WriteString(s, r, nBase + nComponents, excluded);
    }
    if (m_bFitColumns)
        for (int c = 0; c < nBase + nComponents + 1; ++c)
            book.SetColumnWidth(s, c, 16);
    WriteSamplesSheet(book);
    WriteSignaturesSheet(book);
    Save(book);
    // Printing comes after the save, so when it fails the exception leaves a finished workbook
    // behind, and GetReportFileName already names it.
    if (m_bPrintShortSummary) {
        CReportDocument doc;
        BuildReport(doc);
        QString error;
        if (!morlen::PrintDocument(doc, m_printerSettings, &error))
            throw std::runtime_error(error.toStdString());
    }
}

// Builds the same table as the sheet, but as texts, from the file and not from the workbook.
// m_pTalloFile must be set, as it is not tested here.
void CShortSummary::BuildReport(CReportDocument& doc) const {
    doc.m_strTitle = QStringLiteral("Short Summary");
    doc.m_strHeading = QFileInfo(m_pTalloFile->FileName()).fileName() + QStringLiteral("  -  short summary");
    if (!m_strBracket.isEmpty())
        doc.m_strHeading += QStringLiteral("  -  ") + m_strBracket;
    const QStringList created = CreatedBy();
    if (!created.isEmpty())
        doc.m_strFootLine = QStringLiteral("Created by %1 (%2) on %3").arg(created.value(0), created.value(1), created.value(2));
    doc.AddTitle(QStringLiteral("Short Summary"));
    QStringList header = kSampleHeader;
    // The flags run parallel to the header, so each title added below needs its flag: false for
    // texts, true for the amounts, which are then aligned right.
    QList<bool> numeric(header.size(), false);
    for (int k = 0; k < m_pTalloFile->NumComponents(); ++k) {
        header << m_pTalloFile->GetComponentAt(k)->Name();
        numeric << true;
    }
    header << kExcludedHeader;
    numeric << false;
    const std::vector<resultcells::Context> contexts = ContextsOf(*m_pTalloFile);
    QList<QStringList> rows;
    for (int i = 0; i < m_pTalloFile->NumSeqRows(); ++i) {
        const CSeqRow& row = *m_pTalloFile->SeqRow(i);
        QStringList cells = {row.SampleName(), row.RawFile(), SampleTypeText(row.SampleType()), row.CalLevel()};
        for (int k = 0; k < m_pTalloFile->NumComponents(); ++k) {
            CTalloComponent* pComponent = m_pTalloFile->GetComponentAt(k);
            const CTalloResultsRow* r = ResultRow(pComponent, row);
            // A missing result still adds an empty text. Cells have no column number here, so
            // leaving one out would shift the later amounts under the wrong component.
            cells << (r ? CResultCells::Of(*r, contexts[size_t(k)]).amount.Text() : QString());
        }
        cells << ExcludedComponents(*m_pTalloFile, row);
        rows << cells;
    }
    doc.AddTable(QString(), header, rows, numeric);
    // Signers() has already split the lines into fields, so each field is escaped again before
    // joining; otherwise a semicolon inside a name or meaning would act as a separator.
    QStringList signers;
    for (const QStringList& s : Signers()) {
        QStringList fields;
        for (const QString& f : s)
            fields << morlen::EscapeListField(f);
        signers << fields.join(u';');
    }
    if (!signers.isEmpty())
        doc.AddSignatures(signers);
}

// One sheet per component, each with a row per sequence row. The context is taken once per sheet,
// since it depends on the component and not on the sample.
void CFullSummary::DumpSummaryDataToExcel() {
    if (!m_pTalloFile || !m_pExcel2)
        throw std::runtime_error("no data or no workbook");
    CExcel& book = *m_pExcel2;
    // Four sample titles and fifteen more make 19 columns, 0 to 18. The component's name must stay
    // last, because its cell is addressed as header.size() - 1.
    const QStringList header = kSampleHeader + QStringList{
        QStringLiteral("RT"), QStringLiteral("Expected RT"), QStringLiteral("Response"), QStringLiteral("ISTD Response"),
        QStringLiteral("Response Ratio"), QStringLiteral("Specified Amount"), QStringLiteral("Calculated Amount"),
        QStringLiteral("% Diff"), QStringLiteral("%RSD"), QStringLiteral("Expected Response"),
        QStringLiteral("Response % Diff"), QStringLiteral("Peak Status"), QStringLiteral("Excluded"), QStringLiteral("Units"),
        QStringLiteral("Component")};
    using namespace resultdecimals;
    for (int k = 0; k < m_pTalloFile->NumComponents(); ++k) {
        CTalloComponent* pComponent = m_pTalloFile->GetComponentAt(k);
        // An internal standard has no ISTD response, ratio or amount of its own.
        const resultcells::Context context = resultcells::ContextOf(m_pTalloFile, std::as_const(*pComponent));
        const int s = book.AddSheet(pComponent->Name());
        book.WriteString(s, 0, 0, HeadingText());
        for (int c = 0; c < header.size(); ++c)
            book.WriteString(s, kFirstDataRow - 1, c, header[c]);
        for (int i = 0; i < m_pTalloFile->NumSeqRows(); ++i) {
            const CSeqRow& row = *m_pTalloFile->SeqRow(i);
            const int nRow = kFirstDataRow + i;
            WriteSampleColumns(book, s, nRow, row);
            // A sheet's name holds at most 31 characters: each row names its component.
            book.WriteString(s, nRow, int(header.size()) - 1, pComponent->Name());
            // The sample columns and the component's name are already written at this point, so a
            // sample without a result still has its row, with the result columns empty.
            const CTalloResultsRow* r = ResultRow(pComponent, row);
            if (!r)
                continue;
            // The expected retention time of the settings the row's peak was found with,
            // as the peak information shows it.
            const CComponentIO* pSettings = std::as_const(*pComponent).GetComponent(r->PeakType(), row.RowNumber());
            // When there are no settings for this row and peak type, the component's method
            // settings stand in, so pSettings is not null when the expected time is read.
            if (!pSettings)
                pSettings = &pComponent->MethodSettings();
            // The cells as the results grid shows them ("NF" for a peak not found, nothing
            // where the grid shows "NA").
            const CResultCells cells = CResultCells::Of(*r, context);
            // From here c moves on by one per column, in the order of the titles: RT in 4,
            // expected RT in 5, the nine cells of the loop in 6 to 14, then status, exclusion and
            // units in 15 to 17. WriteCell may write nothing, but c advances all the same, which
            // keeps the rest in place.
            int c = int(kSampleHeader.size());
            WriteCell(book, s, nRow, c++, cells.rt);
            // Written even when the peak was not found: it comes from the settings, not from the
            // peak.
            book.WriteNumber(s, nRow, c++, pSettings->ExpectedRT(), kRetentionTime);
            for (const CResultCell* cell :
                 {&cells.response, &cells.istdResponse, &cells.ratio, &cells.specified, &cells.amount,
                  &cells.percentDiff, &cells.percentRsd, &cells.expectedResponse, &cells.responsePercentDiff})
                WriteCell(book, s, nRow, c++, *cell);
            book.WriteString(s, nRow, c++, TranslatePeakStatusToString(cells.peakStatus));
            // The result's own flag, whatever the sample's type, whereas the short summary's
            // exclusion column names standards only.
            book.WriteString(s, nRow, c++, r->Excluded() ? QStringLiteral("Yes") : QStringLiteral("No"));
            book.WriteString(s, nRow, c++, r->Units());
        }
    }
    // Both sheets must be added before Save, which writes the workbook to disk.
    WriteSamplesSheet(book);
    WriteSignaturesSheet(book);
    Save(book);
}
