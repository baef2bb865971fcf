/*
 * Holds one sample's results in memory and turns them into a versioned CBOR record and back.
 * Per-component data sits in a list of entries addressed by name: look-ups go through FindEntry,
 * and the Add calls that take a name create a missing entry through EntryFor. The name-less calls
 * depend on order instead: AddOrReplacePeak moves the current entry, and the find candidates and
 * qualifier ions that follow attach to it. Decode parses into local values and replaces the
 * members only once parsing has succeeded, so a failed Decode leaves them as they were.
 */
#include "suite/dorvex/RsltFile.h"

#include "suite/dorvex/Serial.h"

#include <QFileInfo>

using dorvex::io::CborIn;

#define PUT(key, value) m.insert(QStringLiteral(key), value)

CRsltFile::CRsltFile(const QString& path, int bRead)
{
    if (bRead) {
        ReadFrom(path);
    } else {
        m_strFileName = path;
        m_bNotFound = !QFileInfo::exists(path);
    }
}

// known and knownRecords are borrowed for the length of ReadFrom only; Decode passes them on to
// the method's FromCbor. The pointers are cleared afterwards so that neither this object nor a
// copy of it keeps the address of something the caller may destroy.
CRsltFile::CRsltFile(const QString& path, const CProcMethod& known, const QCborArray& knownRecords)
    : m_pKnown(&known), m_pKnownRecords(&knownRecords)
{
    ReadFrom(path);
    m_pKnown = nullptr;
    m_pKnownRecords = nullptr;
}

// The call stands in this destructor because by the time a base class destructor runs, the members
// are gone and the Encode override can no longer be reached.
CRsltFile::~CRsltFile()
{
    WriteIfFlagged();
}

// Compares stored content only. The current entry, the name index and what was noted while reading
// (m_methodRecords, m_sameAsKnown) are left out, so a file that was read can equal one built in
// memory. The order of the entries counts.
bool CRsltFile::operator==(const CRsltFile& o) const
{
    return m_bQuantitation == o.m_bQuantitation && m_row == o.m_row && m_strBarcode == o.m_strBarcode
           && m_nBarcodeStatus == o.m_nBarcodeStatus && m_nProcessingError == o.m_nProcessingError
           && m_method == o.m_method && m_rawInfo == o.m_rawInfo && m_entries == o.m_entries;
}

void CRsltFile::SetProcMethod(const CProcMethod& m)
{
    // Read before the assignment and put back after it, so the embedded method keeps its own file
    // name whatever name m carries.
    const QString name = m_method.FileName();
    m_method = m;
    m_method.ClearSaveFlag();  // the method is part of this file, never written on its own
    m_method.FileName(name);
}

// The index counts as current when it has as many names as there are entries. With entries A, B, A
// it can only reach 2 of 3, so it is dropped and each look-up walks the list. The pointer returned
// can go stale when an entry is added, because the vector may reallocate.
CRsltFile::Entry* CRsltFile::FindEntry(const QString& name)
{
    if (m_index.size() != qsizetype(m_entries.size())) {
        // The first entry of a name is the one found, as by a search in order.
        m_index.clear();
        m_index.reserve(qsizetype(m_entries.size()));
        for (size_t i = m_entries.size(); i-- > 0;)
            m_index.insert(m_entries[i].name, int(i));
        if (m_index.size() != qsizetype(m_entries.size())) {
            // Two entries of one name: searched in order, as always.
            m_index.clear();
            for (Entry& e : m_entries)
                if (e.name == name)
                    return &e;
            return nullptr;
        }
    }
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_entries[size_t(*it)];
}

CRsltFile::Entry& CRsltFile::EntryFor(const QString& name)
{
    if (Entry* e = FindEntry(name))
        return *e;
    const bool bIndexed = m_index.size() == qsizetype(m_entries.size());
    m_entries.push_back(Entry{name, {}, {}, {}});
    if (bIndexed)
        m_index.insert(name, int(m_entries.size() - 1));
    return m_entries.back();
}

CPeak* CRsltFile::GetPeak(const QString& component)
{
    Entry* e = FindEntry(component);
    return (e && e->peak) ? &*e->peak : nullptr;
}

CFindCandidate* CRsltFile::GetFindCandidate(const QString& component, int index)
{
    Entry* e = FindEntry(component);
    if (!e || index < 0 || index >= kNumFindCandidates || !e->candidates[size_t(index)])
        return nullptr;
    return &*e->candidates[size_t(index)];
}

CQualifierIon* CRsltFile::GetQualifierIon(const QString& component, int index)
{
    Entry* e = FindEntry(component);
    if (!e || index < 0 || index >= kNumQualifierIons || !e->ions[size_t(index)])
        return nullptr;
    return &*e->ions[size_t(index)];
}

QString CRsltFile::ComponentEntryName(int i) const
{
    return (i >= 0 && i < NumComponentEntries()) ? m_entries[size_t(i)].name : QString();
}

