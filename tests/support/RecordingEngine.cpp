#include "tests/support/RecordingEngine.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"

namespace {

QString Name(const CTalloComponent* p) { return p ? p->MethodSettings().ComponentName() : QStringLiteral("none"); }
QString Row(const CSeqRow* p) { return p ? QStringLiteral("row %1").arg(p->RowNumber()) : QStringLiteral("none"); }
// The prefix keeps a bracket's own component apart from the component being calibrated, as both
// can carry the same name.
QString Bracket(const CComponentIO* p) {
    return p ? QStringLiteral("bracket ") + p->ComponentName() : QStringLiteral("none");
}
// Only presence is recorded: two different peaks give the same text, so a test cannot tell from
// the line which one was passed.
QString Is(const void* p, const char* what) { return p ? QString::fromLatin1(what) : QStringLiteral("none"); }
QString N(int n) { return QString::number(n); }

} // namespace

// The opening bracket makes the match a whole operation name: "CalcPercentRSDs" finds nothing,
// although two operations begin with it. Lines come back in call order, and the result is a copy
// that a later Clear leaves alone.
QStringList CRecordingEngine::CallsOf(const QString& strOperation) const {
    QStringList out;
    for (const QString& call : m_calls)
        if (call.startsWith(strOperation + u'('))
            out.append(call);
    return out;
}

// With no arguments the brackets stay, as in "CalcPercentRSDsAllComponents()", so CallsOf finds
// such lines too.
void CRecordingEngine::Record(const QString& strOperation, const QStringList& args) {
    m_calls.append(strOperation + u'(' + args.join(QStringLiteral(", ")) + u')');
}

int CRecordingEngine::DetectThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                                    int nPreviousMode, int nMode, int nReserved, int nRedetect) {
    // The line is written before forwarding, so it shows the names and row numbers as the caller
    // passed them, whatever the real engine changes afterwards. The file pointer is left out of
    // the text.
    Record(QStringLiteral("DetectThisComponentThisSample"),
           {Name(pComponent), Row(pRow), N(nPreviousMode), N(nMode), N(nReserved), N(nRedetect)});
    return m_pForward ? m_pForward->DetectThisComponentThisSample(pFile, pComponent, pRow, nPreviousMode, nMode,
                                                                  nReserved, nRedetect)
                      : m_nResult;
}

int CRecordingEngine::DetectThisComponentAllSamples(CTalloFile* pFile, CTalloComponent* pComponent, int nSampleSet,
                                                    int nMode, int nReserved) {
    Record(QStringLiteral("DetectThisComponentAllSamples"), {Name(pComponent), N(nSampleSet), N(nMode), N(nReserved)});
    return m_pForward ? m_pForward->DetectThisComponentAllSamples(pFile, pComponent, nSampleSet, nMode, nReserved)
                      : m_nResult;
}

int CRecordingEngine::DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                                    int nQuantitate, int nCalibrate, int nKeepRows,
                                                    QString* pErrorFile) {
    Record(QStringLiteral("DetectAllComponentsThisSample"),
           {Row(pRow), N(nPreviousMode), N(nMode), N(nQuantitate), N(nCalibrate), N(nKeepRows)});
    if (m_pForward)
        return m_pForward->DetectAllComponentsThisSample(pFile, pRow, nPreviousMode, nMode, nQuantitate, nCalibrate,
                                                         nKeepRows, pErrorFile);
    // With no engine behind it, the error file name is emptied so that the caller does not read a
    // stale one; null is accepted. When forwarding, the real engine alone fills it.
    if (pErrorFile)
        pErrorFile->clear();
    return m_nResult;
}

void CRecordingEngine::AutoDetectPestraInitialValuesCurrentComponent(CTalloFile* pFile, CComponentIO* pWorking,
                                                                     CTalloComponent* pComponent, CSeqRow* pRow) {
    Record(QStringLiteral("AutoDetectPestraInitialValuesCurrentComponent"),
           {Is(pWorking, "settings"), Name(pComponent), Row(pRow)});
    // Without a forward engine the working settings stay exactly as the caller left them.
    if (m_pForward)
        m_pForward->AutoDetectPestraInitialValuesCurrentComponent(pFile, pWorking, pComponent, pRow);
}

int CRecordingEngine::ManualIntegrate(CTalloFile* pFile, CRawfile* pRaw, CPeak* pPeak, CComponentIO* pSettings,
                                      int nFlags) {
    Record(QStringLiteral("ManualIntegrate"), {Is(pRaw, "raw"), Is(pPeak, "peak"), Is(pSettings, "settings"), N(nFlags)});
    return m_pForward ? m_pForward->ManualIntegrate(pFile, pRaw, pPeak, pSettings, nFlags) : m_nResult;
}

void CRecordingEngine::CalibrateThisComponent(CTalloFile* pFile, CTalloComponent* pComponent, int nMode,
                                              int nReserved, CComponentIO* pBracketComponent) {
    // The bracket component comes last and reads "none" when null, so a calibration outside a
    // bracket still has four arguments.
    Record(QStringLiteral("CalibrateThisComponent"), {Name(pComponent), N(nMode), N(nReserved), Bracket(pBracketComponent)});
    if (m_pForward)
        m_pForward->CalibrateThisComponent(pFile, pComponent, nMode, nReserved, pBracketComponent);
}

void CRecordingEngine::QuantitateThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent,
                                                         CSeqRow* pRow, int nMode) {
    Record(QStringLiteral("QuantitateThisComponentThisSample"), {Name(pComponent), Row(pRow), N(nMode)});
    if (m_pForward)
        m_pForward->QuantitateThisComponentThisSample(pFile, pComponent, pRow, nMode);
}

void CRecordingEngine::QuantitateAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nMode) {
    // This adds a single line however many components there are; no line per component is written
    // here.
    Record(QStringLiteral("QuantitateAllComponentsThisSample"), {Row(pRow), N(nMode)});
    if (m_pForward)
        m_pForward->QuantitateAllComponentsThisSample(pFile, pRow, nMode);
}

void CRecordingEngine::CalcPercentRSDsThisComponent(CTalloFile* pFile, CTalloComponent* pComponent) {
    Record(QStringLiteral("CalcPercentRSDsThisComponent"), {Name(pComponent)});
    if (m_pForward)
        m_pForward->CalcPercentRSDsThisComponent(pFile, pComponent);
}

void CRecordingEngine::CalcPercentRSDsAllComponents(CTalloFile* pFile) {
    Record(QStringLiteral("CalcPercentRSDsAllComponents"), {});
    if (m_pForward)
        m_pForward->CalcPercentRSDsAllComponents(pFile);
}
