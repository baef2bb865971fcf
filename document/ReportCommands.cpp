// The print commands of the document (File > Print and the toolbar) and the
// authorization that every print path goes through.
#include "document/MerovanDoc.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "compliance/OperationIds.h"
#include "compliance/UserRights.h"
#include "document/ReportJobs.h"
#include "platform/PromptService.h"
#include "resources/ControlIds.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"

#include <atomic>

namespace {

void Stop(const char* text) {
    platform::MessageBox(QString::fromLatin1(text), QString(), platform::kMB_OK | platform::kMB_ICONSTOP);
}

int EnabledCount(const CProcMethod* pMethod, bool bSummary) {
    int n = 0;
    if (!pMethod)
        return 0;
    const int nRows = bSummary ? pMethod->NumSummaryReports() : pMethod->NumReports();
    for (int i = 0; i < nRows; ++i)
        n += (bSummary ? pMethod->GetSummaryReport(i)->Enabled() : pMethod->GetReport(i)->Enabled()) != 0 ? 1 : 0;
    return n;
}

} // namespace

bool CMerovanDoc::AuthorizePrintReports() {
    // A signature the compliance server gives names the document with its content's hash:
    // the work is saved before anyone signs, so that what is signed is what is printed.
    CSecurityCheck* pSecurity = App().GetSecurityClient();
    if (pSecurity && !IsCommandForbidden(ops::kPrintReports, pSecurity) &&
        pSecurity->SignsFileOnServer(ops::kPrintReports) && IsModified()) {
        if (!SaveDocumentAs())
            return false;
        SetModifiedFlag(false);
    }
    // Forbidden check (with its message and its audit record), then the authorization.
    if (!AuthorizeGuardedCommand(ops::kPrintReports))
        return false;
    RefreshSignatureLists();
    // Signed reports are made from a saved document only.
    if (!m_signatures1.isEmpty() && IsModified()) {
        if (!SaveDocumentAs())
            return false;
        SetModifiedFlag(false);
    }
    return true;
}

bool CMerovanDoc::SelectReportSamples(CBracket* pBracket) {
    if (!pBracket)
        pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    const CTalloFile* pFile = pBracket ? pBracket->GetTalloFile() : nullptr;
    if (!pFile)
        return false;
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDlgSampleSelect);
    QVariantList rows, types, before;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        rows << pFile->SeqRow(i)->RawFile();
        types << pFile->SeqRow(i)->SampleType();
    }
    for (int i = 0; i < pBracket->NumSelectedSamples(); ++i)
        before << pBracket->SelectedSample(i);
    req.in.insert(QStringLiteral("rows"), rows);
    req.in.insert(QStringLiteral("types"), types);
    req.in.insert(QStringLiteral("selected"), before);
    req.in.insert(QStringLiteral("viewAll"), std::atomic_ref<int>(m_nViewAllSamples).load());
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return false;
    pBracket->RemoveAllSelectedSamples();
    for (const QVariant& v : req.out.value(QStringLiteral("selected")).toList())
        AddSelectedSampleTo(pBracket, v.toInt());
    QVariantList after;
    for (int i = 0; i < pBracket->NumSelectedSamples(); ++i)
        after << pBracket->SelectedSample(i);
    // The selection is saved with the bracket: a change must not be lost at close.
    if (after != before)
        SetModifiedFlag(true);
    return true;
}

bool CMerovanDoc::StartSampleReportJob(bool bSamples, bool bSummaries) {
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    CReportJobStarter* pStarter = GetReportJobStarter();
    return pBracket && pStarter && pStarter->StartSampleJob(*pBracket, bSamples, bSummaries);
}

bool CMerovanDoc::OnSnapshotReport(int nKind) {
    // Nothing to print is found out before anyone is asked to sign or to save.
    if (!m_pTalloFile || !AuthorizePrintReports())
        return false;
    CGeneratorJobFlags flags;
    flags.bPeakAndCalibrationReport = nKind == kSnapshotPeakAndCalibration;
    flags.bCalibrationReport = nKind == kSnapshotCalibration;
    flags.bPeakReport = nKind == kSnapshotPeak;
    // Recorded by the job once its printer is chosen: a cancelled Page Setup prints nothing.
    flags.strStartedEvent = QStringLiteral("Print all views");
    flags.strStartedDetail = QuoteString(m_pTalloFile->FileName());
    CReportJobStarter* pStarter = GetReportJobStarter();
    return pStarter && pStarter->StartGeneratorJob(*m_pTalloFile, 0, flags);
}

// Each print command finds out first whether there is anything to print (choosing the
// samples where none are chosen), and only then authorises: a signature or a forced Save
// As is never asked for a print that does not happen.
void CMerovanDoc::OnPrintSampleReports() {
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    const CProcMethod* pMethod = pBracket ? pBracket->ProcMethod() : nullptr;
    if (!pMethod || pMethod->NumReports() < 1)
        return Stop("No sample reports selected for printing.");
    if (EnabledCount(pMethod, false) == 0)
        return Stop("No sample reports are enabled for printing.");
    if (pBracket->NumSelectedSamples() == 0 && !SelectReportSamples(pBracket))
        return Stop("No samples selected for sample report printing.");
    if (pBracket->NumSelectedSamples() == 0)
        return Stop("No samples selected for sample report printing.");
    if (!AuthorizePrintReports())
        return;
    StartSampleReportJob(true, false);
}

void CMerovanDoc::OnPrintSummaryReports() {
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    const CProcMethod* pMethod = pBracket ? pBracket->ProcMethod() : nullptr;
    if (!pMethod || pMethod->NumSummaryReports() < 1)
        return Stop("No summary reports selected for printing.");
    if (EnabledCount(pMethod, true) == 0)
        return Stop("No summary reports are enabled for printing.");
    if (!AuthorizePrintReports())
        return;
    StartSampleReportJob(false, true);
}

void CMerovanDoc::OnPrintAllReports() {
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    const CProcMethod* pMethod = pBracket ? pBracket->ProcMethod() : nullptr;
    if (!pMethod || (pMethod->NumReports() < 1 && pMethod->NumSummaryReports() < 1))
        return Stop("No reports defined for printing.");
    const int nSample = EnabledCount(pMethod, false);
    const int nSummary = EnabledCount(pMethod, true);
    if (nSample == 0 && nSummary == 0)
        return Stop("No reports are enabled for printing.");
    if (nSample > 0 && pBracket->NumSelectedSamples() == 0) {
        SelectReportSamples(pBracket);
        if (pBracket->NumSelectedSamples() == 0)
            return Stop("No samples selected for sample report printing.");
    }
    if (!AuthorizePrintReports())
        return;
    StartSampleReportJob(pBracket->NumSelectedSamples() > 0, true);
}
