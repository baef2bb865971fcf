/*
 * Lets the user pick a calibration or QC level for one sequence row and records the choice. The
 * constructor copies the row's type and level and takes the document's CTalloFile; DoModal then
 * gets the names from Levels and the amounts from ComponentAmounts, runs the prompt, and writes
 * the row before logging. Without a CTalloFile the list is empty and DoModal cancels.
 */
#include "views/core/SampleLevels.h"

#include <algorithm>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/TalloFile.h"

CSampleLevelsDlg::CSampleLevelsDlg(CSeqRow* pRow, QObject*) : m_pRow(pRow) {
    m_nSampleType = pRow ? pRow->SampleType() : 0;
    // A type that maps to kResultsStandard makes Levels list calibration levels; any other type
    // gets the QC levels.
    m_bCalLevels = SampleTypeToResultsType(m_nSampleType) == kResultsStandard;
    m_strLevel = pRow ? pRow->CalLevel() : QString();
    if (CMerovanDoc* pDoc = AppServices().GetDocument())
        m_pTalloFile = pDoc->GetTalloFile();
}

QStringList CSampleLevelsDlg::Levels() const {
    if (!m_pTalloFile)
        return {};
    return m_bCalLevels ? m_pTalloFile->GetSortedUniqueCalLevels() : m_pTalloFile->GetSortedUniqueQcLevels();
}

QList<QStringList> CSampleLevelsDlg::ComponentAmounts(const QString& strLevel) const {
    QList<QStringList> items;
    if (!m_pTalloFile)
        return items;
    POSITION pos = m_pTalloFile->GetStartComponentPos();
    for (int k = 0; k < m_pTalloFile->NumComponents(); ++k) {
        // Fetched before any skip, because this call moves pos on; skipping first would leave pos
        // on the same component.
        CTalloComponent* pComponent = m_pTalloFile->GetNextComponent(pos);
        if (!pComponent || pComponent->MethodSettings().ComponentType() != 0)
            continue;
        const CComponentIO& settings = pComponent->MethodSettings();
        const bool bQc = m_nSampleType == kSampleQC;
        // Amounts exist for kSampleQC and kSampleStdBracket rows; any other type gets n = 0 and an
        // empty result, even when Levels returns names.
        const int n = bQc ? settings.NumQCLevels() : m_nSampleType == kSampleStdBracket ? settings.NumCalLevels() : 0;
        for (int i = 0; i < n; ++i) {
            const CLevel* pLevel = bQc ? settings.GetQCLevel(i) : settings.GetCalLevel(i);
            // The name match is case-sensitive. A base amount of 2.5 with units ng becomes "2.500
            // ng".
            if (pLevel && pLevel->LevelName() == strLevel)
                items.append({settings.ComponentName(), QString::asprintf("%.3f ", pLevel->BaseAmount())
                                                            + settings.CalibrationUnits()});
        }
    }
    std::sort(items.begin(), items.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
    return items;
}

int CSampleLevelsDlg::DoModal() {
    const QStringList levels = Levels();
    if (levels.isEmpty() || !m_pRow)
        return platform::IDCANCEL;
    qsizetype nSelected = 0;
    // Case is ignored: with levels Low, Mid, High, a row holding "mid" gives nSelected 1, and
    // m_strLevel takes the list's spelling "Mid". Without a match nSelected stays 0, which is
    // valid because an empty list has already returned.
    for (qsizetype i = 0; i < levels.size(); ++i)
        if (levels[i].compare(m_strLevel, Qt::CaseInsensitive) == 0) {
            nSelected = i;
            break;
        }
    m_strInitialLevel = levels[nSelected];
    m_strLevel = m_strInitialLevel;

    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDialogId);
    req.caption = LoadStringRes(10284);
    req.in.insert(QStringLiteral("levels"), levels);
    req.in.insert(QStringLiteral("selected"), int(nSelected));
    QVariantMap amounts;
    for (const QString& level : levels) {
        QVariantList list;
        for (const QStringList& item : ComponentAmounts(level))
            list.append(item);
        amounts.insert(level, list);
    }
    req.in.insert(QStringLiteral("amounts"), amounts);
    platform::Prompts().RunDialog(req);
    // OK is the only way out of the window: whatever the answer, the highlighted level
    // (a text the list does not hold keeps the first highlight).
    const QString chosen = req.out.value(QStringLiteral("level")).toString();
    if (levels.contains(chosen))
        m_strLevel = chosen;
    m_pRow->CalLevel(m_strLevel);
    LogLevelChange(m_strLevel);
    return platform::IDOK;
}

void CSampleLevelsDlg::LogLevelChange(const QString& strNew) {
    QString strOld = m_strInitialLevel;
    // Dereferences m_pRow unchecked, relying on DoModal having returned early for a null row.
    LogHistoryChange(strOld, strNew, QStringLiteral("Change Level"), QStringLiteral("Edit"), true, 0, 0,
                     m_pRow->RawFile(), QStringLiteral("All components"), QString(), QString(), QString());
}
