/*
 * Resolves a raw data file name, decodes the file through a process-wide cache and answers queries
 * for scans, filters, spectra and time traces from the decoded data. Opening runs ResolvePath,
 * then CachedLoad, then LoadMzml if the cache has no current copy; the object then shares one
 * read-only RawData with other openers of the same file. That shared pointer is also what protects
 * the data from eviction, so closing an object makes its file droppable. Scan queries turn a
 * 1-based scan number of one detector into a spectrum record. Traces are computed from matching
 * scans where there are some, and otherwise from stored chromatograms.
 */
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/raw/NameEscapes.h"

#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/SrmChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>

namespace mvraw {

namespace {

Q_LOGGING_CATEGORY(lcRawCache, "merovan.raw.cache", QtInfoMsg)

struct LoadResult {
    // Null when the load failed; code and error then carry the reason.
    std::shared_ptr<const RawData> data;
    int code = 0;
    QString error;
};

// An entry has two states. While the file is being decoded, pending is valid and data is null;
// once decoded, data is set and pending is cleared. Size and mtimeNs are the file's stamp from
// before decoding, and a file whose stamp differs from it is loaded again.
struct CacheEntry {
    qint64 size = 0;
    qint64 mtimeNs = 0;
    std::shared_future<LoadResult> pending;
    std::shared_ptr<const RawData> data;
    // The value of Cache::clock at the last hit or load; the smallest value is the least recently
    // used.
    quint64 lastUse = 0;
};

// The callers lock mu around each use of the other members. Bytes and Evict do not lock it
// themselves, and the mutex is not recursive, so they must be called with it already held.
struct Cache {
    std::mutex mu;
    QHash<QString, CacheEntry> entries;
    // 4 GiB. The cast comes before the shift because 4 << 30 does not fit a 32-bit int.
    qint64 limit = qint64(4) << 30;
    quint64 clock = 0;

