#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/Reorder.h"

#include "suite/dorvex/Serial.h"

#include <QCborStreamWriter>

using dorvex::io::CborIn;

#define PUT(key, value) m.insert(QStringLiteral(key), value)

// --- CTalloResultsRow ------------------------------------------------------------

CComponentIO* CTalloResultsRow::Component() { return Component(m_nPeakType); }

CComponentIO* CTalloResultsRow::Component(int peakType)
{
    if (!ValidType(peakType) || !m_components[size_t(peakType)]) return nullptr;
    // The caller may change what it gets: a record shared with other rows is copied.
    return m_components[size_t(peakType)].Mutable();
}

const CComponentIO* CTalloResultsRow::Component(int peakType) const
{
    if (!ValidType(peakType)) return nullptr;
    return m_components[size_t(peakType)].Get();
}

void CTalloResultsRow::Component(const CComponentIO* record, int peakType)
{
    if (!ValidType(peakType)) return;
    if (record) {
        if (record == m_components[size_t(peakType)].Get()) return;
        m_components[size_t(peakType)].Set(*record);
    } else {
        m_components[size_t(peakType)].reset();
    }
}

void CTalloResultsRow::ShareComponent(const std::shared_ptr<CComponentIO>& record, int peakType)
{
    if (ValidType(peakType))
        m_components[size_t(peakType)].Share(record);
}

const std::shared_ptr<CComponentIO>& CTalloResultsRow::SharedComponent(int peakType) const
{
    static const std::shared_ptr<CComponentIO> none;
    return ValidType(peakType) ? m_components[size_t(peakType)].Shared() : none;
}

CPeak* CTalloResultsRow::Peak() { return Peak(m_nPeakType); }

CPeak* CTalloResultsRow::Peak(int peakType)
{
    if (!ValidType(peakType) || !m_peaks[size_t(peakType)]) return nullptr;
    return &*m_peaks[size_t(peakType)];
}

const CPeak* CTalloResultsRow::Peak(int peakType) const
{
    if (!ValidType(peakType) || !m_peaks[size_t(peakType)]) return nullptr;
    return &*m_peaks[size_t(peakType)];
}

void CTalloResultsRow::Peak(const CPeak* peak, int peakType)
{
    if (!ValidType(peakType)) return;
    if (peak) {
        if (peak == Peak(peakType)) return;
        m_peaks[size_t(peakType)] = *peak;
    } else {
        m_peaks[size_t(peakType)].reset();
    }
}

void CTalloResultsRow::AddFindCandidate(int peakType, int index, const CFindCandidate* c)
{
    if (!ValidType(peakType) || index < 0 || index >= kNumFindCandidates) return;
    if (c)
        m_candidates[size_t(peakType)].At(size_t(index)) = *c;
    else if (CFindCandidate* old = m_candidates[size_t(peakType)].Find(size_t(index)); old)
        m_candidates[size_t(peakType)].At(size_t(index)).reset();
}

CFindCandidate* CTalloResultsRow::GetFindCandidate(int peakType, int index)
{
    if (!ValidType(peakType) || index < 0 || index >= kNumFindCandidates) return nullptr;
    return m_candidates[size_t(peakType)].Find(size_t(index));
}

const CFindCandidate* CTalloResultsRow::GetFindCandidate(int peakType, int index) const
{
    return const_cast<CTalloResultsRow*>(this)->GetFindCandidate(peakType, index);
}

void CTalloResultsRow::AddQualifierIon(int peakType, int index, const CQualifierIon* q)
{
    if (!ValidType(peakType) || index < 0 || index >= kNumQualifierIons) return;
    if (q)
        m_ions[size_t(peakType)].At(size_t(index)) = *q;
    else if (CQualifierIon* old = m_ions[size_t(peakType)].Find(size_t(index)); old)
        m_ions[size_t(peakType)].At(size_t(index)).reset();
}

CQualifierIon* CTalloResultsRow::GetQualifierIon(int peakType, int index)
{
    if (!ValidType(peakType) || index < 0 || index >= kNumQualifierIons) return nullptr;
    return m_ions[size_t(peakType)].Find(size_t(index));
}

const CQualifierIon* CTalloResultsRow::GetQualifierIon(int peakType, int index) const
{
    return const_cast<CTalloResultsRow*>(this)->GetQualifierIon(peakType, index);
}

void CTalloResultsRow::DeleteAllFindCandidates(int peakType)
{
    if (ValidType(peakType))
        m_candidates[size_t(peakType)].Clear();
}

