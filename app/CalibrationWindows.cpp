#include "app/CalibrationWindows.h"

#include <QPointer>

#include "settings/CalExclusionList.h"
#include "views/CaliCurveView.h"

namespace {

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
    void CenterWindow() override {
        if (!m_pList)
            return;
        if (QWidget* pOwner = m_pOwner ? m_pOwner->window() : nullptr) {
            QRect r = m_pList->frameGeometry();
            r.moveCenter(pOwner->frameGeometry().center());
            m_pList->move(r.topLeft());
        }
        m_pList->raise();
        m_pList->activateWindow();
    }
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
    SetExclusionListMaker([](CCaliCurveView* pOwner) -> CCalSheetWindow* { return new CExclusionListLink(pOwner); });
}