    // Entries still being decoded have no data yet and count as nothing, so loads in progress are
    // not part of the total.
    qint64 Bytes() const
    {
        qint64 b = 0;
        for (const CacheEntry& e : entries)
            if (e.data)
                b += e.data->decodedBytes;
        return b;
    }
    // Drops least recently used entries that no CRawfile holds until within the limit.
    void Evict()
    {
        qint64 total = Bytes();
        // Data in use counts towards the total but cannot be dropped, so the cache may stay above
        // its limit. With a limit of 100, a held entry of 80 and a free one of 50, the total goes
        // from 130 to 80. With a limit of 60 the free one goes too, and the next pass finds no
        // victim and stops at 80.
        while (total > limit) {
            QString victim;
            quint64 oldest = ~quint64(0);
            // A use count of 1 means that the cache's own pointer is the last one. New users copy
            // that pointer under mu, so nobody can pick the entry up between this test and its
            // removal.
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                if (it->data && it->data.use_count() == 1 && it->lastUse < oldest) {
                    oldest = it->lastUse;
                    victim = it.key();
                }
            // Keys are non-empty canonical paths, so an empty victim means that nothing can be
            // dropped.
            if (victim.isEmpty())
                return;
            // Read before the removal, which destroys the entry and may free the data.
            const qint64 bytes = entries[victim].data->decodedBytes;
            total -= bytes;
            entries.remove(victim);
            qCInfo(lcRawCache, "Raw data cache: %s dropped (%.1f MB, least recently used); %.1f MB held, limit %.1f MB",
                   qUtf8Printable(victim), double(bytes) / 1e6, double(total) / 1e6, double(limit) / 1e6);
        }
    }
};

// The function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Cache& TheCache()
{
    static Cache c;
    return c;
}

bool StatFile(const QString& path, qint64& size, qint64& mtimeNs)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    size = qint64(st.st_size);
    // Seconds and nanoseconds are joined into one 64-bit number, so two writes within the same
    // second can still be told apart: 2 s and 5 ns give 2000000005.
    mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

// The first caller for a file inserts an entry and decodes; callers that arrive meanwhile wait for
// its result, so a file opened by many threads at once is decoded once. On failure the result is
// null, with code and error filled.
std::shared_ptr<const RawData> CachedLoad(const QString& path, int& code, QString& error)
{
    // The canonical path resolves links and relative parts, so different names of one file share
    // one entry. It is empty when the file does not exist.
    const QString key = QFileInfo(path).canonicalFilePath();
    // The stamp is taken before decoding. If the file is rewritten during the load, the entry
    // keeps the older stamp and the next open sees a mismatch and reads the file again.
    qint64 size = 0, mtime = 0;
    if (key.isEmpty() || !StatFile(key, size, mtime)) {
        code = CRawfile::kErrNotFound;
        error = QStringLiteral("Raw data file %1 was not found").arg(path);
        return nullptr;
    }
    Cache& c = TheCache();
    std::shared_future<LoadResult> wait;
    std::promise<LoadResult> promise;
    {
        std::lock_guard<std::mutex> lk(c.mu);
        auto it = c.entries.find(key);
        // A changed file falls through to the insert below, which replaces the old entry. Objects
        // still using the old data keep it alive through their own pointers.
        if (it != c.entries.end() && it->size == size && it->mtimeNs == mtime) {
            if (it->data) {
                it->lastUse = ++c.clock;
                code = CRawfile::kOk;
                error.clear();
                return it->data;
            }
            wait = it->pending;
        } else {
            CacheEntry e;
            e.size = size;
            e.mtimeNs = mtime;
            // The future is stored before decoding starts, and the lock is then released, so other
            // files can be opened while this one is decoded.
            e.pending = promise.get_future().share();
            e.lastUse = ++c.clock;
            c.entries.insert(key, e);
        }
    }
    // Valid for a caller that found a load in progress; the caller that does the loading skips
    // this block.
    if (wait.valid()) {
        // Another reader is decoding the same file: share its result.
        const LoadResult r = wait.get();
        code = r.code;
        error = r.error;
        return r.data;
    }
    LoadResult r;
    try {
        r.data = LoadMzml(path, r.code, r.error);
    } catch (const std::exception&) {
        // Waiting readers must get an answer whatever happens.
        r.data.reset();
        r.code = CRawfile::kErrUnreadable;
        r.error = QStringLiteral("Not enough memory to read raw data file %1").arg(path);
    }
    {
        std::lock_guard<std::mutex> lk(c.mu);
        // Looked up again because the map may have changed while the lock was free. If a newer
        // version of the file has replaced this entry, its stamp differs and it is left alone,
        // while this caller still returns what it decoded.
        auto it = c.entries.find(key);
        if (it != c.entries.end() && it->size == size && it->mtimeNs == mtime && !it->data) {
            if (r.data) {
                it->data = r.data;
                // The shared state behind the future also keeps a copy of the data pointer. If the
                // entry held on to it, the use count would never fall to 1 and the data could
                // never be evicted.
                it->pending = std::shared_future<LoadResult>();
                it->lastUse = ++c.clock;
            } else {
                c.entries.erase(it);   // failures are not kept: the file may be fixed
            }
        }
        // The local r still holds the new data, so its use count is above 1 and this call cannot
        // drop the file just loaded; it can drop older ones to make room.
        c.Evict();
    }
    // Done after the entry is settled and the lock released, so woken readers do not run into a
    // half-updated entry or a held mutex.
    promise.set_value(r);
    code = r.code;
    error = r.error;
    return r.data;
}

}  // namespace mvraw

using mvraw::ChromRec;
using mvraw::RawData;
using mvraw::SpectrumRec;

namespace {

// Both ends belong to the interval.
struct Interval {
    double lo, hi;
};

// Ranges widened by the tolerance (MS only), ordered and merged so that no point
// counts twice.
std::vector<Interval> Intervals(const std::vector<CRawRange>& ranges, bool widen, double tol, int unit)
{
    std::vector<Interval> v;
    for (const CRawRange& r : ranges) {
        // The ends of a range may be given in either order.
        double lo = std::min(r.low, r.high), hi = std::max(r.low, r.high);
        // A range with an infinite or NaN end is skipped; a NaN would also break the ordering that
        // the sort depends on.
        if (!std::isfinite(lo) || !std::isfinite(hi))
            continue;
        if (widen && tol > 0) {
            // Unit 1 is ppm of each end, any other value is thousandths of a mass unit. A range
            // 500 to 500 becomes 499.995 to 500.005 with 10 ppm, and the same with 5 thousandths.
            if (unit == 1) {
                lo -= lo * tol * 1e-6;
                hi += hi * tol * 1e-6;
            } else {
                lo -= tol / 1000.0;
                hi += tol / 1000.0;
            }
        }
        v.push_back({lo, hi});
    }
    std::sort(v.begin(), v.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<Interval> m;
    for (const Interval& i : v) {
        // Touching intervals are joined too, since a point on the shared end would otherwise count
        // twice: [100,101], [101,102], [103,104] give [100,102], [103,104]. The maximum keeps the
        // longer end when one interval lies inside another, as [102,103] does in [100,110].
        if (!m.empty() && i.lo <= m.back().hi)
            m.back().hi = std::max(m.back().hi, i.hi);
        else
            m.push_back(i);
    }
    return m;
}

// kTotal takes the total stored with the scan; the others are computed from the points inside the
// intervals.
enum Reduce { kSum, kMax, kMean, kTotal };

struct PreparedTrace {
    Reduce reduce = kTotal;
    std::vector<Interval> iv;
};

// Turns a trace type into a reduction and its merged intervals. It fails when the type does not
// belong to the detector: 0 to 3 are for MS, 21 to 23 for the others. A mismatch breaks out of the
// switch to the error below.
bool Prepare(const CRawTraceSpec& t, int detector, const CRawTraceRequest& req, PreparedTrace& p, QString& err)
{
    const bool ms = detector == CRawfile::kDetectorMS;
    switch (t.traceType) {
    case 0: case 3: if (!ms) break; p.reduce = kSum; p.iv = Intervals(t.ranges, true, req.tolerance, req.toleranceUnit); return true;
    case 1: if (!ms) break; p.reduce = kTotal; return true;
    case 2: if (!ms) break; p.reduce = kMax; p.iv = Intervals(t.ranges, true, req.tolerance, req.toleranceUnit); return true;
    // The tolerance is a mass tolerance, so ranges of other detectors are used as given.
    case 21: if (ms) break; p.reduce = kMean; p.iv = Intervals(t.ranges, false, 0, 0); return true;
    case 22: if (ms) break; p.reduce = kTotal; return true;
    case 23: if (ms) break; p.reduce = kMax; p.iv = Intervals(t.ranges, false, 0, 0); return true;
    default: break;
    }
    err = QStringLiteral("trace type %1 is not available for detector type %2").arg(t.traceType).arg(detector);
    return false;
}

// Reduces one scan to one value. It relies on x being in ascending order and on the intervals
// being sorted and disjoint, as Intervals leaves them. With x 100, 101, 102, 103, y 1, 5, 2, 4 and
// the interval [100.5, 102], the sum is 7, the maximum 5 and the mean 3.5.
double Evaluate(const SpectrumRec& s, const PreparedTrace& p)
{
    if (p.reduce == kTotal)
        return s.totalSignal;
    // Without usable ranges a maximum is the base peak stored with the scan, while a sum or a mean
    // is 0.
    if (p.iv.empty())
        return p.reduce == kMax ? s.basePeakIntensity : (p.reduce == kSum ? 0.0 : 0.0);
    const double* x = s.x;
    const double* xe = s.x + s.count;
    double sum = 0.0, mx = 0.0;
    size_t n = 0;
    const double* it = x;
    for (const Interval& i : p.iv) {
        // The search resumes where the previous interval ended, so the scan is passed through once
        // however many intervals there are.
        it = std::lower_bound(it, xe, i.lo);
        for (; it != xe && *it <= i.hi; ++it) {
            const double y = s.y[it - x];
            sum += y;
            if (y > mx)
                mx = y;
            ++n;
        }
    }
    switch (p.reduce) {
    case kSum: return sum;
    case kMax: return mx;
    // A scan with no point in the intervals gives 0 rather than a division by zero.
    case kMean: return n ? sum / double(n) : 0.0;
    default: return sum;
    }
}

// Linear interpolation over ascending times. Outside the recorded span the value is 0, not the
// nearest end value, so a chromatogram adds nothing where it was not recorded. Times 1 and 2 with
// values 10 and 20 give 12.5 at 1.25.
double Interpolate(const double* t, const float* y, size_t n, double at)
{
    if (n == 0)
        return 0.0;
    if (at <= t[0])
        return at == t[0] ? y[0] : 0.0;
    if (at >= t[n - 1])
        return at == t[n - 1] ? y[n - 1] : 0.0;
    // The end tests above leave a time strictly inside the span, so k lies between 1 and n - 1 and
    // t[k - 1] exists. Past the equality test below, t[k - 1] < at < t[k], so the divisor is not
    // zero.
    const size_t k = size_t(std::lower_bound(t, t + n, at) - t);
    if (t[k] == at)
        return y[k];
    const double f = (at - t[k - 1]) / (t[k] - t[k - 1]);
    return y[k - 1] + f * (double(y[k]) - double(y[k - 1]));
}

// An end that is not after the start, such as 0 and 0, means no time limit. Otherwise both ends
// are included.
bool InWindow(const CRawTraceRequest& r, double t)
{
    return !(r.timeEnd > r.timeStart) || (t >= r.timeStart && t <= r.timeEnd);
}

// The m/z a tolerance widens a value by (mmu, or ppm of the value).
double Widening(double mz, double tol, int unit)
{
    // Written as a negation so that a NaN tolerance also counts as none.
    if (!(tol > 0))
        return 0.0;
    return unit == 1 ? std::fabs(mz) * tol * 1e-6 : tol / 1000.0;
}

// An SRM request (a reaction, not a product-ion scan): the precursor its filter names and how far a channel may lie from
// it, and the filter without that number, which selects the scans or chromatograms of
// the right kind and polarity (their precursors are told apart by NearestSrmChannel).
struct SrmRequest {
    // When false, the request is handled by its ordinary filter and the other fields must not be
    // used; precursor may be filled even then.
    bool srm = false;
    double precursor = 0.0;
    double precursorTolerance = 0.0;
    CFilter kind;
};

SrmRequest SrmRequestOf(const CRawTraceRequest& req)
{
    SrmRequest r;
    double spelling = 0.0;
    if (req.detector != CRawfile::kDetectorMS || !mvraw::SrmPrecursorOf(req.filter, r.precursor, &spelling))
        return r;
    // A product-ion scan ("MS2 + Full 445.12") is no reaction of its own: its filter
    // selects the scans of every precursor written that way, as any filter does.
    QStringList words;
    for (const QString& w : req.filter.Text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Leaves with srm still false.
        if (w.compare(QLatin1String("Full"), Qt::CaseInsensitive) == 0)
            return r;
        // Words that read as numbers are left out of the kind filter, so "MS2 + 445.12" becomes
        // "MS2 +" and matches such scans whatever their precursor.
        bool number = false;
        w.toDouble(&number);
        if (!number)
            words << w;
    }
    r.srm = true;
    // The wider of the two tolerances applies. For 445.12 at 10 ppm the request allows about
    // 0.00445; a spelling tolerance of 0.005 would win over that.
    r.precursorTolerance = std::max(spelling, Widening(r.precursor, req.tolerance, req.toleranceUnit));
    r.kind = CFilter(words.join(QLatin1Char(' ')), req.filter.FilterMassPrecision());
    return r;
}

// The SRM chromatograms of a request: for each product range the one channel nearest
// the precursor and that product; without ranges every transition of the nearest
// precursor.
void SelectSrmChannels(const RawData& d, const CRawTraceRequest& req, const CRawTraceSpec& spec,
                       const SrmRequest& srm, bool total, std::vector<const ChromRec*>& sel)
{
    // The two lists run in parallel, so an index returned by NearestSrmChannel for channels also
    // picks the record in recs.
    std::vector<const ChromRec*> recs;
    std::vector<mvraw::SrmChannel> channels;
    for (const ChromRec& c : d.chroms) {
        if (c.kind != CRawfile::kChroSRM || c.detector != CRawfile::kDetectorMS || c.filterIndex < 0)
            continue;
        if (!srm.kind.Matches(d.parsedFilters[size_t(c.filterIndex)]))
            continue;
        recs.push_back(&c);
        channels.push_back({c.precursorMz, c.productMz});
    }
    mvraw::SrmWanted w;
    w.precursorMz = srm.precursor;
    w.precursorTolerance = srm.precursorTolerance;
    if (total || spec.ranges.empty()) {
        w.hasProduct = false;
        const int k = mvraw::NearestSrmChannel(channels, w);
        // The other transitions of the winner are found by exact equality with its stored
        // precursor. A negative index means no channel qualified, and the selection stays empty.
        if (k >= 0)
            for (const ChromRec* c : recs)
                if (c->precursorMz == recs[size_t(k)]->precursorMz)
                    sel.push_back(c);
        return;
    }
    // Ranges are not merged here as they are for scans, since each one picks its own channel.
    for (const CRawRange& r : spec.ranges) {
        w.productLow = std::min(r.low, r.high);
        w.productHigh = std::max(r.low, r.high);
        w.productTolerance = Widening(w.productHigh, req.tolerance, req.toleranceUnit);
        const int k = mvraw::NearestSrmChannel(channels, w);
        // Two ranges may lead to the same channel; it is taken once so that its signal is not
        // summed twice.
        if (k >= 0 && std::find(sel.begin(), sel.end(), recs[size_t(k)]) == sel.end())
            sel.push_back(recs[size_t(k)]);
    }
}

// Values of a stored-chromatogram trace spec on the time grid `times` (or, when grid
// is empty, on the first selected chromatogram's own times, which are appended).
bool ChromTrace(const RawData& d, const CRawTraceRequest& req, const CRawTraceSpec& spec,
                std::vector<double>& times, std::vector<double>& vals, bool ownGrid, QString& err)
{
    std::vector<const ChromRec*> sel;
    bool useMax = false;
    const int det = req.detector;
    if (det == CRawfile::kDetectorMS) {
        PreparedTrace p;
        if (!Prepare(spec, det, req, p, err))
            return false;
        useMax = p.reduce == kMax;
        // The first stored TIC of the detector is used.
        const ChromRec* tic = nullptr;
        for (const ChromRec& c : d.chroms)
            if (c.kind == CRawfile::kChroTIC && c.detector == det) {
                tic = &c;
                break;
            }
        const SrmRequest srm = SrmRequestOf(req);
        // An unfiltered total is read from the stored TIC alone; if there is none, the
        // chromatograms that match the filter are added up below.
        if (spec.traceType == 1 && req.filter.IsEmpty() && tic) {
            sel.push_back(tic);
        } else if (srm.srm) {
            SelectSrmChannels(d, req, spec, srm, p.reduce == kTotal, sel);
        } else {
            for (const ChromRec& c : d.chroms) {
                if (c.detector != det || c.filterIndex < 0)
                    continue;
                if (!req.filter.Matches(d.parsedFilters[size_t(c.filterIndex)]))
                    continue;
                if (p.reduce != kTotal && !p.iv.empty()) {
                    // Ranges are compared with the product m/z of an SRM chromatogram. For other
                    // kinds the precursor m/z is used if it is set, and the product m/z if not.
                    const double m = c.kind == CRawfile::kChroSRM ? c.productMz
                                                                   : (c.precursorMz > 0 ? c.precursorMz : c.productMz);
                    bool in = false;
                    for (const Interval& i : p.iv)
                        in = in || (m >= i.lo && m <= i.hi);
                    if (!in)
                        continue;
                }
                sel.push_back(&c);
            }
        }
    } else {
        // Each of these detectors has four consecutive trace types, which select its first to
        // fourth stored chromatogram: type 32 on a channel detector gives nth = 1, the second one.
        // If the file has fewer, the trace is empty and no error is raised.
        int base = det == CRawfile::kDetectorAnalog ? 11 : det == CRawfile::kDetectorChannel ? 31 : 41;
        const int nth = spec.traceType - base;
        if (nth < 0 || nth > 3) {
            err = QStringLiteral("trace type %1 is not available for detector type %2").arg(spec.traceType).arg(det);
            return false;
        }
        int k = 0;
        // The counter advances for chromatograms of this detector alone, because && skips k++ for
        // the others.
        for (const ChromRec& c : d.chroms)
            if (c.detector == det && k++ == nth) {
                sel.push_back(&c);
                break;
            }
    }
    // With its own grid the trace takes the times of the first selected chromatogram inside the
    // window. Without it the caller's times stay as they are, so a second trace lines up with the
    // first index by index.
    if (ownGrid) {
        times.clear();
        if (!sel.empty())
            for (quint32 i = 0; i < sel[0]->count; ++i)
                if (InWindow(req, sel[0]->t[i]))
                    times.push_back(sel[0]->t[i]);
    }
    vals.assign(times.size(), 0.0);
    for (const ChromRec* c : sel) {
        for (size_t i = 0; i < times.size(); ++i) {
            const double v = Interpolate(c->t, c->y, c->count, times[i]);
            // Several chromatograms are combined at each time by maximum or by sum, each one
            // interpolated onto the common grid.
            vals[i] = useMax ? std::max(vals[i], v) : vals[i] + v;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------

CRawfile::CRawfile(const QString& path, int)
{
    // Keeps the name as given, so an object that failed to open can still say which file it was
    // for. Failures are reported through m_errorCode and m_errorMessage, with m_data left null.
    m_fileName = path;
    if (path.trimmed().isEmpty()) {
        m_errorCode = kErrNotFound;
        m_errorMessage = QStringLiteral("No raw data file name was given");
        return;
    }
    const QString resolved = ResolvePath(path);
    if (resolved.isEmpty()) {
        m_errorCode = kErrNotFound;
        m_errorMessage = QStringLiteral("Raw data file %1 was not found").arg(path);
        return;
    }
    m_fileName = resolved;
    int code = kOk;
    QString err;
    m_data = mvraw::CachedLoad(resolved, code, err);
    if (!m_data) {
        // Null data always leaves an error code, even if the loader reported none.
        m_errorCode = code != kOk ? code : kErrBadFormat;
        m_errorMessage = err;
        return;
    }
    // A copy of its own, because the cached data is shared and may have been opened under another
    // name. It also outlives Close.
    m_info = m_data->info;
    m_info.fileName = resolved;
}

CRawfile::~CRawfile() = default;

// Gives up this object's hold on the data, which lets the cache drop it. The file name and m_info
// remain, so GetRunHeader still returns the run's times and texts.
void CRawfile::Close()
{
    m_data.reset();
}

bool CRawfile::IsSameFile(const CRawfile& other) const
{
    if (IsError() || other.IsError())
        return false;
    // Both objects share one decoded copy, so the file system need not be asked.
    if (m_data && m_data == other.m_data)
        return true;
    const QString a = QFileInfo(m_fileName).canonicalFilePath();
    // Size and modification time are compared as well, since a file rewritten between two opens
    // has the same path but other content. The empty test keeps two vanished files from counting
    // as equal.
    return !a.isEmpty() && a == QFileInfo(other.m_fileName).canonicalFilePath() &&
           m_info.fileSize == other.m_info.fileSize && m_info.fileModified == other.m_info.fileModified;
}

CRawRunHeader CRawfile::GetRunHeader(int detector) const
{
    CRawRunHeader h;
    // The header is filled in layers: values for the whole run first, then those of the detector's
    // scans, or of its chromatograms when it has no scans.
    h.massPrecision = m_data ? m_data->massPrecision : 2;
    h.startTime = m_info.runStart;
    h.endTime = m_info.runEnd;
    h.text1 = !m_info.instrument.isEmpty() ? m_info.instrument : QFileInfo(m_fileName).fileName();
    h.text2 = DecodeNameEscapes(m_info.runId);
    if (!m_data || detector < 0 || detector > 4)
        return h;
    const std::vector<int>& scans = m_data->scansByDetector[detector];
    if (!scans.empty()) {
        h.firstScan = 1;
        h.lastScan = int(scans.size());
        // Taking the first and last scan relies on the detector's scans being listed in time
        // order.
        h.startTime = m_data->spectra[size_t(scans.front())].time;
        h.endTime = m_data->spectra[size_t(scans.back())].time;
        double lo = 0, hi = 0;
        bool any = false;
        for (int i : scans) {
            const SpectrumRec& s = m_data->spectra[size_t(i)];
            // A scan without mass limits is passed over, as its zeros would pull the low limit
            // down to 0.
            if (s.highMass <= 0 && s.lowMass <= 0)
                continue;
            lo = any ? std::min(lo, s.lowMass) : s.lowMass;
            hi = any ? std::max(hi, s.highMass) : s.highMass;
            any = true;
        }
        h.lowMass = lo;
        h.highMass = hi;
        return h;
    }
    bool any = false;
    for (const ChromRec& c : m_data->chroms) {
        if (c.detector != detector || c.count == 0)
            continue;
        // Without scans the run spans from the earliest first point to the latest last point of
        // the detector's chromatograms. Scan numbers and mass limits keep their defaults.
        h.startTime = any ? std::min(h.startTime, c.t[0]) : c.t[0];
        h.endTime = any ? std::max(h.endTime, c.t[c.count - 1]) : c.t[c.count - 1];
        any = true;
    }
    return h;
}

QList<CFilter> CRawfile::GetFilters(int firstScan, int lastScan) const
{
    QList<CFilter> out;
    if (!m_data)
        return out;
    const int prec = m_data->massPrecision;
    // With neither bound given, the filter list of the whole file is returned without looking at
    // the scans.
    if (firstScan < 1 && lastScan < 1) {
        for (const QString& f : m_data->filters)
            out << CFilter(f, prec);
        return out;
    }
    const std::vector<int>& scans = m_data->scansByDetector[kDetectorMS];
    const int a = std::max(1, firstScan);
    // A bound below 1 is open and one past the end is cut back: 5 and 0 mean scan 5 to the last, 0
    // and 10 mean scans 1 to 10.
    const int b = lastScan < 1 ? int(scans.size()) : std::min(lastScan, int(scans.size()));
    std::vector<bool> seen(m_data->filters.size(), false);
    for (int k = a; k <= b; ++k) {
        const int fi = m_data->spectra[size_t(scans[size_t(k - 1)])].filterIndex;
        // Each filter is listed once, in the order of its first scan; an index below 0 marks a
        // scan without a filter.
        if (fi >= 0 && !seen[size_t(fi)]) {
            seen[size_t(fi)] = true;
            out << CFilter(m_data->filters[size_t(fi)], prec);
        }
    }
    return out;
}

int CRawfile::NumScans(int detector) const
{
    if (!m_data || detector < 0 || detector > 4)
        return 0;
    return int(m_data->scansByDetector[detector].size());
}

// Maps a 1-based scan number of one detector to its record in two steps: scan 3 reads entry 2 of
// the detector's list, and that entry is the index into spectra. The result is null for an unknown
// detector or scan, and points into d, so it must not outlive it.
static const SpectrumRec* ScanRec(const RawData* d, int scan, int detector)
{
    if (!d || detector < 0 || detector > 4)
        return nullptr;
    const std::vector<int>& v = d->scansByDetector[detector];
    if (scan < 1 || scan > int(v.size()))
        return nullptr;
    return &d->spectra[size_t(v[size_t(scan - 1)])];
}

// Returns false and leaves info untouched when there is no such scan.
bool CRawfile::GetScanInfo(int scan, CRawScanInfo& info, int detector) const
{
    const SpectrumRec* s = ScanRec(m_data.get(), scan, detector);
    if (!s)
        return false;
    info.scan = scan;
    info.detector = s->detector;
    info.time = s->time;
    info.msLevel = s->msLevel;
    info.filter = s->filterIndex >= 0 ? CFilter(m_data->filters[size_t(s->filterIndex)], m_data->massPrecision) : CFilter();
    info.lowMass = s->lowMass;
    info.highMass = s->highMass;
    info.totalSignal = s->totalSignal;
    info.basePeakMz = s->basePeakMz;
    info.basePeakIntensity = s->basePeakIntensity;
    info.precursorMz = s->precursorMz;
    info.numPoints = int(s->count);
    info.nativeId = s->nativeIdIndex >= 0 ? m_data->nativeIds[size_t(s->nativeIdIndex)] : QString();
    return true;
}

bool CRawfile::GetMassLimits(int scan, double& low, double& high, int detector) const
{
    const SpectrumRec* s = ScanRec(m_data.get(), scan, detector);
    if (!s)
        return false;
    low = s->lowMass;
    high = s->highMass;
    return true;
}

int CRawfile::ScanAtTime(double minutes, const CFilter& filter, int mode, int detector) const
{
    if (!m_data || detector < 0 || detector > 4)
        return 0;
    const std::vector<int>& v = m_data->scansByDetector[detector];
    // The filter is tested once for each distinct filter of the file, and scans then look the
    // answer up by index.
    std::vector<char> match(m_data->filters.size());
    for (size_t i = 0; i < match.size(); ++i)
        match[i] = filter.Matches(m_data->parsedFilters[i]);
    // Scan numbers start at 1, so 0 means that no scan was found.
    int best = 0;
    double bestDist = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        const SpectrumRec& s = m_data->spectra[size_t(v[k])];
        // The filter applies to MS scans; those without a filter of their own pass.
        if (detector == kDetectorMS && s.filterIndex >= 0 && !match[size_t(s.filterIndex)])
            continue;
        if (mode == kFirstScanAtOrAfter) {
            // Scans are visited in list order, so with ascending times this is the earliest one
            // that qualifies. If none does, the result is 0.
            if (s.time >= minutes)
                return int(k) + 1;
            continue;
        }
        const double dist = std::fabs(s.time - minutes);
        // The strict comparison gives a tie to the earlier scan: with scans at 1.0 and 2.0, a time
        // of 1.5 returns the first.
        if (best == 0 || dist < bestDist) {
            best = int(k) + 1;
            bestDist = dist;
        }
    }
    return best;
}

namespace {
// Copies one scan's points into the caller's arrays (emptied when there is no such scan).
template <class Intensity>
bool CopySpectrum(const SpectrumRec* s, std::vector<double>& mz, std::vector<Intensity>& intensity)
{
    if (!s) {
        mz.clear();
        intensity.clear();
        return false;
    }
    mz.assign(s->x, s->x + s->count);
    intensity.assign(s->y, s->y + s->count);
    return true;
}
} // namespace

bool CRawfile::GetSpectrum(int scan, std::vector<double>& mz, std::vector<float>& intensity, int detector) const
{
    return CopySpectrum(ScanRec(m_data.get(), scan, detector), mz, intensity);
}

bool CRawfile::GetSpectrum(int scan, std::vector<double>& mz, std::vector<double>& intensity, int detector) const
{
    return CopySpectrum(ScanRec(m_data.get(), scan, detector), mz, intensity);
}

bool CRawfile::GetSpectrumAtTime(double minutes, const CFilter& filter, int mode, std::vector<double>& mz,
                                 std::vector<float>& intensity, int* scanOut, int detector) const
{
    // If no scan is found this is 0, which GetSpectrum rejects, emptying both arrays and returning
    // false.
    const int scan = ScanAtTime(minutes, filter, mode, detector);
    if (scanOut)
        *scanOut = scan;
    return GetSpectrum(scan, mz, intensity, detector);
}

bool CRawfile::GetTrace(const CRawTraceRequest& req, std::vector<double>& times, std::vector<double>& out,
                        QString* error) const
{
    times.clear();
    out.clear();
    QString err;
    // Every failure goes through here, so the caller never receives a partly filled trace.
    auto fail = [&](const QString& e) {
        if (error)
            *error = e;
        times.clear();
        out.clear();
        return false;
    };
    if (!m_data)
        return fail(m_errorMessage.isEmpty() ? QStringLiteral("no raw data file is open") : m_errorMessage);
    const RawData& d = *m_data;
    const int det = req.detector;
    if (det < 0 || det > 4)
        return fail(QStringLiteral("unknown detector type %1").arg(det));
    if (req.traceOperator < 0 || req.traceOperator > 2)
        return fail(QStringLiteral("unknown trace operator %1").arg(req.traceOperator));
    if (!HasDetector(det))
        return fail(QStringLiteral("the raw data file has no data of detector type %1").arg(det));
    const bool second = req.traceOperator != 0;

    if (det == kDetectorMS || det == kDetectorPDA) {
        PreparedTrace p1, p2;
        // Both trace specs are checked before any scan is read.
        if (!Prepare(req.trace, det, req, p1, err) || (second && !Prepare(req.trace2, det, req, p2, err)))
            return fail(err);
        const std::vector<int>& scans = d.scansByDetector[det];
        std::vector<char> match(d.filters.size());
        bool anyMatch = false;
        // An SRM request reads the scans of the one precursor nearest its own.
        const SrmRequest srm = SrmRequestOf(req);
        // For an SRM request the number has been taken out of the filter, so match accepts all
        // precursors of the right kind; the wanted one is chosen below.
        const CFilter& filter = srm.srm ? srm.kind : req.filter;
        for (size_t i = 0; i < match.size(); ++i)
            match[i] = filter.Matches(d.parsedFilters[i]);
        double precursor = 0.0;
        if (srm.srm) {
            std::vector<mvraw::SrmChannel> precursors;
            for (int idx : scans) {
                const SpectrumRec& s = d.spectra[size_t(idx)];
                // Just runs of equal precursors are collapsed. A value may appear again later,
                // which does no harm, since its m/z is all that is used.
                if (s.filterIndex >= 0 && match[size_t(s.filterIndex)] && s.msLevel >= 2
                    && (precursors.empty() || precursors.back().precursorMz != s.precursorMz))
                    precursors.push_back({s.precursorMz, 0.0});
            }
            mvraw::SrmWanted w;
            w.precursorMz = srm.precursor;
            w.precursorTolerance = srm.precursorTolerance;
            w.hasProduct = false;
            const int k = mvraw::NearestSrmChannel(precursors, w);
            // The value -1 stands for no precursor near enough. It equals no real m/z, so no scan
            // is selected and the stored chromatograms are tried.
            precursor = k >= 0 ? precursors[size_t(k)].precursorMz : -1.0;
        }
        auto selected = [&](const SpectrumRec& s) {
            if (s.filterIndex >= 0 && !match[size_t(s.filterIndex)])
                return false;
            return !srm.srm || (s.msLevel >= 2 && s.precursorMz == precursor);
        };
        // The time window is not considered here: if scans match but all lie outside it, the
        // result is an empty trace from scans, not a switch to the chromatograms.
        if (det == kDetectorMS)
            for (int idx : scans)
                if (selected(d.spectra[size_t(idx)])) {
                    anyMatch = true;
                    break;
                }
        // PDA traces come from scans even when there are none, and then are empty.
        if (det == kDetectorPDA || anyMatch) {
            times.reserve(scans.size());
            out.reserve(scans.size());
            for (int idx : scans) {
                const SpectrumRec& s = d.spectra[size_t(idx)];
                if (det == kDetectorMS && !selected(s))
                    continue;
                if (!InWindow(req, s.time))
                    continue;
                double v = Evaluate(s, p1);
                if (second) {
                    const double v2 = Evaluate(s, p2);
                    // Operator 1 subtracts the second trace and operator 2 adds it.
                    v = req.traceOperator == 1 ? v - v2 : v + v2;
                }
                times.push_back(s.time);
                out.push_back(v);
            }
            return true;
        }
    }
    // Stored chromatograms.
    if (!ChromTrace(d, req, req.trace, times, out, true, err))
        return fail(err);
    // The second trace is evaluated on the first one's times, so v2 has the same length as out.
    // Where it has no data it counts as 0.
    if (second) {
        std::vector<double> v2;
        if (!ChromTrace(d, req, req.trace2, times, v2, false, err))
            return fail(err);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = req.traceOperator == 1 ? out[i] - v2[i] : out[i] + v2[i];
    }
    return true;
}

bool CRawfile::GetPointAtTime(const CRawTraceRequest& req, double minutes, double& time, double& intensity) const
{
    // The buffers keep their capacity between calls on one thread, since the whole trace is
    // computed again for each point asked for.
    thread_local std::vector<double> t, y;
    if (!GetTrace(req, t, y) || t.empty())
        return false;
    const size_t k = size_t(std::lower_bound(t.begin(), t.end(), minutes) - t.begin());
    size_t best = k < t.size() ? k : t.size() - 1;
    // Compares the points on both sides of the time and gives a tie to the earlier one: with times
    // 1 and 2, 1.5 returns the point at 1. Past the last time, k equals the size and the last
    // point is taken.
    if (k > 0 && (k == t.size() || std::fabs(t[k - 1] - minutes) <= std::fabs(t[k] - minutes)))
        best = k - 1;
    time = t[best];
    intensity = y[best];
    return true;
}

int CRawfile::NumChromatograms() const
{
    return m_data ? int(m_data->chroms.size()) : 0;
}

// The index starts at 0, unlike scan numbers.
bool CRawfile::GetChromatogramInfo(int index, CRawChromatogramInfo& info) const
{
    if (!m_data || index < 0 || index >= int(m_data->chroms.size()))
        return false;
    const ChromRec& c = m_data->chroms[size_t(index)];
    info.id = c.id;
    info.kind = c.kind;
    info.detector = c.detector;
    info.precursorMz = c.precursorMz;
    info.productMz = c.productMz;
    info.numPoints = int(c.count);
    info.filter = c.filterIndex >= 0 ? CFilter(m_data->filters[size_t(c.filterIndex)], m_data->massPrecision) : CFilter();
    return true;
}

bool CRawfile::GetChromatogram(int index, std::vector<double>& times, std::vector<double>& intensities) const
{
    times.clear();
    intensities.clear();
    if (!m_data || index < 0 || index >= int(m_data->chroms.size()))
        return false;
    const ChromRec& c = m_data->chroms[size_t(index)];
    times.assign(c.t, c.t + c.count);
    intensities.assign(c.y, c.y + c.count);
    return true;
}

qint64 CRawfile::DecodedBytes() const
{
    return m_data ? m_data->decodedBytes : 0;
}

namespace {

// The extensions a raw file may carry, in the order a name is looked for.
constexpr const char* kRawExtensions[] = {".mzML", ".mzML.gz", ".raw", ".raw.gz"};

// Links are followed, and a folder is rejected even if its name ends like a raw file.
bool IsFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// One listing of a folder's files, kept while the folder is unchanged: a batch resolves
// every sample's name in one folder, and each lookup would otherwise list it anew.
struct FolderListing {
    qint64 mtimeNs = -1;
    QStringList names;
};

QStringList ListedFiles(const QString& dir)
{
    struct stat st;
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0)
        return {};
    // The folder's stamp is read before its listing, so a file added in between leaves an older
    // stamp on the listing and the next call reads the folder again.
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    static std::mutex mu;
    static QHash<QString, FolderListing> listings;
    {
        std::lock_guard<std::mutex> lk(mu);
        const auto it = listings.constFind(dir);
        if (it != listings.cend() && it->mtimeNs == mtime)
            return it->names;
    }
    // The folder is read without the lock, so a slow one does not block lookups in others. Two
    // threads may list the same folder, and the later insert replaces the earlier.
    FolderListing l;
    l.mtimeNs = mtime;
    l.names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    // A folder changed in the last moments may change again within the same tick of its
    // time stamp, which would go unseen: such a listing is not kept.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    if (nowNs - mtime < qint64(2) * 1000000000)
        return l.names;
    std::lock_guard<std::mutex> lk(mu);
    // A handful of folders per batch; a long session does not grow this without end.
    if (listings.size() > 64)
        listings.clear();
    listings.insert(dir, l);
    return l.names;
}

}  // namespace

// Tries the name as given, then with backslashes turned into slashes, then the base name with each
// known extension, and last a comparison that ignores case. The result is empty when nothing
// matches.
QString CRawfile::ResolvePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // An existing file is taken whatever its extension. It also comes before the backslash change,
    // as a backslash is an ordinary character in a POSIX file name.
    if (IsFile(path))
        return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p != path && IsFile(p))
        return p;
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? p.left(slash) : QStringLiteral(".");
    QString base = slash >= 0 ? p.mid(slash + 1) : p;
    // One ending at most is removed, so "a.raw.mzML" is looked for as "a.raw" plus an extension.
    static const char* const kStrip[] = {".mzml.gz", ".raw.gz", ".mzml", ".raw"};
    for (const char* e : kStrip)
        if (base.endsWith(QLatin1String(e), Qt::CaseInsensitive)) {
            base.chop(int(qstrlen(e)));
            break;
        }
    if (base.isEmpty())
        return {};
    // For a file directly under the root the prefix is empty, because the slash is added when the
    // candidate is built.
    const QString prefix = slash == 0 ? QString() : dir;
    // The usual spellings first, each one stat: the cost does not grow with the folder.
    for (const char* e : kRawExtensions) {
        const QString ext = QLatin1String(e);
        // The order of extensions outranks the one asked for: if "a.raw" is missing and both
        // "a.mzML" and "a.raw.gz" exist, "a.mzML" is returned.
        for (const QString& x : {ext, ext.toLower(), ext.toUpper()}) {
            const QString candidate = prefix + QLatin1Char('/') + base + x;
            if (IsFile(candidate))
                return candidate;
        }
    }
    // Any other case of the name or its extension: the folder's listing, read once while
    // the folder does not change.
    const QStringList names = ListedFiles(slash == 0 ? QStringLiteral("/") : dir);
    // Names whose base matches exactly are tried with all extensions before case is ignored, so
    // where "Run1" and "run1" both exist the one asked for wins.
    for (Qt::CaseSensitivity baseCase : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (const char* e : kRawExtensions)
            for (const QString& n : names) {
                const QLatin1String ext(e);
                // Equal lengths ensure that the split below falls exactly between base and
                // extension.
                if (n.size() != base.size() + ext.size())
                    continue;
                if (n.left(base.size()).compare(base, baseCase) == 0 &&
                    n.mid(base.size()).compare(ext, Qt::CaseInsensitive) == 0)
                    return prefix + QLatin1Char('/') + n;
            }
    return {};
}

void CRawfile::SetCacheLimit(qint64 bytes)
{
    mvraw::Cache& c = mvraw::TheCache();
    std::lock_guard<std::mutex> lk(c.mu);
    // A negative limit counts as 0, which drops every decoded file that no object holds. The new
    // limit takes effect at once.
    c.limit = std::max<qint64>(0, bytes);
    c.Evict();
}

qint64 CRawfile::CacheLimit()
{
    mvraw::Cache& c = mvraw::TheCache();
    std::lock_guard<std::mutex> lk(c.mu);
    return c.limit;
}

qint64 CRawfile::CacheBytes()
{
    mvraw::Cache& c = mvraw::TheCache();
    std::lock_guard<std::mutex> lk(c.mu);
    return c.Bytes();
}

void CRawfile::ClearCache()
{
    mvraw::Cache& c = mvraw::TheCache();
    std::lock_guard<std::mutex> lk(c.mu);
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        // Files in use and files still being decoded stay; removing the latter would make the next
        // opener decode them a second time.
        if (it->data && it->data.use_count() == 1)
            it = c.entries.erase(it);
        else
            ++it;
    }
}

void CRawfile::ReleaseCached(const QString& path)
{
    // The name goes through the same steps as in the constructor, so that it leads to the same
    // cache key. If it no longer leads to a file there is no key, and nothing is released.
    const QString resolved = ResolvePath(path);
    const QString key = resolved.isEmpty() ? QString() : QFileInfo(resolved).canonicalFilePath();
    if (key.isEmpty())
        return;
    mvraw::Cache& c = mvraw::TheCache();
    std::lock_guard<std::mutex> lk(c.mu);
    const auto it = c.entries.find(key);
    if (it != c.entries.end() && it->data && it->data.use_count() == 1)
        c.entries.erase(it);
}
