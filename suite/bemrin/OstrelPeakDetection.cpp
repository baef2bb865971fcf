/*
 * Turns the raw trace of a component in a sample into a stored result: fetch the trace, detect its
 * peaks, select one, fill a peak record, judge its qualifier ions, write the result row. The
 * single-sample, all-samples and batch entries all reach this path through DetectInto, while
 * manual integration and detection with loose settings use the same trace and record helpers
 * without a result row. The trace buffer, detector and open raw file are members reused from call
 * to call, so one object serves one thread, and the batch gives each worker its own. Order
 * matters: a retention-time reference is detected before its followers, and internal standards are
 * calibrated before the components that read their responses.
 */
#include "suite/bemrin/OstrelPeakDetection.h"

#include "suite/bemrin/OstrelQuantitation.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

#include "suite/bemrin/SpectrumSearch.h"

using namespace bemrin;

COstrelPeakDetection::COstrelPeakDetection() = default;
// Defined here because the class holds a unique_ptr to CRawfile, which its header only forward
// declares; deleting the raw file needs the complete type included above.
COstrelPeakDetection::~COstrelPeakDetection() = default;

// Returns false only for a missing component or result, or for data that could not be read. A peak
// that is not found still returns true, with the row marked accordingly. The row may be null, in
// which case the raw file set on the object is used for the spectrum search and the base peak
// mass.
bool COstrelPeakDetection::DetectInto(CTalloComponent* component, const CSeqRow* row,
                                      CTalloResultsRow* result, bool keepManual)
{
    if (!component || !result)
        return false;
    // The clamp keeps the type usable as an index: a stored -1 becomes 0, and anything too large
    // becomes kNumPeakTypes - 1.
    const int type = std::clamp(result->PeakType(), 0, kNumPeakTypes - 1);
    // Leaving before the trace is read keeps the manual peak and also spares opening the file. It
    // counts as a success.
    if (type == kPeakTypeManual && keepManual)
        return true;
    // Read only: rows that share a settings record keep sharing it.
    const CTalloComponent& comp = *component;
    const CTalloResultsRow& held = *result;
    // The method type takes the component's method settings; another type takes the settings held
    // by the row itself, and falls back to the method's when the row has none.
    const CComponentIO* settingsPtr = type == kPeakTypeMethod ? &comp.MethodSettings() : held.Component(type);
    if (!settingsPtr)
        settingsPtr = &comp.MethodSettings();
    const CComponentIO& settings = *settingsPtr;
    QString err;
    if (!GetTrace(row, settings, m_trace, &err)) {
        MarkNotFound(result, type);
        // A readable file without data for this trace (no scan passes the filter, a
        // detector the file lacks) is a peak not found; only unreadable data fails.
        const bool fileReadable = !m_provider && row && m_ownRaw && !m_ownRaw->IsError();
        return fileReadable;
    }
    const DetectSettings ds = ToDetectSettings(settings, m_pFile ? &m_pFile->GetOptions() : nullptr);
    const auto& peaks = m_detector.Detect(m_trace.T(), m_trace.Y(), m_trace.N(), ds);
    // The expected time can depend on where the reference peak was found in this same sample, so
    // the reference's row must already be written when this runs.
    const double expected = ExpectedRTFor(settings, row);
    bool below = false;
    unsigned bits = 0;
    // Two outcomes are kept apart here: a negative index means no peak at all, while a valid index
    // with below set means a peak that failed a threshold. The second is still written, with the
    // failed thresholds in bits and its own status.
    int idx = SelectPeak(peaks, settings, expected, &below, &bits);
    int method = settings.peak_det_index() == kPeakDetHighest ? kDetectHighestPeak : kDetectNearestRT;

    // Spectrum search: the window's candidates scored against the target spectrum.
    result->DeleteAllFindCandidates(type);
    // A row's data comes from the file this object opened for it; without a row it is the file set
    // by the caller.
    const CRawfile* raw = row ? m_ownRaw.get() : m_pRawfile;
    if (settings.peak_det_index() == kPeakDetSpectrum && settings.NumMIPairs() > 0 && raw && !m_provider
        && settings.VirtualDeviceType() == kDeviceMS && !(m_pFile && m_pFile->GetOptions().SpectralSwitchOff())) {
        // A negative result keeps the choice already made by retention time, so the search can
        // only replace that choice, not remove it. When it does choose, the threshold verdict of
        // the earlier peak no longer applies and is cleared with it.
        const int best = SearchBySpectrum(peaks, settings, expected, *raw, result, type);
        if (best >= 0) {
            idx = best;
            below = false;
            bits = 0;
            method = kDetectSpectralFit;
        }
    }
    // Tested only after the spectrum search, because the search may supply a peak where the
    // time-based selection had none.
    if (idx < 0) {
        MarkNotFound(result, type);
        return true;
    }
    const PeakResult& p = peaks[size_t(idx)];
    CPeak peak;
    FillPeakRecord(p, settings, method, ds.noiseRegion, peak);
    peak.DetectThreshold(uint16_t(bits));
    if (const CFindCandidate* fc = result->GetFindCandidate(type, 0))
        if (method == kDetectSpectralFit)
            peak.SetSearchScores(fc->m_dForward, fc->m_dReverse, fc->m_dMatch);
    if (!m_provider)
        peak.BasePeakMass(BasePeakMassAt(raw, settings, p.apexRT));
    // Runs before the peak is stored, since it works on the local record that is then handed to
    // the result row.
    DetectQualifiers(settings, row, peak, result, type, component);
    result->Peak(&peak, type);
    result->PeakStatus(below ? kPeakBelowThreshold : kPeakFound);
    result->RetentionTime(p.apexRT);
    result->Response(peak.Response());
    return true;
}

