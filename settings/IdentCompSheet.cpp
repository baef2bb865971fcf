#include "settings/IdentCompSheet.h"

#include "document/MerovanDoc.h"
#include "resources/StringTable.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"

CIdentCompSheet::CIdentCompSheet(unsigned nIDCaption, QWidget* pParent, int iSelectPage, CMerovanDoc* pDoc)
    : QDialog(pParent), m_pDoc(pDoc), m_nPage(iSelectPage) {
    setWindowTitle(LoadStringRes(nIDCaption));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("IdentCompSheet"));
    if (m_pDoc)
        m_pDoc->m_nPageDecimals2 = 1;
}

CIdentCompSheet::~CIdentCompSheet() = default;

void CIdentCompSheet::SetDisplayedRange(double dStart, double dEnd) {
    m_dRangeStart = dStart;
    m_dRangeEnd = dEnd;
}

bool CIdentCompSheet::Create(QWidget* pParentWnd, unsigned, unsigned) {
    m_pOwner = pParentWnd;
    resize(420, 320);
    show();
    return true;
}

void CIdentCompSheet::LoadComponent(bool bRefresh) {
    ++m_nLoads;
    if (!m_pDoc)
        return;
    if (const COptions* pOptions = m_pDoc->GetOptions())
        m_pOptions = std::make_unique<COptions>(*pOptions);
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
    if (!pComponent) {
        m_pSettings.reset();
    } else {
        const int row = m_pDoc->GetCurrentSampleIndex();
        const CTalloResultsRow* pResult = pRow ? pComponent->GetTalloResultsRow(row) : nullptr;
        const CComponentIO* pSettings = pResult ? pComponent->GetComponent(pResult->PeakType(), row) : nullptr;
        m_pSettings = std::make_unique<CComponentIO>(pSettings ? *pSettings : pComponent->MethodSettings());
    }
    if (bRefresh)
        m_bModified = false;
}