void CTalloResultsRow::DeleteAllQualifierIons(int peakType)
{
    if (ValidType(peakType))
        m_ions[size_t(peakType)].Clear();
}

namespace {
// A settings record of a result row that equals its component's method settings.
const QString kMethodReference = QStringLiteral("method");
}  // namespace

QCborValue CTalloResultsRow::SettingsEntry(int t, const QCborMap* pMethod, CSettingsTable* table) const
{
    const CComponentIO* rec = m_components[size_t(t)].Get();
    if (!rec)
        return QCborValue(nullptr);
    const auto known = table->entries.find(rec);
    if (known != table->entries.end())
        return known->second;
    const QCborMap stored = rec->ToCbor();
    // Most rows carry the method settings unchanged: a reference. Any other record goes
    // into the table once and is named by its index.
    QCborValue value;
    if (pMethod && stored == *pMethod) {
        value = QCborValue(kMethodReference);
    } else {
        table->records.append(stored);
        value = QCborValue(table->records.size() - 1);
    }
    table->entries.emplace(rec, value);
    return value;
}

void CTalloResultsRow::Write(QCborStreamWriter& w, QCborValue::EncodingOptions options, const QCborMap* pMethod,
                             CSettingsTable& table, bool& finite) const
{
    using dorvex::io::WriteNumber;
    // By position, in the order FromArray reads.
    w.startArray(quint64(kArrayFields));
    w.append(qint64(m_nPeakType));
    w.startArray(kNumPeakTypes);
    for (int t = 0; t < kNumPeakTypes; ++t)
        SettingsEntry(t, pMethod, &table).toCbor(w, options);
    w.endArray();
    w.startArray(kNumPeakTypes);
    bool anyCandidate = false, anyIon = false;
    for (int t = 0; t < kNumPeakTypes; ++t) {
        const CHeldRecord<CPeak>& peak = m_peaks[size_t(t)];
        int same = -1;
        // A peak equal to one of a lower type (after an open the user peak is the method
        // peak) is stored as that type's number.
        for (int k = 0; peak && k < t && same < 0; ++k)
            if (m_peaks[size_t(k)] && m_peaks[size_t(k)]->SameBits(*peak))
                same = k;
        if (!peak)
            w.appendNull();
        else if (same >= 0)
            w.append(qint64(same));
        else
            peak->Write(w, options, finite);
        for (size_t i = 0; i < size_t(kNumFindCandidates); ++i)
            anyCandidate = anyCandidate || m_candidates[size_t(t)].Find(i);
        for (size_t i = 0; i < size_t(kNumQualifierIons); ++i)
            anyIon = anyIon || m_ions[size_t(t)].Find(i);
    }
    w.endArray();
    // Find candidates and qualifier ions: null when the row has none (most rows).
    auto writeSlots = [&](bool any, const auto& held, size_t n) {
        if (!any) {
            w.appendNull();
            return;
        }
        w.startArray(kNumPeakTypes);
        for (int t = 0; t < kNumPeakTypes; ++t) {
            w.startArray(n);
            for (size_t i = 0; i < n; ++i) {
                const auto* x = held[size_t(t)].Find(i);
                const QCborValue v = x ? QCborValue(x->ToCbor()) : QCborValue(nullptr);
                finite = dorvex::io::AllNumbersFinite(v) && finite;
                v.toCbor(w, options);
            }
            w.endArray();
        }
        w.endArray();
    };
    writeSlots(anyCandidate, m_candidates, size_t(kNumFindCandidates));
    writeSlots(anyIon, m_ions, size_t(kNumQualifierIons));
    w.append(qint64(m_nResultsType));
    for (double v : {m_dExpectedRT, m_dSpecifiedAmount, m_dCalculatedAmount, m_dAmountPctDiff, m_dExpectedResponse,
                     m_dResponseRatio, m_dISTDResponse, m_dResponse, m_dResponsePctDiff, m_dPercentRSD,
                     m_dRetentionTime, m_dResponse2, m_dResponse3})
        finite = WriteNumber(w, v, options) && finite;
    w.append(qint64(m_nPeakStatus));
    w.append(qint64(m_bExcluded));
    w.append(m_strLevelName);
    w.append(m_strRawfileName);
    w.append(m_strSampleName);
    w.append(m_strSampleID);
    w.append(m_strUnits);
    w.append(qint64(m_nSampleRowIndex));
    finite = WriteNumber(w, m_dAcquisitionDate, options) && finite;
    w.endArray();
}

