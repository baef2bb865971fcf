/*
 * Turns a processing method into a CBOR map and back, and manages the components it owns. Encode
 * wraps the map from ToCbor with the format name and version; Decode passes its reader to
 * FromCbor, which fills a temporary method and takes over its content only after a good read.
 * Equality compares the same maps. Components sit behind unique_ptr, so copying a method clones
 * each of them, and a pointer handed out by a lookup is valid only while this method keeps that
 * component.
 */
#include "suite/dorvex/ProcMethod.h"

#include "suite/dorvex/Serial.h"

#include <algorithm>

using dorvex::io::CborIn;

// Expects a local QCborMap named m, and a string literal as key because QStringLiteral builds the
// string at compile time.
#define PUT(key, value) m.insert(QStringLiteral(key), value)

QCborMap CReport::ToCbor() const
{
    QCborMap m;
    PUT("enabled", m_bEnabled);
    PUT("standards", m_bStandards);
    PUT("qcs", m_bQCs);
    PUT("unknowns", m_bUnknowns);
    PUT("other", m_bOther);
    PUT("saveAs", m_nSaveAs);
    PUT("name", m_strName);
    return m;
}

// Fields are assigned as they are read, so after a false return the report may be half filled;
// CProcMethod::FromCbor therefore reads into a local one and drops it.
bool CReport::FromCbor(CborIn& in)
{
    m_bEnabled = in.i("enabled");
    m_bStandards = in.i("standards");
    m_bQCs = in.i("qcs");
    m_bUnknowns = in.i("unknowns");
    m_bOther = in.i("other");
    m_nSaveAs = in.i("saveAs");
    m_strName = in.s("name");
    return in.ok();
}

QCborMap CSummaryReport::ToCbor() const
{
    QCborMap m;
    PUT("enabled", m_bEnabled);
    PUT("saveAs", m_nSaveAs);
    PUT("name", m_strName);
    return m;
}

bool CSummaryReport::FromCbor(CborIn& in)
{
    m_bEnabled = in.i("enabled");
    m_nSaveAs = in.i("saveAs");
    m_strName = in.s("name");
    return in.ok();
}

CProcMethod::CProcMethod(const QString& path)
{
    ReadFrom(path);
}

CProcMethod::CProcMethod(const CProcMethod& o) : CBaseIO(o)
{
    CopyFrom(o);
}

CProcMethod& CProcMethod::operator=(const CProcMethod& o)
{
    if (this != &o) {
        CBaseIO::operator=(o);
        CopyFrom(o);
    }
    return *this;
}

CProcMethod::~CProcMethod()
{
    // Must run in this destructor: once the base destructor starts, the members are gone and a
    // virtual call no longer reaches this class's Encode.
    WriteIfFlagged();
}

void CProcMethod::CopyFrom(const CProcMethod& o)
{
    m_options = o.m_options;
    m_peakOptions = o.m_peakOptions;
    // Clearing first would destroy the source if o were this object, which is why operator= tests
    // for self-assignment before calling.
    m_components.clear();
    for (const auto& c : o.m_components)
        m_components.push_back(std::make_unique<CComponentIO>(*c));
    m_nUserSettings = o.m_nUserSettings;
    m_nExtraWord = o.m_nExtraWord;
    m_reports = o.m_reports;
    m_summaryReports = o.m_summaryReports;
}

void CProcMethod::TakeContentOf(CProcMethod& o)
{
    // Without this test the clear() below would empty the method's own component list.
    if (this == &o)
        return;
    m_options = o.m_options;
    m_peakOptions = o.m_peakOptions;
    m_components = std::move(o.m_components);
    o.m_components.clear();
    m_nUserSettings = o.m_nUserSettings;
    m_nExtraWord = o.m_nExtraWord;
    m_reports = std::move(o.m_reports);
    m_summaryReports = std::move(o.m_summaryReports);
}

bool CProcMethod::operator==(const CProcMethod& o) const
{
    // Comparing the maps compares components by content, not by pointer. Whatever ToCbor does not
    // write has no influence.
    return ToCbor() == o.ToCbor();
}

CComponentIO* CProcMethod::GetComponent(const QString& name) const
{
    for (const auto& c : m_components)
        if (c->ComponentName() == name)
            return c.get();
    return nullptr;
}

