// The order of the bracket's sample rows and of each component's result rows, by the
// sort keys of the bracket's saved state.
#include "document/MerovanDoc.h"

#include <QFileInfo>
#include <QtGlobal>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "compliance/AppServices.h"
#include "platform/OleDate.h"
#include "suite/bemrin/OstrelVavevidiHelper.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/SortKeys.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/raw/HeaderFile.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/TalloResults.h"

namespace {

constexpr int kAcquisitionDateKey = dorvex::kResSortAcquisitionDate;

// The three keys of one kind, read once from the saved state.
struct SortKeys {
    int key[3] = {0, 0, 0};
    int descending[3] = {0, 0, 0};

    static SortKeys SeqRows(const CTalloInfo& info) {
        SortKeys k;
        for (int i = 0; i < 3; ++i) {
            k.key[i] = info.SeqRowSortKey(i + 1);
            k.descending[i] = info.SeqRowSortDescending(i + 1);
        }
        return k;
    }
    static SortKeys Results(const CTalloInfo& info) {
        SortKeys k;
        for (int i = 0; i < 3; ++i) {
            k.key[i] = info.ResultsSortKey(i + 1);
            k.descending[i] = info.ResultsSortDescending(i + 1);
        }
        return k;
    }
    bool Uses(int nKey) const { return key[0] == nKey || key[1] == nKey || key[2] == nKey; }
    // The keys that order anything (a key of 0 leaves every row equal).
    int Active() const { return key[2] ? 3 : key[1] ? 2 : key[0] ? 1 : 0; }

    int CompareRows(const CSeqRow& a, const CSeqRow& b) const {
        for (int i = 0; i < 3; ++i)
            if (const int c = dorvex::CompareSeqRowKey(a, b, key[i], descending[i]))
                return c;
        return a.RowNumber() < b.RowNumber() ? -1 : (a.RowNumber() > b.RowNumber() ? 1 : 0);
    }
    int CompareResults(const CTalloResultsRow& a, const CTalloResultsRow& b) const {
        for (int i = 0; i < 3; ++i)
            if (const int c = dorvex::CompareResultsRowKey(a, b, key[i], descending[i]))
                return c;
        return a.SampleRowIndex() < b.SampleRowIndex() ? -1 : (a.SampleRowIndex() > b.SampleRowIndex() ? 1 : 0);
    }

