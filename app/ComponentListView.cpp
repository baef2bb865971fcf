#include "app/ComponentListView.h"

#include <QApplication>
#include <QListWidget>
#include <QResizeEvent>

#include "app/ComponentListAdapters.h"
#include "document/MerovanDoc.h"
#include "resources/Hints.h"

CMerovanComponentList::CMerovanComponentList(CMerovanDoc* pDoc, QWidget* pParent)
    : QWidget(pParent), m_pDoc(pDoc) {
    setMinimumWidth(40);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list%1").arg(kListId));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFrameShape(QFrame::StyledPanel);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (!m_bFilling)
            OnSelChange();
    });
    if (m_pDoc)
        m_pDoc->AddView(this);
    OnInitialUpdate();
}

CMerovanComponentList::~CMerovanComponentList() {
    if (m_pDoc)
        m_pDoc->RemoveView(this);
}

void CMerovanComponentList::OnInitialUpdate() {
    RefreshList();
}

void CMerovanComponentList::RefreshList() {
    if (!m_pDoc)
        return;
    {
        // The fill selects the first entry without telling anyone; the choice below does.
        m_bFilling = true;
        CListWidgetTarget target(m_list);
        m_pDoc->FillComponentList(&target, -1);
        m_bFilling = false;
    }
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        OnSelChange();
    }
}

void CMerovanComponentList::OnUpdate(CView*, long lHint, CTalloGlobalData*) {
    if (lHint == kHintGroupComponentsChanged)
        RefreshList();
}

void CMerovanComponentList::OnSelChange() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !m_pDoc)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString name = item->text();
    m_pSelected = m_pDoc->GetComponent(name);
    m_pDoc->ChooseListComponent(name, this);
    QApplication::restoreOverrideCursor();
}

void CMerovanComponentList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list fills the pane, but stays at least 143 pixels wide.
    m_list->setGeometry(0, 0, std::max(int(kMinListWidth), event->size().width()), event->size().height());
}
