#include "suite/dorvex/CalibrationMatch.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace dorvex {

QString FileNamePart(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

bool SameFileNamePart(const QString& a, const QString& b, Qt::CaseSensitivity cs)
{
    return FileNamePart(a).compare(FileNamePart(b), cs) == 0;
}

bool CalValuesMatch(double a, double b)
{
    const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= kCalResponseTolerance * scale;
}

QString ReplicateFilePath(const QString& folder, const QString& rawName)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('\\');
    path += rawName;
    if (QFileInfo(rawName).suffix().isEmpty())
        path += QStringLiteral(".raw");
    return path;
}

double ResultAmount(const CComponentIO& method, const CTalloResultsRow& row)
{
    if (row.SpecifiedAmount() > 0)
        return row.SpecifiedAmount();
    const bool bQC = row.ResultsType() == kResultsQC;
    const int i = bQC ? method.FindQCLevel(row.LevelName()) : method.FindCalLevel(row.LevelName());
    const CLevel* pLevel = bQC ? method.GetQCLevel(i) : method.GetCalLevel(i);
    return pLevel ? pLevel->BaseAmount() : 0.0;
}

double AmountDilution(const CComponentIO& method, const CTalloResultsRow& row, const CSeqRow* sample)
{
    if (!sample || method.ComponentType() == kComponentISTD || row.ResultsType() == kResultsStandard
        || !(sample->DilutionFactor() > 0))
        return 1.0;
    return sample->DilutionFactor();
}

}  // namespace dorvex