int COstrelPeakDetection::ManualIntegrate(CPeak* peak, CComponentIO* settings, int /*flags*/)
{
    if (!peak)
        return 0;
    // Each edge is a time and a base height that belong together, so they are swapped as pairs.
    // Edges drawn right to left as (5.2, 100) and (4.8, 80) become t1 = 4.8, b1 = 80 and t2 = 5.2,
    // b2 = 100.
    double t1 = peak->LeftRT(), t2 = peak->RightRT();
    double b1 = peak->LeftBase(), b2 = peak->RightBase();
    if (t2 < t1) {
        std::swap(t1, t2);
        std::swap(b1, b2);
    }
    bool ok = false;
    PeakResult r;
    if (settings && (m_pRawfile || m_provider)) {
        QString err;
        if (GetTrace(nullptr, *settings, m_trace, &err)) {
            // The noise for S/N follows the settings (manual region or the whole trace).
            DetectSettings ds = ToDetectSettings(*settings, m_pFile ? &m_pFile->GetOptions() : nullptr);
            std::vector<double> scratch;
            const int n = m_trace.N();
            // The region counts only when it is switched on and has a positive length; a region
            // from 2.0 to 2.0 falls back to the noise of the whole trace.
            const NoiseInfo ni = (ds.noiseRegion && ds.noiseEnd > ds.noiseStart)
                ? RegionNoise(m_trace.T(), m_trace.Y(), n, ds.noiseStart, ds.noiseEnd, scratch)
                : EstimateNoise(m_trace.Y(), n, scratch);
            // Heights on the signal smoothed as a detection (and the plot) smooths it.
            m_smoothed.resize(size_t(n));
            bemrin::MovingAverage(m_trace.Y(), m_smoothed.data(), n, ds.smoothingPoints);
            ok = bemrin::ManualIntegrate(m_trace.T(), m_trace.Y(), n, t1, b1, t2, b2,
                                         ni.Reported(ds.noiseRMS), r, m_smoothed.data());
            if (ok) {
                // FillPeakRecord rewrites the whole record, edge types included, so the values the
                // peak came with are saved first and put back afterwards.
                const int le = peak->LeftEdgeType(), re = peak->RightEdgeType(), dm = peak->DetectionMethod();
                FillPeakRecord(r, *settings, dm, ds.noiseRegion, *peak);
                // The drawn ends stay where they were drawn.
                peak->SetLeft(t1, r.leftY, b1);
                peak->SetRight(t2, r.rightY, b2);
                peak->SetLeftEdgeType(le);
                peak->SetRightEdgeType(re);
                peak->SetDetectionMethod(dm);
                if (!m_provider)
                    peak->BasePeakMass(BasePeakMassAt(m_pRawfile, *settings, r.apexRT));
            }
        }
    }
    // Reached when there are no settings, no data source, no trace, or when the integration itself
    // fails; all four leave the peak in the same state.
    if (!ok) {
        // No data: the peak keeps its edges; the apex is put midway on the drawn line.
        const double tm = 0.5 * (t1 + t2);
        // The apex lies on the drawn line itself: edges (4.8, 80) and (5.2, 100) give an apex at
        // 5.0 with height and base both 90.
        const double bm = 0.5 * (b1 + b2);
        peak->SetLeft(t1, b1, b1);
        peak->SetApex(tm, bm, bm);
        peak->SetRight(t2, b2, b2);
        peak->Area(0.0);
        peak->Response(0.0);
        peak->SignalToNoise(-1.0);
        peak->BasePeakMass(0.0);
        // Only the valid bit is cleared; the other flags, such as the edge types, stay as they
        // were.
        peak->Flags(peak->Flags() & ~uint32_t(kPeakValid));
        if (settings)
            peak->KeyName(settings->ComponentName());
        return 0;
    }
    return 1;
}

