/*
 * Holds one document, made of rows, components and four blocks of settings, and turns it into CBOR
 * and back. The rows and components are owned through unique_ptr and handed out as raw pointers,
 * which hold until that object is deleted or the lists are replaced. There are two encoders, one
 * building a whole map and one streaming piece by piece, and they must keep the same fields in the
 * same order. Reading fills local objects first and changes the document only when everything was
 * accepted.
 */
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/Reorder.h"

#include "suite/dorvex/Serial.h"
#include "platform/OrderedAhead.h"

#include <QThread>

#include <algorithm>

using dorvex::io::CborIn;

// Needs a local map named m where it is used.
#define PUT(key, value) m.insert(QStringLiteral(key), value)

CTalloFile::CTalloFile(const CTalloFile& o) : CBaseIO(o)
{
    CopyFrom(o);
}

CTalloFile& CTalloFile::operator=(const CTalloFile& o)
{
    // CopyFrom clears the lists before it reads the other's, so assigning a file to itself without
    // this test would empty it.
    if (this != &o) {
        CBaseIO::operator=(o);
        CopyFrom(o);
    }
    return *this;
}

CTalloFile::~CTalloFile()
{
    // Called in the destructor's body, while the rows and components still exist; they are
    // destroyed only after it returns.
    WriteIfFlagged();
}

void CTalloFile::CopyFrom(const CTalloFile& o)
{
    // A deep copy: each row and component is cloned, so the two files share none, and pointers
    // into this file's former lists dangle afterwards.
    m_rows.clear();
    for (const auto& r : o.m_rows)
        m_rows.push_back(std::make_unique<CSeqRow>(*r));
    m_components.clear();
    for (const auto& c : o.m_components)
        m_components.push_back(std::make_unique<CTalloComponent>(*c));
    m_options = o.m_options;
    m_peakOptions = o.m_peakOptions;
    m_resultColumns = o.m_resultColumns;
    m_info = o.m_info;
}

void CTalloFile::TakeContentOf(CTalloFile& o)
{
    // Without this test the clearing below would throw away the file's own content.
    if (&o == this)
        return;
    // The objects change owner but not address, so pointers to the other file's rows and
    // components stay good and now belong to this file. The settings are copied, and the CBaseIO
    // part of both is left as it was.
    m_rows = std::move(o.m_rows);
    m_components = std::move(o.m_components);
    o.m_rows.clear();
    o.m_components.clear();
    m_options = o.m_options;
    m_peakOptions = o.m_peakOptions;
    m_resultColumns = o.m_resultColumns;
    m_info = o.m_info;
}

bool CTalloFile::operator==(const CTalloFile& o) const
{
    // Equality is that of the six encoded fields; CBaseIO state outside them does not count. Both
    // documents are encoded in full for each comparison, which is costly for a large one.
    return ToCbor() == o.ToCbor();
}

CSeqRow* CTalloFile::AddSeqRow(const CSeqRow& row)
{
    m_rows.push_back(std::make_unique<CSeqRow>(row));
    // Stays valid while further rows are added: a growing vector moves the unique_ptrs, not the
    // rows.
    return m_rows.back().get();
}


bool CTalloFile::ReorderSeqRows(const std::vector<int>& order)
{
    return dorvex::detail::ApplyOrder(m_rows, order);
}

bool CTalloFile::DelSeqRow(int i)
{
    if (i < 0 || i >= NumSeqRows())
        return false;
    // Frees the row, and every later row's index drops by one.
    m_rows.erase(m_rows.begin() + i);
    return true;
}

