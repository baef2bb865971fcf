#pragma once
// What a template is filled with: the data sample list and the result files it names,
// read into the report's fields and the results per sample.

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/tivrak/DataSampleList.h"

struct CReportSample {
    CSeqRow row;
    QStringList components;           // in the result file's order
    std::vector<CPeak> peaks;         // per component (a default peak when none)
    std::vector<bool> found;
    std::vector<bool> internalStandard;   // per component: the method's internal standards
    // Per component: a target calibrated without an internal standard, which has no
    // response ratio (the results grid shows "NA"). Empty: every target has one.
    std::vector<bool> noResponseRatio;
    QStringList units;                // per component: its amounts' units
    std::vector<bool> heightResponse; // per component: its response is the peak height
    QString strMethod;
};

struct CReportData {
    CDataSampleList list;
    bool bSummary = false;
    std::vector<CReportSample> samples;   // sample report: one
    QStringList components;               // every component, in order of first appearance
    QMap<QString, QString> fields;

    // Reads the list file and what it names; false with *error.
    bool Read(const QString& strListFile, QString* error);
};

// The result files of a run of sample reports read on every core, a few ahead of the
// report being made: while it lives, CReportData::Read takes a file named here from it
// instead of reading the file again (once; a second read of the file reads it). The
// files must not change meanwhile. Several may live at once (one per report job).
class CReportSampleReadAhead {
public:
    explicit CReportSampleReadAhead(const QStringList& paths);
    ~CReportSampleReadAhead();
    CReportSampleReadAhead(const CReportSampleReadAhead&) = delete;
    CReportSampleReadAhead& operator=(const CReportSampleReadAhead&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// A value as the results show it: trimmed, with the decimals of its column.
QString FormatReportNumber(double value, int nDecimals);
