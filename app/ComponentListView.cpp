#include "app/ComponentListView.h"

#include <QApplication>
#include <QListWidget>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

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
    // A name wider than the pane is cut in its middle: both ends of a transition's name
    // ("arg-L.arg-L_1.Heavy" and its ".Light") tell it from its neighbours, and nothing
    // hides behind a scroll bar. The whole name is the entry's tooltip.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideMiddle);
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
    // Once the splitter has laid out its panes (a new pane is sized after it is made).
    QTimer::singleShot(0, this, [this] { FitPaneToNames(); });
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

int CMerovanComponentList::NeededWidth() const {
    const QFontMetrics fm = m_list->fontMetrics();
    int names = 0;
    for (int i = 0; i < m_list->count(); ++i)
        names = std::max(names, fm.horizontalAdvance(m_list->item(i)->text()));
    const int chrome = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() + 12;
    return std::min(int(kMaxFittedWidth), std::max(int(kMinListWidth), names + chrome));
}

void CMerovanComponentList::FitPaneToNames() {
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || splitter->orientation() != Qt::Horizontal)
        return;
    const int index = splitter->indexOf(this);
    QList<int> sizes = splitter->sizes();
    if (index < 0 || sizes.size() != 2)
        return;
    const int want = NeededWidth();
    const int total = sizes[0] + sizes[1];
    // The other pane keeps at least two thirds of the width.
    const int grow = std::min(want, total / 3) - sizes[index];
    if (grow <= 0 || total <= 0)
        return;
    sizes[index] += grow;
    sizes[1 - index] -= grow;
    splitter->setSizes(sizes);
}

void CMerovanComponentList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list fills the pane, but stays at least 143 pixels wide.
    m_list->setGeometry(0, 0, std::max(int(kMinListWidth), event->size().width()), event->size().height());
}
