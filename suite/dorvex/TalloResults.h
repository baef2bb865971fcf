#pragma once
// Results of the components: one result row per component and sample, the result lists
// per results type, and the component record of a bracket that holds them.

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Peak.h"

#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QList>
#include <QString>

#include <array>
#include <unordered_map>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace dorvex::io { class CborIn; class ArrayIn; }

// One result of a component in a sample.
// A settings record of a result row. Rows holding equal settings (most hold their
// component's method settings unchanged) share one record; the record is copied only
// when a row's settings are to be changed (Mutable), so a batch of a thousand samples
// holds a record per component, not one per row.
class CRowSettings {
public:
    const CComponentIO* Get() const { return m_p.get(); }
    CComponentIO* Mutable()
    {
        if (m_p && m_p.use_count() > 1)
            m_p = std::make_shared<CComponentIO>(*m_p);
        return m_p.get();
    }
    void Set(const CComponentIO& c) { m_p = std::make_shared<CComponentIO>(c); }
    void Share(std::shared_ptr<CComponentIO> p) { m_p = std::move(p); }
    const std::shared_ptr<CComponentIO>& Shared() const { return m_p; }
    void reset() { m_p.reset(); }
    explicit operator bool() const { return bool(m_p); }
    bool operator==(const CRowSettings& o) const { return m_p == o.m_p || (m_p && o.m_p && *m_p == *o.m_p); }

private:
    std::shared_ptr<CComponentIO> m_p;
};

// Up to N optional records of a row (find candidates, qualifier ions), held only once one
// is set: most rows have none, and a thousand samples of hundreds of components make a
// third of a million rows.
template <class T, size_t N>
class CRowSlots {
public:
    using Value = T;
    CRowSlots() = default;
    CRowSlots(const CRowSlots& o) : m_p(o.m_p ? std::make_unique<Slots>(*o.m_p) : nullptr) {}
    CRowSlots& operator=(const CRowSlots& o)
    {
        if (this != &o)
            m_p = o.m_p ? std::make_unique<Slots>(*o.m_p) : nullptr;
        return *this;
    }
    CRowSlots(CRowSlots&&) noexcept = default;
    CRowSlots& operator=(CRowSlots&&) noexcept = default;

    std::optional<T>& At(size_t i)
    {
        if (!m_p)
            m_p = std::make_unique<Slots>();
        return (*m_p)[i];
    }
    T* Find(size_t i) { return m_p && (*m_p)[i] ? &*(*m_p)[i] : nullptr; }
    const T* Find(size_t i) const { return m_p && (*m_p)[i] ? &*(*m_p)[i] : nullptr; }
    void Clear() { m_p.reset(); }
    bool operator==(const CRowSlots& o) const
    {
        for (size_t i = 0; i < N; ++i) {
            const T* a = Find(i);
            const T* b = o.Find(i);
            if (bool(a) != bool(b) || (a && !(*a == *b)))
                return false;
        }
        return true;
    }

private:
    using Slots = std::array<std::optional<T>, N>;
    std::unique_ptr<Slots> m_p;
};

// A record that may be absent, held on the heap only where present (a row's peaks of
// the peak types it does not use take no room).
template <class T>
class CHeldRecord {
public:
    CHeldRecord() = default;
    CHeldRecord(const CHeldRecord& o) : m_p(o.m_p ? std::make_unique<T>(*o.m_p) : nullptr) {}
    CHeldRecord& operator=(const CHeldRecord& o)
    {
        if (this != &o)
            m_p = o.m_p ? std::make_unique<T>(*o.m_p) : nullptr;
        return *this;
    }
    CHeldRecord(CHeldRecord&&) noexcept = default;
    CHeldRecord& operator=(CHeldRecord&&) noexcept = default;
    CHeldRecord& operator=(const T& v)
    {
        if (m_p)
            *m_p = v;
        else
            m_p = std::make_unique<T>(v);
        return *this;
    }
    explicit operator bool() const { return bool(m_p); }
    T& operator*() { return *m_p; }
    const T& operator*() const { return *m_p; }
    T* operator->() { return m_p.get(); }
    const T* operator->() const { return m_p.get(); }
    void reset() { m_p.reset(); }
    bool operator==(const CHeldRecord& o) const { return bool(m_p) == bool(o.m_p) && (!m_p || *m_p == *o.m_p); }

private:
    std::unique_ptr<T> m_p;
};

