#pragma once
// What a template is filled with: the data sample list and the result files it names,
// read into the report's fields and the results per sample.

#include <QMap>
#include <QString>
#include <QStringList>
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

// A value as the results show it: trimmed, with the decimals of its column.
QString FormatReportNumber(double value, int nDecimals);
