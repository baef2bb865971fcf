#include "suite/bemrin/OstrelQuantitation.h"

#include "suite/bemrin/OstrelVavevidiHelper.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/PeakHeight.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

using dorvex::fit::AmountStatus;
using dorvex::fit::FitResult;

double PercentRSD(const double* v, int n)
{
    // One value (or none) has no spread: no value, shown as "NA".
    if (n <= 1)
        return kNoValue;
    // Two passes: the mean first, then the squared deviations from it, so that close
    // or large values never give a negative variance.
    double S = 0;
    for (int i = 0; i < n; ++i)
        S += v[i];
    if (!(S > 0.001))
        return 0.0;
    const double mean = S / n;
    double ss = 0;
    for (int i = 0; i < n; ++i)
        ss += (v[i] - mean) * (v[i] - mean);
    const double sd = std::sqrt(ss / double(n - 1));
    return std::isfinite(sd) ? 100.0 * sd / mean : 0.0;
}

namespace {

// Result file name of a sample as the calibration replicates carry it.
QString ReplicateFileName(const CSeqRow& row)
{
    return dorvex::ReplicateFilePath(row.Path(), row.RawFile());
}

// File name part of a path, without folder and extension, lower case.
QString BaseName(const QString& path)
{
    return dorvex::FileNamePart(path).toLower();
}

double ExpectedAmount(const CComponentIO& m, const CTalloResultsRow& r)
{
    return dorvex::ResultAmount(m, r);
}

dorvex::fit::CurveSpec SpecOf(const CComponentIO& m)
{
    dorvex::fit::CurveSpec s;
    s.type = dorvex::fit::CurveTypeFromInt(m.curve_index());
    s.origin = dorvex::fit::OriginFromInt(m.origin_index());
    s.weighting = dorvex::fit::WeightingFromInt(m.weighting_index());
    return s;
}

}  // namespace

COstrelQuantitation::COstrelQuantitation(CTalloFile* file) : m_pFile(file) {}

namespace {

struct Ratios {
    double area = 0, height = 0;          // own responses as measured
    double istdArea = 0, istdHeight = 0;  // corrected internal standard responses (0: none)
    double measuredIstdArea = 0, measuredIstdHeight = 0;  // the internal standard's peak as measured
    // The own responses less the internal standard's share in them: with istdArea and
    // istdHeight, the responses whose quotient is the ratio.
    double correctedArea = 0, correctedHeight = 0;
    double areaRatio = 0, heightRatio = 0;
    bool hasIstd = false;
};

}  // namespace

// The result rows of components by sample row, gathered once for one calibration: a
// bracket of a thousand samples would otherwise search every component's rows for every
// row it quantitates. The first row of a sample in the component's order counts, as in
// CTalloComponent::GetTalloResultsRow.
class RowsBySample {
public:
    CTalloResultsRow* Get(const CTalloComponent* component, int sampleRow)
    {
        auto it = m_rows.find(component);
        if (it == m_rows.end())
            it = m_rows.emplace(component, bemrin::ResultRowsBySample(const_cast<CTalloComponent*>(component))).first;
        return sampleRow >= 0 && size_t(sampleRow) < it->second.size() ? it->second[size_t(sampleRow)] : nullptr;
    }

private:
    std::unordered_map<const CTalloComponent*, std::vector<CTalloResultsRow*>> m_rows;
};

std::vector<CTalloResultsRow*> bemrin::ResultRowsBySample(CTalloComponent* component)
{
    std::vector<CTalloResultsRow*> v;
    if (!component)
        return v;
    for (int t = 0; t < kNumResultsTypes; ++t) {
        CTalloResults& list = (*component)[t];
        for (int i = 0; i < list.NumResultRows(); ++i) {
            CTalloResultsRow* r = list[i];
            const int s = r ? r->SampleRowIndex() : -1;
            if (s < 0 || s > 10000000)
                continue;
            if (size_t(s) >= v.size())
                v.resize(size_t(s) + 1, nullptr);
            if (!v[size_t(s)])
                v[size_t(s)] = r;
        }
    }
    return v;
}

static const CTalloResultsRow* RowOf(const CTalloComponent* component, int sampleRow, RowsBySample* rows)
{
    return rows ? rows->Get(component, sampleRow) : const_cast<CTalloComponent*>(component)->GetTalloResultsRow(sampleRow);
}