// The settings records of a component's rows as its file stores them: each record once
// (by the record, its entry), rows naming them by index; the method's own settings by
// the reference "method".
struct CSettingsTable {
    std::unordered_map<const CComponentIO*, QCborValue> entries;
    QCborArray records;
};

class CTalloResultsRow {
public:
    CTalloResultsRow() = default;
    bool operator==(const CTalloResultsRow&) const = default;

    int PeakType() const { return m_nPeakType; }
    void PeakType(int t) { m_nPeakType = t; }

    // Settings per peak type: of the row's own type / of a type (nullptr when none) /
    // store a copy for a type (nullptr removes it).
    CComponentIO* Component();
    CComponentIO* Component(int peakType);
    const CComponentIO* Component(int peakType) const;
    void Component(const CComponentIO* record, int peakType);
    // The record of a peak type, shared with whoever holds it (no copy).
    void ShareComponent(const std::shared_ptr<CComponentIO>& record, int peakType);
    const std::shared_ptr<CComponentIO>& SharedComponent(int peakType) const;

    // Peak per peak type, with the same three forms.
    CPeak* Peak();
    CPeak* Peak(int peakType);
    const CPeak* Peak(int peakType) const;
    void Peak(const CPeak* peak, int peakType);

    int ResultsType() const { return m_nResultsType; }
    void ResultsType(int t) { m_nResultsType = t; }
    double ExpectedRT() const { return m_dExpectedRT; }
    void ExpectedRT(double v) { m_dExpectedRT = v; }

    double SpecifiedAmount() const { return m_dSpecifiedAmount; }
    void SpecifiedAmount(double v) { m_dSpecifiedAmount = v; }
    double CalculatedAmount() const { return m_dCalculatedAmount; }  // <= kNoValue: none
    void CalculatedAmount(double v) { m_dCalculatedAmount = v; }
    double AmountPercentDiff() const { return m_dAmountPctDiff; }
    void AmountPercentDiff(double v) { m_dAmountPctDiff = v; }
    double ExpectedResponse() const { return m_dExpectedResponse; }
    void ExpectedResponse(double v) { m_dExpectedResponse = v; }
    double ResponseRatio() const { return m_dResponseRatio; }
    void ResponseRatio(double v) { m_dResponseRatio = v; }
    double ISTDResponse() const { return m_dISTDResponse; }
    void ISTDResponse(double v) { m_dISTDResponse = v; }
    double Response() const { return m_dResponse; }
    void Response(double v) { m_dResponse = v; }
    double ResponsePercentDiff() const { return m_dResponsePctDiff; }
    void ResponsePercentDiff(double v) { m_dResponsePctDiff = v; }
    double PercentRSD() const { return m_dPercentRSD; }
    void PercentRSD(double v) { m_dPercentRSD = v; }
    double RetentionTime() const { return m_dRetentionTime; }
    void RetentionTime(double v) { m_dRetentionTime = v; }
    double Response2() const { return m_dResponse2; }
    void Response2(double v) { m_dResponse2 = v; }
    double Response3() const { return m_dResponse3; }
    void Response3(double v) { m_dResponse3 = v; }

    int PeakStatus() const { return m_nPeakStatus; }
    void PeakStatus(int s) { m_nPeakStatus = s; }
    int Excluded() const { return m_bExcluded; }
    void Excluded(int v) { m_bExcluded = v ? 1 : 0; }

    QString LevelName() const { return m_strLevelName; }
    void LevelName(const QString& s) { m_strLevelName = s; }
    QString RawfileName() const { return m_strRawfileName; }
    void RawfileName(const QString& s) { m_strRawfileName = s; }
    QString SampleName() const { return m_strSampleName; }
    void SampleName(const QString& s) { m_strSampleName = s; }
    QString SampleID() const { return m_strSampleID; }
    void SampleID(const QString& s) { m_strSampleID = s; }
    QString Units() const { return m_strUnits; }
    void Units(const QString& s) { m_strUnits = s; }

