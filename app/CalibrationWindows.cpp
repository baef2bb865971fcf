#include "app/CalibrationWindows.h"

#include <QPointer>

#include "settings/CalCompSheet.h"
#include "settings/CalExclusionList.h"
#include "views/CaliCurveView.h"

namespace {

// Centres a window over its owner view's main window.
void CentreOver(QWidget* pWindow, CCaliCurveView* pOwner) {
    if (!pWindow)
        return;
    if (QWidget* pTop = pOwner ? pOwner->window() : nullptr) {
        QRect r = pWindow->frameGeometry();
        r.moveCenter(pTop->frameGeometry().center());
        pWindow->move(r.topLeft());
    }
    pWindow->raise();
    pWindow->activateWindow();
}

// The calibration settings sheet as its owner view holds it: made on the current
// component, reloaded with the view; the sheet deletes itself when its window closes, and
// this link goes with it and tells the owner (which then resets its cursor).
class CCalSheetLink : public CCalSheetWindow {
public:
    explicit CCalSheetLink(CCaliCurveView* pOwner) : m_pOwner(pOwner) {
        m_pSheet = new CCalCompSheet(CCalCompSheet::IDS_CAL_SETTINGS_CAPTION, nullptr, 1);
        QObject::connect(m_pSheet.data(), &QObject::destroyed, [this] {
            QPointer<CCaliCurveView> owner = m_pOwner;
            delete this;
            if (owner)
                owner->OnCalSheetDestroyed();
        });
        m_pSheet->Create(pOwner, unsigned(-1), 0);
    }
    void Reload() override {
        if (m_pSheet)
            m_pSheet->LoadComponent(true);
    }
    void CenterWindow() override { CentreOver(m_pSheet, m_pOwner); }
    void DestroyWindow() override {
        // At once: the owner may be going.
        if (m_pSheet)
            delete m_pSheet.data();
    }

private:
    QPointer<CCaliCurveView> m_pOwner;
    QPointer<CCalCompSheet> m_pSheet;
};

// The calibration exclusion list as its owner view holds it. The list deletes itself when
// its window closes; this link goes with it and tells the owner.
class CExclusionListLink : public CCalSheetWindow {
public:
    explicit CExclusionListLink(CCaliCurveView* pOwner) : m_pOwner(pOwner) {
        m_pList = new CCalExclusionList(nullptr);
        QObject::connect(m_pList.data(), &QObject::destroyed, [this] {
            QPointer<CCaliCurveView> owner = m_pOwner;
            delete this;
            if (owner)
                owner->OnExclusionListDestroyed();
        });
        m_pList->Create(CCalExclusionList::IDD_CAL_EXCLUSION_LIST, pOwner);
    }
    void Reload() override {
        if (m_pList)
            m_pList->Refresh();
    }
    void CenterWindow() override { CentreOver(m_pList, m_pOwner); }
    void DestroyWindow() override {
        // At once: the owner may be going.
        if (m_pList)
            delete m_pList.data();
    }

private:
    QPointer<CCaliCurveView> m_pOwner;
    QPointer<CCalExclusionList> m_pList;
};

} // namespace

void RegisterCalibrationWindows() {
    SetCalSheetMaker([](CCaliCurveView* pOwner) -> CCalSheetWindow* { return new CCalSheetLink(pOwner); });
    SetExclusionListMaker([](CCaliCurveView* pOwner) -> CCalSheetWindow* { return new CExclusionListLink(pOwner); });
}