static bool ComputeRatios(const CTalloFile* file, const CTalloComponent* component, int sampleRow, Ratios& out,
                          RowsBySample* rows = nullptr)
{
    const CTalloResultsRow* r = RowOf(component, sampleRow, rows);
    if (!r)
        return false;
    const CComponentIO& m = component->MethodSettings();
    const bool internal = file && file->GetOptions().CalibrationMode() == kInternalStandardCalibration;
    const bool withIstd = internal && m.ComponentType() != kComponentISTD && !m.ISTDReference().isEmpty();
    // The internal standard's peak first: its response is the sample's also where the
    // target's peak was not found.
    const CPeak* ip = nullptr;
    if (withIstd) {
        CTalloComponent* is = file->GetComponent(m.ISTDReference());
        const CTalloResultsRow* ir = is ? RowOf(is, sampleRow, rows) : nullptr;
        ip = (ir && ir->PeakStatus() != kPeakNotFound) ? ir->Peak(ir->PeakType()) : nullptr;
        if (ip && !ip->IsValid())
            ip = nullptr;
        if (ip) {
            out.istdArea = out.measuredIstdArea = ip->Area();
            out.istdHeight = out.measuredIstdHeight = dorvex::ResponseHeight(*ip);
        }
    }
    if (r->PeakStatus() == kPeakNotFound)
        return false;
    const CPeak* pk = r->Peak(r->PeakType());
    if (!pk || !pk->IsValid())
        return false;
    out.area = out.correctedArea = pk->Area();
    out.height = out.correctedHeight = dorvex::ResponseHeight(*pk);
    out.areaRatio = out.area;
    out.heightRatio = out.height;
    if (!withIstd)
        return std::isfinite(out.area) && std::isfinite(out.height);
    if (!ip)
        return false;
    const double A = out.area, H = out.height;
    const double IA = ip->Area(), IH = dorvex::ResponseHeight(*ip);
    // Isotope contributions: p = share of the internal standard in the target's signal,
    // q = share of the target in the internal standard's.
    const double p = m.ISTDInTargetPercent() / 100.0, q = m.TargetInISTDPercent() / 100.0;
    const double d = 1.0 - p * q;
    double cA = A, cIA = IA, cH = H, cIH = IH;
    if (d != 0 && (p != 0 || q != 0)) {
        cA = (A - p * IA) / d;
        cIA = (IA - q * A) / d;
        cH = (H - p * IH) / d;
        cIH = (IH - q * H) / d;
    }
    // Contributions larger than the signals take the internal standard's response to
    // nothing or below: a ratio over it means nothing, and the sample is treated as one
    // whose internal standard has no response (no ratio, no amount).
    const double den = m.response_index() == kResponseHeight ? cIH : cIA;
    if (!(den > 0)) {
        out.istdArea = out.istdHeight = 0.0;
        return false;
    }
    out.hasIstd = true;
    out.correctedArea = cA;
    out.correctedHeight = cH;
    out.istdArea = cIA;
    out.istdHeight = cIH;
    out.areaRatio = cIA > 0 ? cA / cIA : 0.0;
    out.heightRatio = cIH > 0 ? cH / cIH : 0.0;
    return std::isfinite(out.areaRatio) && std::isfinite(out.heightRatio);
}

bool COstrelQuantitation::RowResponse(const CTalloComponent* component, int sampleRow, double& response,
                                      double* rawResponse, double* istd) const
{
    response = 0.0;
    if (rawResponse)
        *rawResponse = 0.0;
    if (istd)
        *istd = 0.0;
    if (!component)
        return false;
    Ratios q;
    const bool ok = ComputeRatios(m_pFile, component, sampleRow, q);
    const bool height = component->MethodSettings().response_index() == kResponseHeight;
    if (rawResponse)
        *rawResponse = height ? q.height : q.area;
    if (istd)
        *istd = height ? q.istdHeight : q.istdArea;
    if (!ok)
        return false;
    response = height ? q.heightRatio : q.areaRatio;
    return true;
}