    int SampleRowIndex() const { return m_nSampleRowIndex; }
    void SampleRowIndex(int v) { m_nSampleRowIndex = v; }
    // OLE date, 0.0 = none.
    double AcquisitionDate() const { return m_dAcquisitionDate; }
    void AcquisitionDate(double v) { m_dAcquisitionDate = v; }

    // Find candidates (index 0..1) and qualifier ions (0..4) per peak type; Add stores a
    // copy (replacing what was there), Get answers nullptr when absent.
    void AddFindCandidate(int peakType, int index, const CFindCandidate* c);
    CFindCandidate* GetFindCandidate(int peakType, int index);
    const CFindCandidate* GetFindCandidate(int peakType, int index) const;
    void AddQualifierIon(int peakType, int index, const CQualifierIon* q);
    CQualifierIon* GetQualifierIon(int peakType, int index);
    const CQualifierIon* GetQualifierIon(int peakType, int index) const;
    void DeleteAllFindCandidates(int peakType);
    void DeleteAllQualifierIons(int peakType);

    // The row by position (kArrayFields fields in a fixed order): a settings record equal
    // to the component's method settings (pMethod, as stored) is the reference "method",
    // any other goes into the table once and the row names it by its index; a peak equal
    // to one of a lower peak type is that type's number; no find candidates / no
    // qualifier ions are one null each.
    static constexpr qsizetype kArrayFields = 28;
    // finite goes false on a NaN or an infinity (written all the same).
    void Write(QCborStreamWriter& w, QCborValue::EncodingOptions options, const QCborMap* pMethod,
               CSettingsTable& table, bool& finite) const;
    // Reads that form: method is the record "method" names, table the component's.
    bool FromArray(dorvex::io::ArrayIn& in, const std::shared_ptr<CComponentIO>& method,
                   const std::vector<std::shared_ptr<CComponentIO>>& table);
    // Reads a row of the files before version 3 (a map of named fields). shared: one
    // record of pMethod that the rows' references share; table: the component's settings
    // records, which rows name by their index.
    bool FromCbor(dorvex::io::CborIn& in, const CComponentIO* pMethod = nullptr,
                  const std::shared_ptr<CComponentIO>* shared = nullptr,
                  const std::vector<std::shared_ptr<CComponentIO>>* table = nullptr);

private:
    static bool ValidType(int t) { return t >= 0 && t < kNumPeakTypes; }
    QCborValue SettingsEntry(int peakType, const QCborMap* pMethod, CSettingsTable* table) const;

    int m_nPeakType = kPeakTypeMethod;
    std::array<CRowSettings, kNumPeakTypes> m_components;
    std::array<CHeldRecord<CPeak>, kNumPeakTypes> m_peaks;
    std::array<CRowSlots<CFindCandidate, kNumFindCandidates>, kNumPeakTypes> m_candidates;
    std::array<CRowSlots<CQualifierIon, kNumQualifierIons>, kNumPeakTypes> m_ions;
    int m_nResultsType = kResultsUnknown;
    double m_dExpectedRT = 0.0;
    double m_dSpecifiedAmount = 0.0;
    double m_dCalculatedAmount = 0.0;
    double m_dAmountPctDiff = 0.0;
    double m_dExpectedResponse = 0.0;
    double m_dResponseRatio = 0.0;
    double m_dISTDResponse = 0.0;
    double m_dResponse = 0.0;
    double m_dResponsePctDiff = 0.0;
    double m_dPercentRSD = 0.0;
    double m_dRetentionTime = 0.0;
    double m_dResponse2 = 0.0;
    double m_dResponse3 = 0.0;
    int m_nPeakStatus = kPeakNotFound;
    int m_bExcluded = 0;
    QString m_strLevelName;
    QString m_strRawfileName;
    QString m_strSampleName;
    QString m_strSampleID;
    QString m_strUnits;
    int m_nSampleRowIndex = 0;
    double m_dAcquisitionDate = 0.0;
};

// The result rows of one results type, with the map from list position to sample row.
class CTalloResults {
public:
    CTalloResults() = default;
    CTalloResults(const CTalloResults& o);
    CTalloResults& operator=(const CTalloResults& o);
    CTalloResults(CTalloResults&&) = default;
    CTalloResults& operator=(CTalloResults&&) = default;
    bool operator==(const CTalloResults& o) const;

