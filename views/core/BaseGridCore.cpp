/*
 * Keeps the level names of the bracket in use and writes choice lists, tooltips and valid ranges
 * into a grid model as cell styles. The constructor takes the bracket from the application's
 * document and fills both level lists, which the choice lists and the sample-type checks read
 * later. A sample-type change enters through OnSampleTypeChanged, which picks one check by the new
 * type; that check may refuse, or have ChangeSampleTypeAskLevel settle the row's level. The checks
 * look at the row's old type, so the caller must set the new type only after them.
 */
#include "views/core/BaseGridCore.h"

#include <cmath>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/TalloFile.h"
#include "views/core/SampleLevels.h"

int CLevelList::FindStringExact(const QString& strText) const {
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].compare(strText, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

CBaseGridCore::CBaseGridCore(CGridModel& model)
    : m_pCalLevelList(std::make_unique<CLevelList>()), m_pQcLevelList(std::make_unique<CLevelList>()),
      m_gridModel(model) {
    // Without a document m_pTalloFile stays null and both lists come out empty, so a change to
    // Standard or QC is then refused.
    if (CMerovanDoc* pDoc = AppServices().GetDocument())
        m_pTalloFile = pDoc->GetTalloFile();
    FillLevelLists();
}

CBaseGridCore::~CBaseGridCore() = default;

// The lists are copies of the names as they are now; after m_pTalloFile or its levels change they
// stay as they were until this runs again.
void CBaseGridCore::FillLevelLists() {
    m_pCalLevelList->Fill(m_pTalloFile ? m_pTalloFile->GetSortedUniqueCalLevels() : QStringList());
    m_pQcLevelList->Fill(m_pTalloFile ? m_pTalloFile->GetSortedUniqueQcLevels() : QStringList());
}

// A missing level and the first level both give 0. A caller that must tell them apart asks
// FindStringExact first, as CResultsGridRows::FillRow does.
int CBaseGridCore::FindLevelIndex(const CLevelList* pList, const QString& strLevel) {
    const int i = pList ? pList->FindStringExact(strLevel) : -1;
    return i < 0 ? 0 : i;
}

void CBaseGridCore::GetListText(const CLevelList* pList, QString& strText, int nIndex) {
    strText = pList ? pList->GetText(nIndex) : QString();
}

int CBaseGridCore::SetLevelChoiceList(ROWCOL nRow, ROWCOL nCol, const CLevelList* pList) {
    const QStringList items = pList ? pList->Items() : QStringList();
    m_gridModel.SetStyleRange(CGridRange::ByRowCol(nRow, nCol), CGridStyle().SetChoiceList(items));
    return int(items.size());
}

int CBaseGridCore::SetLevelChoiceList(ROWCOL nRow, ROWCOL nCol, bool bQc) {
    return SetLevelChoiceList(nRow, nCol, bQc ? m_pQcLevelList.get() : m_pCalLevelList.get());
}

void CBaseGridCore::SetCellTooltip(ROWCOL nRow, ROWCOL nCol, unsigned nStringId) {
    m_gridModel.SetStyleRange(CGridRange::ByRowCol(nRow, nCol),
                              CGridStyle().SetUserAttribute(kGridAttrTooltip, LoadStringRes(nStringId)));
}

CRangeTexts CBaseGridCore::MakeRangeTexts(const QString& strTip, bool bShowRange, double dMin, double dMax,
                                          unsigned nPlaces, double dShownMin, double dShownMax) {
    double lo = dMin, hi = dMax;
    // Equal shown bounds mean that none are given, and the texts then use the valid range itself:
    // shown 0 and 0 with a range of 0 to 100 reads 0 to 100, while shown 1 and 50 reads 1 to 50.
    if (dShownMin != dShownMax) {
        lo = dShownMin;
        hi = dShownMax;
    }
    // Very large or very small bounds read better in the general form.
    auto extreme = [](double v) { return std::fabs(v) > 1e6 || (v != 0.0 && std::fabs(v) < 1e-6); };
    // One extreme bound switches both numbers, and nPlaces then counts significant digits instead
    // of decimals. With 3 places, 0 to 100 reads "0.000 to 100.000" and 0 to 1e7 reads "0 to
    // 1e+07". Zero and exactly 1e6 do not count as extreme.
    const bool bGeneral = extreme(lo) || extreme(hi);
    const int places = int(nPlaces);
    auto number = [&](double v) {
        return bGeneral ? QString::asprintf("%.*g", places, v) : QString::asprintf("%.*f", places, v);
    };
    CRangeTexts texts;
    texts.strTooltip = strTip;
    if (bShowRange)
        texts.strTooltip += QStringLiteral(" : ") + number(lo) + QStringLiteral(" to ") + number(hi);
    texts.strMessage = QStringLiteral("Range error:  Please enter a number between ") + number(lo) + QStringLiteral(" and ")
                       + number(hi);
    return texts;
}

void CBaseGridCore::SetCellValidRange(ROWCOL nRow, ROWCOL nCol, unsigned nTipStringId, bool bShowRange,
                                      double dMin, double dMax, unsigned nFormat, unsigned nPlaces,
                                      double dShownMin, double dShownMax) {
    const CRangeTexts texts =
        MakeRangeTexts(LoadStringRes(nTipStringId), bShowRange, dMin, dMax, nPlaces, dShownMin, dShownMax);
    CGridStyle style;
    // The min and max attributes hold dMin and dMax even when the texts name the shown bounds, so
    // the two pairs may differ.
    style.SetUserAttribute(kGridAttrTooltip, texts.strTooltip)
        .SetUserAttribute(kGridAttrValidMin, dMin)
        .SetUserAttribute(kGridAttrValidMax, dMax)
        .SetUserAttribute(kGridAttrRangeMessage, texts.strMessage)
        .SetFormat(int(nFormat))
        .SetPlaces(int(nPlaces));
    m_gridModel.SetStyleRange(CGridRange::ByRowCol(nRow, nCol), style);
}

// ---------------------------------------------------------------------------------
// Sample-type checks

bool CBaseGridCore::OnSampleTypeChanged(int nNewResultsType, CSeqRow* pRow) {
    if (!pRow)
        return false;
    // Whatever is neither a bracket standard nor a QC goes to the check that drops the level.
    switch (ResultsTypeToSampleType(nNewResultsType)) {
    case kSampleStdBracket:
        return CheckChangeToStandard(pRow);
    case kSampleQC:
        return CheckChangeToQC(pRow);
    default:
        return CheckChangeToOther(pRow);
    }
}

bool CBaseGridCore::CheckChangeToStandard(CSeqRow* pRow) {
    if (m_pCalLevelList->GetCount() == 0) {
        platform::MessageBox(LoadStringRes(10287));
        return false;
    }
    // A row of another type, one that is already a bracket standard included, keeps its level and
    // is accepted without a dialog.
    const int t = pRow->SampleType();
    if (t == kSampleUnknown || t == kSampleBlank || t == kSampleQC)
        ChangeSampleTypeAskLevel(kResultsStandard, pRow);
    return true;
}

bool CBaseGridCore::CheckChangeToQC(CSeqRow* pRow) {
    // With no QC level to choose from, the change is refused before the row is touched.
    if (m_pQcLevelList->GetCount() == 0) {
        platform::MessageBox(LoadStringRes(10288));
        return false;
    }
    const int t = pRow->SampleType();
    if (t == kSampleUnknown || t == kSampleBlank || t == kSampleStdBracket) {
        ChangeSampleTypeAskLevel(kResultsQC, pRow);
    } else if (IsStandardSampleType(t) && m_pQcLevelList->FindStringExact(pRow->CalLevel()) < 0) {
        // A standard of another kind keeps its level only when it names a QC level.
        ChangeSampleTypeAskLevel(kResultsQC, pRow);
    }
    return true;
}

bool CBaseGridCore::CheckChangeToOther(CSeqRow* pRow) {
    const int t = pRow->SampleType();
    // kResultsUnknown serves for every type without a level: it opens no dialog and leaves the
    // level empty.
    if (t == kSampleQC || t == kSampleStdBracket)
        ChangeSampleTypeAskLevel(kResultsUnknown, pRow);
    return true;
}

void CBaseGridCore::ChangeSampleTypeAskLevel(int nResultsType, CSeqRow* pRow) {
    if (!pRow)
        return;
    QString strLevel;
    if (nResultsType == kResultsStandard || nResultsType == kResultsQC) {
        // The copy already carries the new type when the dialog opens, while pRow keeps its old
        // one; only the level is taken back from the copy.
        CSeqRow copy = *pRow;
        copy.SampleType(ResultsTypeToSampleType(nResultsType));
        CSampleLevelsDlg dlg(&copy, nullptr);
        dlg.DoModal();
        strLevel = copy.CalLevel();
    }
    pRow->CalLevel(strLevel);
}