void COstrelQuantitation::RebuildReplicates(CTalloComponent* component, RowsBySample* rows)
{
    CComponentIO& m = component->MethodSettings();
    const bool istdComp = m.ComponentType() == kComponentISTD;
    // Own standards' files, to recognise the replicates they contributed before.
    std::vector<QString> own;
    for (int i = 0; i < m_pFile->NumSeqRows(); ++i)
        if (const CSeqRow* row = m_pFile->SeqRow(i))
            if (SampleTypeToResultsType(row->SampleType()) == kResultsStandard)
                own.push_back(BaseName(row->RawFile()));
    for (int l = 0; l < m.NumCalLevels(); ++l) {
        CLevel* lv = m.GetCalLevel(l);
        for (int r = lv->NumReplicates() - 1; r >= 0; --r)
            if (std::find(own.begin(), own.end(), BaseName((*lv)[r].ResultFileName())) != own.end())
                lv->DeleteReplicate(r);
    }
    for (int i = 0; i < m_pFile->NumSeqRows(); ++i) {
        const CSeqRow* row = m_pFile->SeqRow(i);
        if (!row || SampleTypeToResultsType(row->SampleType()) != kResultsStandard)
            continue;
        const CTalloResultsRow* r = RowOf(component, row->RowNumber(), rows);
        if (!r)
            continue;
        Ratios q;
        if (!ComputeRatios(m_pFile, component, row->RowNumber(), q, rows))
            continue;
        CReplicate rep;
        rep.Excluded(r->Excluded());
        rep.ResultFileName(ReplicateFileName(*row));
        rep.AreaResponse(q.areaRatio);
        rep.HeightResponse(q.heightRatio);
        if (istdComp) {
            CLevel* lv = m.GetCalLevel(0);
            if (!lv)
                continue;
            rep.Amount(lv->BaseAmount());
            lv->AddReplicate(rep);
            continue;
        }
        rep.Amount(ExpectedAmount(m, *r));
        m.AddCalReplicate(rep, r->LevelName());
    }
}

FitResult COstrelQuantitation::FitComponent(const CTalloComponent* component, const CComponentIO*) const
{
    if (!component)
        return FitResult();
    const CComponentIO& m = component->MethodSettings();
    return dorvex::fit::Fit(m.CalibrationPoints(), SpecOf(m));
}

void COstrelQuantitation::CalibrateThisComponent(CTalloComponent* component, int, int, CComponentIO* bracketComponent)
{
    if (!m_pFile || !component)
        return;
    CComponentIO& m = component->MethodSettings();
    // The bracket's replicates from elsewhere (earlier brackets, calibration files) take
    // part next to the bracket's own standards.
    if (bracketComponent && bracketComponent != &m) {
        for (int l = 0; l < m.NumCalLevels(); ++l)
            m.GetCalLevel(l)->DeleteAllReplicates();
        for (int l = 0; l < bracketComponent->NumCalLevels(); ++l) {
            const CLevel* bl = bracketComponent->GetCalLevel(l);
            for (int r = 0; r < bl->NumReplicates(); ++r)
                if (!m.AddCalReplicate((*bl)[r], bl->LevelName()) && m.ComponentType() == kComponentISTD
                    && m.GetCalLevel(0))
                    m.GetCalLevel(0)->AddReplicate((*bl)[r]);
        }
    }
    RowsBySample rows;
    RebuildReplicates(component, &rows);
    m_fit = FitComponent(component, nullptr);
    m_fitFor = component;
    for (int i = 0; i < m_pFile->NumSeqRows(); ++i)
        if (const CSeqRow* row = m_pFile->SeqRow(i))
            QuantitateRow(component, row->RowNumber(), m_fit, &rows, row);
    // The levels' %RSD follow the responses and amounts just written: a standard
    // integrated again, excluded or included would otherwise keep the figure of before.
    CalcPercentRSDsThisComponent(component);
}