    // The same orders on values taken once per row (a sort compares each row often).
    struct Prepared {
        dorvex::SortValue value[3];
        int tie = 0;   // row number, or sample row index
        int resultsType = 0;
    };
    Prepared PrepareRow(const CSeqRow& row) const {
        Prepared p;
        for (int i = 0; i < 3; ++i)
            p.value[i] = dorvex::SeqRowSortValue(row, key[i]);
        p.tie = row.RowNumber();
        return p;
    }
    Prepared PrepareResult(const CTalloResultsRow& row) const {
        Prepared p;
        for (int i = 0; i < 3; ++i)
            p.value[i] = dorvex::ResultsRowSortValue(row, key[i]);
        p.tie = row.SampleRowIndex();
        p.resultsType = row.ResultsType();
        return p;
    }
    bool Less(const Prepared& a, const Prepared& b) const {
        for (int i = 0, n = Active(); i < n; ++i)
            if (const int c = dorvex::CompareSortValues(a.value[i], b.value[i], descending[i]))
                return c < 0;
        return a.tie < b.tie;
    }
};

const CTalloInfo* InfoOfTheDocument() {
    const CMerovanDoc* pDoc = AppServices().GetDocument();
    const CTalloFile* pFile = pDoc ? pDoc->GetTalloFile() : nullptr;
    return pFile ? &pFile->GetTalloInfo() : nullptr;
}

// The bracket whose rows are the bracket file's (the bracket in use), or null.
CBracket* BracketOf(CKVRFile* pKVR, CTalloFile* pFile) {
    CBracket* pBracket = pKVR ? pKVR->CurrentBracket() : nullptr;
    return pBracket && pBracket->GetTalloFile() == pFile ? pBracket : nullptr;
}

// Maps old row numbers to new positions; a number that no row had maps to -1.
class RowMap {
public:
    void Add(int nOld, int nNew) {
        if (nOld < 0)
            return;
        if (size_t(nOld) >= m_map.size())
            m_map.resize(size_t(nOld) + 6, -1);
        if (m_map[size_t(nOld)] < 0)
            m_map[size_t(nOld)] = nNew;
    }
    int Map(int nOld) const { return nOld >= 0 && size_t(nOld) < m_map.size() ? m_map[size_t(nOld)] : -1; }

private:
    std::vector<int> m_map;
};

// Every result row's sample row index by the map, and each list's position map again.
// A row whose index was no row's number (damaged data) is left pointing at no sample
// rather than at whichever row now has that number.
void RemapResultRows(CTalloFile& file, const RowMap& map) {
    int nOrphans = 0;
    POSITION pos = file.GetStartComponentPos();
    for (int c = 0, n = file.NumComponents(); c < n; ++c) {
        CTalloComponent* pComponent = file.GetNextComponent(pos);
        if (!pComponent)
            continue;
        for (int t = 0; t < pComponent->NumResults(); ++t) {
            CTalloResults& list = (*pComponent)[t];
            if (list.NumResultRows() == 0)
                continue;
            list.RemoveAllSeqIndexes();
            for (int i = 0; i < list.NumResultRows(); ++i) {
                CTalloResultsRow* pRow = list[i];
                const int nNew = map.Map(pRow->SampleRowIndex());
                if (nNew < 0)
                    ++nOrphans;
                pRow->SampleRowIndex(nNew);
                list.AddSeqIndex(nNew);
            }
        }
    }
    if (nOrphans)
        qWarning("Merovan: %d result rows referred to no sample row", nOrphans);
}

// fn(component) for every component of the file, the components side by side on every
// core (a thousand samples of hundreds of components are a third of a million rows).
template <class Fn>
void ForEachComponentOnEveryCore(CTalloFile& file, Fn&& fn) {
    std::vector<CTalloComponent*> components;
    POSITION pos = file.GetStartComponentPos();
    for (int c = 0, n = file.NumComponents(); c < n; ++c)
        if (CTalloComponent* pComponent = file.GetNextComponent(pos))
            components.push_back(pComponent);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t c = next++; c < components.size(); c = next++)
            fn(*components[c]);
    };
    const size_t nWorkers = std::min(components.size(), size_t(std::max(1, QThread::idealThreadCount())));
    std::vector<std::jthread> pool;
    for (size_t w = 1; w < nWorkers; ++w)
        pool.emplace_back(work);
    work();
}

// The sample rows (at their places after the map) that have a result row still without
// an acquisition date.
std::vector<char> SamplesWithoutADate(CTalloFile& file, const RowMap& map) {
    const int nRows = file.NumSeqRows();
    std::vector<std::atomic<char>> wanted(size_t(std::max(0, nRows)));
    ForEachComponentOnEveryCore(file, [&](CTalloComponent& component) {
        for (int t = 0; t < component.NumResults(); ++t)
            for (int i = 0; i < component[t].NumResultRows(); ++i) {
                const CTalloResultsRow* pResult = component[t][i];
                const int r = map.Map(pResult->SampleRowIndex());
                if (r >= 0 && r < nRows && pResult->AcquisitionDate() == 0.0)
                    wanted[size_t(r)].store(1, std::memory_order_relaxed);
            }
    });
    std::vector<char> out(wanted.size());
    for (size_t r = 0; r < wanted.size(); ++r)
        out[r] = wanted[r].load(std::memory_order_relaxed);
    return out;
}

