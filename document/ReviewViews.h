#pragma once
// What the document calls of the review views. The views implement these; the document
// finds them among its views.

#include "document/View.h"

// The results view (one per document).
class CResultsViewBase : public CView {
public:
    // After the bracket in use changed: reload for the new bracket, set its status mode
    // to 2 and post "bracket in use changed" to the main window.
    virtual void OnBracketChanged() = 0;
    // Show the document's current component in every results tab.
    virtual void UpdateComponent() = 0;
};

// The component list view.
class CComponentListViewBase : public CView {
public:
    // Refill the list from the bracket in use.
    virtual void RefreshList() = 0;
};
