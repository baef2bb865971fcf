#include "tools/makebatch/MakeBatch.h"

#include "suite/dorvex/Dorvex.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/raw/SrmChannel.h"
#include "tools/batchproc/BatchProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace makebatch {
namespace {

// ---------------------------------------------------------------------------------
// CSV records (RFC 4180: commas, double quotes, "" inside quotes), with the line and
// column where each field starts.

struct Field {
    QString text;
    int line = 0;
    int column = 0;  // 1-based field position
};
using Record = std::vector<Field>;

struct Table {
    QString file;
    std::vector<Record> records;  // the header first
};

struct Failure {
    QString text;
};

QString Where(const QString& file, int line, int column)
{
    return column > 0 ? QStringLiteral("%1:%2:%3: ").arg(QDir::toNativeSeparators(file)).arg(line).arg(column)
                      : QStringLiteral("%1:%2: ").arg(QDir::toNativeSeparators(file)).arg(line);
}

bool ReadTable(const QString& path, Table& table, QString& error)
{
    table.file = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(f.readAll());
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n > 0 && text.at(0) == QChar(0xFEFF))
        i = 1;
    while (i < n) {
        // Blank and comment lines.
        if (text.at(i) == u'\n' || text.at(i) == u'\r') {
            if (text.at(i) == u'\n')
                ++line;
            ++i;
            continue;
        }
        if (text.at(i) == u'#') {
            while (i < n && text.at(i) != u'\n')
                ++i;
            continue;
        }
        Record rec;
        bool endOfRecord = false;
        while (!endOfRecord) {
            Field field;
            field.line = line;
            field.column = int(rec.size()) + 1;
            if (i < n && text.at(i) == u'"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text.at(i);
                    if (c == u'"') {
                        if (i + 1 < n && text.at(i + 1) == u'"') {
                            field.text += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == u'\n')
                        ++line;
                    field.text += c;
                    ++i;
                }
                if (!closed) {
                    error = Where(path, field.line, field.column) + QStringLiteral("a quoted field is not closed");
                    return false;
                }
                if (i < n && text.at(i) != u',' && text.at(i) != u'\n' && text.at(i) != u'\r') {
                    error = Where(path, line, field.column) + QStringLiteral("text after a closing quote");
                    return false;
                }
            } else {
                while (i < n && text.at(i) != u',' && text.at(i) != u'\n' && text.at(i) != u'\r')
                    field.text += text.at(i++);
                field.text = field.text.trimmed();
            }
            rec.push_back(field);
            if (i < n && text.at(i) == u',') {
                ++i;
                continue;
            }
            endOfRecord = true;
        }
        table.records.push_back(std::move(rec));
    }
    if (table.records.empty()) {
        error = QStringLiteral("%1: the file is empty (a header line is needed)").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Columns by header name.
class Columns {
public:
    // A column named twice, and a filled field beyond the header's columns (a decimal
    // comma, or a comma inside a field that is not quoted), are refused: either would
    // leave a value unread without a word.
    Columns(const Table& t) : m_table(t)
    {
        const Record& header = t.records.front();
        for (const Field& f : header) {
            const QString name = f.text.trimmed().toLower();
            if (name.isEmpty())
                continue;
            if (!m_index.emplace(name, f.column - 1).second)
                Fail(f, QStringLiteral("the header names column \"%1\" twice").arg(f.text.trimmed()));
        }
        for (size_t i = 1; i < t.records.size(); ++i)
            for (size_t k = header.size(); k < t.records[i].size(); ++k)
                if (!t.records[i][k].text.isEmpty())
                    Fail(t.records[i][k], QStringLiteral("the line has more fields than the header has columns (%1): "
                                                         "a field that holds a comma is quoted, and numbers take a "
                                                         "decimal point").arg(header.size()));
    }
    bool Has(const QString& name) const { return m_index.count(name) != 0; }
    void Require(const QStringList& names) const
    {
        const Record& header = m_table.records.front();
        // A spreadsheet saved with semicolons or tabs between its fields: one column.
        const bool otherSeparator = header.size() == 1 && (header.front().text.contains(u';') || header.front().text.contains(u'\t'));
        for (const QString& name : names)
            if (!Has(name))
                throw Failure{Where(m_table.file, header.front().line, 0)
                              + QStringLiteral("the header has no column \"%1\"").arg(name)
                              + (otherSeparator ? QStringLiteral(" (the fields are separated by commas, not by semicolons or tabs)")
                                                : QString())};
    }
    // The field of a column in a record (an empty field at the column's position when
    // the record is short).
    Field Get(const Record& rec, const QString& name) const
    {
        const auto it = m_index.find(name);
        const int col = it == m_index.end() ? -1 : it->second;
        if (col >= 0 && col < int(rec.size()))
            return rec[size_t(col)];
        return Field{QString(), rec.empty() ? 0 : rec.front().line, col + 1};
    }
    const std::map<QString, int>& Index() const { return m_index; }

private:
    [[noreturn]] void Fail(const Field& f, const QString& what) const
    {
        throw Failure{Where(m_table.file, f.line, f.column) + what};
    }
    const Table& m_table;
    std::map<QString, int> m_index;
};

[[noreturn]] void Fail(const Table& t, const Field& f, const QString& what)
{
    throw Failure{Where(t.file, f.line, f.column) + what};
}

double Number(const Table& t, const Field& f, const char* what, std::optional<double> fallback = std::nullopt)
{
    if (f.text.isEmpty()) {
        if (fallback)
            return *fallback;
        Fail(t, f, QStringLiteral("%1 is missing").arg(QLatin1String(what)));
    }
    bool ok = false;
    const double v = f.text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        Fail(t, f, QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(what), f.text));
    return v;
}

// A name among the texts the library gives for the codes first..last.
int Choice(const Table& t, const Field& f, const char* what, const std::function<QString(int)>& text, int first,
           int last, std::optional<int> fallback = std::nullopt)
{
    if (f.text.isEmpty() && fallback)
        return *fallback;
    QStringList known;
    for (int i = first; i <= last; ++i) {
        const QString name = text(i);
        if (name.compare(f.text, Qt::CaseInsensitive) == 0)
            return i;
        known << name;
    }
    Fail(t, f, QStringLiteral("unknown %1 \"%2\" (one of: %3)").arg(QLatin1String(what), f.text, known.join(QStringLiteral(", "))));
}

// A file name, never a path: it is joined to a folder.
void RequirePlainName(const Table& t, const Field& f, const char* what)
{
    if (f.text.isEmpty())
        Fail(t, f, QStringLiteral("%1 is missing").arg(QLatin1String(what)));
    if (f.text.contains(u'/') || f.text.contains(u'\\') || f.text == QLatin1String("..") || f.text == QLatin1String("."))
        Fail(t, f, QStringLiteral("%1 \"%2\" must be a file name, not a path").arg(QLatin1String(what), f.text));
}

QString StripRawExtension(const QString& name)
{
    static const char* const kExt[] = {".mzML.gz", ".raw.gz", ".mzML", ".raw"};
    for (const char* e : kExt) {
        const QLatin1String ext(e);
        if (name.endsWith(ext, Qt::CaseInsensitive) && name.size() > ext.size())
            return name.left(name.size() - ext.size());
    }
    return name;
}

QString TraceName(int trace)
{
    // SRM is a mass-range trace of a stored transition; it is told apart by its filter.
    return trace == -1 ? QStringLiteral("SRM") : TranslateTraceTypeToString(trace);
}

constexpr int kTraceSRM = -1;
const int kTraceChoices[] = {kTraceMassRange, kTraceSRM, kTraceTIC, kTraceBasePeak, kTraceWavelengthRange,
                             kTraceTotalScan};

// ---------------------------------------------------------------------------------
// Components

struct LevelColumn {
    bool qc = false;
    QString name;
    int column = 0;
};

// A yes/no column: 1, yes, on, true or 0, no, off, false (empty: the fallback).
bool Flag(const Table& t, const Field& f, const char* what, bool fallback)
{
    if (f.text.isEmpty())
        return fallback;
    const QString v = f.text.toLower();
    if (v == QLatin1String("1") || v == QLatin1String("yes") || v == QLatin1String("on") || v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("no") || v == QLatin1String("off") || v == QLatin1String("false"))
        return false;
    Fail(t, f, QStringLiteral("%1 \"%2\" is neither yes nor no").arg(QLatin1String(what), f.text));
}

// Where a setting that a column leaves empty comes from: the component of that name in
// the method given with --method (empty without one, when the fallback is the default).
struct Lender {
    QString method;     // the method file, as the user named it
    QString component;  // the component's name there
};

// A number of a column within [low, high] (empty: the fallback). A fallback the method
// lends is held to the same range as the column: the program's pages refuse a value
// outside it, so a method that holds one (written by hand or damaged) is refused too,
// never used silently.
double Bounded(const Table& t, const Field& f, const char* what, double low, double high, double fallback,
               const Lender* lender = nullptr)
{
    const double v = Number(t, f, what, fallback);
    const bool outside = !(v >= low && v <= high);
    if (f.text.isEmpty() && lender && outside)
        throw Failure{QStringLiteral("%1: component \"%2\": %3 is %4; it must lie between %5 and %6 (give the column "
                                     "to set it)")
                          .arg(QDir::toNativeSeparators(lender->method), lender->component, QLatin1String(what))
                          .arg(v)
                          .arg(low)
                          .arg(high)};
    if (!f.text.isEmpty() && outside) {
        if (low == 0 && v < 0)
            Fail(t, f, QStringLiteral("%1 cannot be negative").arg(QLatin1String(what)));
        Fail(t, f, QStringLiteral("%1 must lie between %2 and %3").arg(QLatin1String(what)).arg(low).arg(high));
    }
    return v;
}

// The least S/N of a peak where neither a column nor a method says: a bump of one or
// two readings over the noise is no peak an analyst integrates.
constexpr double kDefaultMinSN = 3.0;
// The largest thresholds and tolerance the program's pages and mass settings take.
constexpr double kMaxThreshold = 1e20;
constexpr double kMaxTolerance = 1e6;

// The component of a name in the given method: the same name, else the one name that
// differs from it in case only (the batch tool takes names in any case).
const CComponentIO* MethodComponent(const CProcMethod& base, const QString& name)
{
    if (const CComponentIO* c = base.GetComponent(name))
        return c;
    const CComponentIO* found = nullptr;
    for (int i = 0; i < base.NumComponents(); ++i)
        if (base.GetComponent(i)->ComponentName().compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                return nullptr;
            found = base.GetComponent(i);
        }
    return found;
}

// The narrowest view width the identification page takes (minutes).
constexpr double kMinViewWidth = 0.1;

// The component of the list a tie names, in any case (names differ in more than case).
CComponentIO* Named(const CProcMethod& method, const QString& name)
{
    for (int i = 0; i < method.NumComponents(); ++i)
        if (method.GetComponent(i)->ComponentName().compare(name, Qt::CaseInsensitive) == 0)
            return method.GetComponent(i);
    return nullptr;
}

// Targets name internal standards of the list. One calibration kind holds for the whole
// method: internal standards once a target names one; a target without one then has its
// amount read off its own response, which is noted.
void TieInternalStandards(const Table& t, CProcMethod& method, const std::vector<std::pair<int, Field>>& refs,
                          QStringList& notices)
{
    for (const auto& [index, ref] : refs) {
        const CComponentIO* istd = Named(method, ref.text);
        if (!istd)
            Fail(t, ref, QStringLiteral("\"%1\" is not an internal standard of this list: no component has that name")
                             .arg(ref.text));
        if (istd->ComponentType() != kComponentISTD)
            Fail(t, ref, QStringLiteral("\"%1\" is not an internal standard of this list: its kind is Target (an "
                                        "internal standard is of kind ISTD, with its amount)")
                             .arg(istd->ComponentName()));
        method.GetComponent(index)->ISTDReference(istd->ComponentName());
    }
    QStringList alone;
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* c = method.GetComponent(i);
        if (c->ComponentType() == kComponentTarget && c->ISTDReference().isEmpty())
            alone << QStringLiteral("\"%1\"").arg(c->ComponentName());
    }
    const bool internal = !refs.empty();
    if (internal && !alone.isEmpty())
        notices << QStringLiteral("%1: %2 target%3 without an internal standard (%4%5): %6 amount%3 %7 read off %8 "
                                  "own response%3")
                       .arg(QDir::toNativeSeparators(t.file))
                       .arg(alone.size())
                       .arg(alone.size() == 1 ? QString() : QStringLiteral("s"))
                       .arg(QStringList(alone.mid(0, 5)).join(QStringLiteral(", ")),
                            alone.size() > 5 ? QStringLiteral(" and %1 more").arg(alone.size() - 5) : QString(),
                            alone.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                            alone.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                            alone.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"));
    method.GetOptions().CalibrationMode(internal ? kInternalStandardCalibration : kExternalCalibration);
}

// A component's expected time moves in proportion to its reference's observed apex (the
// engine's "Adjust Using"): the reference must be another component of the list whose
// own expected time is fixed (not adjusted in turn, so that no chain or circle of
// references forms) and not 0.
void TieRetentionTimeReferences(const Table& t, CProcMethod& method, const std::vector<std::pair<int, Field>>& refs)
{
    std::map<const CComponentIO*, const CComponentIO*> referenceOf;
    for (const auto& [index, ref] : refs) {
        const CComponentIO* follower = method.GetComponent(index);
        const CComponentIO* reference = Named(method, ref.text);
        if (!reference)
            Fail(t, ref, QStringLiteral("rt_reference \"%1\" is not a component of this list").arg(ref.text));
        if (reference == follower)
            Fail(t, ref, QStringLiteral("\"%1\" cannot be its own retention-time reference").arg(ref.text));
        referenceOf[follower] = reference;
    }
    for (const auto& [index, ref] : refs) {
        CComponentIO* follower = method.GetComponent(index);
        CComponentIO* reference = const_cast<CComponentIO*>(referenceOf.at(follower));
        if (const auto next = referenceOf.find(reference); next != referenceOf.end()) {
            // A circle: the references lead back to this component.
            QStringList circle{follower->ComponentName()};
            for (const CComponentIO* c = reference; c && circle.size() <= int(referenceOf.size());) {
                circle << c->ComponentName();
                if (c == follower)
                    Fail(t, ref, QStringLiteral("the retention-time references %1 go round in a circle: a "
                                                "reference keeps its own expected time")
                                     .arg(circle.join(QStringLiteral(" -> "))));
                const auto it = referenceOf.find(c);
                c = it == referenceOf.end() ? nullptr : it->second;
            }
            Fail(t, ref, QStringLiteral("rt_reference \"%1\" adjusts its own expected time by \"%2\": a reference "
                                        "keeps its own expected time")
                             .arg(reference->ComponentName(), next->second->ComponentName()));
        }
        if (!(reference->ExpectedRT() > 0))
            Fail(t, ref, QStringLiteral("rt_reference \"%1\" is expected at 0 minutes: no time moves in proportion "
                                        "to it")
                             .arg(reference->ComponentName()));
        follower->AdjustUsingRTReference(1);
        follower->RTReference(reference->ComponentName());
        reference->UseAsRTReference(1);
    }
}

// Decimals an SRM precursor is written with: two, or as many more as it has (up to six).
int PrecursorDecimals(double mz)
{
    int decimals = 2;
    while (decimals < 6 && std::fabs(mz * std::pow(10.0, decimals) - std::round(mz * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

// Components whose tolerance windows overlap channels of one nominal mass (precursor
// 259.000 and 259.001, product 79, 10 mmu): the raw data reads each from the channel
// nearest its own masses, but a list that cannot tell them apart by its tolerance is
// worth a look (a precursor written with too few decimals reads another's channel).
void NoteSharedChannels(const Table& t, const CProcMethod& method, QStringList& notices)
{
    struct Srm {
        const CComponentIO* c;
        double q1, q3, w1, w3;
    };
    std::map<std::pair<long, long>, std::vector<Srm>> byNominal;
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* c = method.GetComponent(i);
        double q1 = 0.0, spelling = 0.0;
        if (c->VirtualDeviceType() != 0 || c->NumMassRanges() < 1 || !mvraw::SrmPrecursorOf(c->ScanFilter(), q1, &spelling))
            continue;
        const double q3 = (*c)[0].Low();
        const double tol = c->MassTolerance();
        auto widen = [&](double mz) { return c->ToleranceUnit() == kTolerancePPM ? mz * tol * 1e-6 : tol / 1000.0; };
        byNominal[{std::lround(q1), std::lround(q3)}].push_back({c, q1, q3, std::max(widen(q1), spelling), widen(q3)});
    }
    for (const auto& [nominal, list] : byNominal) {
        QStringList names;
        std::vector<double> precursors;
        for (size_t a = 0; a < list.size(); ++a)
            for (size_t b = a + 1; b < list.size(); ++b) {
                const Srm &x = list[a], &y = list[b];
                const bool same = std::fabs(x.q1 - y.q1) < 1e-9 && std::fabs(x.q3 - y.q3) < 1e-9;
                if (same || std::fabs(x.q1 - y.q1) > x.w1 + y.w1 || std::fabs(x.q3 - y.q3) > x.w3 + y.w3)
                    continue;
                for (const Srm* s : {&x, &y}) {
                    const QString n = QStringLiteral("\"%1\"").arg(s->c->ComponentName());
                    if (!names.contains(n))
                        names << n;
                    if (std::find(precursors.begin(), precursors.end(), s->q1) == precursors.end())
                        precursors.push_back(s->q1);
                }
            }
        if (names.isEmpty())
            continue;
        std::sort(precursors.begin(), precursors.end());
        QStringList q1s;
        for (double q : precursors)
            q1s << QString::number(q, 'f', PrecursorDecimals(q));
        notices << QStringLiteral("%1: %2 name channels of one nominal mass (precursor %3, product %4) that their "
                                  "tolerance does not tell apart: each is read from the channel nearest its own "
                                  "precursor and product")
                       .arg(QDir::toNativeSeparators(t.file), names.join(QStringLiteral(", ")),
                            q1s.join(QStringLiteral(", ")), QString::number(nominal.second));
    }
}

void ReadComponents(const Table& t, CProcMethod& method, const CProcMethod* base, const QString& baseFile,
                    QStringList& notices)
{
    const Columns cols(t);
    cols.Require({QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("detector"), QStringLiteral("trace"),
                  QStringLiteral("rt"), QStringLiteral("window")});
    std::vector<LevelColumn> levels;
    for (const Field& f : t.records.front()) {
        const QString h = f.text.trimmed();
        const qsizetype colon = h.indexOf(u':');
        if (colon < 0)
            continue;
        const QString kind = h.left(colon).trimmed().toLower();
        const QString name = h.mid(colon + 1).trimmed();
        if ((kind != QLatin1String("cal") && kind != QLatin1String("qc")) || name.isEmpty())
            Fail(t, f, QStringLiteral("a level column is \"cal:NAME\" or \"qc:NAME\", not \"%1\"").arg(h));
        levels.push_back({kind == QLatin1String("qc"), name, f.column - 1});
    }
    if (t.records.size() < 2)
        throw Failure{QStringLiteral("%1: no components").arg(QDir::toNativeSeparators(t.file))};

    std::map<QString, const Field*> names;
    std::vector<std::pair<int, Field>> istdRefs;  // component index, field
    std::vector<std::pair<int, Field>> rtRefs;    // component index, its rt_reference
    const auto field = [&](const Record& r, const char* name) { return cols.Get(r, QLatin1String(name)); };
    for (size_t i = 1; i < t.records.size(); ++i) {
        const Record& r = t.records[i];
        const Field name = field(r, "name");
        if (name.text.isEmpty())
            Fail(t, name, QStringLiteral("the component name is missing"));
        if (names.count(name.text.toLower()))
            Fail(t, name, QStringLiteral("component \"%1\" is listed twice").arg(name.text));
        names.emplace(name.text.toLower(), &t.records[i].front());
        // A component of the same name in the given method lends every setting the
        // columns do not set; its levels and ranges are the columns' own.
        const CComponentIO* from = base ? MethodComponent(*base, name.text) : nullptr;
        if (base && !from)
            notices << Where(t.file, name.line, name.column)
                           + QStringLiteral("the method %1 has no component \"%2\": its settings are the columns' "
                                            "and the defaults").arg(QDir::toNativeSeparators(baseFile), name.text);
        const Lender lent{baseFile, from ? from->ComponentName() : QString()};
        const Lender* lender = from ? &lent : nullptr;
        CComponentIO io = from ? *from : CComponentIO();
        io.NumCalLevels(0);
        io.NumQCLevels(0);
        io.NumMassRanges(0);
        io.NumMassRanges2(0);
        io.TraceOperator(0);
        io.ScanFilter(CFilter());
        // The ties are the list's own: a method lends neither its internal standard nor
        // its retention-time reference (either may name a component the list lacks).
        io.ISTDReference(QString());
        io.UseAsRTReference(0);
        io.AdjustUsingRTReference(0);
        io.RTReference(QString());
        io.ComponentName(name.text);

        const Field kind = field(r, "kind");
        const bool istd = kind.text.compare(QLatin1String("ISTD"), Qt::CaseInsensitive) == 0
                          || kind.text.compare(QLatin1String("Internal Standard"), Qt::CaseInsensitive) == 0;
        if (!istd && kind.text.compare(QLatin1String("Target"), Qt::CaseInsensitive) != 0)
            Fail(t, kind, QStringLiteral("kind \"%1\" is neither ISTD nor Target").arg(kind.text));
        io.ComponentType(istd ? kComponentISTD : kComponentTarget);

        const int detector = Choice(t, field(r, "detector"), "detector", TranslateDeviceTypeToString, 0, 4);
        io.DetectorType(detector);
        const Field traceField = field(r, "trace");
        int trace = kTraceMassRange;
        {
            bool found = false;
            QStringList known;
            for (int c : kTraceChoices) {
                known << TraceName(c);
                if (TraceName(c).compare(traceField.text, Qt::CaseInsensitive) == 0) {
                    trace = c;
                    found = true;
                }
            }
            if (!found)
                Fail(t, traceField, QStringLiteral("unknown trace \"%1\" (one of: %2)").arg(traceField.text, known.join(QStringLiteral(", "))));
        }
        const bool pda = detector == kDevicePDA;
        const bool wavelength = trace == kTraceWavelengthRange || trace == kTraceTotalScan;
        if (pda != wavelength)
            Fail(t, traceField, pda ? QStringLiteral("a PDA component takes a wavelength trace")
                                    : QStringLiteral("a wavelength trace needs the PDA detector"));
        const Field mz = field(r, "mz");
        const bool needsRange = trace == kTraceMassRange || trace == kTraceSRM || trace == kTraceBasePeak
                                || trace == kTraceWavelengthRange;
        if (needsRange) {
            double low = 0, high = 0;
            const qsizetype dash = mz.text.indexOf(u'-', 1);
            if (dash > 0 && trace != kTraceSRM) {
                Field a = mz, b = mz;
                a.text = mz.text.left(dash).trimmed();
                b.text = mz.text.mid(dash + 1).trimmed();
                low = Number(t, a, "mz");
                high = Number(t, b, "mz");
                if (!(low > 0 && high >= low))
                    Fail(t, mz, QStringLiteral("range \"%1\" must run from a positive low to a high value").arg(mz.text));
            } else {
                low = high = Number(t, mz, trace == kTraceSRM ? "the precursor m/z" : "mz");
                if (low <= 0)
                    Fail(t, mz, QStringLiteral("mz must be positive"));
            }
            io.NumMassRanges(1);
            if (trace == kTraceSRM) {
                const Field product = field(r, "product");
                const double p = Number(t, product, "the product m/z");
                if (p <= 0)
                    Fail(t, product, QStringLiteral("the product m/z must be positive"));
                io[0] = CMassRange(p, p);
                // The precursor as given: a run may tell channels apart by thousandths.
                const int decimals = PrecursorDecimals(low);
                io.ScanFilter(CFilter(QStringLiteral("SRM %1").arg(low, 0, 'f', decimals), decimals));
            } else {
                io[0] = CMassRange(low, high);
            }
        }
        io.ChroTraceTypes(trace == kTraceSRM ? kTraceMassRange : trace);
        // An SRM transition is named by unit-resolution masses: half a mass unit either
        // side unless a tolerance is given.
        const double defaultTol = from ? from->MassTolerance() : (trace == kTraceSRM ? 500.0 : 0.0);
        const int defaultUnit = from ? from->ToleranceUnit() : kToleranceMMU;
        const double tol = Bounded(t, field(r, "tolerance"), "tolerance", 0, kMaxTolerance, defaultTol, lender);
        io.MassTolerance(tol);
        io.ToleranceUnit(Choice(t, field(r, "unit"), "unit",
                                [](int u) { return u == kTolerancePPM ? QStringLiteral("PPM") : QStringLiteral("MMU"); },
                                kToleranceMMU, kTolerancePPM, defaultUnit));

        const Field rt = field(r, "rt");
        const double rtValue = Number(t, rt, "rt");
        if (rtValue < 0 || rtValue > 999)
            Fail(t, rt, QStringLiteral("rt must lie between 0 and 999 minutes"));
        io.ExpectedRT(rtValue);
        const Field window = field(r, "window");
        const double w = Number(t, window, "window");
        if (w < 1 || w > 999)
            Fail(t, window, QStringLiteral("window must lie between 1 and 999 seconds"));
        io.RTWindow(w);
        // The plot opens on the window: its width unless a column (or the method) says.
        io.RTViewWidth(Bounded(t, field(r, "view_width"), "view_width", kMinViewWidth, 999,
                               from ? from->RTViewWidth() : std::max(kMinViewWidth, w / 60.0), lender));
        io.PeakDetectionAlgorithm(Choice(t, field(r, "algorithm"), "algorithm", PeakDetectionString, 0, 3,
                                         from && from->PeakDetectionAlgorithm() >= 0 ? from->PeakDetectionAlgorithm()
                                                                                     : kAlgorithmSorvane));
        // Detection and integration: a column, else the given method's component, else
        // the batch tool's defaults for targeted work (the highest peak of the window
        // that stands out of the noise by three times its level, no smoothing beyond the
        // detection's own).
        io.MinPeakHeightSN(Bounded(t, field(r, "min_sn"), "min_sn", 0, 999, from ? from->MinPeakHeightSN() : kDefaultMinSN, lender));
        io.HeightThreshold(Bounded(t, field(r, "min_height"), "min_height", 0, kMaxThreshold, from ? from->HeightThreshold() : 0.0, lender));
        io.AreaThreshold(Bounded(t, field(r, "min_area"), "min_area", 0, kMaxThreshold, from ? from->AreaThreshold() : 0.0, lender));
        io.peak_det_index(Choice(t, field(r, "selection"), "selection", TranslatePeakDetIndexToString, 0, 2,
                                 from ? from->peak_det_index() : kPeakDetHighest));
        {
            const Field f = field(r, "smoothing");
            // A method's 0 is no smoothing, as 1 (the record's own convention).
            int points = f.text.isEmpty() && from ? int(Bounded(t, f, "smoothing", 0, 15, from->SmoothingPoints(), lender))
                                                  : int(Bounded(t, f, "smoothing", 1, 15, 1));
            if (!f.text.isEmpty() && double(points) != Number(t, f, "smoothing"))
                Fail(t, f, QStringLiteral("smoothing \"%1\" is not a whole number of points").arg(f.text));
            // An even entry is raised to an odd number of points, as the integration page
            // raises what is typed; a method's value is used as it is, as the program uses it.
            if (!f.text.isEmpty() && points % 2 == 0 && points < 15)
                ++points;
            io.SmoothingPoints(std::max(1, points));
        }
        io.SorvaneSNThreshold(Bounded(t, field(r, "sn_threshold"), "sn_threshold", 0, 999,
                                      from ? from->SorvaneSNThreshold() : CComponentIO().SorvaneSNThreshold(), lender));
        io.SorvaneExpectedWidth(Bounded(t, field(r, "expected_width"), "expected_width", 0, 999,
                                        from ? from->SorvaneExpectedWidth() : CComponentIO().SorvaneExpectedWidth(), lender));
        io.SorvaneValley(Flag(t, field(r, "valley"), "valley", from ? from->SorvaneValley() != 0 : false) ? 1 : 0);
        io.response_index(Choice(t, field(r, "response"), "response", TranslateResponseIndexToString, 0, 1,
                                 from ? from->response_index() : kResponseArea));
        // The S/N threshold and the expected width are Sorvane's and Plainpeak's settings,
        // valley detection Sorvane's alone, the least S/N all but Mirren's: under another
        // detector a filled column changes nothing, which is said.
        {
            const int algorithm = io.PeakDetectionAlgorithm();
            const struct {
                const char* column;
                bool read;
            } own[] = {{"sn_threshold", algorithm == kAlgorithmSorvane || algorithm == kAlgorithmPlainpeak},
                       {"expected_width", algorithm == kAlgorithmSorvane || algorithm == kAlgorithmPlainpeak},
                       {"valley", algorithm == kAlgorithmSorvane},
                       // The least S/N is Sorvane's, Kelvo's and Plainpeak's: the detection
                       // page shows it for those only.
                       {"min_sn", algorithm != kAlgorithmMirren}};
            for (const auto& o : own) {
                const Field f = field(r, o.column);
                if (!o.read && !f.text.isEmpty())
                    notices << Where(t.file, f.line, f.column)
                                   + QStringLiteral("%1 does not read %2: it changes nothing for \"%3\"")
                                         .arg(PeakDetectionString(algorithm), QLatin1String(o.column), name.text);
            }
        }

        const Field curve = field(r, "curve");
        io.curve_index(Choice(t, curve, "curve", TranslateCurveIndexToString, 0, 7, from ? from->curve_index() : kCurveLinear));
        io.origin_index(Choice(t, field(r, "origin"), "origin", TranslateOriginIndexToString, 0, 2,
                               from ? from->origin_index() : kOriginIgnore));
        io.weighting_index(Choice(t, field(r, "weighting"), "weighting", TranslateWeightingIndexToString, 0, 4,
                                  from ? from->weighting_index() : kWeightEqual));
        const QString lentUnits = from ? (istd ? from->ISTDUnits() : from->CalibrationUnits()) : QString();
        const QString units = !field(r, "units").text.isEmpty() ? field(r, "units").text
                              : !lentUnits.isEmpty()          ? lentUnits
                                                              : QStringLiteral("ng/mL");
        io.CalibrationUnits(units);
        io.ISTDUnits(units);

        if (istd) {
            const Field amount = field(r, "amount");
            const double a = Number(t, amount, "an internal standard's amount",
                                    from && from->ComponentType() == kComponentISTD ? std::optional<double>(from->ISTDAmount())
                                                                                    : std::nullopt);
            if (a <= 0)
                Fail(t, amount, QStringLiteral("an internal standard's amount must be positive"));
            io.ISTDAmount(a);
            io.UseAsRTReference(1);
            if (!field(r, "istd").text.isEmpty())
                Fail(t, field(r, "istd"), QStringLiteral("an internal standard has no internal standard of its own"));
        } else {
            const Field ref = field(r, "istd");
            io.ISTDReference(ref.text);
            if (!ref.text.isEmpty())
                istdRefs.emplace_back(method.NumComponents(), ref);
        }
        if (const Field ref = field(r, "rt_reference"); !ref.text.isEmpty())
            rtRefs.emplace_back(method.NumComponents(), ref);
        // A fixed calibration: response = slope x amount + intercept, carried by three
        // points on that line in levels of their own.
        const Field slopeField = field(r, "slope"), interceptField = field(r, "intercept");
        const bool fixed = !slopeField.text.isEmpty();
        if (!fixed && !interceptField.text.isEmpty())
            Fail(t, interceptField, QStringLiteral("an intercept needs its slope"));
        if (fixed) {
            const double slope = Number(t, slopeField, "slope");
            const double intercept = Number(t, interceptField, "intercept", 0.0);
            if (!(slope > 0))
                Fail(t, slopeField, QStringLiteral("the slope must be positive"));
            const int c = io.curve_index();
            if (c != kCurveLinear && c != kCurveQuadratic && c != kCurveAverageRF && c != kCurvePointToPoint)
                Fail(t, curve, QStringLiteral("a fixed calibration is a straight line: curve Linear, Quadratic, "
                                              "Average RF or Point-to-Point, not \"%1\"").arg(curve.text));
            if (intercept != 0 && (c == kCurveAverageRF || io.origin_index() == kOriginForce))
                Fail(t, interceptField, QStringLiteral("this curve passes through the origin: the intercept must be 0"));
            // Include fits the origin as one more point, which lies off a line with an
            // intercept: the fit would not be the line given.
            if (intercept != 0 && io.origin_index() == kOriginInclude)
                Fail(t, interceptField, QStringLiteral("origin Include fits the point (0, 0) too, which is not on this "
                                                       "line: the intercept must be 0, or origin Ignore"));
            if (istd)
                Fail(t, slopeField, QStringLiteral("an internal standard has no calibration of its own to fix"));
            for (const LevelColumn& l : levels)
                if (!l.qc && l.column < int(r.size()) && !r[size_t(l.column)].text.isEmpty())
                    Fail(t, r[size_t(l.column)], QStringLiteral("a component with a fixed calibration has no "
                                                                "calibration levels"));
            dorvex::AddFixedCalibration(io, slope, intercept);
        }
        for (const LevelColumn& l : levels) {
            const Field cell = l.column < int(r.size()) ? r[size_t(l.column)] : Field{QString(), r.front().line, l.column + 1};
            if (cell.text.isEmpty())
                continue;
            const double a = Number(t, cell, "a level amount");
            if (a < 0)
                Fail(t, cell, QStringLiteral("a level amount cannot be negative"));
            CLevel level(l.name, a);
            if (l.qc) {
                level.AllowedPercentDiff(15.0);
                io.AddQCLevel(level);
            } else {
                io.AddCalLevel(level);
            }
        }
        method.AddComponent(io);
    }
    TieInternalStandards(t, method, istdRefs, notices);
    TieRetentionTimeReferences(t, method, rtRefs);
    NoteSharedChannels(t, method, notices);
    if (base)
        for (int i = 0; i < base->NumComponents(); ++i) {
            const QString n = base->GetComponent(i)->ComponentName();
            if (!names.count(n.toLower()))
                notices << QStringLiteral("%1: the method's component \"%2\" is not in %3: it is left out")
                               .arg(QDir::toNativeSeparators(baseFile), n, QDir::toNativeSeparators(t.file));
        }
}

// ---------------------------------------------------------------------------------
// Samples

struct SampleLine {
    int order = 0;
    CSeqRow row;
    QString rawPath;  // the raw file found
    QString table;    // the samples file and the raw field, for messages
    Field rawField;
};

std::vector<SampleLine> ReadSamples(const Table& t, const CProcMethod& method, QStringList& notices)
{
    const Columns cols(t);
    cols.Require({QStringLiteral("order"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("raw"),
                  QStringLiteral("folder")});
    if (t.records.size() < 2)
        throw Failure{QStringLiteral("%1: no samples").arg(QDir::toNativeSeparators(t.file))};
    std::set<QString> calLevels, qcLevels;
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* c = method.GetComponent(i);
        for (int l = 0; l < c->NumCalLevels(); ++l)
            calLevels.insert(c->GetCalLevel(l)->LevelName());
        for (int l = 0; l < c->NumQCLevels(); ++l)
            qcLevels.insert(c->GetQCLevel(l)->LevelName());
    }
    const QDir base = QFileInfo(t.file).absoluteDir();
    std::vector<SampleLine> lines;
    std::map<int, int> orders;
    std::map<QString, int> raws;
    const auto field = [&](const Record& r, const char* name) { return cols.Get(r, QLatin1String(name)); };
    for (size_t i = 1; i < t.records.size(); ++i) {
        const Record& r = t.records[i];
        SampleLine s;
        const Field order = field(r, "order");
        const double o = Number(t, order, "order");
        if (o != std::floor(o) || std::fabs(o) > 1e9)
            Fail(t, order, QStringLiteral("order \"%1\" is not a whole number").arg(order.text));
        s.order = int(o);
        if (orders.count(s.order))
            Fail(t, order, QStringLiteral("order %1 is used by line %2 too").arg(s.order).arg(orders[s.order]));
        orders.emplace(s.order, order.line);

        s.row.SampleName(field(r, "name").text);
        const Field type = field(r, "type");
        const int sampleType = Choice(t, type, "sample type", TranslateSampleTypeToString, 0, 7);
        s.row.SampleType(sampleType);
        const Field level = field(r, "level");
        if (sampleType == kSampleQC || sampleType >= kSampleStdNewCalibration) {
            const std::set<QString>& known = sampleType == kSampleQC ? qcLevels : calLevels;
            if (level.text.isEmpty())
                Fail(t, level, sampleType == kSampleQC ? QStringLiteral("a QC needs its QC level")
                                                       : QStringLiteral("a standard needs its calibration level"));
            const QString kind = sampleType == kSampleQC ? QStringLiteral("QC") : QStringLiteral("calibration");
            if (!known.count(level.text))
                Fail(t, level, QStringLiteral("no component has the %1 level \"%2\"").arg(kind, level.text));
            // A target without the sample's level (as one of a fixed calibration, whose
            // levels are its own) gets no result in this sample when the program opens
            // the batch, though the results file lists its peak.
            QStringList lacking;
            for (int c = 0; c < method.NumComponents(); ++c) {
                const CComponentIO* pc = method.GetComponent(c);
                if (pc->ComponentType() == kComponentISTD)
                    continue;
                bool has = false;
                const int n = sampleType == kSampleQC ? pc->NumQCLevels() : pc->NumCalLevels();
                for (int l = 0; l < n && !has; ++l)
                    has = (sampleType == kSampleQC ? pc->GetQCLevel(l) : pc->GetCalLevel(l))->LevelName() == level.text;
                if (!has)
                    lacking << QStringLiteral("\"%1\"").arg(pc->ComponentName());
            }
            if (!lacking.isEmpty())
                notices << Where(t.file, level.line, level.column)
                               + QStringLiteral("\"%1\" gets no result for %2 target%3 without the %4 level \"%5\" "
                                                "(%6%7) when the batch is opened, though the results file lists the peaks")
                                     .arg(field(r, "name").text)
                                     .arg(lacking.size())
                                     .arg(lacking.size() == 1 ? QString() : QStringLiteral("s"))
                                     .arg(kind, level.text, QStringList(lacking.mid(0, 10)).join(QStringLiteral(", ")),
                                          lacking.size() > 10 ? QStringLiteral(" and %1 more").arg(lacking.size() - 10)
                                                              : QString());
        } else if (!level.text.isEmpty()) {
            Fail(t, level, QStringLiteral("a blank or unknown sample has no level"));
        }
        s.row.CalLevel(level.text);

        const Field raw = field(r, "raw");
        RequirePlainName(t, raw, "the raw file name");
        const QString rawName = StripRawExtension(raw.text);
        if (raws.count(rawName.toLower()))
            Fail(t, raw, QStringLiteral("raw file \"%1\" is used by line %2 too (each sample needs a result file of its own)")
                             .arg(raw.text).arg(raws[rawName.toLower()]));
        raws.emplace(rawName.toLower(), raw.line);
        const Field folder = field(r, "folder");
        const QString dir = QDir::cleanPath(base.absoluteFilePath(QDir::fromNativeSeparators(folder.text)));
        s.rawPath = CRawfile::ResolvePath(dir + u'/' + raw.text);
        if (s.rawPath.isEmpty())
            Fail(t, raw, QStringLiteral("raw file \"%1\" is not in %2").arg(raw.text, QDir::toNativeSeparators(dir)));
        s.row.RawFile(rawName);
        s.row.SampleId(rawName);
        s.table = t.file;
        s.rawField = raw;

        const Field dilution = field(r, "dilution");
        const double d = Number(t, dilution, "dilution", 1.0);
        if (d < 0.001 || d > 1000)
            Fail(t, dilution, QStringLiteral("dilution must lie between 0.001 and 1000"));
        s.row.DilutionFactor(d);
        lines.push_back(std::move(s));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const SampleLine& a, const SampleLine& b) { return a.order < b.order; });
    return lines;
}

// The raw file as OUT/<its file name>: the file itself when it is there already, else
// a link to it. False when another file of that name is in the way.
bool PlaceRawFile(const QString& rawPath, const QDir& out, QStringList& created, QString& error)
{
    const QFileInfo src(rawPath);
    const QString target = out.filePath(src.fileName());
    const QFileInfo dst(target);
    if (dst.exists() || dst.isSymLink()) {
        if (dst.canonicalFilePath() == src.canonicalFilePath())
            return true;
        if (dst.isSymLink() && QFile::remove(target)) {
            // A link of an earlier run that points elsewhere: replaced below.
        } else {
            error = QStringLiteral("%1 is in the way of the raw file %2")
                        .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(rawPath));
            return false;
        }
    }
    QFile file(src.absoluteFilePath());
    if (!file.link(target)) {
        error = QStringLiteral("cannot link %1 into %2: %3")
                    .arg(QDir::toNativeSeparators(rawPath), QDir::toNativeSeparators(out.absolutePath()), file.errorString());
        return false;
    }
    created << target;
    return true;
}

bool Save(CBaseIO& file, const QString& path, QString& error)
{
    file.FileName(path);
    file.SetSaveFlag(1);
    const bool ok = file.SaveToDisk();
    file.ClearSaveFlag();
    if (!ok)
        error = file.GetErrorMessage();
    return ok;
}

QString Quote(const QString& s)
{
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && s.trimmed() == s)
        return s;
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + q + u'"';
}

QString Num(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool WriteText(const QString& path, const QString& text, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

QString ResultsText(const std::vector<batchproc::ComponentResult>& results)
{
    QString text;
    QTextStream s(&text);
    s << "sample,component,found,rt_min,start_min,end_min,area,height,signal_to_noise\n";
    for (const batchproc::ComponentResult& r : results) {
        s << Quote(r.sample) << ',' << Quote(r.component) << ',' << (r.found ? '1' : '0');
        if (r.found)
            s << ',' << Num(r.rt) << ',' << Num(r.start) << ',' << Num(r.end) << ',' << Num(r.area) << ','
              << Num(r.height) << ',' << Num(r.signalToNoise);
        else
            s << ",,,,,,";
        s << '\n';
    }
    s.flush();
    return text;
}

}  // namespace

Result MakeBatch(const Request& request)
{
    Result res;
    CProcMethod method;
    CSequence sequence;
    std::vector<SampleLine> samples;
    try {
        Table components, sampleTable;
        QString error;
        if (!ReadTable(request.componentsCsv, components, error) || !ReadTable(request.samplesCsv, sampleTable, error))
            throw Failure{error};
        std::unique_ptr<CProcMethod> base;
        if (!request.methodPmd.isEmpty()) {
            base = std::make_unique<CProcMethod>(request.methodPmd);
            if (base->IsError())
                throw Failure{QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(request.methodPmd),
                                                           base->GetErrorMessage())};
            base->ClearSaveFlag();
            // The method's processing options (the baseline settings among them) too.
            method.SetOptions(base->GetOptions());
        }
        ReadComponents(components, method, base.get(), request.methodPmd, res.notices);
        samples = ReadSamples(sampleTable, method, res.notices);
    } catch (const Failure& f) {
        res.error = f.text;
        return res;
    }
    if (request.name.isEmpty() || request.name.contains(u'/') || request.name.contains(u'\\')) {
        res.error = QStringLiteral("the batch name \"%1\" must be a file name").arg(request.name);
        return res;
    }
    QDir out(request.outFolder);
    const bool madeFolder = !out.exists();
    if (madeFolder && !QDir().mkpath(request.outFolder)) {
        res.error = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(request.outFolder));
        return res;
    }
    out.setPath(QFileInfo(request.outFolder).absoluteFilePath());
    // What the batch writes: the method, the sequence, a result file and a raw file's
    // link per sample.
    QStringList outputs{out.filePath(request.name + QStringLiteral(".PMD")), out.filePath(request.name + QStringLiteral(".SLD"))};
    for (const SampleLine& s : samples)
        outputs << out.filePath(s.row.RawFile() + QStringLiteral(".RST")) << out.filePath(QFileInfo(s.rawPath).fileName());
    // The results file's place is checked before anything is written, so that a batch is
    // not left without the results asked for.
    if (!request.resultsCsv.isEmpty()) {
        const QFileInfo results(request.resultsCsv);
        const QFileInfo folder(results.absolutePath());
        // Nor may it take the place of a file the batch is made from.
        QStringList inputs{request.samplesCsv, request.componentsCsv, request.methodPmd};
        for (const SampleLine& s : samples)
            inputs << s.rawPath;
        // Nor that of a file the batch writes (the method, the sequence, a result file).
        const QString resultsPath = QDir::cleanPath(results.absoluteFilePath());
        const bool isOutput = std::any_of(outputs.begin(), outputs.end(),
                                          [&](const QString& o) { return QDir::cleanPath(o) == resultsPath; });
        const bool isInput = results.exists() && std::any_of(inputs.begin(), inputs.end(), [&](const QString& i) {
                                 return !i.isEmpty() && QFileInfo(i).canonicalFilePath() == results.canonicalFilePath();
                             });
        if (isOutput || isInput) {
            res.error = QStringLiteral("%1: the results file would overwrite %2 of the batch")
                            .arg(QDir::toNativeSeparators(request.resultsCsv),
                                 isOutput ? QStringLiteral("a file") : QStringLiteral("an input"));
            if (madeFolder)
                QDir().rmdir(request.outFolder);
            return res;
        }
        if (results.isDir() || !folder.isDir() || !folder.isWritable()) {
            res.error = QStringLiteral("%1: the results file cannot be written there (%2)")
                            .arg(QDir::toNativeSeparators(request.resultsCsv),
                                 results.isDir()  ? QStringLiteral("it is a folder")
                                 : folder.isDir() ? QStringLiteral("the folder is not writable")
                                                  : QStringLiteral("no such folder"));
            if (madeFolder)
                QDir().rmdir(request.outFolder);
            return res;
        }
    }

