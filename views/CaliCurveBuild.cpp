// The calibration curve view's builds: the curve of a target (calibration levels) or of
// an internal standard (its response line), the point markers and the texts.
#include "views/CaliCurveView.h"

#include "document/CalibrationRows.h"
#include "document/MerovanDoc.h"
#include "suite/bemrin/OstrelVavevidiHelper.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

#include <algorithm>
#include <optional>

namespace {

int FormattedWidth(double v) {
    return int(QString::asprintf("%2.0f", v).size());
}

} // namespace

double CCaliCurveView::LargestCurveAmount(CTalloComponent* pComponent) const {
    CTalloFile* pFile = SubjectFile();
    double dTop = 0.0;
    if (!pFile || !pComponent)
        return dTop;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        const CSeqRow* pRow = pFile->SeqRow(i);
        CTalloResultsRow* pResult = pRow ? pComponent->GetTalloResultsRow(pRow->RowNumber()) : nullptr;
        const CPeak* pPeak = pResult ? pResult->Peak() : nullptr;
        if (!pPeak || !(pPeak->Flags() & kPeakCalculatedAmount) || IsNoValue(pPeak->Amount()))
            continue;
        // Where the sample lies on the line: its amount without its dilution.
        const double dDilution = dorvex::AmountDilution(pComponent->MethodSettings(), *pResult, pRow);
        dTop = std::max(dTop, pPeak->Amount() / (dDilution > 0.0 ? dDilution : 1.0));
    }
    return dTop;
}

void CCaliCurveView::SetRanges(double dUpper) {
    // 9. X: the kept range, else 0 to the upper end.
    if (m_bZoomX)
        m_graph.SetXRange(m_dZoomX1, m_dZoomX2);
    else
        m_graph.SetXRange(0.0, dUpper);
    // 10. Y: the kept range held fixed, else 0 to 100 not fixed.
    if (m_bZoomY)
        m_graph.SetYRange(m_dZoomY1, m_dZoomY2, 1, 0, 1);
    else
        m_graph.SetYRange(0.0, 100.0, 0, 0, 1);
}

void CCaliCurveView::BuildCurve() { BuildWith(false); }

void CCaliCurveView::BuildIstdCurve() { BuildWith(true); }

void CCaliCurveView::BuildWith(bool bIstd) {
    // 1.
    CTalloComponent* pComponent = SubjectComponent();
    CComponentIO* pSettings = pComponent ? pComponent->GetComponent(0, 0) : nullptr;
    if (!pSettings)
        return;
    // 2., 3.
    pSettings->SortCalLevelPairs();
    CCaliCurve* pCurve = BuildSubjectCurve();
    if (!pCurve) {
        update();
        return;
    }
    // 4.
    m_pPoints.assign(size_t(m_nPoints), _ov_data_peak());
    // 6. The upper end: 1.1 x the last level that has a replicate (100 when none has);
    // for an internal standard twice its amount (the levels are not looked at).
    double dUpper = 2.0 * pSettings->ISTDAmount();
    // A fixed calibration has no standards: its points are no levels of the batch, and
    // its line is drawn over the samples' calculated amounts (100 when none has one).
    const std::optional<dorvex::FixedLine> fixed =
        bIstd ? std::nullopt : dorvex::FixedCalibration(*pSettings);
    if (fixed) {
        const double dTop = LargestCurveAmount(pComponent);
        dUpper = 1.1 * (dTop > 0.0 ? dTop : 100.0);
    } else if (!bIstd) {
        double dTop = 100.0;
        for (int l = pSettings->NumCalLevels() - 1; l >= 0; --l) {
            const CLevel* pLevel = pSettings->GetCalLevel(l);
            if (pLevel && pLevel->NumReplicates() >= 1) {
                dTop = pLevel->BaseAmount();
                break;
            }
        }
        dUpper = 1.1 * dTop;
    }
    const bool bFitted = pCurve->IsFitted() != 0;
    if (bFitted) {
        // 7., 8.
        pCurve->Fill(m_pPoints.data(), m_nPoints, 1, dUpper);
        const double dLast = m_pPoints.back().y;
        if (bIstd)
            m_graph.SetYAxisWidth(FormattedWidth(2.0 * dLast));
        else
            m_graph.SetYAxisWidth(IsInternalStandardCalibration() ? 4.1 : FormattedWidth(dLast));
        m_graph.SetData(m_pPoints.data(), m_nPoints);
    } else {
        // 5. No curve line: the points and the marker alone.
        m_graph.SetData(nullptr, 0);
    }
    SetRanges(dUpper);
    // 14.
    QString strEquation = !bFitted ? QStringLiteral("No curve could be fitted")
                          : fixed  ? dorvex::FixedEquationText(*fixed)
                                   : pCurve->EquationText();
    if (bIstd) {
        // One response has no spread: NA.
        const double dRSD = COstrelVavevidiHelper::CalcISTDPercentRSD(pSettings);
        strEquation += IsNoValue(dRSD) ? QStringLiteral("   %RSD = NA") : QString::asprintf("   %%RSD = %3.1lf", dRSD);
    }
    FinishBuild(pSettings, bFitted, bIstd, strEquation);
}

