#pragma once
// Private state of a display set and a grid (the plot library's objects).

#include "suite/grolix/DisplaySet.h"
#include "suite/grolix/Grid.h"
#include "suite/grolix/PlotItems.h"

#include <QPointer>
#include <QScrollBar>

#include <memory>
#include <vector>

struct CrawDisplaySet::Impl {
    QPointer<QCustomPlot> plot;
    std::unique_ptr<QCustomPlot> own;  // when not in a grid
    Cgrid* grid = nullptr;
    QCPAxisRect* rect = nullptr;
    QCPGraph* graph = nullptr;
    std::vector<grolix::MarkerItem*> markers;
    std::vector<QCPItemText*> labels;
    QCPItemText* message = nullptr;
    QCPItemRect* band = nullptr;
    QCPItemLine* bandLine = nullptr;
    QCPItemLine* crossH = nullptr;
    QCPItemLine* crossV = nullptr;
    QPointer<QScrollBar> bar;
    bool syncingBar = false;
    // What the plot shows, to hand data over only when it changed.
    const void* shownData = nullptr;
    // The trace shown is held, so that a new trace never comes at the address of the last
    // one and is taken for it; a spectrum is told by its display's count of readings.
    std::shared_ptr<const grolix::CTraceData> shownTrace;
    quint64 shownSpecRevision = 0;
    int shownType = -1;
    quint64 shownMarkerRev = ~quint64(0);
    const void* shownMarkerTrace = nullptr;
    QString shownLabels;
    QString shownMessage;
    int replots = 0;
};

class GridWidget;

struct Cgrid::Impl {
    GridWidget* widget = nullptr;
    QCustomPlot* plot = nullptr;
    int frame = 0;
    unsigned activeColor = 0x000000;
    unsigned inactiveColor = 0xC0C0C0;
};