// Entries keep their names, find candidates and qualifier ions; just the peaks go. With the
// current entry back at -1, the next peak without a key name is matched to the method's component
// 0 again, and name-less candidates and ions are ignored until a current entry is set.
void CRsltFile::DeletePeakArray(int)
{
    for (Entry& e : m_entries)
        e.peak.reset();
    m_nCurrent = -1;
}

void CRsltFile::DeleteAllFindCandidatesArrays()
{
    for (Entry& e : m_entries)
        for (auto& c : e.candidates) c.reset();
}

void CRsltFile::DeleteAllQualifierIonsArrays()
{
    for (Entry& e : m_entries)
        for (auto& q : e.ions) q.reset();
}

void CRsltFile::SetCurrentComponent(const QString& component)
{
    // Makes sure the entry exists, so that the search below finds it and m_nCurrent is a valid
    // position for the callers that index with it.
    EntryFor(component);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == component)
            m_nCurrent = int(i);
}

void CRsltFile::AddOrReplacePeak(const QString& component, const CPeak& peak)
{
    SetCurrentComponent(component);
    m_entries[size_t(m_nCurrent)].peak = peak;
}

void CRsltFile::AddOrReplacePeak(int, const CPeak* peak)
{
    if (!peak)
        return;
    QString name = peak->KeyName();
    if (name.isEmpty()) {
        // Without a key name the peaks come in method order: the next one belongs to
        // the method's component after the current entry.
        const int next = m_nCurrent + 1;
        // In an empty file next is 0 for the first peak and 1 for the second. Where the method has
        // no component at that position, the entry is named by its place counted from 1, so next =
        // 4 gives "#5".
        if (const CComponentIO* c = m_method.GetComponent(next))
            name = c->ComponentName();
        else
            name = QStringLiteral("#%1").arg(next + 1);
    }
    AddOrReplacePeak(name, *peak);
}

void CRsltFile::AddFindCandidate(const QString& component, int index, const CFindCandidate& c)
{
    // Checked before EntryFor, so an index out of range does not leave an empty entry behind.
    // Unlike the named AddOrReplacePeak, this call does not move the current entry.
    if (index < 0 || index >= kNumFindCandidates)
        return;
    EntryFor(component).candidates[size_t(index)] = c;
}

void CRsltFile::AddFindCandidate(int index, const CFindCandidate* c)
{
    if (!c || m_nCurrent < 0 || index < 0 || index >= kNumFindCandidates)
        return;
    m_entries[size_t(m_nCurrent)].candidates[size_t(index)] = *c;
}

void CRsltFile::AddQualifierIon(const QString& component, int index, const CQualifierIon& q)
{
    if (index < 0 || index >= kNumQualifierIons)
        return;
    EntryFor(component).ions[size_t(index)] = q;
}

void CRsltFile::AddQualifierIon(int index, const CQualifierIon* q)
{
    if (!q || m_nCurrent < 0 || index < 0 || index >= kNumQualifierIons)
        return;
    m_entries[size_t(m_nCurrent)].ions[size_t(index)] = *q;
}

QByteArray CRsltFile::Encode() const
{
    QCborMap m;
    PUT("quantitation", m_bQuantitation);
    PUT("row", m_row.ToCbor());
    PUT("barcode", m_strBarcode);
    PUT("barcodeStatus", m_nBarcodeStatus);
    PUT("processingError", m_nProcessingError);
    PUT("method", m_method.ToCbor());
    PUT("rawInfo", m_rawInfo.ToCbor());
    QCborArray entries;
    for (const Entry& e : m_entries) {
        QCborMap em;
        em.insert(QStringLiteral("name"), e.name);
        em.insert(QStringLiteral("peak"), e.peak ? QCborValue(e.peak->ToCbor()) : QCborValue(nullptr));
        QCborArray c, q;
        // An empty slot is written as null rather than left out: the position in the array is the
        // candidate's or ion's index, and Decode rejects arrays of another length.
        for (const auto& x : e.candidates) c.append(x ? QCborValue(x->ToCbor()) : QCborValue(nullptr));
        for (const auto& x : e.ions) q.append(x ? QCborValue(x->ToCbor()) : QCborValue(nullptr));
        em.insert(QStringLiteral("candidates"), c);
        em.insert(QStringLiteral("ions"), q);
        entries.append(em);
    }
    PUT("components", entries);
    // Numbers in their shortest exact form: the method's copy is most of the file, and
    // most of its numbers are 0 or small whole numbers.
    return dorvex::io::EncodeFile(FormatName(), kFormatVersion, m, dorvex::io::CompactNumbers());
}

