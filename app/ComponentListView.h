#pragma once
// The narrow pane that lists the components of the bracket in use in retention-time
// order. Choosing a name makes that component the document's current component and
// tells every other view.

#include <QWidget>

#include "document/ReviewViews.h"

class CMerovanDoc;
class QListWidget;
class CTalloComponent;

class CMerovanComponentList : public QWidget, public CComponentListViewBase {
    Q_OBJECT
public:
    enum : int { kListId = 10021, kMinListWidth = 143, kMaxFittedWidth = 320 };

    CMerovanComponentList(CMerovanDoc* pDoc, QWidget* pParent);
    ~CMerovanComponentList() override;

    // Refills the list and chooses its first entry.
    void RefreshList() override;
    // Only a change of the group's components (0x20000) refills the list.
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;
    void OnInitialUpdate();
    // The selection of the list changed: its entry becomes the current component.
    void OnSelChange();

    QListWidget* List() const { return m_list; }
    // The width the list needs to show its longest name whole (scroll bar and frame
    // included), within kMaxFittedWidth; longer names are cut in their middle.
    int NeededWidth() const;
    CTalloComponent* Selected() const { return m_pSelected; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Widens the pane in its splitter to the names' width (never narrows it).
    void FitPaneToNames();

    CMerovanDoc* m_pDoc;
    QListWidget* m_list;
    CTalloComponent* m_pSelected = nullptr;
    bool m_bFilling = false;
};