namespace {
// An array of exactly n entries, each null or a record.
QCborArray SlotArray(CborIn& in, const QCborArray& a, const QString& where, qsizetype n)
{
    if (in.ok() && a.size() != n)
        in.fail(QStringLiteral("field \"%1\" must hold %2 entries").arg(where).arg(n));
    for (qsizetype i = 0; in.ok() && i < a.size(); ++i)
        if (!a.at(i).isNull() && !a.at(i).isMap())
            in.fail(QStringLiteral("field \"%1[%2]\" is not a record").arg(where).arg(i));
    return in.ok() ? a : QCborArray();
}
}  // namespace

bool CTalloResultsRow::FromCbor(CborIn& in, const CComponentIO* pMethod, const std::shared_ptr<CComponentIO>* shared,
                                const std::vector<std::shared_ptr<CComponentIO>>* table)
{
    CTalloResultsRow r;
    r.m_nPeakType = in.i("peakType");
    QCborArray comps = in.arr("components");
    // References to the method settings become copies of them (only where a method
    // is known: anywhere else a reference is a fault of the file); an index names a
    // record of the component's table.
    for (qsizetype i = 0; in.ok() && i < comps.size() && i < kNumPeakTypes; ++i) {
        if (comps.at(i).isInteger()) {
            const qint64 k = comps.at(i).toInteger();
            if (!table || k < 0 || k >= qint64(table->size())) {
                in.fail(QStringLiteral("field \"%1[%2]\" names no settings record").arg(in.path("components")).arg(i));
                break;
            }
            comps[i] = QCborValue(nullptr);
            r.m_components[size_t(i)].Share((*table)[size_t(k)]);
            continue;
        }
        if (!comps.at(i).isString())
            continue;
        if (!pMethod || comps.at(i).toString() != kMethodReference) {
            in.fail(QStringLiteral("field \"%1[%2]\" is not a record").arg(in.path("components")).arg(i));
            break;
        }
        comps[i] = QCborValue(nullptr);
        if (shared && *shared)
            r.m_components[size_t(i)].Share(*shared);
        else
            r.m_components[size_t(i)].Set(*pMethod);
    }
    comps = SlotArray(in, comps, in.path("components"), kNumPeakTypes);
    const QCborArray peaks = SlotArray(in, in.arr("peaks"), in.path("peaks"), kNumPeakTypes);
    const QCborArray cands = in.arr("candidates");
    const QCborArray ions = in.arr("ions");
    if (in.ok() && (cands.size() != kNumPeakTypes || ions.size() != kNumPeakTypes))
        in.fail(QStringLiteral("field \"%1\" must hold %2 entries").arg(in.path("candidates")).arg(kNumPeakTypes));
    for (int t = 0; in.ok() && t < kNumPeakTypes; ++t) {
        const size_t st = size_t(t);
        if (comps.at(t).isMap()) {
            CborIn c = in.sub(comps.at(t).toMap(), QStringLiteral("%1[%2]").arg(in.path("components")).arg(t));
            CComponentIO rec;
            if (rec.FromCbor(c)) r.m_components[st].Set(rec);
        }
        if (in.ok() && peaks.at(t).isMap()) {
            CborIn c = in.sub(peaks.at(t).toMap(), QStringLiteral("%1[%2]").arg(in.path("peaks")).arg(t));
            CPeak pk;
            if (pk.FromCbor(c)) r.m_peaks[st] = pk;
        }
        const QString cw = QStringLiteral("%1[%2]").arg(in.path("candidates")).arg(t);
        const QCborArray ca = SlotArray(in, cands.at(t).toArray(), cw, kNumFindCandidates);
        if (in.ok() && !cands.at(t).isArray()) in.fail(QStringLiteral("field \"%1\" is not a list").arg(cw));
        for (int i = 0; in.ok() && i < kNumFindCandidates; ++i)
            if (ca.at(i).isMap()) {
                CborIn c = in.sub(ca.at(i).toMap(), QStringLiteral("%1[%2]").arg(cw).arg(i));
                CFindCandidate fc;
                if (fc.FromCbor(c)) r.m_candidates[st].At(size_t(i)) = fc;
            }
        const QString qw = QStringLiteral("%1[%2]").arg(in.path("ions")).arg(t);
        const QCborArray qa = SlotArray(in, ions.at(t).toArray(), qw, kNumQualifierIons);
        if (in.ok() && !ions.at(t).isArray()) in.fail(QStringLiteral("field \"%1\" is not a list").arg(qw));
        for (int i = 0; in.ok() && i < kNumQualifierIons; ++i)
            if (qa.at(i).isMap()) {
                CborIn c = in.sub(qa.at(i).toMap(), QStringLiteral("%1[%2]").arg(qw).arg(i));
                CQualifierIon qi;
                if (qi.FromCbor(c)) r.m_ions[st].At(size_t(i)) = qi;
            }
    }
    r.m_nResultsType = in.i("resultsType");
    r.m_dExpectedRT = in.d("expectedRT");
    r.m_dSpecifiedAmount = in.d("specifiedAmount");
    r.m_dCalculatedAmount = in.d("calculatedAmount");
    r.m_dAmountPctDiff = in.d("amountPctDiff");
    r.m_dExpectedResponse = in.d("expectedResponse");
    r.m_dResponseRatio = in.d("responseRatio");
    r.m_dISTDResponse = in.d("istdResponse");
    r.m_dResponse = in.d("response");
    r.m_dResponsePctDiff = in.d("responsePctDiff");
    r.m_dPercentRSD = in.d("percentRSD");
    r.m_dRetentionTime = in.d("retentionTime");
    r.m_dResponse2 = in.d("response2");
    r.m_dResponse3 = in.d("response3");
    r.m_nPeakStatus = in.i("peakStatus");
    r.m_bExcluded = in.i("excluded") ? 1 : 0;
    r.m_strLevelName = in.s("level");
    r.m_strRawfileName = in.s("rawFile");
    r.m_strSampleName = in.s("sampleName");
    r.m_strSampleID = in.s("sampleId");
    r.m_strUnits = in.s("units");
    r.m_nSampleRowIndex = in.i("sampleRow");
    r.m_dAcquisitionDate = in.d("acquisitionDate");
    if (!in.ok())
        return false;
    *this = r;
    return true;
}