// The error file is cleared first, so a 0 with an empty name means unusable arguments or no result
// row, and a 0 with a name means that file failed. The four mode arguments do not affect the
// detection.
int COstrelPeakDetection::DetectThisComponentThisSample(CTalloComponent* component, CSeqRow* row, int, int,
                                                        int, int)
{
    m_strErrorFile.clear();
    if (!m_pFile || !component || !row)
        return 0;
    CTalloResultsRow* result = component->GetTalloResultsRow(row->RowNumber());
    if (!result)
        return 0;
    if (!DetectInto(component, row, result, true)) {
        m_strErrorFile = RawPathOfRow(*row);
        return 0;
    }
    return 1;
}

int COstrelPeakDetection::DetectThisComponentAllSamples(CTalloComponent* component, int sampleSet, int, int)
{
    m_strErrorFile.clear();
    if (!m_pFile || !component)
        return 0;
    int ok = 1;
    // A failed sample does not stop the loop. The later ones are still detected, and with several
    // failures the name kept is that of the last one.
    for (int i = 0; i < m_pFile->NumSeqRows(); ++i) {
        CSeqRow* row = m_pFile->SeqRow(i);
        if (!row)
            continue;
        CTalloResultsRow* result = component->GetTalloResultsRow(row->RowNumber());
        if (!result)
            continue;
        // This tests the type stored in the result row, not the sample type of the sequence row.
        if (sampleSet == 1 && result->ResultsType() != kResultsBlank && result->ResultsType() != kResultsUnknown)
            continue;
        if (!DetectInto(component, row, result, true)) {
            ok = 0;
            m_strErrorFile = RawPathOfRow(*row);
        }
    }
    return ok;
}

// Returns null when the component is missing or the row cannot be created. The caller gets the
// pointer for immediate use and does not delete it.
CTalloResultsRow* COstrelPeakDetection::NewResultRow(CTalloComponent* comp, const CSeqRow& row)
{
    if (!comp)
        return nullptr;
    CTalloResultsRow* result = comp->CreatePeak(nullptr, row.SampleType(), row.RowNumber());
    if (!result)
        return nullptr;
    result->LevelName(row.CalLevel());
    result->RawfileName(row.RawFile());
    result->SampleName(row.SampleName());
    result->SampleID(row.SampleId());
    // Read only: the component's rows keep sharing one record of its method settings.
    const CComponentIO& m = static_cast<const CTalloComponent*>(comp)->MethodSettings();
    result->ExpectedRT(m.ExpectedRT());
    result->CalculatedAmount(kNoValue);
    // Quality control samples look their level up in the QC levels, all others in the calibration
    // levels. The specified amount is written only when a level record is found; otherwise it is
    // left as created.
    const bool qc = SampleTypeToResultsType(row.SampleType()) == kResultsQC;
    const int li = qc ? m.FindQCLevel(row.CalLevel()) : m.FindCalLevel(row.CalLevel());
    if (const CLevel* lv = qc ? m.GetQCLevel(li) : m.GetCalLevel(li))
        result->SpecifiedAmount(lv->BaseAmount());
    return result;
}