    if (request.beforeWriting) {
        if (!request.resultsCsv.isEmpty())
            outputs << QFileInfo(request.resultsCsv).absoluteFilePath();
        if (!request.beforeWriting(outputs, &res.error)) {
            if (madeFolder)
                QDir().rmdir(request.outFolder);
            return res;
        }
    }

    QStringList links;
    const auto undo = [&] {
        for (const QString& l : links)
            QFile::remove(l);
        if (madeFolder)
            QDir().rmdir(out.absolutePath());  // only when empty
    };
    method.GetOptions().BracketMode(kBracketMode);
    sequence.GetOptions().BracketMode(kBracketMode);
    int index = 0;
    for (SampleLine& s : samples) {
        if (!PlaceRawFile(s.rawPath, out, links, res.error)) {
            undo();
            return res;
        }
        s.row.RowNumber(index);
        s.row.SampleIndex(index);
        s.row.Path(out.absolutePath());
        s.row.Vial(QString::number(index + 1));
        sequence.Add(s.row);
        ++index;
    }
    batchproc::Options processing;
    processing.threads = request.threads;
    processing.cancel = request.cancel;
    processing.progress = request.progress;
    processing.writing = request.writing;
    const batchproc::Outcome processed = batchproc::ProcessBatch(method, sequence, processing);
    if (!processed.ok) {
        // The result files written so far stay whole beside their raw files' links.
        if (processed.files.isEmpty())
            undo();
        else
            res.files << links << processed.files;
        res.error = processed.cancelled
                        ? QStringLiteral("%1; %2 result files were written, no sequence").arg(processed.error).arg(processed.files.size())
                        : processed.error;
        // A raw file that cannot be read is named by its sample line and its own path, with
        // the reader's reason (the engine names the link in the output folder).
        for (const SampleLine& s : samples) {
            const QString linked = QDir::toNativeSeparators(out.filePath(QFileInfo(s.rawPath).fileName()));
            if (processed.cancelled || !processed.error.endsWith(linked + QStringLiteral(" cannot be read")))
                continue;
            const CRawfile raw(s.rawPath);
            res.error = Where(s.table, s.rawField.line, s.rawField.column)
                        + (raw.IsError() && !raw.GetErrorMessage().isEmpty()
                               ? raw.GetErrorMessage()
                               : QStringLiteral("raw file %1 cannot be read").arg(QDir::toNativeSeparators(s.rawPath)));
            break;
        }
        return res;
    }
    res.files << links << processed.files;
    const QString pmd = out.filePath(request.name + QStringLiteral(".PMD"));
    const QString sld = out.filePath(request.name + QStringLiteral(".SLD"));
    if (!Save(method, pmd, res.error) || !Save(sequence, sld, res.error))
        return res;
    res.files << pmd << sld;
    if (!request.resultsCsv.isEmpty()) {
        if (!WriteText(request.resultsCsv, ResultsText(processed.results), &res.error))
            return res;
        res.files << request.resultsCsv;
    }
    res.sequencePath = sld;
    res.ok = true;
    return res;
}