bool CTalloResultsRow::FromArray(dorvex::io::ArrayIn& in, const std::shared_ptr<CComponentIO>& method,
                                 const std::vector<std::shared_ptr<CComponentIO>>& table)
{
    using dorvex::io::ArrayIn;
    CTalloResultsRow r;
    r.m_nPeakType = in.i();
    {
        const QString where = in.path();
        ArrayIn comps(in.owner(), in.v(), where, kNumPeakTypes);
        for (int t = 0; comps.ok() && t < kNumPeakTypes; ++t) {
            const qsizetype k = t;
            const QCborValue e = comps.v();
            if (e.isNull())
                continue;
            if (e.isString() && e.toString() == kMethodReference) {
                r.m_components[size_t(t)].Share(method);
            } else if (e.isInteger() && e.toInteger() >= 0 && e.toInteger() < qint64(table.size())) {
                r.m_components[size_t(t)].Share(table[size_t(e.toInteger())]);
            } else {
                comps.fail(QStringLiteral("field \"%1\" names no settings record").arg(comps.path(k)));
            }
        }
    }
    {
        const QString where = in.path();
        ArrayIn peaks(in.owner(), in.v(), where, kNumPeakTypes);
        for (int t = 0; peaks.ok() && t < kNumPeakTypes; ++t) {
            const qsizetype k = t;
            const QCborValue e = peaks.v();
            if (e.isNull())
                continue;
            if (e.isInteger()) {
                // The same peak as that of a lower type.
                const qint64 same = e.toInteger();
                if (same < 0 || same >= t || !r.m_peaks[size_t(same)])
                    peaks.fail(QStringLiteral("field \"%1\" names no peak").arg(peaks.path(k)));
                else
                    r.m_peaks[size_t(t)] = *r.m_peaks[size_t(same)];
                continue;
            }
            ArrayIn fields(in.owner(), e, peaks.path(k), CPeak::kArrayFields);
            CPeak pk;
            if (fields.ok() && pk.FromArray(fields))
                r.m_peaks[size_t(t)] = pk;
        }
    }
    // Find candidates (2 a type) and qualifier ions (5 a type): null when there are none.
    auto readSlots = [&in](auto& into, qsizetype n) {
        using Record = typename std::decay_t<decltype(into[0])>::Value;
        const QString where = in.path();
        const QCborValue e = in.v();
        if (!in.ok() || e.isNull())
            return;
        ArrayIn types(in.owner(), e, where, kNumPeakTypes);
        for (int t = 0; types.ok() && t < kNumPeakTypes; ++t) {
            const QString tw = types.path(t);
            const QCborValue te = types.v();
            if (te.isNull())
                continue;
            ArrayIn list(in.owner(), te, tw, n);
            for (qsizetype i = 0; list.ok() && i < n; ++i) {
                const QCborValue x = list.v();
                if (x.isNull())
                    continue;
                if (!x.isMap()) {
                    list.fail(QStringLiteral("field \"%1\" is not a record").arg(list.path(i)));
                    break;
                }
                dorvex::io::CborIn c = in.owner().sub(x.toMap(), list.path(i));
                Record rec;
                if (rec.FromCbor(c))
                    into[size_t(t)].At(size_t(i)) = rec;
            }
        }
    };
    readSlots(r.m_candidates, kNumFindCandidates);
    readSlots(r.m_ions, kNumQualifierIons);
    r.m_nResultsType = in.i();
    for (double* v : {&r.m_dExpectedRT, &r.m_dSpecifiedAmount, &r.m_dCalculatedAmount, &r.m_dAmountPctDiff,
                      &r.m_dExpectedResponse, &r.m_dResponseRatio, &r.m_dISTDResponse, &r.m_dResponse,
                      &r.m_dResponsePctDiff, &r.m_dPercentRSD, &r.m_dRetentionTime, &r.m_dResponse2, &r.m_dResponse3})
        *v = in.d();
    r.m_nPeakStatus = in.i();
    r.m_bExcluded = in.i() ? 1 : 0;
    r.m_strLevelName = in.s();
    r.m_strRawfileName = in.s();
    r.m_strSampleName = in.s();
    r.m_strSampleID = in.s();
    r.m_strUnits = in.s();
    r.m_nSampleRowIndex = in.i();
    r.m_dAcquisitionDate = in.d();
    if (!in.ok())
        return false;
    *this = std::move(r);
    return true;
}

