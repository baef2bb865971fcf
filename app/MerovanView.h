#pragma once
// The single-document template's plain view: created with the main frame, it fills the
// client area until the frame builds its panes. The document never holds an embedded
// item, so the view draws nothing of its own and ignores the document's hints.

#include <QWidget>

#include "document/View.h"

class CMerovanDoc;

class CMerovanView : public QWidget, public CView {
    Q_OBJECT
public:
    explicit CMerovanView(CMerovanDoc* pDocument, QWidget* pParent = nullptr);
    ~CMerovanView() override;
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;
    CMerovanDoc* GetDocument() const { return m_pDocument; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CMerovanDoc* m_pDocument;
};