    int NumResultRows() const { return int(m_rows.size()); }
    // Row at a position; nullptr outside the list.
    CTalloResultsRow* operator[](int i) { return (i >= 0 && i < NumResultRows()) ? m_rows[size_t(i)].get() : nullptr; }
    const CTalloResultsRow* operator[](int i) const { return (i >= 0 && i < NumResultRows()) ? m_rows[size_t(i)].get() : nullptr; }
    void DeleteAllResultRows() { m_rows.clear(); }
    // Appends a copy; returns the stored row.
    CTalloResultsRow* AddResultsRow(const CTalloResultsRow& row);
    CTalloResultsRow* AddResultsRow(CTalloResultsRow&& row);
    void DeleteResultsRow(int i);
    // New position k holds the row that was at order[k] (moved: pointers to the rows
    // stay valid). False (nothing changed) unless order is a permutation of the rows.
    bool ReorderResultRows(const std::vector<int>& order);

    int NumSeqIndexes() const { return int(m_seqIndexes.size()); }
    int SeqIndex(int i) const { return (i >= 0 && i < m_seqIndexes.size()) ? m_seqIndexes[i] : -1; }
    void RemoveAllSeqIndexes() { m_seqIndexes.clear(); }
    void AddSeqIndex(int seq) { m_seqIndexes.append(seq); }
    void RemoveSeqIndexAt(int i) { if (i >= 0 && i < m_seqIndexes.size()) m_seqIndexes.removeAt(i); }

private:
    std::vector<std::unique_ptr<CTalloResultsRow>> m_rows;
    QList<int> m_seqIndexes;
};

// One entry of a component's all-samples order.
struct CompSortDispItem {
    int m_nResultsType = 0;
    int m_nPosition = 0;       // from 1
    int m_nStdQcNumber = 0;    // running number among standards and QCs, 0 for others
    int m_nSampleRowIndex = 0;
    int m_nIndexInList = 0;    // index within its own results list
    bool operator==(const CompSortDispItem&) const = default;
};

// A component of a bracket: its method settings and its results.
class CTalloComponent {
public:
    CTalloComponent() = default;
    explicit CTalloComponent(const CComponentIO& method);
    CTalloComponent(const CTalloComponent&) = default;
    CTalloComponent& operator=(const CTalloComponent&) = default;
    CTalloComponent(CTalloComponent&&) = default;
    CTalloComponent& operator=(CTalloComponent&&) = default;
    bool operator==(const CTalloComponent&) const = default;

    QString Name() const { return m_method.ComponentName(); }
    int ComponentType() const { return m_method.ComponentType(); }
    void ComponentType(int t) { m_methodShare.Drop(); m_method.ComponentType(t); }

    // (0, any row): the method settings; (1, row) / (2, row): the user / manual settings of
    // that sample's result row; nullptr when there are none.
    CComponentIO* GetComponent(int peakType, int row);
    // The same to read: a row's record shared with other rows stays shared.
    const CComponentIO* GetComponent(int peakType, int row) const;
    // Whoever may change the method settings through this reference makes the shared
    // record of new rows (CreatePeak) stale: the next row gets a fresh one.
    CComponentIO& MethodSettings() { m_methodShare.Drop(); return m_method; }
    const CComponentIO& MethodSettings() const { return m_method; }
    void SetMethodSettings(const CComponentIO& c) { m_methodShare.Drop(); m_method = c; }

    // Result row of a sample row index, or nullptr.
    CTalloResultsRow* GetTalloResultsRow(int sampleRow);
    // Row at a position of a results type (5: the all-samples order); nullptr past the end.
    CTalloResultsRow* GetTalloResultsRow(int resultsType, int position);
    // The grid's view of a type: types 0-3 as above; type 5 with showAll every row of
    // the all-samples order, without it only the standards and QCs.
    CTalloResultsRow* GetTalloResultsRow(int resultsType, int row, bool showAll);
    CTalloResultsRow* GetFirstTalloResultsRow();
    // Index of the sample's row within its own list (its type into *pResultsType); -1
    // when the sample has no row.
    int GetTalloResultsRowIndex(int sampleRow, int* pResultsType = nullptr) const;
    // Index of the sample's row within the list of that results type; 0 when not found.
    int GetTalloResultsRowIndex(int sampleRow, int resultsType) const;
    // 1-based row of the All tab that shows row `row` of results type `type`; 0 when not
    // shown.
    int GetAllTabGridRow(int resultsType, int row, bool showAll) const;