// --- CTalloResults ---------------------------------------------------------------------

CTalloResults::CTalloResults(const CTalloResults& o) : m_seqIndexes(o.m_seqIndexes)
{
    m_rows.reserve(o.m_rows.size());
    for (const auto& r : o.m_rows)
        m_rows.push_back(std::make_unique<CTalloResultsRow>(*r));
}

CTalloResults& CTalloResults::operator=(const CTalloResults& o)
{
    if (this != &o) {
        CTalloResults tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}

bool CTalloResults::operator==(const CTalloResults& o) const
{
    if (m_rows.size() != o.m_rows.size() || m_seqIndexes != o.m_seqIndexes)
        return false;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!(*m_rows[i] == *o.m_rows[i]))
            return false;
    return true;
}

CTalloResultsRow* CTalloResults::AddResultsRow(const CTalloResultsRow& row)
{
    m_rows.push_back(std::make_unique<CTalloResultsRow>(row));
    return m_rows.back().get();
}

CTalloResultsRow* CTalloResults::AddResultsRow(CTalloResultsRow&& row)
{
    m_rows.push_back(std::make_unique<CTalloResultsRow>(std::move(row)));
    return m_rows.back().get();
}

bool CTalloResults::ReorderResultRows(const std::vector<int>& order)
{
    return dorvex::detail::ApplyOrder(m_rows, order);
}

void CTalloResults::DeleteResultsRow(int i)
{
    if (i >= 0 && i < NumResultRows())
        m_rows.erase(m_rows.begin() + i);
}

// --- CTalloComponent -------------------------------------------------------------------

CTalloComponent::CTalloComponent(const CComponentIO& method) : m_method(method) {}

CComponentIO* CTalloComponent::GetComponent(int peakType, int row)
{
    if (peakType == kPeakTypeMethod) {
        m_methodShare.Drop();
        return &m_method;
    }
    CTalloResultsRow* r = GetTalloResultsRow(row);
    return r ? r->Component(peakType) : nullptr;
}

const CComponentIO* CTalloComponent::GetComponent(int peakType, int row) const
{
    if (peakType == kPeakTypeMethod)
        return &m_method;
    const CTalloResultsRow* r = const_cast<CTalloComponent*>(this)->GetTalloResultsRow(row);
    return r ? r->Component(peakType) : nullptr;
}