POSITION CProcMethod::GetStartComponentPos() const
{
    // A POSITION here is no real address but a 1-based index cast to a pointer, so that null can
    // mean the end.
    return m_components.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CComponentIO* CProcMethod::GetNextComponent(POSITION& pos) const
{
    const uintptr_t n = reinterpret_cast<uintptr_t>(pos);
    if (n == 0 || n > m_components.size()) {
        pos = nullptr;
        return nullptr;
    }
    CComponentIO* c = m_components[n - 1].get();
    // With two components the walk goes 1, 2, null. Since positions are indexes, deleting the
    // component just returned moves its successor into the used place, and the walk skips it.
    pos = n < m_components.size() ? reinterpret_cast<POSITION>(n + 1) : nullptr;
    return c;
}

void CProcMethod::AddComponent(CComponentIO* component)
{
    if (component)
        m_components.push_back(std::unique_ptr<CComponentIO>(component));
}

bool CProcMethod::DeleteComponent(const QString& name)
{
    // Only the first match goes; a second component of the same name stays.
    for (auto it = m_components.begin(); it != m_components.end(); ++it)
        if ((*it)->ComponentName() == name) {
            m_components.erase(it);
            return true;
        }
    return false;
}

void CProcMethod::InsertReport(int i, const CReport& r)
{
    // Clamping makes each index usable: with two reports, -1 inserts at the front and 9 appends.
    m_reports.insert(std::clamp(i, 0, int(m_reports.size())), r);
}

void CProcMethod::InsertSummaryReport(int i, const CSummaryReport& r)
{
    m_summaryReports.insert(std::clamp(i, 0, int(m_summaryReports.size())), r);
}

QCborMap CProcMethod::ToCbor() const
{
    QCborMap m;
    PUT("options", m_options.ToCbor());
    PUT("peakOptions", m_peakOptions.ToCbor());
    QCborArray comps;
    for (const auto& c : m_components)
        comps.append(c->ToCbor());
    PUT("components", comps);
    PUT("userSettings", m_nUserSettings);
    PUT("extraWord", m_nExtraWord);
    QCborArray reps, sums;
    for (const CReport& r : m_reports) reps.append(r.ToCbor());
    for (const CSummaryReport& r : m_summaryReports) sums.append(r.ToCbor());
    PUT("reports", reps);
    PUT("summaryReports", sums);
    return m;
}

bool CProcMethod::FromCbor(CborIn& in)
{
    return FromCbor(in, nullptr, nullptr, nullptr);
}

bool CProcMethod::FromCbor(CborIn& in, const CProcMethod* pKnown, const QCborArray* pKnownRecords,
                           std::vector<char>* pSame)
{
    CProcMethod tmp;
    CborIn o = in.map("options");
    tmp.m_options.FromCbor(o);
    CborIn po = in.map("peakOptions");
    tmp.m_peakOptions.FromCbor(po);
    if (pSame)
        pSame->clear();
    // Records and known components are matched by place, so the shortcut is used only when both
    // lists have the same length.
    const bool bKnown = pKnown && pKnownRecords && pKnownRecords->size() == qsizetype(pKnown->NumComponents());
    for (CborIn& c : in.maps("components")) {
        const qsizetype k = qsizetype(tmp.m_components.size());
        // The index k equals the number of components accepted so far, which is the place of this
        // record. If only the second of three records differs from the known ones, pSame becomes
        // 1, 0, 1 and one component is decoded.
        const bool bSame = bKnown && k < pKnownRecords->size() && pKnownRecords->at(k) == QCborValue(c.raw());
        if (pSame)
            pSame->push_back(bSame);
        if (bSame) {
            tmp.m_components.push_back(std::make_unique<CComponentIO>(*pKnown->GetComponent(int(k))));
            continue;
        }
        auto comp = std::make_unique<CComponentIO>();
        if (!comp->FromCbor(c)) break;
        tmp.m_components.push_back(std::move(comp));
    }
    tmp.m_nUserSettings = in.i("userSettings");
    tmp.m_nExtraWord = in.i("extraWord");
    for (CborIn& r : in.maps("reports")) {
        CReport rep;
        if (!rep.FromCbor(r)) break;
        tmp.m_reports.append(rep);
    }
    for (CborIn& r : in.maps("summaryReports")) {
        CSummaryReport rep;
        if (!rep.FromCbor(r)) break;
        tmp.m_summaryReports.append(rep);
    }
    // Nothing of this method has been touched yet, so a failed read leaves it as it was; pSame,
    // however, has already been rewritten.
    if (!in.ok())
        return false;
    TakeContentOf(tmp);
    return true;
}

QByteArray CProcMethod::Encode() const
{
    return dorvex::io::EncodeFile(FormatName(), kFormatVersion, ToCbor());
}

bool CProcMethod::Decode(const QByteArray& bytes, QString& error, int& code)
{
    return dorvex::io::DecodeRecord(bytes, FormatName(), kFormatVersion, error, code,
                                    [this](CborIn& in) { FromCbor(in); });
}