int COstrelPeakDetection::DetectAllComponentsThisSample(CSeqRow* row, int, int mode, int quantitate, int calibrate,
                                                        int keepRows)
{
    m_strErrorFile.clear();
    if (!m_pFile || !row)
        return 0;
    const int rowIndex = row->RowNumber();
    if (rowIndex < 0)
        return 0;
    bool failed = false;
    // Components are taken in detection order, so a row created here for a reference is filled
    // before a follower asks for its apex.
    for (CTalloComponent* comp : DetectionOrder(*m_pFile)) {
        CTalloResultsRow* result = comp->GetTalloResultsRow(rowIndex);
        if (!result && !keepRows)
            result = NewResultRow(comp, *row);
        // With keepRows set, a component without a row for this sample is skipped and does not
        // count as a failure.
        if (!result)
            continue;
        if (!DetectInto(comp, row, result, true))
            failed = true;
    }
    // Amounts are worked out even when a detection failed, so that the components which did
    // succeed are still quantitated; the failure is reported at the end. When both flags are set,
    // calibrate wins, as it already writes this sample's amounts.
    COstrelQuantitation q(m_pFile);
    if (calibrate) {
        // The sample may be a standard: every curve is fitted again (internal standards
        // first), which writes the amounts of every row, this sample's included.
        for (int pass = 0; pass < 2; ++pass) {
            POSITION cp = m_pFile->GetStartComponentPos();
            for (int k = 0; k < m_pFile->NumComponents() && cp; ++k) {
                CTalloComponent* comp = m_pFile->GetNextComponent(cp);
                // The comparison of two booleans selects internal standards in pass 0 and
                // everything else in pass 1.
                if (comp && (comp->MethodSettings().ComponentType() == kComponentISTD) == (pass == 0))
                    q.CalibrateThisComponent(comp, mode, 0, nullptr);
            }
        }
        q.CalcPercentRSDsAllComponents();
    } else if (quantitate) {
        q.QuantitateAllComponentsThisSample(row, mode);
    }
    if (failed) {
        m_strErrorFile = RawPathOfRow(*row);
        // An empty path falls back to the bare raw file name, so the caller still has something to
        // show.
        if (m_strErrorFile.isEmpty())
            m_strErrorFile = row->RawFile();
        return 0;
    }
    return 1;
}

bool COstrelPeakDetection::DetectRow(const CSeqRow* row, const BatchRows& rows)
{
    bool ok = true;
    const int n = row->RowNumber();
    for (const auto& [comp, bySample] : rows) {
        // The sign is tested before the cast, because a row number of -1 would otherwise turn into
        // a huge index. A number past the end of the list counts as having no result row.
        CTalloResultsRow* result = n >= 0 && size_t(n) < bySample.size() ? bySample[size_t(n)] : nullptr;
        if (result && !DetectInto(comp, row, result, true))
            ok = false;
    }
    return ok;
}

