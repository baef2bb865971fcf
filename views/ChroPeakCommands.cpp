// The chromatogram's peak commands: the result's peak type, the user identification
// settings, the expected retention time taken from the user peak, a peak set to not
// found, and their history records. Every change goes through the document, which
// repeats it in the other brackets holding the sample where its operation says so.

#include "views/TalloChroSpecView.h"

#include <QMouseEvent>

#include <optional>

#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "document/SharedSampleWalk.h"
#include "platform/PromptService.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/Warnings.h"
#include "settings/IdentCompSheet.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/TranslateText.h"

namespace {

const QString kNoComponentMessage =
    QStringLiteral("No component set as the current component. Unable to apply changes.");

// The result row of the current component for the current sample, or null.
CTalloResultsRow* CurrentResult(CMerovanDoc& doc) {
    CTalloComponent* pComponent = doc.GetCurrentComponent();
    return pComponent && doc.GetCurrentSeqRow() ? pComponent->GetTalloResultsRow(doc.GetCurrentSampleIndex())
                                                : nullptr;
}

} // namespace

void CTalloChroSpecView::MapPeakCommands() {
    OnCommandId(ID_METHOD_SETTINGS, [this] { OnMethodSettings(); });
    OnCommandId(ID_USER_SETTINGS, [this] { OnUserSettings(); });
    OnCommandId(ID_MANUAL_INTEGRATION, [this] { OnManualIntegration(); });
    OnCommandId(ID_USER_PEAK_DETECTION_SETTINGS, [this] { OnUserPeakDetectionSettings(); });
    OnCommandId(ID_EXPECTED_RT_COMPONENT, [this] { OnExpectedRTComponent(); });
    OnCommandId(ID_EXPECTED_RT_ALL_COMPONENTS, [this] { OnExpectedRTAllComponents(); });
    OnCommandId(ID_SET_PEAK_NOT_FOUND, [this] { OnSetNotFound(); });
    // The label items of the view-mode-1 menu do nothing.
    for (unsigned id : {ID_SHOW_PEAK_RETENTION_TIME, ID_SHOW_PEAK_AREA, ID_SHOW_PEAK_HEIGHT,
                        ID_SHOW_DEFAULT_TIME_MARKERS})
        OnCommandId(id, [] {});
}

bool CTalloChroSpecView::ConfirmSharedSample() {
    CKVRFile* pKvr = m_pDoc ? m_pDoc->GetKVRFile() : nullptr;
    if (!pKvr || !m_pDoc->GetCurrentSeqRow())
        return true;
    const int number = pKvr->GetSampleListNum(m_pDoc->GetCurrentSampleIndex(), pKvr->GetBracketNumInUse());
    if (number <= 0 || !pKvr->OccursInMultipleBrackets(number) || !m_pDoc->IsWarningEnabled(kWarnSharedSample))
        return true;
    CSharedSampleDlg dlg(nullptr);
    return dlg.DoModal() == platform::IDOK;
}

namespace {

// One of the three peak-type commands: nothing without a result row or when the row
// has the type already; else the notice, then the switch in every bracket.
void SwitchCurrentRow(CTalloChroSpecView& view, CMerovanDoc* pDoc, int nType) {
    const CTalloResultsRow* pResult = pDoc ? CurrentResult(*pDoc) : nullptr;
    if (!pResult || pResult->PeakType() == nType)
        return;
    if (!view.ConfirmSharedSample())
        return;
    pDoc->SetCurrentRowPeakType(nType, nullptr);
}

} // namespace

void CTalloChroSpecView::OnMethodSettings() { SwitchCurrentRow(*this, m_pDoc, kPeakTypeMethod); }
void CTalloChroSpecView::OnUserSettings() { SwitchCurrentRow(*this, m_pDoc, kPeakTypeUser); }
void CTalloChroSpecView::OnManualIntegration() { SwitchCurrentRow(*this, m_pDoc, kPeakTypeManual); }

void CTalloChroSpecView::OnLButtonDblClk() { OnMethodSettings(); }

void CTalloChroSpecView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk();
    QWidget::mouseDoubleClickEvent(event);
}

void CTalloChroSpecView::OnUserPeakDetectionSettings() {
    // A cancelled notice leaves the peak type; the sheet still opens.
    OnUserSettings();
    if (m_pIdentSheet) {
        // The sheet is a window of its own: centred on the view where the view is on the
        // screen.
        const QRect frame = m_pIdentSheet->frameGeometry();
        m_pIdentSheet->move(mapToGlobal(rect().center()) - (frame.center() - frame.topLeft()));
        m_pIdentSheet->raise();
        return;
    }
    m_pIdentSheet = new CIdentCompSheet(10124, nullptr, 2, m_pDoc);
    double start = 0.0, end = 0.0;
    if (CrawDisplaySet* pSet = DisplaySet())
        pSet->GetTimeLimits(start, end);
    m_pIdentSheet->SetDisplayedRange(start, end);
    m_pIdentSheet->Create(this, unsigned(-1), 0);
}

