// Works the real program from inside, through its widgets, mouse and keys, as an
// analyst would: each question gets its default button (Return), then, once the main
// window shows a quantitation file, the Exclude box of a standard in the results grid is
// clicked and Ctrl+S saves; again and again until the process ends. After each save it
// writes one line to standard output: "ack N FROM TO" when its records are in the trail
// (the save's commit went through: nothing waits in the session or the user's journal),
// "kept N FROM TO" when they wait in the journal for the next commit that gets through;
// FROM and TO (OLE dates) are the times before and after the save, between which its
// file record's time lies.
// Enabled by the environment variable MEROVAN_SAVE_LOOP (the pause between saves in ms).
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "app/GuiShell.h"
#include "app/MainFrame.h"
#include "app/StaticSplitters.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/GridModel.h"
#include "suite/ambrel/Journal.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "platform/gui/GridWnd.h"

namespace {

class SaveLoop : public QObject {
public:
    explicit SaveLoop(int pauseMs) : QObject(qApp)
    {
        m_timer.setInterval(pauseMs);
        connect(&m_timer, &QTimer::timeout, this, &SaveLoop::Tick);
        m_timer.start();
    }

private:
    static void Say(const QByteArray& line)
    {
        std::fputs(line.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    static CResultsView* Results()
    {
        auto* shell = dynamic_cast<CGuiShell*>(theApp.GetShell());
        CMainFrame* frame = shell ? shell->MainFrame() : nullptr;
        CMerovanDoc* doc = theApp.GetDocument();
        if (!frame || !frame->isVisible() || !frame->Splitters() || !doc || doc->GetCurrentFilePath().isEmpty())
            return nullptr;
        return dynamic_cast<CResultsView*>(frame->Splitters()->FindView(QStringLiteral("CResultsView")));
    }

    // The Standards tab, shown by a click on its tab when another is.
    static CResultsGridTab* StandardsGrid()
    {
        CResultsView* results = Results();
        if (!results || !results->TabWnd())
            return nullptr;
        QTabBar* bar = results->TabWnd()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == QLatin1String("Standards") && bar->currentIndex() != i) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return nullptr;   // the next turn works on it
            }
        return results->CurrentGrid();
    }

    // A row whose Exclude box can be clicked (a standard of this bracket alone).
    static ROWCOL ExcludeRow(CResultsGridTab* grid)
    {
        CMerovanDoc* doc = theApp.GetDocument();
        for (ROWCOL r = 1; r <= grid->GetRowCount(); ++r)
            if (grid->GetControl(r, kColExclude) == kGridCheckBox && !doc->IsSampleShared(grid->m_aRowSeqIndex[r]))
                return r;
        return 0;
    }

    void Tick()
    {
        // A question (a notice, a message): its default button.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QTest::keyClick(modal, Qt::Key_Return);
            return;
        }
        if (m_busy)
            return;
        CResultsGridTab* grid = StandardsGrid();
        const ROWCOL row = grid ? ExcludeRow(grid) : 0;
        if (!row)
            return;
        m_busy = true;
        grid->scrollTo(grid->Model().ToIndex(row, kColExclude));
        const QPoint at = grid->CellCentre(row, kColExclude);
        if (QWidget* cell = grid->childAt(at))
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->mapFrom(grid, at));
        // The keys reach the window that is active, as the analyst's would.
        grid->window()->activateWindow();
        QApplication::processEvents();
        grid->setFocus();
        const double started = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        const double ended = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
        ++m_saves;
        CAmbrel& session = theApp.GetComplianceSession();
        const bool waiting = session.GetPendingHistoryCount() + session.GetPendingEventCount() +
                                 session.GetPendingFileTrackingCount() > 0 ||
                             !ambrel::JournalHold(session.GetDatabasePath()).Batches().empty();
        // The save's file record is the one whose time lies between the two.
        if (!theApp.GetDocument()->IsModified())
            Say((waiting ? "kept " : "ack ") + QByteArray::number(m_saves) + ' ' + QByteArray::number(started, 'g', 17) +
                ' ' + QByteArray::number(ended, 'g', 17));
        m_busy = false;
    }

    QTimer m_timer;
    bool m_busy = false;
    int m_saves = 0;
};

void StartSaveLoop()
{
    const QByteArray pause = qgetenv("MEROVAN_SAVE_LOOP");
    if (!pause.isEmpty())
        new SaveLoop(qMax(10, pause.toInt()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartSaveLoop)
