#include "app/MerovanView.h"

#include "document/MerovanDoc.h"

CMerovanView::CMerovanView(CMerovanDoc* pDocument, QWidget* pParent) : QWidget(pParent), m_pDocument(pDocument) {
    setObjectName(QStringLiteral("MerovanView"));
    setAutoFillBackground(true);
    if (m_pDocument)
        m_pDocument->AddView(this);
}

CMerovanView::~CMerovanView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CMerovanView::OnUpdate(CView*, long, CTalloGlobalData*) {}

void CMerovanView::paintEvent(QPaintEvent*) {
    // Nothing: the document holds no item to draw (the background fills the area).
}