    // Builds (or rebuilds) the result row of sample row `row` from a peak: results type
    // from the sample type, the peak as its method peak. Returns the row.
    CTalloResultsRow* CreatePeak(const CPeak* peak, int sampleType, int row);
    // The same for a sample row the component holds no result row for (a loader that
    // builds each row of a new bracket once): no search for an old row to replace.
    CTalloResultsRow* CreatePeakForNewRow(const CPeak* peak, int sampleType, int row);

    int NumResults() const { return kNumResultsTypes; }
    CTalloResults& operator[](int resultsType) { return m_results[size_t(ClampType(resultsType))]; }
    const CTalloResults& operator[](int resultsType) const { return m_results[size_t(ClampType(resultsType))]; }
    int NumStandardsQcs() const { return m_nStandardsQcs; }
    int NumBlanksUnknowns() const { return m_nBlanksUnknowns; }
    int NumResultRows() const;  // over all lists

    void DeleteAllSortDisplayItems() { m_sortItems.clear(); }
    void AddAllSortDisplayItem(const CompSortDispItem& item) { m_sortItems.append(item); }
    int NumSortDisplayItems() const { return int(m_sortItems.size()); }
    const CompSortDispItem* SortDisplayItem(int i) const { return (i >= 0 && i < m_sortItems.size()) ? &m_sortItems[i] : nullptr; }

    // Moving rows between types (the caller keeps the counts with Inc / Dec).
    CTalloResultsRow* AddResults(int resultsType, const CTalloResultsRow* row, int seqIndex);
    void IncResultsTypeCount(int resultsType);
    void DeleteResults(int resultsType, int index);
    void DecStandardsQcs() { if (m_nStandardsQcs > 0) --m_nStandardsQcs; }
    void DecBlanksUnknowns() { if (m_nBlanksUnknowns > 0) --m_nBlanksUnknowns; }
    // Drops the result row of a sample row (counts kept right); false when none.
    bool DeleteResults(int sampleRow);
    void DeleteAllResults();

    QCborMap ToCbor() const;
    // The encoding of ToCbor() with these options, written without the tree; finite goes
    // false when it holds a NaN or an infinity.
    QByteArray Encoded(QCborValue::EncodingOptions options, bool& finite) const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    static int ClampType(int t) { return (t >= 0 && t < kNumResultsTypes) ? t : 0; }
    CTalloResultsRow* ItemRow(const CompSortDispItem& it);
    // Where the sample's row is (its list and position), -1 when it has none; the place
    // found last and the one after it are tried before every list is searched.
    int FindResultsRow(int sampleRow, int* pPosition) const;

    CComponentIO m_method;
    // The method settings as new rows share them, while m_method is unchanged since.
    // Atomic: the engine's workers read the method settings of one component at once.
    struct MethodShare {
        std::atomic<std::shared_ptr<CComponentIO>> p;
        MethodShare() = default;
        MethodShare(const MethodShare& o) : p(o.p.load()) {}
        MethodShare& operator=(const MethodShare& o)
        {
            p.store(o.p.load());
            return *this;
        }
        void Drop() { p.store(nullptr); }
        // A cache: it takes no part in comparing components.
        bool operator==(const MethodShare&) const { return true; }
    } m_methodShare;
    std::array<CTalloResults, kNumResultsTypes> m_results;
    int m_nStandardsQcs = 0;
    int m_nBlanksUnknowns = 0;
    QList<CompSortDispItem> m_sortItems;
    // The place of the row found last (list x 2^24 + position), a hint checked before
    // use. Atomic: the engine's workers look up rows of one component at once.
    struct RowHint {
        mutable std::atomic<int> at{0};
        RowHint() = default;
        RowHint(const RowHint&) {}
        RowHint& operator=(const RowHint&) { return *this; }
        bool operator==(const RowHint&) const { return true; }
    } m_rowHint;
};
