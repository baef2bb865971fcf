#include "app/ReportSnapshots.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include "document/MerovanDoc.h"
#include "reports/ReportThreads.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "views/PeakInfoModel.h"
#include "views/PeakInfoPlots.h"

namespace {

constexpr int kDpi = 300;

// The chromatogram of the component in the sample row, 8 x 4 inches at print resolution.
QList<QPair<QString, QImage>> DrawPeak(const CTalloFile& file, const QString& strComponent, int nRow) {
    QList<QPair<QString, QImage>> out;
    CTalloComponent* pComponent = file.GetComponent(strComponent);
    const CSeqRow* pRow = file.SeqRow(nRow);
    if (!pComponent || !pRow)
        return out;
    CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(pRow->RowNumber());
    CComponentIO* pSettings = CMerovanDoc::GetSettingsInEffect(pComponent, pRow->RowNumber());
    if (!pSettings)
        pSettings = &pComponent->MethodSettings();
    const QString raw = CRawfile::ResolvePath(CMerovanDoc::JoinRowPath(pRow->Path(), pRow->RawFile(), QStringLiteral(".raw")));
    if (raw.isEmpty())
        return out;
    CRawfile rawfile(raw, 0);
    const peakinfo::ChroPlot plot =
        peakinfo::ChroPlotValues(pResult ? pResult->Peak() : nullptr, nullptr, true, pSettings, nullptr);
    if (plot.state != peakinfo::PlotState::kDraw)
        return out;
    QImage image(8 * kDpi, 4 * kDpi, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(kDpi / 0.0254));
    image.setDotsPerMeterY(int(kDpi / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        peakinfo::DrawChromatogram(painter, image.rect(), &rawfile, CRawfile::kDetectorMS, *pSettings, plot);
    }
    out << qMakePair(QStringLiteral("%1 in %2").arg(strComponent, pRow->RawFile()), image);
    return out;
}

class CViewSnapshotRenderer final : public CSnapshotRenderer {
public:
    QList<QPair<QString, QImage>> Render(int nSection, const CTalloFile& file, const QString& strComponent,
                                         int nRow) override {
        // The calibration curve has no drawing of its own here yet: only the peak is drawn.
        if (nSection == 3)
            return {};
        QList<QPair<QString, QImage>> out;
        const auto draw = [&] { out = DrawPeak(file, strComponent, nRow); };
        QCoreApplication* pApp = QCoreApplication::instance();
        if (!pApp || QThread::currentThread() == pApp->thread())
            draw();
        else
            QMetaObject::invokeMethod(pApp, draw, Qt::BlockingQueuedConnection);
        return out;
    }
};

} // namespace

void RegisterReportSnapshotRenderer() {
    static CViewSnapshotRenderer s_renderer;
    SetSnapshotRenderer(&s_renderer);
}
