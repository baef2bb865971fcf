#pragma once
// The results pane: the bracket (or group) in use and its calibration above one results
// grid per results type, on the tabs "All", "Standards", "QCs" and, while all samples
// are viewed, "Blanks" and "Unknowns". The view keeps its grids loaded with the current
// component, reacts to the document's hints and carries the grid's pop-up menu (column
// hiding, deleting, adding and copying samples, the sort order, Send to Hestor).
//
// Files: ResultsView.cpp (life, layout, hints, brackets), ResultsViewCommands.cpp (the
// menu's commands).

#include <array>

#include "document/ReviewViews.h"
#include "platform/Commands.h"
#include "suite/kandor2/FormView.h"
#include "views/BaseGrid.h"

class CMerovanDoc;
class CGridTabWnd;
class CResultColumns;
class CResultsGridTab;
class CTalloComponent;
class CTalloFile;
class QComboBox;
class QLineEdit;

inline constexpr unsigned kResultsViewTemplate = 10140;
inline constexpr const char* kResultsTabNames[5] = {"All", "Standards", "QCs", "Blanks", "Unknowns"};

class CResultsView : public CKW_FormView,
                     public CResultsViewBase,
                     public CSampleGridOwner,
                     public platform::CommandMap {
    Q_OBJECT
public:
    explicit CResultsView(CMerovanDoc* pDoc, QWidget* pParent = nullptr);
    ~CResultsView() override;
    // The maker the main frame's pane build calls by class name.
    static QWidget* CreateObject(CMerovanDoc* pDoc, QWidget* pParent);

    // --- CView and the document's calls ---
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;
    void OnBracketChanged() override;
    void UpdateComponent() override;
    void OnInitialUpdate() override;
    virtual bool RefreshView();

    // --- tabs ---
    void SwitchTab(int nTab);
    void ReloadAllTabs();
    void SetViewAllSamples(bool bViewAll);
    void ApplyHiddenColumns(const CResultColumns* pColumns);
    void SetupColumns(CResultsGridTab* pGrid);
    void LayoutTabWindow(int cx, int cy);
    CResultsGridTab* CurrentGrid() const;
    CResultsGridTab* Grid(int nTab) const { return nTab >= 0 && nTab < 5 ? m_pTabs[size_t(nTab)] : nullptr; }
    CGridTabWnd* TabWnd() const { return m_pTabWnd; }

    // --- brackets ---
    void FillBracketCombo();
    void SelectBracketInCombo();
    bool SelectBracket(int nIndex);
    void OnSelChangeBracket();
    void ShowCalibrationFileStatus();

    // --- commands (ResultsViewCommands.cpp) ---
    void OnColumns();
    void OnDeleteSamples() override;
    void OnCopyRow();
    void OnAddSample();
    void OnSortingOrder();
    void OnSendToHestor();
    // The peak and calibration snapshot of the current sample (a report job).
    void OnPeakAndCalibrationReport();
    void OnActivateView(bool bActivate);

    // --- fields ---
    QString m_strCalibrationStatus;
    int m_nCurrentTab = 0;
    std::array<CResultsGridTab*, 5> m_pTabs{};
    bool m_bLayoutReady = false;
    bool m_bViewAllSamples = false;
    CTalloFile* m_pTalloFile = nullptr;
    CTalloComponent* m_pShownComponent = nullptr;

protected:
    void DoDataExchange(bool bSaveAndValidate) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CResultsGridTab* MakeGrid(int nTab);
    void GiveSiblings();
    void MapCommands();
    // The rights check of the three sample commands.
    static bool IsSampleCommandAllowed(unsigned nId, const QString& strAuthorization);
    int SavedRow() const;
    void SetSavedRow(int nRow);

    CMerovanDoc* m_pDoc;
    QComboBox* m_pBracketCombo = nullptr;
    QLineEdit* m_pBracketLabel = nullptr;
    QLineEdit* m_pCalibrationEdit = nullptr;
    CGridTabWnd* m_pTabWnd = nullptr;
};
