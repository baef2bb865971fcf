#pragma once
// A generated raw file and a shown plot for the plotting library's tests.

#include "suite/dorvex/raw/DataObj.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "tests/support/QtEnvironment.h"
#include "suite/grolix/DisplaySet.h"
#include "suite/grolix/Grid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Two analytes on m/z 200 (apex 3 min) and m/z 300 (apex 6 min), 10 minute run.
struct RawFixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CRawfile> raw;
    MzmlWriter writer;

    explicit RawFixture(int scans = 600)
    {
        writer.options.numScans = scans;
        writer.options.gridPoints = 4;
        writer.options.noiseLevel = 200.0;
        writer.options.baseline = 100.0;
        writer.options.sampleName = QStringLiteral("Sample one");
        writer.options.sampleComment = QStringLiteral("first line\r\n\r\nsecond line\n");
        writer.AddAnalyte({"a", {200.0}, {1.0}, 3.0, 1e5, 0.06});
        writer.AddAnalyte({"b", {300.0}, {1.0}, 6.0, 4e4, 0.08});
        path = dir.filePath(QStringLiteral("S1.mzML"));
        QString error;
        if (!writer.Write(path, &error))
            ADD_FAILURE() << error.toStdString();
        raw = std::make_unique<CRawfile>(path);
    }

    // The trace record of one mass (a sum over a range of +-0.5).
    static CChroTrace MassTrace(double mz)
    {
        CChroTrace t(0);
        t.MassRanges1() = {CMassRange(mz - 0.5, mz + 0.5)};
        return t;
    }
};

// A host widget with a one-cell grid holding a chromatogram display set, shown offscreen.
struct PlotHost {
    QWidget host;
    Cgrid* grid = nullptr;
    CrawDisplaySet* set = nullptr;
    CcursorInput input;

    explicit PlotHost(QSize size = {800, 500}, int reportKind = CrawDisplaySet::kChromatogramReport)
    {
        host.resize(size);
        grid = new Cgrid(1, 1, &host);
        set = new CrawDisplaySet(reportKind);
        grid->SetClient(0, 0, set);
        grid->SetGeometry(QRect(QPoint(7, 31), size - QSize(20, 45)));
        input.SetHost(&host);
        set->SetCursorInput(&input);
        host.show();
    }
    ~PlotHost() { delete grid; }

    void Bind(const CRawfile& raw, const CChroTrace& trace)
    {
        set->SetTheDataObjToPlot(CDataObj(&raw, CRawfile::kDetectorMS));
        set->Chro().SetChroTraceParms(trace, 0, 0);
    }
    // Draws and lets the plot lay itself out.
    void Draw()
    {
        set->Draw();
        QApplication::processEvents();
    }
};
