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
    int shownType = -1;
    quint64 shownMarkerRev = ~quint64(0);
    const void* shownMarkerTrace = nullptr;
    QString shownLabels;
    bool declutterLabels = false;   // the labels are a spectrum's, kept clear of each other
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