void CTalloChroSpecView::LogExpectedRTChange(double dOld, double dNew, const QString& strComponent, int nRow) {
    LogHistoryChangeDouble(dOld, dNew, QStringLiteral("Expected RT"), QStringLiteral("Edit"), m_pDoc->m_nRTPrecision,
                           nRow + 1, nRow + 1, QString(), strComponent, QString(), QString(), QString());
}

void CTalloChroSpecView::LogPeakNotFound(int ePreviousType, int nRow) {
    QString strOld = QStringLiteral("Integrate with ") + TranslatePeakTypeToString(ePreviousType);
    // The sample's raw file as every record names it (the bracket whose row is current).
    const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
    LogHistoryChange(strOld, QStringLiteral("Peak Not found"), QStringLiteral("Peak Status"), QStringLiteral("Edit"),
                     false, nRow + 1, nRow + 1, pRow ? CMerovanDoc::RecordRawFilePath(*pRow) : QString(),
                     m_pDoc->GetCurrentComponentName(), QString(), QString(), QString());
}

void CTalloChroSpecView::OnExpectedRTComponent() {
    if (!ConfirmSharedSample())
        return;
    std::optional<platform::CWaitCursor> wait(std::in_place);
    // The component and its row are checked before the peak type is switched.
    if (!m_pDoc->GetCurrentComponent()) {
        wait.reset();
        platform::MessageBox(kNoComponentMessage);
        return;
    }
    if (!CurrentResult(*m_pDoc))
        return;
    m_pDoc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    CKVRFile* pKvr = m_pDoc->GetKVRFile();
    const int nBracket = pKvr->GetBracketNumInUse();
    const QString strName = m_pDoc->GetCurrentComponentName();
    const int nRow = m_pDoc->GetCurrentSampleIndex();

    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    CComponentIO* pSettings = pComponent ? pComponent->GetComponent(kPeakTypeUser, nRow) : nullptr;
    if (pSettings) {
        CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nRow);
        const CPeak* pPeak = pResult ? pResult->Peak(kPeakTypeUser) : nullptr;
        if (!pPeak) {
            wait.reset();
            platform::MessageBox(QStringLiteral("The current component %1 has no detected peak.\n").arg(strName)
                                 + QStringLiteral("Cannot get new Retention Time. This component will not be updated."));
            return;
        }
        const double dNew = pPeak->ApexRT();
        LogExpectedRTChange(pSettings->ExpectedRT(), dNew, pSettings->ComponentName(), nRow);
        pSettings->ExpectedRT(dNew);
        m_pDoc->RedetectCurrentComponent(1);

        // The same sample in the other brackets takes the value, without a record.
        CSharedSampleWalk walk(*m_pDoc);
        walk.ForEachOtherBracket([&](int, CTalloComponent& component, CTalloResultsRow&, int nOtherRow) {
            if (CComponentIO* pOther = component.GetComponent(kPeakTypeUser, nOtherRow)) {
                pOther->ExpectedRT(dNew);
                m_pDoc->RedetectCurrentComponent(1);
            }
        });
    }
    m_pDoc->SelectBracketAndRefresh(nBracket);
}