namespace {

// The precursor of an SRM component: the number of its "SRM <m/z>" filter (as this tool
// writes it), else the filter's MS2 precursor.
double SrmPrecursor(const CComponentIO& c)
{
    double mz = 0.0;
    return mvraw::SrmPrecursorOf(c.ScanFilter(), mz) ? mz : 0.0;
}

}  // namespace

bool ExportCsv(const CProcMethod& method, const CSequence& sequence, const QString& samplesCsv,
               const QString& componentsCsv, QString* error)
{
    // Level columns: every level name of every component, calibration levels first (a
    // fixed calibration's points are its slope and intercept instead).
    QStringList cal, qc;
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* c = method.GetComponent(i);
        const int levels = dorvex::FixedCalibration(*c) ? 0 : c->NumCalLevels();
        for (int l = 0; l < levels; ++l)
            if (!cal.contains(c->GetCalLevel(l)->LevelName()))
                cal << c->GetCalLevel(l)->LevelName();
        for (int l = 0; l < c->NumQCLevels(); ++l)
            if (!qc.contains(c->GetQCLevel(l)->LevelName()))
                qc << c->GetQCLevel(l)->LevelName();
    }
    QString text;
    QTextStream s(&text);
    s << "name,kind,istd,rt_reference,detector,trace,mz,product,tolerance,unit,rt,window,view_width,algorithm,"
         "smoothing,sn_threshold,"
         "expected_width,valley,selection,response,min_sn,min_height,min_area,curve,origin,weighting,units,amount,"
         "slope,intercept";
    for (const QString& l : cal)
        s << ',' << Quote(QStringLiteral("cal:") + l);
    for (const QString& l : qc)
        s << ',' << Quote(QStringLiteral("qc:") + l);
    s << '\n';
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* c = method.GetComponent(i);
        const bool istd = c->ComponentType() == kComponentISTD;
        const double precursor = SrmPrecursor(*c);
        const std::optional<dorvex::FixedLine> fixed = dorvex::FixedCalibration(*c);
        const bool srm = precursor > 0 && c->ChroTraceTypes() == kTraceMassRange;
        QString mz, product;
        if (c->NumMassRanges() > 0) {
            const CMassRange& r = (*c)[0];
            if (srm) {
                mz = Num(precursor);
                product = Num(r.Low());
            } else {
                mz = r.IsSingleMass() ? Num(r.Low()) : Num(r.Low()) + u'-' + Num(r.High());
            }
        }
        s << Quote(c->ComponentName()) << ',' << (istd ? "ISTD" : "Target") << ',' << Quote(c->ISTDReference()) << ','
          << (c->AdjustUsingRTReference() ? Quote(c->RTReference()) : QString()) << ','
          << TranslateDeviceTypeToString(c->DetectorType()) << ','
          << (srm ? QStringLiteral("SRM") : TranslateTraceTypeToString(c->ChroTraceTypes())) << ',' << mz << ','
          << product << ',' << Num(c->MassTolerance()) << ','
          << (c->ToleranceUnit() == kTolerancePPM ? "PPM" : "MMU") << ',' << Num(c->ExpectedRT()) << ','
          << Num(c->RTWindow()) << ',' << Num(c->RTViewWidth()) << ',' << PeakDetectionString(c->PeakDetectionAlgorithm()) << ','
          << c->SmoothingPoints() << ',' << Num(c->SorvaneSNThreshold()) << ',' << Num(c->SorvaneExpectedWidth())
          << ',' << (c->SorvaneValley() ? "yes" : "no") << ',' << TranslatePeakDetIndexToString(c->peak_det_index())
          << ',' << TranslateResponseIndexToString(c->response_index()) << ',' << Num(c->MinPeakHeightSN()) << ','
          << Num(c->HeightThreshold()) << ',' << Num(c->AreaThreshold()) << ','
          << TranslateCurveIndexToString(c->curve_index()) << ',' << TranslateOriginIndexToString(c->origin_index())
          << ',' << TranslateWeightingIndexToString(c->weighting_index()) << ','
          << Quote(istd ? c->ISTDUnits() : c->CalibrationUnits()) << ',' << (istd ? Num(c->ISTDAmount()) : QString())
          << ',' << (fixed ? Num(fixed->slope) : QString()) << ',' << (fixed ? Num(fixed->intercept) : QString());
        for (const QString& l : cal) {
            s << ',';
            for (int k = 0; k < (fixed ? 0 : c->NumCalLevels()); ++k)
                if (c->GetCalLevel(k)->LevelName() == l)
                    s << Num(c->GetCalLevel(k)->BaseAmount());
        }
        for (const QString& l : qc) {
            s << ',';
            for (int k = 0; k < c->NumQCLevels(); ++k)
                if (c->GetQCLevel(k)->LevelName() == l)
                    s << Num(c->GetQCLevel(k)->BaseAmount());
        }
        s << '\n';
    }
    s.flush();
    if (!WriteText(componentsCsv, text, error))
        return false;

    text.clear();
    s << "order,name,type,level,raw,folder,dilution\n";
    for (int i = 0; i < sequence.Rows(); ++i) {
        const CSeqRow* r = sequence.SeqRow(i);
        s << i + 1 << ',' << Quote(r->SampleName()) << ',' << TranslateSampleTypeToString(r->SampleType()) << ','
          << Quote(r->CalLevel()) << ',' << Quote(r->RawFile()) << ',' << Quote(QDir::fromNativeSeparators(r->Path()))
          << ',' << Num(r->DilutionFactor()) << '\n';
    }
    s.flush();
    return WriteText(samplesCsv, text, error);
}

}  // namespace makebatch