// Each result list of one component in key order, then its all-samples order. With a
// map the rows' sample row indexes are remapped first, in the same pass (a result row is
// large: each is read once), and with dates (by sample row, after the map) a row still
// without a date takes its sample's. The orphans found are counted into nOrphans.
void SortResultRowsOf(CTalloComponent& component, const SortKeys& keys, const RowMap* pMap,
                      const std::vector<double>* pDates, int& nOrphans) {
    struct Entry {
        int index;   // within its own list
        int type;    // the list
    };
    std::vector<int> order;
    std::vector<SortKeys::Prepared> values;
    std::vector<std::vector<SortKeys::Prepared>> listValues(static_cast<size_t>(kNumResultsTypes));
    std::vector<Entry> all;
    for (int t = 0; t < component.NumResults(); ++t) {
        CTalloResults& list = component[t];
        const int nRows = list.NumResultRows();
        std::vector<SortKeys::Prepared>& sorted = listValues[size_t(t)];
        sorted.clear();
        if (nRows == 0)
            continue;
        values.clear();
        for (int i = 0; i < nRows; ++i) {
            CTalloResultsRow* pRow = list[i];
            if (pMap) {
                const int nNew = pMap->Map(pRow->SampleRowIndex());
                nOrphans += nNew < 0;
                pRow->SampleRowIndex(nNew);
            }
            if (const int r = pRow->SampleRowIndex();
                pDates && r >= 0 && size_t(r) < pDates->size() && pRow->AcquisitionDate() == 0.0)
                if (const double date = (*pDates)[size_t(r)]; date != 0.0)
                    pRow->AcquisitionDate(date);
            values.push_back(keys.PrepareResult(*pRow));
        }
        order.resize(size_t(nRows));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return keys.Less(values[size_t(a)], values[size_t(b)]); });
        list.ReorderResultRows(order);
        list.RemoveAllSeqIndexes();
        sorted.reserve(size_t(nRows));
        for (int i = 0; i < nRows; ++i) {
            sorted.push_back(std::move(values[size_t(order[size_t(i)])]));
            list.AddSeqIndex(sorted.back().tie);
        }
    }
    // The all-samples order: the sorted lists merged (on equal values the lower results
    // type first, as a stable sort of the lists one after another).
    int next[kNumResultsTypes] = {0, 0, 0, 0};
    for (;;) {
        int best = -1;
        for (int t = 0; t < kNumResultsTypes; ++t) {
            const std::vector<SortKeys::Prepared>& v = listValues[size_t(t)];
            if (size_t(next[t]) >= v.size())
                continue;
            if (best < 0 || keys.Less(v[size_t(next[t])], listValues[size_t(best)][size_t(next[best])]))
                best = t;
        }
        if (best < 0)
            break;
        all.push_back({next[best]++, best});
    }
    component.DeleteAllSortDisplayItems();
    int nStdQc = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const SortKeys::Prepared& v = listValues[size_t(all[i].type)][size_t(all[i].index)];
        const bool bStdQc = v.resultsType == kResultsStandard || v.resultsType == kResultsQC;
        CompSortDispItem item;
        item.m_nResultsType = v.resultsType;
        item.m_nPosition = int(i) + 1;
        item.m_nStdQcNumber = bStdQc ? ++nStdQc : 0;
        item.m_nSampleRowIndex = v.tie;
        item.m_nIndexInList = all[i].index;
        component.AddAllSortDisplayItem(item);
    }
}

// Every component's result rows sorted; the components, each of its own, side by side
// on every core.
void SortResultRows(CTalloFile& file, const SortKeys& keys, const RowMap* pMap,
                    const std::vector<double>* pDates = nullptr) {
    std::atomic<int> nOrphans{0};
    ForEachComponentOnEveryCore(file, [&](CTalloComponent& component) {
        int orphans = 0;
        SortResultRowsOf(component, keys, pMap, pDates, orphans);
        nOrphans += orphans;
    });
    if (nOrphans)
        qWarning("Merovan: %d result rows referred to no sample row", nOrphans.load());
}

} // namespace

int CompareSeqRows(const CSeqRow* const* a, const CSeqRow* const* b) {
    const CTalloInfo* pInfo = InfoOfTheDocument();
    if (!pInfo || !a || !b || !*a || !*b)
        return 0;
    return SortKeys::SeqRows(*pInfo).CompareRows(**a, **b);
}