void CTalloChroSpecView::OnExpectedRTAllComponents() {
    if (!ConfirmSharedSample())
        return;
    platform::CWaitCursor wait;
    CKVRFile* pKvr = m_pDoc->GetKVRFile();
    CTalloFile* pFile = m_pDoc->GetTalloFile();
    if (!pKvr || !pFile || !m_pDoc->GetCurrentSeqRow())
        return;
    const int nBracket = pKvr->GetBracketNumInUse();
    const QString strCurrent = m_pDoc->GetCurrentComponentName();
    const int nRow = m_pDoc->GetCurrentSampleIndex();

    // The components of the noted bracket, in its order (taken first: visiting other
    // brackets selects their files).
    std::vector<CTalloComponent*> components;
    POSITION pos = pFile->GetStartComponentPos();
    for (int i = 0, n = pFile->NumComponents(); i < n; ++i)
        if (CTalloComponent* p = pFile->GetNextComponent(pos))
            components.push_back(p);

    for (CTalloComponent* pComponent : components) {
        CComponentIO* pSettings = pComponent->GetComponent(kPeakTypeUser, nRow);
        if (!pSettings)
            continue;
        const QString strName = pSettings->ComponentName();
        CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nRow);
        const CPeak* pPeak = pResult ? pResult->Peak(kPeakTypeUser) : nullptr;
        if (!pPeak) {
            platform::MessageBox(QStringLiteral("The component %1 has no detected peak.\n").arg(strName)
                                 + QStringLiteral("Cannot get new Retention Time. This component will not be updated.\n")
                                 + QStringLiteral("Any remaining components will now be processed."));
            continue;
        }
        const double dNew = pPeak->ApexRT();
        if (pResult->PeakType() != kPeakTypeUser) {
            // The switch a peak-type command makes, with its records.
            const int nOldType = pResult->PeakType();
            const CPeak oldPeak = pResult->Peak() ? *pResult->Peak() : CPeak();
            if (const CComponentIO* pPresent = pComponent->GetComponent(nOldType, nRow)) {
                const CComponentIO copy = *pPresent;
                pResult->Component(&copy, kPeakTypeUser);
            }
            pResult->PeakType(kPeakTypeUser);
            m_pDoc->LogPeakChangeHistory(pResult, nOldType, &oldPeak, nRow, false);
            pSettings = pComponent->GetComponent(kPeakTypeUser, nRow);
            if (!pSettings)
                continue;
        }
        LogExpectedRTChange(pSettings->ExpectedRT(), dNew, strName, nRow);
        pSettings->ExpectedRT(dNew);
        if (pKvr->GetBracketNumInUse() != nBracket)
            m_pDoc->SelectBracket(nBracket);
        m_pDoc->SetCurrentComponent(pComponent, true);
        m_pDoc->RedetectCurrentComponent(1);

        CSharedSampleWalk walk(*m_pDoc);
        walk.ForEachOtherBracket([&](int, CTalloComponent& other, CTalloResultsRow& row, int nOtherRow) {
            if (row.PeakType() != kPeakTypeUser) {
                if (const CComponentIO* pPresent = other.GetComponent(row.PeakType(), nOtherRow)) {
                    const CComponentIO copy = *pPresent;
                    row.Component(&copy, kPeakTypeUser);
                }
                row.PeakType(kPeakTypeUser);
            }
            if (CComponentIO* pOther = other.GetComponent(kPeakTypeUser, nOtherRow)) {
                pOther->ExpectedRT(dNew);
                m_pDoc->RedetectCurrentComponent(1);
            }
        });
    }
    m_pDoc->m_strCurrentComponent = strCurrent;
    m_pDoc->SelectBracketAndRefresh(nBracket);
}

namespace {

// The current sample's result of the current component becomes a manual result without
// a peak, and the component is calibrated again.
void MakeNotFound(CMerovanDoc& doc, CTalloComponent& component, CTalloResultsRow& row) {
    if (const CComponentIO* pMethod = component.GetComponent(kPeakTypeMethod, 0)) {
        const CComponentIO copy = *pMethod;
        row.Component(&copy, kPeakTypeManual);
    }
    row.Peak(nullptr, kPeakTypeManual);
    row.PeakType(kPeakTypeManual);
    row.PeakStatus(0);
    row.Response(0.0);
    row.ResponseRatio(0.0);
    row.CalculatedAmount(0.0);
    row.AmountPercentDiff(0.0);
    row.RetentionTime(0.0);
    row.Response2(0.0);
    row.Response3(0.0);
    doc.SetCurrentPeak(nullptr);
    // Calibration, then the amounts of the sample again (the re-processing of a peak
    // change), so no ratio or amount of the sample is left stale.
    doc.CalibrateCurrentComponent(nullptr, false);
    doc.ReprocessAfterPeakChange(nullptr);
    doc.SetCurrentPeak(nullptr);
}

} // namespace

void CTalloChroSpecView::OnSetNotFound() {
    if (!ConfirmSharedSample())
        return;
    CKVRFile* pKvr = m_pDoc->GetKVRFile();
    if (!pKvr)
        return;
    const int nBracket = pKvr->GetBracketNumInUse();
    const int nRow = m_pDoc->GetCurrentSampleIndex();
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    if (!pComponent) {
        platform::MessageBox(kNoComponentMessage);
        return;
    }
    CTalloResultsRow* pResult = CurrentResult(*m_pDoc);
    if (!pResult)
        return;
    const int nOldType = pResult->PeakType();
    MakeNotFound(*m_pDoc, *pComponent, *pResult);
    m_pDoc->SetModifiedFlag(true);
    LogPeakNotFound(nOldType, nRow);

    {
        // Each other bracket records the sample's row there.
        CSharedSampleWalk walk(*m_pDoc);
        walk.ForEachOtherBracket([&](int, CTalloComponent& component, CTalloResultsRow& row, int nOtherRow) {
            const int nOtherOld = row.PeakType();
            MakeNotFound(*m_pDoc, component, row);
            LogPeakNotFound(nOtherOld, nOtherRow);
        });
    }
    const QString strComponent = m_pDoc->GetCurrentComponentName();
    m_pDoc->SelectBracketAndRefresh(nBracket);
    // In group mode the refresh makes the group's first component current.
    if (!m_pDoc->GetCurrentComponent() || m_pDoc->GetCurrentComponent()->Name() != strComponent)
        m_pDoc->ChooseListComponent(strComponent, nullptr);
}