void CCaliCurveView::FinishBuild(CComponentIO* pSettings, bool bFitted, bool bIstd, const QString& strEquation) {
    // 11. The points; an unfitted curve holds the top at 1.1 x the highest point.
    double dTopResponse = 0.0;
    BuildCalibrationPointMarkers(pSettings, dTopResponse);
    if (!bFitted) {
        // The axis numbers are as wide as the highest point's.
        m_graph.SetYAxisWidth(FormattedWidth(bIstd ? 2.0 * dTopResponse : dTopResponse));
        m_graph.LockGraphYaxisTop(dTopResponse > 0.0 ? 1.1 * dTopResponse : 0.0);
    } else {
        m_graph.LockGraphYaxisTop(0.0);
    }
    // 12.
    m_graph.ShowTrace(0, bIstd ? 0 : 1);
    // 13.
    QString strYLabel;
    if (pSettings->response_index() == 0)
        strYLabel = QStringLiteral("Area");
    else if (pSettings->response_index() == 1)
        strYLabel = QStringLiteral("Height");
    if (!bIstd && IsInternalStandardCalibration())
        strYLabel += QStringLiteral(" Ratio");
    // 15.
    m_graph.SetOrnamentation(pSettings->ComponentName(), strEquation,
                             bIstd ? pSettings->ISTDUnits() : pSettings->CalibrationUnits(), strYLabel, m_label);
}

int CCaliCurveView::RowOfReplicate(CTalloComponent* pComponent, const CComponentIO& settings, const CLevel& level,
                                   const CReplicate& replicate) const {
    CTalloFile* pFile = SubjectFile();
    if (!pFile || !pComponent)
        return -1;
    const bool bIstd = settings.ComponentType() == kComponentISTD;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        const CSeqRow* pSeq = pFile->SeqRow(i);
        if (!calrows::IsStandardRow(pSeq) || pSeq->RawFile().isEmpty())
            continue;
        const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(pSeq->RowNumber());
        if (!pResult)
            continue;
        // An internal standard keeps every standard's replicate in its one level.
        if (!bIstd && pResult->LevelName() != level.LevelName())
            continue;
        if (dorvex::SameFileNamePart(replicate.ResultFileName(), pSeq->RawFile()))
            return pSeq->RowNumber();
    }
    return -1;
}

void CCaliCurveView::BuildCalibrationPointMarkers(CComponentIO* pSettings, double& dTopResponse) {
    dTopResponse = 0.0;
    m_graph.ClearPointMarkers();
    if (!pSettings)
        return;
    CTalloComponent* pComponent = SubjectComponent();
    const int nResponse = pSettings->response_index();
    for (int l = 0; l < pSettings->NumCalLevels(); ++l) {
        const CLevel* pLevel = pSettings->GetCalLevel(l);
        if (!pLevel)
            continue;
        for (int r = 0; r < pLevel->NumReplicates(); ++r) {
            const CReplicate& rep = (*pLevel)[r];
            // The points that carry a fixed calibration are no standards.
            if (dorvex::IsFixedCalibrationReplicate(rep))
                continue;
            const double y = rep.Response(nResponse);
            m_graph.AddPointMarker(rep.Amount(), y, rep.Excluded() != 0,
                                   RowOfReplicate(pComponent, *pSettings, *pLevel, rep));
            dTopResponse = std::max(dTopResponse, y);
        }
    }
}