int CompareResultRows(const CTalloResultsRow* const* a, const CTalloResultsRow* const* b) {
    const CTalloInfo* pInfo = InfoOfTheDocument();
    if (!pInfo || !a || !b || !*a || !*b)
        return 0;
    return SortKeys::Results(*pInfo).CompareResults(**a, **b);
}

void CMerovanDoc::SortSampleList(bool bRemap, bool bKeepCurrent) {
    ReorderSampleList(bRemap, bKeepCurrent, true);
}

void CMerovanDoc::ReindexSampleList(bool bRemap, bool bKeepCurrent) {
    ReorderSampleList(bRemap, bKeepCurrent, false);
}

void CMerovanDoc::ReorderSampleList(bool bRemap, bool bKeepCurrent, bool bSort) {
    CTalloFile* pFile = m_pTalloFile;
    if (!pFile || pFile->NumSeqRows() == 0)
        return;
    const int n = pFile->NumSeqRows();
    CBracket* pBracket = BracketOf(m_pKVRFile, pFile);
    const CTalloInfo& info = pFile->GetTalloInfo();

    // 1-2: the new order of the rows (old position of each new position).
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (bSort) {
        const SortKeys keys = SortKeys::SeqRows(info);
        std::vector<SortKeys::Prepared> values;
        values.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            values.push_back(keys.PrepareRow(*pFile->SeqRow(i)));
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return keys.Less(values[size_t(a)], values[size_t(b)]); });
    }
    std::vector<int> oldNumber(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        oldNumber[size_t(k)] = pFile->SeqRow(order[size_t(k)])->RowNumber();

    // 3-5: selected samples and the sample list follow the rows.
    if (pBracket) {
        std::vector<CBracketSample> saved;
        saved.reserve(size_t(pBracket->NumBracketSamples()));
        for (int i = 0; i < pBracket->NumBracketSamples(); ++i)
            saved.push_back(pBracket->BracketSample(i));
        auto entry = [&saved](int i) { return i >= 0 && size_t(i) < saved.size() ? saved[size_t(i)] : CBracketSample(); };
        std::vector<int> selected;
        for (int i = 0; i < pBracket->NumSelectedSamples(); ++i)
            selected.push_back(pBracket->SelectedSample(i));
        std::sort(selected.begin(), selected.end());
        pBracket->RemoveAllBracketSamples();
        pBracket->RemoveAllSelectedSamples();
        for (int k = 0; k < n; ++k) {
            const int nOld = oldNumber[size_t(k)];
            // A selected index that was no row's number goes: it named no sample.
            if (std::binary_search(selected.begin(), selected.end(), nOld))
                pBracket->AppendSelectedSample(k);
            const CBracketSample byRow = entry(nOld), byPosition = entry(k);
            pBracket->AppendBracketSample(CBracketSample(byRow.Word(1), byPosition.Word(2), byPosition.Word(3)));
        }
    }

    // 6: rows in their new places (moved, so pointers into them stay valid), renumbered.
    const int nCurrent = GetCurrentSampleIndex();
    int nNewCurrent = -1;
    RowMap map;
    for (int k = 0; k < n; ++k) {
        const int nOld = oldNumber[size_t(k)];
        if (nOld == nCurrent && nNewCurrent < 0)
            nNewCurrent = k;
        map.Add(nOld, k);
    }
    if (bSort)
        pFile->ReorderSeqRows(order);
    for (int k = 0; k < n; ++k)
        pFile->SeqRow(k)->RowNumber(k);

    // 7-8: result rows.
    if (bRemap && bSort) {
        const SortKeys keys = SortKeys::Results(info);
        // The dates of the samples (at their new places) with a row still without one
        // are read first; the rows are then remapped, dated and sorted in one pass.
        if (keys.Uses(kAcquisitionDateKey)) {
            const std::vector<double> dates = DatesOfSamples(*pFile, SamplesWithoutADate(*pFile, map));
            SortResultRows(*pFile, keys, &map, &dates);
        } else {
            SortResultRows(*pFile, keys, &map);
        }
    } else if (bRemap) {
        RemapResultRows(*pFile, map);
    } else {
        SetStatusMode(0);
    }

    // 9
    if (bKeepCurrent && nNewCurrent >= 0)
        SetCurrentSampleIndex(nNewCurrent);
}

