/*
 * Turns view class names into pane widgets through a table of makers that is filled at run time.
 * CreatePaneView looks the class up, falls back to a placeholder and stamps the class name on the
 * widget, where ViewClassOf reads it back. Placeholders attach themselves to the document and
 * refresh their component line on each update.
 */
#include "app/PaneView.h"

#include <QHash>
#include <QVBoxLayout>

#include "document/MerovanDoc.h"
#include "resources/Hints.h"

namespace {

const char* const kClassProperty = "viewClass";

// A function-local static is built on first use, so a maker can be registered even during static
// initialisation.
QHash<QString, PaneViewMaker>& Makers() {
    static QHash<QString, PaneViewMaker> makers;
    return makers;
}

QString PaneTitle(const QString& strClass) {
    static const QHash<QString, QString> titles = {
        {QStringLiteral("CResultsView"), QStringLiteral("Results")},
        {QStringLiteral("CTalloChroSpecView"), QStringLiteral("Chromatogram")},
        {QStringLiteral("CCaliCurveView"), QStringLiteral("Calibration curve")},
        {QStringLiteral("CTalloSpecView"), QStringLiteral("Spectrum")},
    };
    return titles.value(strClass, strClass);
}

} // namespace

QString ViewClassOf(const QWidget* pWidget) {
    return pWidget ? pWidget->property(kClassProperty).toString() : QString();
}

void RegisterPaneViewClass(const QString& strClass, PaneViewMaker maker) {
    Makers().insert(strClass, std::move(maker));
}

QWidget* CreatePaneView(const QString& strClass, CMerovanDoc* pDoc, QWidget* pParent) {
    const auto it = Makers().constFind(strClass);
    // A maker that returns null leads to the placeholder too, just like a class with no maker.
    QWidget* pView = it != Makers().constEnd() ? (*it)(pDoc, pParent) : nullptr;
    if (!pView)
        pView = new CPlaceholderView(strClass, pDoc, pParent);
    pView->setProperty(kClassProperty, strClass);
    // A name the maker has already set is kept.
    if (pView->objectName().isEmpty())
        pView->setObjectName(strClass);
    return pView;
}

CPlaceholderView::CPlaceholderView(const QString& strClass, CMerovanDoc* pDoc, QWidget* pParent)
    : QFrame(pParent), m_pDoc(pDoc) {
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(60, 40);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(PaneTitle(strClass), this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_detail = new QLabel(this);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setObjectName(QStringLiteral("detail"));
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addStretch();
    if (m_pDoc)
        m_pDoc->AddView(this);
    ShowCurrent();
}

// Pairs with AddView in the constructor, so the document is not left with a pointer to a destroyed
// view.
CPlaceholderView::~CPlaceholderView() {
    if (m_pDoc)
        m_pDoc->RemoveView(this);
}

// The hint's value is not examined: whatever it is, the component is read again.
void CPlaceholderView::OnUpdate(CView*, long lHint, CTalloGlobalData*) {
    m_hints.append(lHint);
    ShowCurrent();
}

void CPlaceholderView::ShowCurrent() {
    const QString name = m_pDoc ? m_pDoc->GetCurrentComponentName() : QString();
    m_detail->setText(name.isEmpty() ? QString() : QStringLiteral("Component: %1").arg(name));
}
