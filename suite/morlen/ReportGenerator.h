#pragma once
// The report generator of the report sections: each section is one report document
// (CreateFile ... CloseFile) that is written from the attached quantitation file, then
// saved (RTF for ".doc", else by extension) and / or printed.
//
// Sections: the signature cover page, the peak integration report (a table per
// component, a row per sample), the component calibration report (levels, standards
// and QCs per component), the audit log report (the rows handed over) and the three
// snapshots of one component (its plots, handed over as images at print resolution,
// with its results). A write call answers 0 with an error code on failure: 1 header,
// 2 plot, 3 table, 4 no components.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class CTalloFile;
class CReportDocument;

class CJQReportGenerator {
public:
    // aborted: tells whether the job was told to stop.
    explicit CJQReportGenerator(std::function<bool()> aborted);
    ~CJQReportGenerator();

    void Startup() {}
    void Shutdown();
    void SetSignatureLineFlag(int nFlag) { m_nSignatureLineFlag = nFlag; }
    // Non-zero when the file can be reported (it has rows).
    int AttachTalloFile(CTalloFile* pFile);

    // Who signed (user;full name;time;meaning lines) and who creates the reports.
    void SetSignatures(const QStringList& lines, const QString& strCreatedBy);
    // The bracket the file is ("Bracket 1 of 2: ..."), named under every report's title.
    void SetBracket(const QString& strBracket) { m_strBracket = strBracket; }
    // The audit rows of the audit log report (the first row is the header).
    void SetAuditRows(const QList<QStringList>& rows) { m_auditRows = rows; }
    // The plots of a snapshot, in the order they are shown.
    void SetSnapshotImages(const QList<QPair<QString, QImage>>& images) { m_images = images; }

    int CreateFile();
    void MakeWordVisible(int) {}
    void SetPrinterOptions(const QVariantMap& settings) { m_printer = settings; }

    int WriteSignaturePageReport(int* pError);
    int WriteComponentReport(int* pError);
    int WritePeak_n_CalibrationReport(const QString& strComponent, int* pError);
    int WriteCalibrationReport(const QString& strComponent, int* pError);
    int WritePeakReport(const QString& strComponent, int* pError);
    int WriteQCReport(int* pError);
    int WriteAuditReport(int* pError);

    // Saves the open report; non-zero on success.
    int SaveFileAs(const QString& strPath);
    // Prints the open report; non-zero on success (LastError tells why not).
    int PrintOut();
    int CloseFile();
    QString LastError() const { return m_strError; }
    const CReportDocument* Document() const { return m_pDoc.get(); }

private:
    bool Header(const QString& strTitle);
    void ComponentResults(const QString& strComponent);
    int Snapshot(const QString& strTitle, const QString& strComponent, bool bResults, int* pError);

    std::function<bool()> m_aborted;
    CTalloFile* m_pFile = nullptr;
    int m_nSignatureLineFlag = 0;
    QStringList m_signatures;
    QString m_strCreatedBy;
    QString m_strBracket;
    QList<QStringList> m_auditRows;
    QList<QPair<QString, QImage>> m_images;
    QVariantMap m_printer;
    std::unique_ptr<CReportDocument> m_pDoc;
    QString m_strError;
};