int CTalloComponent::FindResultsRow(int sampleRow, int* pPosition) const
{
    constexpr int kShift = 24;
    const int hint = m_rowHint.at.load(std::memory_order_relaxed);
    const int hintType = hint >> kShift, hintPos = hint & ((1 << kShift) - 1);
    if (hintType >= 0 && hintType < kNumResultsTypes) {
        const CTalloResults& list = m_results[size_t(hintType)];
        for (int pos : {hintPos + 1, hintPos}) {
            const CTalloResultsRow* r = list[pos];
            // A sample has one row per component, so the row found there is the one.
            if (r && r->SampleRowIndex() == sampleRow && pos < (1 << kShift)) {
                m_rowHint.at.store((hintType << kShift) | pos, std::memory_order_relaxed);
                *pPosition = pos;
                return hintType;
            }
        }
    }
    for (int t = 0; t < kNumResultsTypes; ++t) {
        const CTalloResults& list = m_results[size_t(t)];
        for (int i = 0; i < list.NumResultRows(); ++i)
            if (list[i]->SampleRowIndex() == sampleRow) {
                if (i < (1 << kShift))
                    m_rowHint.at.store((t << kShift) | i, std::memory_order_relaxed);
                *pPosition = i;
                return t;
            }
    }
    return -1;
}

CTalloResultsRow* CTalloComponent::GetTalloResultsRow(int sampleRow)
{
    int pos = 0;
    const int type = FindResultsRow(sampleRow, &pos);
    return type < 0 ? nullptr : m_results[size_t(type)][pos];
}

CTalloResultsRow* CTalloComponent::ItemRow(const CompSortDispItem& it)
{
    if (it.m_nResultsType < 0 || it.m_nResultsType >= kNumResultsTypes)
        return nullptr;
    return m_results[size_t(it.m_nResultsType)][it.m_nIndexInList];
}

CTalloResultsRow* CTalloComponent::GetTalloResultsRow(int resultsType, int position)
{
    if (position < 0)
        return nullptr;
    if (resultsType == kResultsAll)
        return position < m_sortItems.size() ? ItemRow(m_sortItems[position]) : nullptr;
    if (resultsType < 0 || resultsType >= kNumResultsTypes)
        return nullptr;
    return m_results[size_t(resultsType)][position];
}

CTalloResultsRow* CTalloComponent::GetTalloResultsRow(int resultsType, int row, bool showAll)
{
    if (resultsType != kResultsAll || showAll)
        return GetTalloResultsRow(resultsType, row);
    if (row < 0)
        return nullptr;
    for (const CompSortDispItem& it : m_sortItems)
        if (it.m_nStdQcNumber == row + 1 && (it.m_nResultsType == kResultsStandard || it.m_nResultsType == kResultsQC))
            return ItemRow(it);
    return nullptr;
}

CTalloResultsRow* CTalloComponent::GetFirstTalloResultsRow()
{
    if (!m_sortItems.isEmpty())
        if (CTalloResultsRow* r = ItemRow(m_sortItems.first()))
            return r;
    for (CTalloResults& list : m_results)
        if (list.NumResultRows() > 0)
            return list[0];
    return nullptr;
}

int CTalloComponent::GetTalloResultsRowIndex(int sampleRow, int* pResultsType) const
{
    int pos = 0;
    const int type = FindResultsRow(sampleRow, &pos);
    if (type < 0)
        return -1;
    if (pResultsType) *pResultsType = type;
    return pos;
}

int CTalloComponent::GetTalloResultsRowIndex(int sampleRow, int resultsType) const
{
    if (resultsType == kResultsAll) {
        for (int i = 0; i < m_sortItems.size(); ++i)
            if (m_sortItems[i].m_nSampleRowIndex == sampleRow)
                return i;
        return 0;
    }
    if (resultsType < 0 || resultsType >= kNumResultsTypes)
        return 0;
    const CTalloResults& list = m_results[size_t(resultsType)];
    for (int i = 0; i < list.NumResultRows(); ++i)
        if (list[i]->SampleRowIndex() == sampleRow)
            return i;
    return 0;
}

int CTalloComponent::GetAllTabGridRow(int resultsType, int row, bool showAll) const
{
    for (const CompSortDispItem& it : m_sortItems)
        if (it.m_nResultsType == resultsType && it.m_nIndexInList == row)
            return showAll ? it.m_nPosition : it.m_nStdQcNumber;
    return 0;
}

CTalloResultsRow* CTalloComponent::CreatePeak(const CPeak* peak, int sampleType, int row)
{
    DeleteResults(row);
    return CreatePeakForNewRow(peak, sampleType, row);
}

