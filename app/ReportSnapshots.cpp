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
#include "views/CaliCurveView.h"
#include "views/TalloChroSpecView.h"

namespace {

constexpr int kDpi = 300;

// The chromatogram of the component in the sample row as the chromatogram pane draws it
// (trace, shaded peak, baseline, labels), 8 x 4 inches at print resolution.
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
    if (rawfile.IsError())
        return out;
    constexpr double kScale = 2.5;
    QImage image = CTalloChroSpecView::DrawSnapshot(&rawfile, pSettings, pResult ? pResult->Peak() : nullptr,
                                                    pResult ? pResult->PeakType() : 0, QSize(8 * kDpi, 4 * kDpi), kScale);
    if (image.isNull())
        return out;
    image.setDotsPerMeterX(int(kDpi / 0.0254));
    image.setDotsPerMeterY(int(kDpi / 0.0254));
    out << qMakePair(QStringLiteral("%1 in %2").arg(strComponent, pRow->RawFile()), image);
    return out;
}

// The component's calibration curve with the sample row's amount, as the calibration
// pane draws it, 8 x 4 inches at print resolution. The pane's build sorts the levels of
// what it draws, so it draws a copy of the job's file.
QList<QPair<QString, QImage>> DrawCalibration(const CTalloFile& file, const QString& strComponent, int nRow) {
    CTalloFile copy(file);
    constexpr double kScale = 2.5;
    QImage image = CCaliCurveView::DrawSnapshot(copy, strComponent, nRow, QSize(8 * kDpi, 4 * kDpi) / kScale, kScale);
    if (image.isNull())
        return {};
    image.setDotsPerMeterX(int(kDpi / 0.0254));
    image.setDotsPerMeterY(int(kDpi / 0.0254));
    return {qMakePair(QStringLiteral("Calibration curve of %1").arg(strComponent), image)};
}

class CViewSnapshotRenderer final : public CSnapshotRenderer {
public:
    // Section 2 peak and calibration, 3 calibration, 4 peak.
    QList<QPair<QString, QImage>> Render(int nSection, const CTalloFile& file, const QString& strComponent,
                                         int nRow) override {
        QList<QPair<QString, QImage>> out;
        const auto draw = [&] {
            if (nSection != 3)
                out = DrawPeak(file, strComponent, nRow);
            if (nSection != 4)
                out += DrawCalibration(file, strComponent, nRow);
        };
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