int COstrelPeakDetection::DetectSamples(const std::vector<const CSeqRow*>* samples, CTalloComponent* only,
                                        int threads)
{
    m_strErrorFile.clear();
    // Reset at each start so that WasCancelled speaks of this run only.
    m_cancelled = false;
    if (!m_pFile)
        return 0;
    std::vector<const CSeqRow*> all;
    if (!samples) {
        for (int i = 0; i < m_pFile->NumSeqRows(); ++i)
            all.push_back(m_pFile->SeqRow(i));
        samples = &all;
    }
    const int nRows = int(samples->size());
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    // There is no use for more workers than samples: 8 threads for 3 samples become 3. The inner
    // max keeps the upper bound at 1 when the list is empty, since clamp needs a range that is not
    // reversed.
    threads = std::clamp(threads, 1, std::max(1, nRows));

    // 1. Detection: each worker takes the next sample and detects every component in it
    // (a retention-time reference before its followers). Each worker has its own detector
    // and raw file. The components' result rows by sample are gathered once.
    BatchRows rows;
    // The order within this table is the order each worker follows inside a sample, so the
    // reference rule holds however the samples are spread over threads.
    for (CTalloComponent* comp : DetectionOrder(*m_pFile))
        if (!only || comp == only)
            rows.emplace_back(comp, ResultRowsBySample(comp));
    // One char per sample lets workers set different entries at the same time. A vector of bool
    // packs its entries into shared words, and such writes would race.
    std::vector<char> failedRow(size_t(nRows), 0);
    // The atomic counter hands each index to exactly one worker, so no two workers detect the same
    // sample.
    std::atomic<int> next{0};
    const bemrin::BatchControl& control = m_batchControl;
    auto work = [&](COstrelPeakDetection& det) {
        det.m_fixedQualifierTargets = true;
        for (int i = next++; i < nRows; i = next++) {
            // A cancel lets the samples under way finish; no other one starts.
            if (control.cancel && control.cancel->load())
                break;
            const CSeqRow* row = (*samples)[size_t(i)];
            if (!row)
                continue;
            if (!det.DetectRow(row, rows))
                failedRow[size_t(i)] = 1;
            // The open file is passed on only if its path matches this row; it could otherwise be
            // one kept from the worker's previous sample.
            if (control.sampleDetected)
                control.sampleDetected(*row, det.m_ownRaw && det.m_ownRawPath == RawPathOfRow(*row) ? det.m_ownRaw.get()
                                                                                                  : nullptr);
            if (control.releaseRawData && det.m_ownRaw) {
                // The worker's own handle is dropped before the cache entry is released, and the
                // path is cleared last because the release still needs it.
                det.m_ownRaw.reset();
                CRawfile::ReleaseCached(det.m_ownRawPath);
                det.m_ownRawPath.clear();
            }
        }
        // The calling object is also a worker and goes on to judge the qualifiers below, so the
        // flag must be off again by then. Closing the file also ends each worker without a sample
        // held open.
        det.m_fixedQualifierTargets = false;
        det.m_ownRaw.reset();
        det.m_ownRawPath.clear();
    };
    {
        // The helpers are declared before the pool on purpose. Destruction runs in reverse, so the
        // threads are joined first and only then are the detectors they use deleted; swapping the
        // two lines would leave threads working on freed objects.
        std::vector<std::unique_ptr<COstrelPeakDetection>> helpers;
        std::vector<std::jthread> pool;
        // Counting starts at 1 because the calling thread is a worker too: 4 threads mean 3
        // helpers plus this object.
        for (int w = 1; w < threads; ++w) {
            auto h = std::make_unique<COstrelPeakDetection>();
            // A helper gets the bracket and the data sources but not the batch control, which the
            // work function reads from this object.
            h->m_pFile = m_pFile;
            h->m_pRawfile = m_pRawfile;
            h->m_provider = m_provider;
            // The plain pointer stays valid when the helper list grows, because only the
            // unique_ptr moves and not the object it owns.
            COstrelPeakDetection* hp = h.get();
            helpers.push_back(std::move(h));
            pool.emplace_back([&work, hp] { work(*hp); });
        }
        work(*this);
    }
    // Read after all workers have joined. A cancel that arrives during the last sample still
    // counts, and the run then ends without an error file even if a sample had failed.
    if (control.cancel && control.cancel->load()) {
        m_cancelled = true;
        return 0;
    }

    // 2. Qualifier targets from the standards, now that every standard is detected.
    if (!m_provider && !(m_pFile->GetOptions().SpectralSwitchOff())) {
        // Runs on the calling thread alone, with samples in the outer loop so that one open raw
        // file serves all components of a sample. Samples that could not be read are left out.
        for (int i = 0; i < nRows; ++i) {
            const CSeqRow* row = (*samples)[size_t(i)];
            if (!row || failedRow[size_t(i)])
                continue;
            for (const auto& entry : rows) {
                CTalloComponent* comp = entry.first;
                CTalloResultsRow* result = comp->GetTalloResultsRow(row->RowNumber());
                if (!result)
                    continue;
                const int type = std::clamp(result->PeakType(), 0, kNumPeakTypes - 1);
                // Read only: rows that share a settings record keep sharing it.
                const CTalloComponent& held = *comp;
                const CComponentIO* c =
                    type == kPeakTypeMethod ? &held.MethodSettings() : std::as_const(*result).Component(type);
                if (!c)
                    c = &held.MethodSettings();
                const CPeak* current = result->Peak(type);
                // The raw file test stands last, so a file is opened only for a sample that has a
                // valid, automatically detected peak with ion ratios to judge.
                if (type == kPeakTypeManual || !current || !current->IsValid() || !c->IonRatioEnabled()
                    || c->IonRatioTargetMethod() == 3 || !RowRaw(row))
                    continue;
                // The qualifiers are judged on a copy, which then replaces the stored peak; the
                // peak's time, area and response are those found in the first step.
                CPeak peak = *current;
                DetectQualifiers(*c, row, peak, result, type, comp);
                result->Peak(&peak, type);
            }
        }
        m_ownRaw.reset();
        m_ownRawPath.clear();
    }

    // Scanning the flags by index names the first failure in the given order, whichever worker met
    // its failure first.
    for (int i = 0; i < nRows; ++i)
        if (failedRow[size_t(i)]) {
            const CSeqRow* row = (*samples)[size_t(i)];
            m_strErrorFile = RawPathOfRow(*row);
            if (m_strErrorFile.isEmpty())
                m_strErrorFile = row->RawFile();
            return 0;
        }
    return 1;
}