CTalloResultsRow* CTalloComponent::CreatePeakForNewRow(const CPeak* peak, int sampleType, int row)
{
    const int type = SampleTypeToResultsType(sampleType);
    CTalloResultsRow r;
    r.ResultsType(type);
    r.SampleRowIndex(row);
    r.PeakType(kPeakTypeMethod);
    // New rows share one record of the method settings while these are unchanged.
    std::shared_ptr<CComponentIO> shared = m_methodShare.p.load();
    if (!shared) {
        shared = std::make_shared<CComponentIO>(m_method);
        m_methodShare.p.store(shared);
    }
    r.ShareComponent(shared, kPeakTypeMethod);
    r.Peak(peak, kPeakTypeMethod);
    r.PeakStatus(peak ? kPeakFound : kPeakNotFound);
    // Amounts are in the method's units: an internal standard's own, else the curve's.
    r.Units(m_method.ComponentType() == kComponentISTD ? m_method.ISTDUnits() : m_method.CalibrationUnits());
    if (type < 0 || type >= kNumResultsTypes)
        return nullptr;
    // As AddResults, without copying the new row.
    CTalloResults& list = m_results[size_t(type)];
    CTalloResultsRow* stored = list.AddResultsRow(std::move(r));
    list.AddSeqIndex(row);
    IncResultsTypeCount(type);
    m_rowHint.at.store((type << 24) | (list.NumResultRows() - 1), std::memory_order_relaxed);
    return stored;
}

int CTalloComponent::NumResultRows() const
{
    int n = 0;
    for (const CTalloResults& l : m_results)
        n += l.NumResultRows();
    return n;
}

CTalloResultsRow* CTalloComponent::AddResults(int resultsType, const CTalloResultsRow* row, int seqIndex)
{
    if (!row || resultsType < 0 || resultsType >= kNumResultsTypes)
        return nullptr;
    CTalloResultsRow copy(*row);
    copy.ResultsType(resultsType);
    CTalloResults& list = m_results[size_t(resultsType)];
    CTalloResultsRow* stored = list.AddResultsRow(copy);
    list.AddSeqIndex(seqIndex);
    return stored;
}

void CTalloComponent::IncResultsTypeCount(int resultsType)
{
    if (resultsType == kResultsStandard || resultsType == kResultsQC)
        ++m_nStandardsQcs;
    else if (resultsType == kResultsBlank || resultsType == kResultsUnknown)
        ++m_nBlanksUnknowns;
}

void CTalloComponent::DeleteResults(int resultsType, int index)
{
    if (resultsType < 0 || resultsType >= kNumResultsTypes)
        return;
    CTalloResults& list = m_results[size_t(resultsType)];
    if (index < 0 || index >= list.NumResultRows())
        return;
    list.DeleteResultsRow(index);
    list.RemoveSeqIndexAt(index);
    // The all-samples order no longer names this row; drop its entry and shift the
    // indexes of the rows behind it.
    for (int i = int(m_sortItems.size()) - 1; i >= 0; --i) {
        CompSortDispItem& it = m_sortItems[i];
        if (it.m_nResultsType != resultsType) continue;
        if (it.m_nIndexInList == index) m_sortItems.removeAt(i);
        else if (it.m_nIndexInList > index) --it.m_nIndexInList;
    }
}

bool CTalloComponent::DeleteResults(int sampleRow)
{
    int type = 0;
    const int index = GetTalloResultsRowIndex(sampleRow, &type);
    if (index < 0)
        return false;
    DeleteResults(type, index);
    if (type == kResultsStandard || type == kResultsQC) DecStandardsQcs();
    else DecBlanksUnknowns();
    return true;
}

void CTalloComponent::DeleteAllResults()
{
    for (CTalloResults& l : m_results) {
        l.DeleteAllResultRows();
        l.RemoveAllSeqIndexes();
    }
    m_nStandardsQcs = m_nBlanksUnknowns = 0;
    m_sortItems.clear();
}

QCborMap CTalloComponent::ToCbor() const
{
    bool finite = true;
    return QCborValue::fromCbor(Encoded(QCborValue::NoTransformation, finite)).toMap();
}