bool CRsltFile::Decode(const QByteArray& bytes, QString& error, int& code)
{
    int quant = 0, status = 0, perr = 0;
    CSeqRow row;
    QString barcode;
    CProcMethod method;
    CRawfileInfo info;
    std::vector<Entry> entries;
    QCborArray records;
    std::vector<char> sameAsKnown;
    auto read = [&](CborIn& in) {
        quant = in.i("quantitation");
        CborIn r = in.map("row");
        row.FromCbor(r);
        barcode = in.s("barcode");
        status = in.i("barcodeStatus");
        perr = in.i("processingError");
        CborIn mi = in.map("method");
        method.FromCbor(mi, m_pKnown, m_pKnownRecords, &sameAsKnown);
        records = mi.raw().value(QStringLiteral("components")).toArray();
        CborIn ri = in.map("rawInfo");
        if (in.ok()) {
            QString e;
            if (!info.FromCbor(ri.raw(), &e))
                in.fail(QStringLiteral("field \"rawInfo\": %1").arg(e));
        }
        for (CborIn& ei : in.maps("components")) {
            Entry e;
            e.name = ei.s("name");
            // Null means that no peak was stored. A missing key yields an undefined value, which
            // is neither a map nor null, and so fails like a value of a wrong type.
            const QCborValue pv = ei.raw().value(QStringLiteral("peak"));
            if (ei.ok() && pv.isMap()) {
                CborIn p = ei.sub(pv.toMap(), ei.path("peak"));
                CPeak pk;
                if (pk.FromCbor(p)) e.peak = pk;
            } else if (ei.ok() && !pv.isNull()) {
                ei.fail(QStringLiteral("field \"%1\" is not a record").arg(ei.path("peak")));
            }
            const QCborArray c = ei.arr("candidates");
            const QCborArray q = ei.arr("ions");
            if (ei.ok() && (c.size() != kNumFindCandidates || q.size() != kNumQualifierIons))
                ei.fail(QStringLiteral("field \"%1\" has the wrong number of entries").arg(ei.path("candidates")));
            for (int k = 0; ei.ok() && k < kNumFindCandidates; ++k) {
                if (c.at(k).isNull()) continue;
                if (!c.at(k).isMap()) { ei.fail(QStringLiteral("field \"%1[%2]\" is not a record").arg(ei.path("candidates")).arg(k)); break; }
                CborIn x = ei.sub(c.at(k).toMap(), QStringLiteral("%1[%2]").arg(ei.path("candidates")).arg(k));
                CFindCandidate fc;
                if (fc.FromCbor(x)) e.candidates[size_t(k)] = fc;
            }
            for (int k = 0; ei.ok() && k < kNumQualifierIons; ++k) {
                if (q.at(k).isNull()) continue;
                if (!q.at(k).isMap()) { ei.fail(QStringLiteral("field \"%1[%2]\" is not a record").arg(ei.path("ions")).arg(k)); break; }
                CborIn x = ei.sub(q.at(k).toMap(), QStringLiteral("%1[%2]").arg(ei.path("ions")).arg(k));
                CQualifierIon qi;
                if (qi.FromCbor(x)) e.ions[size_t(k)] = qi;
            }
            if (!ei.ok()) break;
            entries.push_back(e);
        }
    };
    int version = 0;
    if (!dorvex::io::DecodeRecord(bytes, FormatName(), kFormatVersion, error, code, version, read))
        return false;
    if (version < 2) {
        // Areas of version 1 are signal x minutes.
        constexpr double kSeconds = 60.0;
        // An old area of 2.5 becomes 150. Responses are scaled only where they are areas: a height
        // has no time in it and stays as read. A component the method does not know is treated as
        // responding by area.
        for (Entry& e : entries) {
            const CComponentIO* c = method.GetComponent(e.name);
            const bool areaResponse = !c || c->response_index() != kResponseHeight;
            if (e.peak) {
                e.peak->Area(e.peak->Area() * kSeconds);
                e.peak->ISTDArea(e.peak->ISTDArea() * kSeconds);
                if (areaResponse) {
                    e.peak->Response(e.peak->Response() * kSeconds);
                    e.peak->ISTDResponse(e.peak->ISTDResponse() * kSeconds);
                }
            }
            for (auto& fc : e.candidates)
                if (fc)
                    fc->m_dArea *= kSeconds;
            for (auto& q : e.ions)
                if (q)
                    q->Area(q->Area() * kSeconds);
        }
    }
    m_bQuantitation = quant;
    m_row = row;
    m_strBarcode = barcode;
    m_nBarcodeStatus = status;
    m_nProcessingError = perr;
    m_method.TakeContentOf(method);
    m_method.ClearSaveFlag();  // the method is part of this file, never written on its own
    m_methodRecords = records;
    m_sameAsKnown = std::move(sameAsKnown);
    m_rawInfo = info;
    m_entries = std::move(entries);
    // The current entry and the index both refer to positions in the old list. The index has to be
    // cleared explicitly, because FindEntry compares only sizes and would trust an old index if
    // the new list happened to be as long.
    m_nCurrent = -1;
    m_index.clear();
    return true;
}