void COstrelQuantitation::QuantitateRow(CTalloComponent* component, int sampleRow, const FitResult& fit,
                                        RowsBySample* rows, const CSeqRow* seqRow)
{
    CTalloResultsRow* r = rows ? rows->Get(component, sampleRow) : component->GetTalloResultsRow(sampleRow);
    if (!r)
        return;
    const CComponentIO& m = component->MethodSettings();
    const CSeqRow* seq = seqRow ? seqRow : m_pFile->SeqRow(sampleRow);
    if (seq && seq->RowNumber() != sampleRow)
        seq = nullptr;
    for (int i = 0; !seq && i < m_pFile->NumSeqRows(); ++i)
        if (m_pFile->SeqRow(i) && m_pFile->SeqRow(i)->RowNumber() == sampleRow) {
            seq = m_pFile->SeqRow(i);
            break;
        }
    CPeak* pk = r->Peak(r->PeakType());
    Ratios q;
    const bool have = ComputeRatios(m_pFile, component, sampleRow, q, rows);
    const bool height = m.response_index() == kResponseHeight;
    // The response and the internal standard's response are the corrected ones, so that
    // the one divided by the other is the ratio the curve was fitted with (the curve's
    // marker and the calibration points' matches divide them); the peak keeps the
    // internal standard's own area and height as measured.
    const double response = height ? q.correctedHeight : q.correctedArea;
    const double istd = height ? q.istdHeight : q.istdArea;
    const double ratio = have ? (height ? q.heightRatio : q.areaRatio) : 0.0;
    r->Response(response);
    r->ISTDResponse(istd);
    r->ResponseRatio(have ? ratio : 0.0);
    r->CalculatedAmount(kNoValue);
    r->AmountPercentDiff(0.0);
    r->ResponsePercentDiff(0.0);
    r->ExpectedResponse(0.0);
    if (pk) {
        // A peak not found keeps no internal standard's figures (its row shows them).
        const bool found = r->PeakStatus() != kPeakNotFound;
        pk->ISTDArea(found ? q.measuredIstdArea : 0.0);
        pk->ISTDHeight(found ? q.measuredIstdHeight : 0.0);
        pk->Response(response);
        pk->ISTDResponse(found ? istd : 0.0);
        pk->Flags(pk->Flags() & ~uint32_t(kPeakCalculatedAmount | kPeakFlagQCFailed | kPeakResponseOK));
        pk->CalThreshold(0);
        pk->Amount(kNoValue);
    }
    if (!have || !fit.Fitted()) {
        if (pk && !fit.Fitted() && have)
            pk->CalThreshold(uint16_t(pk->CalThreshold() | kCalThreshRSquared));
        return;
    }
    AmountStatus st = AmountStatus::NotFitted;
    double amount = fit.Amount(ratio, st);
    if (st != AmountStatus::Ok || !std::isfinite(amount))
        return;
    // The amount in the original sample: the measured amount times the row's dilution
    // factor. Not for a standard: its point is fitted at its level's amount, so its own
    // amount (and % difference) is read at that scale, where it lies on its curve. The
    // row's ISTD correction amount is kept with the row as entered; it does not scale
    // the amount.
    amount *= dorvex::AmountDilution(m, *r, seq);
    r->CalculatedAmount(amount);
    const double expected = ExpectedAmount(m, *r);
    if ((r->ResultsType() == kResultsStandard || r->ResultsType() == kResultsQC) && expected > 0) {
        r->AmountPercentDiff((amount - expected) / expected * 100.0);
        const double er = fit.Response(expected);
        r->ExpectedResponse(er);
        if (er != 0)
            r->ResponsePercentDiff((ratio - er) / er * 100.0);
    }
    if (!pk)
        return;
    pk->Amount(amount);
    uint32_t f = pk->Flags() | kPeakCalculatedAmount | kPeakResponseOK;
    uint16_t cal = 0;
    if (m.RSquaredLimit() > 0 && fit.rSquared < m.RSquaredLimit())
        cal |= kCalThreshRSquared;
    if (m.DetectionLimit() > 0 && amount < m.DetectionLimit())
        cal |= kCalThreshDetectionLimit;
    if (m.QuantitationLimit() > 0 && amount < m.QuantitationLimit())
        cal |= kCalThreshQuantitationLimit;
    if (m.LinearityLimit() > 0 && amount > m.LinearityLimit())
        cal |= kCalThreshLinearityLimit;
    if (m.CarryOverLimit() > 0 && r->ResultsType() == kResultsBlank && amount > m.CarryOverLimit())
        cal |= kCalThreshCarryOver;
    pk->CalThreshold(cal);
    // QC outside its allowed % difference.
    if (r->ResultsType() == kResultsQC) {
        const CLevel* lv = m.GetQCLevel(m.FindQCLevel(r->LevelName()));
        if (lv && lv->AllowedPercentDiff() > 0 && std::fabs(r->AmountPercentDiff()) > lv->AllowedPercentDiff()) {
            f |= kPeakFlagQCFailed;
            if (r->PeakStatus() == kPeakFound)
                r->PeakStatus(kPeakQCFailed);
        } else if (r->PeakStatus() == kPeakQCFailed) {
            r->PeakStatus(kPeakFound);
        }
    }
    if (r->ResultsType() == kResultsStandard) {
        if (r->Excluded() && r->PeakStatus() == kPeakFound)
            r->PeakStatus(kPeakExcluded);
        else if (!r->Excluded() && r->PeakStatus() == kPeakExcluded)
            r->PeakStatus(kPeakFound);
    }
    pk->Flags(f);
}