QByteArray CTalloComponent::Encoded(QCborValue::EncodingOptions options, bool& finite) const
{
    // Written straight into bytes: a component of a thousand-sample batch holds a
    // thousand rows, a tree of them would be put together only to be taken apart.
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    w.startMap(6);
    const QCborMap method = m_method.ToCbor();
    finite = dorvex::io::AllNumbersFinite(method) && finite;
    w.append(QStringLiteral("method"));
    QCborValue(method).toCbor(w, options);
    // The rows' settings records are mostly shared: each is stored once.
    CSettingsTable table;
    w.append(QStringLiteral("results"));
    w.startArray(quint64(m_results.size()));
    for (const CTalloResults& l : m_results) {
        w.startMap(2);
        w.append(QStringLiteral("rows"));
        w.startArray(quint64(l.NumResultRows()));
        for (int i = 0; i < l.NumResultRows(); ++i)
            l[i]->Write(w, options, &method, table, finite);
        w.endArray();
        w.append(QStringLiteral("seq"));
        w.startArray(quint64(l.NumSeqIndexes()));
        for (int i = 0; i < l.NumSeqIndexes(); ++i)
            w.append(qint64(l.SeqIndex(i)));
        w.endArray();
        w.endMap();
    }
    w.endArray();
    w.append(QStringLiteral("settings"));
    finite = dorvex::io::AllNumbersFinite(table.records) && finite;
    QCborValue(table.records).toCbor(w, options);
    w.append(QStringLiteral("numStdQc"));
    w.append(qint64(m_nStandardsQcs));
    w.append(QStringLiteral("numBlankUnknown"));
    w.append(qint64(m_nBlanksUnknowns));
    w.append(QStringLiteral("allOrder"));
    w.startArray(quint64(m_sortItems.size()));
    for (const CompSortDispItem& it : m_sortItems) {
        w.startArray(5);
        for (int v : {it.m_nResultsType, it.m_nPosition, it.m_nStdQcNumber, it.m_nSampleRowIndex, it.m_nIndexInList})
            w.append(qint64(v));
        w.endArray();
    }
    w.endArray();
    w.endMap();
    return bytes;
}

bool CTalloComponent::FromCbor(CborIn& in)
{
    CTalloComponent c;
    CborIn mi = in.map("method");
    c.m_method.FromCbor(mi);
    // The rows' references to the method share one record of it; the table's records
    // (files written since the table was added) are shared by the rows naming them.
    const auto methodRecord = std::make_shared<CComponentIO>(c.m_method);
    std::vector<std::shared_ptr<CComponentIO>> table;
    if (in.has("settings"))
        for (CborIn& s : in.maps("settings")) {
            auto rec = std::make_shared<CComponentIO>();
            if (!rec->FromCbor(s))
                break;
            table.push_back(std::move(rec));
        }
    std::vector<CborIn> lists = in.maps("results");
    if (in.ok() && lists.size() != size_t(kNumResultsTypes))
        in.fail(QStringLiteral("field \"%1\" must hold %2 lists").arg(in.path("results")).arg(kNumResultsTypes));
    for (size_t t = 0; in.ok() && t < lists.size(); ++t) {
        // A row by position (files since version 3) or, before, a map of named fields.
        const QCborArray rows = lists[t].arr("rows");
        for (qsizetype n = 0; lists[t].ok() && n < rows.size(); ++n) {
            const QString where = QStringLiteral("%1[%2]").arg(lists[t].path("rows")).arg(n);
            CTalloResultsRow row;
            if (rows.at(n).isMap()) {
                CborIn r = lists[t].sub(rows.at(n).toMap(), where);
                if (!row.FromCbor(r, &c.m_method, &methodRecord, &table)) break;
            } else {
                dorvex::io::ArrayIn r(lists[t], rows.at(n), where, CTalloResultsRow::kArrayFields);
                if (!r.ok() || !row.FromArray(r, methodRecord, table)) break;
            }
            c.m_results[t].AddResultsRow(row);
        }
        for (int s : lists[t].ints("seq"))
            c.m_results[t].AddSeqIndex(s);
    }
    c.m_nStandardsQcs = in.i("numStdQc");
    c.m_nBlanksUnknowns = in.i("numBlankUnknown");
    const QCborArray items = in.arr("allOrder");
    for (qsizetype n = 0; in.ok() && n < items.size(); ++n) {
        const QCborArray a = items.at(n).toArray();
        bool good = items.at(n).isArray() && a.size() == 5;
        for (qsizetype k = 0; good && k < 5; ++k) good = a.at(k).isInteger();
        if (!good) {
            in.fail(QStringLiteral("field \"%1[%2]\" is not an order entry").arg(in.path("allOrder")).arg(n));
            break;
        }
        c.m_sortItems.append({int(a.at(0).toInteger()), int(a.at(1).toInteger()), int(a.at(2).toInteger()),
                              int(a.at(3).toInteger()), int(a.at(4).toInteger())});
    }
    if (!in.ok())
        return false;
    *this = std::move(c);
    return true;
}
