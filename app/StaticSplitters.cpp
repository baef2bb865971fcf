/*
 * Builds a window's panes from a list of records and later finds, swaps or rescales them. Replace
 * discards the old client area and calls Build, which makes one splitter per record and recurses
 * into the next record for a nested pane. The splitters and views are remembered through
 * QPointers, which turn null when Qt deletes a widget, so the lookups and scaling skip dead
 * entries.
 */
#include "app/StaticSplitters.h"

#include <QMainWindow>
#include <cmath>

#include "app/PaneView.h"

CStaticSplitters::~CStaticSplitters() = default;

bool CStaticSplitters::Replace(CMerovanDoc* pDoc, QMainWindow* pFrame, const QList<StaticSplitterStruct>& records,
                               int /*nFlags*/) {
    // Checked before anything is torn down, so a failed call leaves the present panes in place.
    if (records.isEmpty() || !pFrame)
        return false;
    m_pDoc = pDoc;
    m_splitters.clear();
    m_views.clear();
    // Measured now because the old client area is deleted below; Build needs the size to turn
    // shares into pixels.
    m_extent = pFrame->centralWidget() ? pFrame->centralWidget()->size() : pFrame->size();
    // The old panes and their views go first: none of them may see the new views' hints.
    delete pFrame->takeCentralWidget();
    QSplitter* root = Build(records, 0, pFrame);
    pFrame->setCentralWidget(root);
    root->show();
    m_root = root;
    return true;
}

QSplitter* CStaticSplitters::Build(const QList<StaticSplitterStruct>& records, int nRecord, QWidget* pParent) {
    const StaticSplitterStruct& rec = records.at(nRecord);
    // The first pane's kind alone sets the direction; the second pane's is not consulted.
    const bool bColumns = rec.panes[0].nKind >= 2;
    auto* splitter = new QSplitter(bColumns ? Qt::Horizontal : Qt::Vertical, pParent);
    splitter->setObjectName(QStringLiteral("splitter%1").arg(nRecord + 1));
    splitter->setChildrenCollapsible(false);
    m_splitters.append(splitter);

    QWidget* widgets[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        const StaticSplitterPane& pane = rec.panes[i];
        if (!pane.strViewClass.isEmpty()) {
            widgets[i] = CreatePaneView(pane.strViewClass, m_pDoc, splitter);
            m_views.append(widgets[i]);
        } else if (pane.anValues[1] == 0 && nRecord + 1 < records.size()) {
            widgets[i] = Build(records, nRecord + 1, splitter);
        } else {
            widgets[i] = new QWidget(splitter);
        }
    }
    // Kind 3 (left) and kind 0 (above) come first; a pane of kind 2 or 1 goes second.
    const bool bSwap = rec.panes[0].nKind == 2 || rec.panes[0].nKind == 1;
    const int first = bSwap ? 1 : 0;
    // The panes are already children of the splitter; addWidget moves each to the end, so the
    // order of these two calls fixes their places.
    splitter->addWidget(widgets[first]);
    splitter->addWidget(widgets[1 - first]);

    // Sizes, in splitter order. A fixed pane gets its pixels out of the frame's extent
    // (the splitter fills the client area); shares are shares of any extent.
    const float sizes[2] = {rec.panes[first].fSize, rec.panes[1 - first].fSize};
    const int extent = std::max(200, bColumns ? m_extent.width() : m_extent.height());
    QList<int> px(2, 0);
    for (int i = 0; i < 2; ++i) {
        if (sizes[i] < 0) {
            // With an extent of 800, a size of -200 in slot 0 gives slot 1 200 pixels and slot 0
            // the other 600. The cap leaves the flexible pane at least one pixel.
            px[1 - i] = std::min(int(-sizes[i]), extent - 1);
            px[i] = extent - px[1 - i];
        }
    }
    // No fixed pane: shares of 0.25 and 0.75 over 1000 pixels become 250 and 750.
    if (px[0] == 0 && px[1] == 0) {
        px[0] = int(std::lround(sizes[0] * extent));
        px[1] = int(std::lround(sizes[1] * extent));
    }
    splitter->setSizes(px);
    return splitter;
}

QWidget* CStaticSplitters::FindView(const QString& strClass) const {
    for (const QPointer<QWidget>& v : m_views) {
        if (v && ViewClassOf(v) == strClass)
            return v;
    }
    return nullptr;
}

QList<QWidget*> CStaticSplitters::Views() const {
    QList<QWidget*> views;
    for (const QPointer<QWidget>& v : m_views) {
        if (v)
            views.append(v);
    }
    return views;
}

QWidget* CStaticSplitters::ReplaceSplitterView(const QString& strRemove, const QString& strPut) {
    QWidget* pOld = FindView(strRemove);
    auto* splitter = pOld ? qobject_cast<QSplitter*>(pOld->parentWidget()) : nullptr;
    if (!splitter)
        return nullptr;
    const int index = splitter->indexOf(pOld);
    const QList<int> sizes = splitter->sizes();
    // Made without a parent, since a child of the splitter would be inserted as a third pane.
    // replaceWidget adopts it and hands back the old view, which is then ours to delete.
    QWidget* pNew = CreatePaneView(strPut, m_pDoc, nullptr);
    delete splitter->replaceWidget(index, pNew);
    splitter->setSizes(sizes);
    m_views.removeAll(pOld);
    m_views.append(pNew);
    pNew->show();
    return pNew;
}

void CStaticSplitters::Scale(Qt::Orientation orientation, float fFactor) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // factors.
    if (!(fFactor > 0.0f) || !std::isfinite(fFactor))
        return;
    for (const QPointer<QSplitter>& s : m_splitters) {
        if (!s || s->orientation() != orientation)
            continue;
        QList<int> sizes = s->sizes();
        for (int& v : sizes)
            v = int(std::lround(v * fFactor));
        s->setSizes(sizes);
    }
}

void CStaticSplitters::SplitterScaleX(float fFactor) {
    Scale(Qt::Horizontal, fFactor);
}

void CStaticSplitters::SplitterScaleY(float fFactor) {
    Scale(Qt::Vertical, fFactor);
}
