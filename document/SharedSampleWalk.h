#pragma once
// The walk over the other brackets that hold the current sample. In bracket mode one
// sample (one raw file) can belong to several brackets, named across them by its
// sample-list number; a change of the current sample's result is repeated in each of
// them, in ascending bracket order: that bracket becomes the bracket in use, the
// sample's row its current sample and the current component is set again by name. A
// bracket without the component or without its result row for the sample is skipped.
//
// The walk notes the bracket in use, its current sample and the current component when
// it is made, and puts them back on every way out (Restore, or the destructor).

#include <QString>

#include <functional>
#include <vector>

class CMerovanDoc;
class CTalloComponent;
class CTalloResultsRow;

class CSharedSampleWalk {
public:
    explicit CSharedSampleWalk(CMerovanDoc& doc);
    ~CSharedSampleWalk();
    CSharedSampleWalk(const CSharedSampleWalk&) = delete;
    CSharedSampleWalk& operator=(const CSharedSampleWalk&) = delete;

    // The other brackets that hold the current sample, ascending; empty in group mode,
    // with one bracket, or when the sample is in one bracket only.
    const std::vector<int>& OtherBrackets() const { return m_brackets; }

    // One visit: the bracket (now in use), its current component and result row for the
    // sample, the sample's row index in that bracket.
    using Visit = std::function<void(int nBracket, CTalloComponent& component, CTalloResultsRow& row, int nRow)>;
    // Visits every other bracket that holds the sample and the component; answers the
    // number of brackets visited. The sample's row stays the current sample of each.
    int ForEachOtherBracket(const Visit& visit);

    // The noted bracket in use again with its current sample and the noted component
    // (selected again with reload, so the current peak and raw file are the sample's).
    // Without bAlways nothing is done while the noted bracket is still in use.
    void Restore(bool bAlways = false);

    int StartBracket() const { return m_nBracket; }
    int StartRow() const { return m_nRow; }
    const QString& ComponentName() const { return m_strComponent; }

private:
    CMerovanDoc& m_doc;
    int m_nBracket = -1;
    int m_nRow = -1;
    QString m_strComponent;
    std::vector<int> m_brackets;
    bool m_bLeft = false;  // another bracket was made the bracket in use
};
