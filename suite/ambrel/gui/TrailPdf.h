#pragma once
// The audit trail as a PDF a reviewer can file: A4 landscape, a heading with the
// database, its identity, the filter, the check of the hash chains and who printed it
// when, then the records in the columns a page has room for, the column heads on every
// page and "Page n of m" at the foot. The file is replaced only once it is whole.
// Needs a QGuiApplication (fonts).

#include <QString>
#include <vector>

#include "suite/ambrel/Trail.h"

struct AmbrelTrailPrint {
    AmbrelTrailSource source;
    AmbrelTrailFilter filter;
    QString strPrintedBy;   // "Anna Berg (anna)"
};

// False with the reason when the file cannot be written.
bool AmbrelWriteTrailPdf(const QString& strPath, const AmbrelTrailPrint& print,
                         const std::vector<AmbrelTrailRecord>& records, QString* pError);
