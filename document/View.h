#pragma once
// Views of the document. The document tells its views of every change with a hint code
// (UpdateViews); a view learns of changes only through OnUpdate. A hint sent with a
// view as its sender does not reach that view; one sent without a sender reaches all.

class CTalloGlobalData;   // the hint object of "select a result row" (data library)

class CView {
public:
    virtual ~CView() = default;
    // pSender: the view that caused the change, or null. lHint: an eUpdateHint code.
    virtual void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) = 0;
    // The frame made this view the active one (bActivate) or another view active.
    virtual void OnActivateView(bool bActivate, CView* pActivateView, CView* pDeactiveView) {
        (void)bActivate;
        (void)pActivateView;
        (void)pDeactiveView;
    }
};
