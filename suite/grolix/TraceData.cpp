/*
 * Turns a trace request into plotted points and finds the peaks to label on them. BuildChroTrace
 * composes a text key, looks for a matching entry in a mutex-guarded list shared by the whole
 * process, and on a miss extracts, optionally averages and stores the trace. Results are handed
 * out as shared pointers to const, so an entry can be dropped while a display still holds its
 * trace. DetectLabels works on such a finished trace and does not touch the cache.
 */
#include "suite/grolix/TraceData.h"

#include "suite/bemrin/OstrelPeakDetection.h"
#include "suite/bemrin/PeakCore.h"
#include "suite/dorvex/raw/DataObj.h"
#include "suite/dorvex/raw/RawData.h"

#include <QMutex>

#include <algorithm>
#include <list>

namespace grolix {
namespace {

// Doubles are written with 17 significant digits, enough to tell two different values apart, so
// requests that differ only in the last bit of a time get separate keys. The a and b tags keep the
// two range lists apart: 100-200 gives |a100-200 in trace but |b100-200 in trace2.
QString KeyOf(const CDataObj& data, const CRawTraceRequest& r, int smoothing)
{
    QString k;
    const CRawfile* raw = data.Rawfile();
    // The decoded data's identity changes when the file changes on disk.
    k += raw ? raw->FileName() : QString();
    k += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8|%9")
             .arg(r.detector)
             .arg(r.trace.traceType)
             .arg(r.traceOperator)
             .arg(r.trace2.traceType)
             .arg(r.tolerance, 0, 'g', 17)
             .arg(r.toleranceUnit)
             .arg(r.timeStart, 0, 'g', 17)
             .arg(r.timeEnd, 0, 'g', 17)
             .arg(smoothing);
    for (const CRawRange& g : r.trace.ranges)
        k += QStringLiteral("|a%1-%2").arg(g.low, 0, 'g', 17).arg(g.high, 0, 'g', 17);
    for (const CRawRange& g : r.trace2.ranges)
        k += QStringLiteral("|b%1-%2").arg(g.low, 0, 'g', 17).arg(g.high, 0, 'g', 17);
    k += QLatin1Char('|') + r.filter.GetFilterString();
    return k;
}

struct Entry {
    QString key;
    // The decoded file the trace was read from: the entry serves only that file (a file
    // changed on disk is decoded anew).
    std::weak_ptr<const mvraw::RawData> source;
    std::shared_ptr<const CTraceData> trace;
};

struct Cache {
    QMutex mutex;
    std::list<Entry> entries;  // most recent first
    int builds = 0;
    static constexpr size_t kMax = 24;
};

Cache& TheCache()
{
    static Cache c;
    return c;
}

}  // namespace

std::shared_ptr<const CTraceData> BuildChroTrace(const CDataObj& data, const CRawTraceRequest& request,
                                                 int smoothingPoints)
{
    // 0, 1 and negative counts all become 0, so the different ways of asking for no smoothing
    // share one entry.
    const int smoothing = smoothingPoints > 1 ? smoothingPoints : 0;
    const QString key = KeyOf(data, request, smoothing);
    const std::shared_ptr<const mvraw::RawData> source =
        data.Rawfile() ? data.Rawfile()->Data() : std::shared_ptr<const mvraw::RawData>();
    Cache& cache = TheCache();
    {
        QMutexLocker lock(&cache.mutex);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            // The key alone is not enough: the entry must also come from the same decoded object.
            // An expired entry locks to null and a null source is refused, so the two cannot match
            // each other.
            if (it->key == key && source && it->source.lock() == source) {
                // Relinks the node at the front without copying it; this order by last use decides
                // which entry is dropped when the list is full.
                cache.entries.splice(cache.entries.begin(), cache.entries, it);
                return cache.entries.front().trace;
            }
        }
    }
    // The lock is already released here, so a slow extraction does not block other callers.
    auto trace = std::make_shared<CTraceData>();
    trace->smoothing = smoothing;
    bemrin::TraceBuffer buf;
    QString error;
    if (!data.Rawfile()) {
        trace->error = QStringLiteral("No raw file");
    } else if (!data.HasData()) {
        trace->error = data.Rawfile()->IsError() ? data.Rawfile()->GetErrorMessage()
                                                 : QStringLiteral("The raw file holds no data of this detector");
    } else {
        CRawTraceRequest req = request;
        req.detector = data.DetectorType();
        if (!bemrin::ExtractTrace(*data.Rawfile(), req, buf, &error)) {
            trace->error = error.isEmpty() ? QStringLiteral("The raw file holds no points of this trace") : error;
        } else {
            trace->t = std::move(buf.t);
            if (smoothing > 1) {
                trace->y.resize(buf.y.size());
                // The average reads buf.y, so buf.y may be moved into raw only afterwards.
                bemrin::MovingAverage(buf.y.data(), trace->y.data(), int(buf.y.size()), smoothing);
                trace->raw = std::move(buf.y);
            } else {
                trace->y = std::move(buf.y);
            }
            // Taken after smoothing, so the limits fit the drawn line and not the extracted
            // intensities.
            const auto [lo, hi] = std::minmax_element(trace->y.begin(), trace->y.end());
            trace->minY = *lo;
            trace->maxY = *hi;
        }
    }
    // Only traces that were read are kept: an error may go away when the file appears.
    QMutexLocker lock(&cache.mutex);
    // Failed builds count too; cache hits do not.
    ++cache.builds;
    if (trace->error.isEmpty() && source) {
        std::erase_if(cache.entries, [](const Entry& e) { return e.source.expired(); });
        cache.entries.push_front({key, source, trace});
        // With 24 live entries the new one makes 25, and the one unused for longest goes.
        if (cache.entries.size() > Cache::kMax)
            cache.entries.pop_back();
    }
    return trace;
}

std::vector<CPeakLabel> DetectLabels(const CTraceData& trace, int algorithm)
{
    std::vector<CPeakLabel> out;
    // The detector gets the extracted intensities and the smoothing as a setting; handing it y
    // would feed it data that is already averaged. The label's intensity is still read from y, so
    // that it sits on the drawn line.
    const std::vector<double>& rawY = trace.raw.empty() ? trace.y : trace.raw;
    if (algorithm < 0 || algorithm > 3 || trace.t.size() < 3 || rawY.size() != trace.t.size())
        return out;
    bemrin::DetectSettings s;
    s.algorithm = algorithm;
    s.smoothingPoints = std::max(1, trace.smoothing);
    bemrin::PeakDetector detector;
    const auto& peaks = detector.Detect(trace.t.data(), rawY.data(), int(trace.t.size()), s);
    out.reserve(peaks.size());
    for (const bemrin::PeakResult& p : peaks)
        out.push_back({p.apexRT, trace.y[size_t(p.apex)], p.area, p.height, p.sn});
    return out;
}

int TraceCacheBuilds()
{
    QMutexLocker lock(&TheCache().mutex);
    return TheCache().builds;
}

void ClearTraceCache()
{
    // Traces already handed out stay valid, and the build count is not reset.
    QMutexLocker lock(&TheCache().mutex);
    TheCache().entries.clear();
}

}  // namespace grolix