POSITION CTalloFile::GetStartComponentPos() const
{
    // A POSITION is a component's index plus one, dressed as a pointer, so that the first
    // component differs from null, which means the end.
    return m_components.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CTalloComponent* CTalloFile::GetNextComponent(POSITION& pos) const
{
    // With three components, position 1 returns the first and moves to 2, and position 3 returns
    // the last and sets null. Since it is only an index, deleting the component just returned
    // makes the walk skip the one after it.
    const uintptr_t n = reinterpret_cast<uintptr_t>(pos);
    if (n == 0 || n > m_components.size()) {
        pos = nullptr;
        return nullptr;
    }
    CTalloComponent* c = m_components[n - 1].get();
    pos = n < m_components.size() ? reinterpret_cast<POSITION>(n + 1) : nullptr;
    return c;
}

CTalloComponent* CTalloFile::GetComponent(const QString& name) const
{
    // Names must match exactly, case included, unlike level names; the first match wins.
    for (const auto& c : m_components)
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

bool CTalloFile::DeleteComponent(const QString& name)
{
    for (auto it = m_components.begin(); it != m_components.end(); ++it)
        if ((*it)->Name() == name) {
            // The erase invalidates the iterator, so the loop must be left at once.
            m_components.erase(it);
            return true;
        }
    return false;
}

CTalloComponent* CTalloFile::AddOrReplaceComponent(const CComponentIO* settings)
{
    if (!settings)
        return nullptr;
    if (CTalloComponent* c = GetComponent(settings->ComponentName())) {
        // The existing component keeps its place and address; only its method settings are handed
        // over, whereas the other overload assigns the whole component.
        c->SetMethodSettings(*settings);
        return c;
    }
    m_components.push_back(std::make_unique<CTalloComponent>(*settings));
    return m_components.back().get();
}

CTalloComponent* CTalloFile::AddOrReplaceComponent(const CTalloComponent* component)
{
    if (!component)
        return nullptr;
    if (CTalloComponent* c = GetComponent(component->Name())) {
        // The caller may pass a pointer to this file's own component, which then needs no
        // assignment.
        if (c != component)
            *c = *component;
        return c;
    }
    m_components.push_back(std::make_unique<CTalloComponent>(*component));
    return m_components.back().get();
}

int CompareLevelNames(const QString& a, const QString& b)
{
    // Digit runs compare by value and other characters by folded case, so "Cal 2" comes before
    // "Cal 10".
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Compare the digit runs as numbers: strip leading zeros, then length, then text.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == QLatin1Char('0')) ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0')) ++sj;
            // At least one digit survives the stripping, so "000" counts as "0". With no leading
            // zeros the longer run is the larger number, and as nothing is converted to an
            // integer, a run of any length cannot overflow.
            const qsizetype li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            const int c = QStringView(a).mid(si, li).compare(QStringView(b).mid(sj, lj));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name ran out while all before it was equal: the shorter comes first, as "Cal" before
    // "Cal 1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return a.compare(b);  // equal ignoring case and zeros: a stable, case-sensitive tie-break
}

namespace {
QStringList SortedUnique(const QStringList& names)
{
    // The first spelling met is kept: "Low" then "LOW" gives "Low". Zeros do count here, so "L1"
    // and "L01" both stay, although the sort treats their numbers as equal.
    QStringList out;
    for (const QString& n : names) {
        if (n.isEmpty()) continue;
        bool seen = false;
        for (const QString& o : out)
            if (o.compare(n, Qt::CaseInsensitive) == 0) { seen = true; break; }
        if (!seen) out.append(n);
    }
    std::stable_sort(out.begin(), out.end(), [](const QString& x, const QString& y) { return CompareLevelNames(x, y) < 0; });
    return out;
}
}  // namespace

QStringList CTalloFile::GetSortedUniqueCalLevels() const
{
    QStringList names;
    for (const auto& c : m_components)
        for (int i = 0; i < c->MethodSettings().NumCalLevels(); ++i)
            // The points of a fixed calibration are no level a standard can be of.
            if (!dorvex::IsFixedCalibrationLevel(*c->MethodSettings().GetCalLevel(i)))
                names.append(c->MethodSettings().GetCalLevel(i)->LevelName());
    return SortedUnique(names);
}

QStringList CTalloFile::GetSortedUniqueQcLevels() const
{
    QStringList names;
    for (const auto& c : m_components)
        for (int i = 0; i < c->MethodSettings().NumQCLevels(); ++i)
            names.append(c->MethodSettings().GetQCLevel(i)->LevelName());
    return SortedUnique(names);
}

QCborMap CTalloFile::ToCbor() const
{
    QCborMap m;
    QCborArray rows;
    for (const auto& r : m_rows)
        rows.append(r->ToCbor());
    PUT("rows", rows);
    QCborArray comps;
    for (const auto& c : m_components)
        comps.append(c->ToCbor());
    PUT("components", comps);
    PUT("options", m_options.ToCbor());
    PUT("peakOptions", m_peakOptions.ToCbor());
    PUT("resultColumns", m_resultColumns.ToCbor());
    PUT("info", m_info.ToCbor());
    return m;
}

// The counts go out ahead of the content, so the 6 must equal the number of key and value pairs
// written below. A new field has to be added to both encoders and to that count.
void CTalloFile::ToCbor(dorvex::io::StreamedFile& out, const QString& path) const
{
    // The fields of ToCbor(), in its order.
    out.BeginMap(6);
    out.Key("rows");
    out.BeginArray(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        out.Value(m_rows[i]->ToCbor(), QStringLiteral("%1.rows[%2]").arg(path).arg(i));
    out.EndArray();
    out.Key("components");
    out.BeginArray(qsizetype(m_components.size()));
    {
        // Each component (with a row a sample) is put together, checked and encoded on
        // every core, at most two a core ahead of the one being written, and written in
        // order.
        struct Piece {
            QByteArray bytes;
            // Empty when the component's numbers are all finite.
            QString refused;
        };
        const int n = int(m_components.size());
        const QCborValue::EncodingOptions options = out.Options();
        // The function runs on other threads and reads m_components and path by reference, so the
        // document must not be changed until the last piece has been taken.
        platform::OrderedAhead<Piece> ahead(n, 2 * std::max(1, QThread::idealThreadCount()), [&](int i) {
            auto piece = std::make_unique<Piece>();
            bool finite = true;
            piece->bytes = m_components[size_t(i)]->Encoded(options, finite);
            // Only a component that holds a refused number is taken apart for its path.
            if (!finite)
                piece->refused = dorvex::io::NonFiniteNumberIn(m_components[size_t(i)]->ToCbor(),
                                                              QStringLiteral("%1.components[%2]").arg(path).arg(i));
            return piece;
        });
        for (int i = 0; i < n; ++i) {
            // Taking the pieces by index keeps the file's order however the threads finish, and
            // makes the refused number reported the first one in the document.
            const std::unique_ptr<Piece> piece = ahead.Take(i);
            out.Encoded(piece->bytes, piece->refused);
        }
    }
    out.EndArray();
    out.Key("options");
    out.Value(m_options.ToCbor(), path + QStringLiteral(".options"));
    out.Key("peakOptions");
    out.Value(m_peakOptions.ToCbor(), path + QStringLiteral(".peakOptions"));
    out.Key("resultColumns");
    out.Value(m_resultColumns.ToCbor(), path + QStringLiteral(".resultColumns"));
    out.Key("info");
    out.Value(m_info.ToCbor(), path + QStringLiteral(".info"));
    out.EndMap();
}

bool CTalloFile::FromCbor(CborIn& in)
{
    // Everything is read into locals, so a document that fails halfway leaves the members
    // untouched.
    std::vector<std::unique_ptr<CSeqRow>> rows;
    for (CborIn& r : in.maps("rows")) {
        auto row = std::make_unique<CSeqRow>();
        if (!row->FromCbor(r)) break;
        rows.push_back(std::move(row));
    }
    // A component at a time: in a large document each is a piece of its own (Serial.h).
    std::vector<std::unique_ptr<CTalloComponent>> comps;
    in.each("components", [&comps](CborIn& c) {
        auto comp = std::make_unique<CTalloComponent>();
        if (!comp->FromCbor(c))
            return false;
        comps.push_back(std::move(comp));
        return true;
    });
    COptions options;
    CPeakOptions peakOptions;
    CResultColumns columns;
    CTalloInfo info;
    CborIn o = in.map("options");
    options.FromCbor(o);
    CborIn po = in.map("peakOptions");
    peakOptions.FromCbor(po);
    CborIn rc = in.map("resultColumns");
    columns.FromCbor(rc);
    CborIn ti = in.map("info");
    info.FromCbor(ti);
    // The one check for all the reads above, whose own results are not looked at for the four
    // settings blocks; it must come before the first member is assigned.
    if (!in.ok())
        return false;
    // The former rows and components are destroyed here, and pointers handed out earlier dangle.
    m_rows = std::move(rows);
    m_components = std::move(comps);
    m_options = options;
    m_peakOptions = peakOptions;
    m_resultColumns = columns;
    m_info = info;
    return true;
}

QByteArray CTalloFile::Encode() const
{
    return dorvex::io::EncodeFile(FormatName(), kFormatVersion, ToCbor(), dorvex::io::CompactNumbers());
}

bool CTalloFile::Decode(const QByteArray& bytes, QString& error, int& code)
{
    // Decoded into a separate file, so on failure this one keeps its content and only error and
    // code tell what happened.
    CTalloFile tmp;
    if (!dorvex::io::DecodeRecord(bytes, FormatName(), kFormatVersion, error, code,
                                  [&tmp](CborIn& in) { tmp.FromCbor(in); }))
        return false;
    TakeContentOf(tmp);
    return true;
}
