#pragma once
// The two spreadsheet summaries of one bracket of a quantitation file. Short: a row per
// sample, a column per component (the calculated amounts) and a column naming the
// components for which the row is an excluded standard. Long: a sheet per component with
// every result column, a row per sample. Both add a "Samples" and a "Signatures" sheet.
// Every sheet of results and samples starts with a row naming the bracket, then the
// column titles. Cells holding numbers are number cells; a missing value leaves its cell
// empty.
//
// The caller sets the public members, hands over the signature text and calls
// DumpSummaryDataToExcel, which writes through the second connection and throws
// std::runtime_error when the workbook cannot be written.

#include <QString>
#include <QStringList>
#include <QVariantMap>

class CExcel;
class CTalloFile;
class CReportDocument;

class CSummaryBase {
public:
    virtual ~CSummaryBase() = default;

    CTalloFile* m_pTalloFile = nullptr;
    CExcel* m_pExcel1 = nullptr;      // shows the result
    CExcel* m_pExcel2 = nullptr;      // writes it
    QString m_strFileName;            // the workbook to write
    // The bracket the summary covers ("Bracket 1 of 2: ..."): the first row of every
    // result sheet and the printed summary's heading name it. Empty: the file's name.
    QString m_strBracket;

    // Lines "user;full name;time;meaning\n" and the "CREATEDBY=user;full name;time;" line.
    void SetSignatures(const QString& strText) { m_strSignatures = strText; }
    virtual void DumpSummaryDataToExcel() = 0;
    // The written workbook (empty when none was written).
    QString GetReportFileName() const { return m_strWritten; }

    // The signers (user, full name, time, meaning) and the creator (user, full name, time).
    QList<QStringList> Signers() const;
    QStringList CreatedBy() const;

    // The text of the heading row: the bracket, else the file's name.
    QString HeadingText() const;
    // The rows below the heading and the column titles start here.
    static constexpr int kFirstDataRow = 2;

protected:
    void WriteSamplesSheet(CExcel& book) const;
    void WriteSignaturesSheet(CExcel& book) const;
    void Save(CExcel& book);

    QString m_strSignatures;
    QString m_strWritten;
};

class CShortSummary : public CSummaryBase {
public:
    bool m_bPrintShortSummary = false;
    QVariantMap m_printerSettings;    // the printer the job chose
    int m_nSignatureLineFlag = 0;
    int m_bFitColumns = 0;            // set by the job: columns sized to their texts

    void DumpSummaryDataToExcel() override;
    // The short summary as a printable report (a table of amounts and the signers).
    void BuildReport(CReportDocument& doc) const;
};

class CFullSummary : public CSummaryBase {
public:
    void DumpSummaryDataToExcel() override;
};