void CMerovanDoc::FillAcquisitionDates() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    CTalloFile* pFile = pDoc ? pDoc->GetTalloFile() : nullptr;
    if (!pFile)
        return;
    // Only the rows still without a date need their file's header.
    const int nRows = pFile->NumSeqRows();
    RowMap same;
    for (int r = 0; r < nRows; ++r)
        same.Add(r, r);
    const std::vector<double> dates = pDoc->DatesOfSamples(*pFile, SamplesWithoutADate(*pFile, same));
    for (int c = 0; c < pFile->NumComponents(); ++c) {
        CTalloComponent* pComponent = pFile->GetComponentAt(c);
        for (int t = 0; pComponent && t < pComponent->NumResults(); ++t)
            for (int i = 0; i < (*pComponent)[t].NumResultRows(); ++i) {
                CTalloResultsRow* pResult = (*pComponent)[t][i];
                const int r = pResult->SampleRowIndex();
                if (r >= 0 && r < nRows && pResult->AcquisitionDate() == 0.0 && dates[size_t(r)] != 0.0)
                    pResult->AcquisitionDate(dates[size_t(r)]);
            }
    }
}

std::vector<double> CMerovanDoc::DatesOfSamples(const CTalloFile& file, const std::vector<char>& wanted) {
    // The samples' raw files, found and read on every core (the first sort by date of a
    // thousand samples reads a thousand headers); the undated ones noted after.
    struct Sample {
        QString path;
        QString resolved;
        qint64 stamp = -1;
        bool undated = false;
        double date = 0.0;
    };
    std::vector<Sample> samples(wanted.size());
    std::vector<size_t> todo;
    for (int r = 0; r < file.NumSeqRows() && size_t(r) < wanted.size(); ++r) {
        const CSeqRow* pRow = file.SeqRow(r);
        if (!wanted[size_t(r)] || !pRow || pRow->RawFile().isEmpty())
            continue;
        QString folder = pRow->Path();
        if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
            folder.chop(1);
        samples[size_t(r)].path = folder + u'\\' + pRow->RawFile() + QStringLiteral(".RAW");
        todo.push_back(size_t(r));
    }
    const QHash<QString, qint64>& undated = m_undatedRawFiles;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k = next++; k < todo.size(); k = next++) {
            Sample& s = samples[todo[k]];
            // A raw file found without a date is not read again while it is unchanged.
            s.resolved = CRawfile::ResolvePath(s.path);
            const QFileInfo info(s.resolved);
            s.stamp = info.exists() ? info.lastModified().toMSecsSinceEpoch() ^ info.size() : -1;
            const auto known = undated.constFind(s.resolved);
            if (known != undated.cend() && *known == s.stamp)
                continue;
            const CHeaderFile header(s.path, 0);
            if (header.IsError() || header.Tag() != CHeaderFile::kHeaderTag || header.FileTime() == 0)
                s.undated = true;
            else
                s.date = platform::OleDateFromDateTime(CHeaderFile::FileTimeToDateTime(header.FileTime()));
        }
    };
    {
        const size_t nWorkers = std::min(todo.size(), size_t(std::max(1, QThread::idealThreadCount())));
        std::vector<std::jthread> pool;
        for (size_t w = 1; w < nWorkers; ++w)
            pool.emplace_back(work);
        work();
    }
    std::vector<double> dates(wanted.size(), 0.0);
    for (size_t r : todo) {
        const Sample& s = samples[r];
        if (s.undated && !s.resolved.isEmpty())
            m_undatedRawFiles.insert(s.resolved, s.stamp);
        dates[r] = s.date;
    }
    return dates;
}