int COstrelPeakDetection::ProcessWholeBatch(int mode, int threads)
{
    if (!m_pFile) {
        m_strErrorFile.clear();
        return 0;
    }
    // A sample that could not be read does not stop the batch: the curves are still fitted and the
    // 0 is returned at the end. Only a cancel leaves before the calibration.
    const int detected = DetectSamples(nullptr, nullptr, threads);
    if (m_cancelled)
        return 0;
    // Resolved again here, because DetectSamples received the count by value and changed only its
    // own copy.
    if (threads <= 0)
        threads = QThread::idealThreadCount();

    // 3. Curves (internal standards first; the targets read their responses), each
    // writing the amounts of its rows, then the %RSDs. Components are independent
    // within each pass.
    for (const int pass : {0, 1}) {
        std::vector<CTalloComponent*> comps;
        POSITION cp = m_pFile->GetStartComponentPos();
        for (int k = 0; k < m_pFile->NumComponents() && cp; ++k) {
            CTalloComponent* comp = m_pFile->GetNextComponent(cp);
            if (comp && (comp->MethodSettings().ComponentType() == kComponentISTD) == (pass == 0))
                comps.push_back(comp);
        }
        std::atomic<size_t> nextComp{0};
        auto calibrate = [&] {
            // Each worker has its own quantitation object, and only the component counter and the
            // list are shared.
            COstrelQuantitation q(m_pFile);
            for (size_t k = nextComp++; k < comps.size(); k = nextComp++) {
                q.CalibrateThisComponent(comps[k], mode, 0, nullptr);
                q.CalcPercentRSDsThisComponent(comps[k]);
            }
        };
        // Declared inside the pass, so its threads are joined before the next pass begins. That
        // join guarantees every internal standard is finished before a target reads its response.
        std::vector<std::jthread> pool;
        // With 8 threads and 3 components this starts 2 threads, the caller being the third. With
        // none it starts no thread and the call below returns at once.
        for (int w = 1; w < std::min<int>(threads, int(comps.size())); ++w)
            pool.emplace_back(calibrate);
        calibrate();
    }
    return detected;
}

CPeak* COstrelPeakDetection::DetectSingleComponent(CComponentIO* settings)
{
    if (!settings || (!m_pRawfile && !m_provider))
        return nullptr;
    QString err;
    if (!GetTrace(nullptr, *settings, m_trace, &err))
        return nullptr;
    const DetectSettings ds = ToDetectSettings(*settings, m_pFile ? &m_pFile->GetOptions() : nullptr);
    const auto& peaks = m_detector.Detect(m_trace.T(), m_trace.Y(), m_trace.N(), ds);
    bool below = false;
    unsigned bits = 0;
    // Uses the expected time as it stands in the settings, without moving it by a reference, since
    // no sample row is known here. A peak that failed a threshold is returned as well,
    // recognisable by its threshold bits.
    const int idx = SelectPeak(peaks, *settings, settings->ExpectedRT(), &below, &bits);
    if (idx < 0)
        return nullptr;
    auto* peak = new CPeak;
    FillPeakRecord(peaks[size_t(idx)], *settings,
                   settings->peak_det_index() == kPeakDetHighest ? kDetectHighestPeak : kDetectNearestRT,
                   ds.noiseRegion, *peak);
    peak->DetectThreshold(uint16_t(bits));
    if (!m_provider)
        peak->BasePeakMass(BasePeakMassAt(m_pRawfile, *settings, peaks[size_t(idx)].apexRT));
    return peak;
}

void COstrelPeakDetection::AutoDetectPestraInitialValuesCurrentComponent(CComponentIO* working,
                                                                        CTalloComponent* component,
                                                                        CSeqRow* row)
{
    if (!working)
        return;
    (void)component;
    QString err;
    const bool have = GetTrace(row, *working, m_trace, &err);
    const DetectSettings ds = ToDetectSettings(*working, m_pFile ? &m_pFile->GetOptions() : nullptr);
    // The events are changed in a local copy that is then stored back in the settings. Without a
    // trace the call is still made with zero points, so the list is handled on both paths.
    CPestraEventList events = working->PestraEventList();
    if (have)
        m_detector.AutoInitialEvents(m_trace.T(), m_trace.Y(), m_trace.N(), ds, events);
    else
        m_detector.AutoInitialEvents(nullptr, nullptr, 0, ds, events);
    working->PestraEventList(events);
}
