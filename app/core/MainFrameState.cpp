/*
 * Turns the state of the application, the document, the user's rights and the profile into plain
 * values that the main window can show: strings, text-and-enabled pairs and a rectangle. Nothing
 * is kept between calls, so a caller asks again after a change. Only the sample filter's toggle
 * writes anything, to the document first and then to the profile.
 */
#include "app/core/MainFrameState.h"

#include <QFileInfo>
#include <cstdio>

#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/setlan/Setlan.h"

QString DataSetLabel() {
    // Opened without creating it: a user's title must not make a machine-wide key.
    const CFRegKey key(HKEY_LOCAL_MACHINE, QStringLiteral("\\DataSetList\\DataSetVals"), 0, 0);
    QString label;
    if (!key.IsValid() || !key.ReadStr(QStringLiteral("Display Name"), label))
        return QStringLiteral("Study");
    return label;
}

QString BuildFrameTitle(const CMerovanApp& app, const CMerovanDoc& doc) {
    QString title = app::FullTitle();
    const QString dataSet = app.GetDataSetName();
    if (app.m_bComplianceLogging && !dataSet.isEmpty())
        title += QStringLiteral(" - ") + DataSetLabel() + QStringLiteral(": ") + dataSet;
    const QString file = QFileInfo(doc.GetCurrentFilePath()).fileName();
    if (!file.isEmpty())
        title += QStringLiteral(" - ") + file;
    const CKVRFile* pKVR = doc.GetKVRFile();
    // The bracket number counts from zero and -1 stands for no file. With three brackets, 0 to 2
    // are shown as 1 to 3, and anything else as None.
    const int nInUse = pKVR ? pKVR->GetBracketNumInUse() : -1;
    if (!pKVR || nInUse < 0 || nInUse >= pKVR->NumBrackets())
        title += QStringLiteral(" (Bracket None, ");
    else if (pKVR->GetOptions().IsGroupMode())
        title += QStringLiteral(" (Group %1, ").arg(nInUse + 1);
    else
        title += QStringLiteral(" (Bracket %1, ").arg(nInUse + 1);
    title += doc.m_nViewAllSamples ? QStringLiteral("View All)") : QStringLiteral("View Stds and QCs)");
    return title;
}

CommandState ViewSamplesState(CSecurityCheck* pSecurity, int nViewAllSamples) {
    const QString viewAll = QStringLiteral("&View All");
    const QString viewStds = QStringLiteral("&View Stds and QCs");
    // The text names the view a click would switch to, not the current one. A missing right
    // overrides that with its own disabled text; View All is tested first, so it wins when both
    // are forbidden.
    if (IsCommandForbidden(ID_VIEW_ALL, pSecurity))
        return {viewAll, false};
    if (IsCommandForbidden(ID_VIEW_STDS_AND_QCS, pSecurity))
        return {viewStds, false};
    return nViewAllSamples ? CommandState{viewStds, true} : CommandState{viewAll, true};
}

void ToggleSampleFilter(CMerovanDoc& doc) {
    // Any nonzero value counts as all samples: the 9 that start-up may store becomes 0, and 0
    // becomes 1.
    doc.m_nViewAllSamples = doc.m_nViewAllSamples == 0 ? 1 : 0;
    platform::WriteProfileInt(QStringLiteral("Options"), QStringLiteral("ViewAllSamples"), doc.m_nViewAllSamples);
}

CommandState DeleteComponentState(CMerovanDoc& doc) {
    CTalloComponent* pComponent = doc.GetCurrentComponent();
    CComponentIO* pMethod = pComponent ? pComponent->GetComponent(0, 0) : nullptr;
    // A component still bearing the template's title counts as nothing to delete.
    if (!pMethod || pMethod->ComponentName() == app::TemplateTitle())
        return {QStringLiteral("&Delete Component..."), false};
    return {QStringLiteral("&Delete ") + pMethod->ComponentName() + QStringLiteral("..."), true};
}

std::optional<QRect> ParseWindowPlacement(const QString& value) {
    const QByteArray text = value.toLatin1();
    int x = 0, y = 0, w = 0, h = 0;
    // "10,20,800,600" fills all four; "10,20,800" converts three and is rejected. Text after the
    // fourth number is ignored.
    if (std::sscanf(text.constData(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4)
        return std::nullopt;
    return QRect(x, y, w, h);
}

std::optional<QRect> ReadWindowPlacement() {
    return ParseWindowPlacement(platform::GetProfileString(QStringLiteral("Settings"), QStringLiteral("Window"), QString()));
}