void COstrelQuantitation::QuantitateThisComponentThisSample(CTalloComponent* component, CSeqRow* row, int)
{
    if (!m_pFile || !component || !row)
        return;
    if (m_fitFor != component) {
        m_fit = FitComponent(component, nullptr);
        m_fitFor = component;
    }
    QuantitateRow(component, row->RowNumber(), m_fit);
}

void COstrelQuantitation::QuantitateAllComponentsThisSample(CSeqRow* row, int mode)
{
    if (!m_pFile || !row)
        return;
    // Internal standards first: the targets' ratios read their responses.
    for (int pass = 0; pass < 2; ++pass) {
        POSITION pos = m_pFile->GetStartComponentPos();
        for (int k = 0; k < m_pFile->NumComponents() && pos; ++k) {
            CTalloComponent* c = m_pFile->GetNextComponent(pos);
            if (!c)
                continue;
            const bool istd = c->MethodSettings().ComponentType() == kComponentISTD;
            if ((pass == 0) != istd)
                continue;
            QuantitateThisComponentThisSample(c, row, mode);
        }
    }
}

void COstrelQuantitation::CalcPercentRSDsThisComponent(CTalloComponent* component)
{
    if (!m_pFile || !component)
        return;
    const bool amountBasis = m_pFile->GetOptions().RSDBasis() == 1;
    std::vector<double> values;
    for (int type : {kResultsStandard, kResultsQC}) {
        CTalloResults& list = (*component)[type];
        std::vector<QString> levels;
        for (int i = 0; i < list.NumResultRows(); ++i)
            if (std::find(levels.begin(), levels.end(), list[i]->LevelName()) == levels.end())
                levels.push_back(list[i]->LevelName());
        for (const QString& level : levels) {
            values.clear();
            for (int i = 0; i < list.NumResultRows(); ++i) {
                const CTalloResultsRow* r = list[i];
                if (r->LevelName() != level || r->Excluded())
                    continue;
                const double v = amountBasis ? r->CalculatedAmount() : r->Response();
                if (IsNoValue(v) || !std::isfinite(v))
                    continue;
                values.push_back(v);
            }
            if (values.empty())
                continue;
            const double rsd = PercentRSD(values.data(), int(values.size()));
            for (int i = 0; i < list.NumResultRows(); ++i) {
                CTalloResultsRow* r = list[i];
                if (r->LevelName() == level)
                    r->PercentRSD(r->Excluded() ? 0.0 : rsd);
            }
        }
    }
}

void COstrelQuantitation::CalcPercentRSDsAllComponents()
{
    if (!m_pFile)
        return;
    POSITION pos = m_pFile->GetStartComponentPos();
    for (int k = 0; k < m_pFile->NumComponents() && pos; ++k)
        if (CTalloComponent* c = m_pFile->GetNextComponent(pos))
            CalcPercentRSDsThisComponent(c);
}

// --------------------------------------------------------------------------------------

CTalloComponent** COstrelVavevidiHelper::ComponentTableByRT(const CTalloFile* file, int* count)
{
    const std::vector<CTalloComponent*> v = ComponentsByRT(file);
    if (count)
        *count = int(v.size());
    if (v.empty())
        return nullptr;
    auto** table = new CTalloComponent*[v.size()];
    std::copy(v.begin(), v.end(), table);
    return table;
}

std::vector<CTalloComponent*> COstrelVavevidiHelper::ComponentsByRT(const CTalloFile* file)
{
    std::vector<CTalloComponent*> v;
    if (!file)
        return v;
    POSITION pos = file->GetStartComponentPos();
    for (int k = 0; k < file->NumComponents() && pos; ++k)
        if (CTalloComponent* c = file->GetNextComponent(pos))
            v.push_back(c);
    std::stable_sort(v.begin(), v.end(), [](const CTalloComponent* a, const CTalloComponent* b) {
        return a->MethodSettings().ExpectedRT() < b->MethodSettings().ExpectedRT();
    });
    return v;
}

double COstrelVavevidiHelper::CalcISTDPercentRSD(const CComponentIO* settings)
{
    if (!settings)
        return 0.0;
    std::vector<double> v;
    for (int l = 0; l < settings->NumCalLevels(); ++l) {
        const CLevel* lv = settings->GetCalLevel(l);
        for (int r = 0; r < lv->NumReplicates(); ++r)
            if (!(*lv)[r].Excluded())
                v.push_back((*lv)[r].Response(settings->response_index()));
    }
    return PercentRSD(v.data(), int(v.size()));
}
