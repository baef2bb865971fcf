// The calibration curve view's commands: dropping the zoom, the calibration sheet and
// exclusion list, excluding or including the point hit, the switch to the spectrum,
// Copy Graph and Save Calibration File.
#include "views/CaliCurveView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgGenerator>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "compliance/UserRights.h"
#include "suite/ambrel/Ambrel.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "platform/System.h"
#include "platform/gui/QtClipboard.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/tesmar/core/FileDialogs.h"

void CCaliCurveView::MapCommands() {
    OnCommandId(ID_DISPLAY_ALL, [this] { OnDisplayAll(); });
    OnUpdateId(ID_DISPLAY_ALL, [this](platform::CmdUI& ui) { ui.Enable(m_bZoomX); });
    OnCommandId(ID_NORMALIZE, [this] { OnNormalize(); });
    OnUpdateId(ID_NORMALIZE, [this](platform::CmdUI& ui) {
        ui.Enable(m_bZoomY);
        ui.SetCheck(0);
    });
    OnUpdateId(ID_AUTO_RANGE, [](platform::CmdUI& ui) {
        ui.Enable(false);
        ui.SetCheck(0);
    });
    OnCommandId(ID_RESET_ZOOM, [this] { OnResetScaling(); });
    OnUpdateId(ID_RESET_ZOOM, [this](platform::CmdUI& ui) { ui.Enable(m_bZoomX || m_bZoomY); });
    OnCommandId(ID_COPY_GRAPH, [this] { OnCopyGraph(); });
    OnUpdateId(ID_COPY_GRAPH, [this](platform::CmdUI& ui) { ui.Enable(Curve() != nullptr); });
    OnCommandId(ID_CALIBRATION_SETTINGS, [this] { OnCalibrationSettings(); });
    OnCommandId(ID_TOGGLE_EXCLUSION, [this] { OnToggleExclusion(); });
    OnCommandId(ID_CALIBRATION_EXCLUSION_LIST, [this] { OnExclusionList(); });
    OnCommandId(ID_SHOW_SPECTRUM_PLOT, [this] { OnShowSpectrumPlot(); });
    OnCommandId(ID_SAVE_CALIBRATION_FILE, [this] { OnSaveCalibrationFile(); });
    OnUpdateId(ID_SAVE_CALIBRATION_FILE, [](platform::CmdUI& ui) {
        ui.Enable(!IsCommandForbidden(ops::kSaveCalibrationFile, AppServices().GetSecurityClient()));
    });
    // The report snapshots of the current component: peak and calibration, or the curve.
    OnCommandId(ID_PEAK_AND_CALIBRATION_REPORT, [this] { m_pDoc->OnSnapshotReport(CMerovanDoc::kSnapshotPeakAndCalibration); });
    OnCommandId(ID_SNAPSHOT_REPORT, [this] { m_pDoc->OnSnapshotReport(CMerovanDoc::kSnapshotCalibration); });
    OnUpdateId(ID_SNAPSHOT_REPORT, [](platform::CmdUI& ui) { ui.SetText(QStringLiteral("Calibration S&napshot Report")); });
}

void CCaliCurveView::OnDisplayAll() {
    m_bZoomX = false;
    StoreZoom();
    OnUpdate(this, kHintDefault, nullptr);
    update();
}

void CCaliCurveView::OnNormalize() {
    m_bZoomY = false;
    StoreZoom();
    OnUpdate(this, kHintDefault, nullptr);
    update();
}

void CCaliCurveView::OnResetScaling() {
    m_bZoomX = m_bZoomY = false;
    StoreZoom();
    OnUpdate(this, kHintDefault, nullptr);
    update();
}

void CCaliCurveView::OnToggleExclusion() {
    if (m_bPointHit)
        m_pDoc->ToggleReplicateExclusion(m_dHitX, m_dHitY, nullptr, m_nHitRow);
}

void CCaliCurveView::OnCalibrationSettings() {
    if (m_pCalSheet) {
        m_pCalSheet->CenterWindow();
        return;
    }
    if (const CalSheetMaker& make = CalSheetMakerInUse())
        m_pCalSheet = make(this);
}

void CCaliCurveView::OnExclusionList() {
    if (m_pExclusionList) {
        m_pExclusionList->CenterWindow();
        return;
    }
    if (const CalSheetMaker& make = ExclusionListMakerInUse())
        m_pExclusionList = make(this);
}

void CCaliCurveView::OnShowSpectrumPlot() {
    platform::PostCommand(ID_SHOW_SPECTRUM_COMPANION);
}

// ---------------------------------------------------------------------------------
// Copy Graph

QByteArray CCaliCurveView::RenderSvg() {
    const QSize size = rect().size().expandedTo(QSize(1, 1));
    QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    const int dpi = pScreen ? int(pScreen->logicalDotsPerInchX()) : 96;
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setDescription(QStringLiteral("Dravell Graphic"));
    generator.setTitle(m_graph.Title());
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // The size is written in millimetres from the screen's resolution.
    generator.setResolution(dpi);
    m_graph.SetOutputRect(rect());
    m_cursorInput.SetMetafile(1);
    const bool bOk = m_graph.DrawIntoDevice(generator, size.width(), size.height());
    m_cursorInput.SetMetafile(0);
    return bOk ? svg : QByteArray();
}

QImage CCaliCurveView::RenderImage() {
    const QSize size = rect().size().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_cursorInput.SetMetafile(1);
    m_graph.DrawInto(painter, QRect(QPoint(0, 0), size));
    m_cursorInput.SetMetafile(0);
    return image;
}

void CCaliCurveView::OnCopyGraph() {
    if (!Curve())
        return;
    const QByteArray svg = RenderSvg();
    const QImage image = RenderImage();
    if (auto* pQt = dynamic_cast<platform::QtClipboard*>(&platform::GetClipboard())) {
        pQt->SetPicture(image, svg);
        return;
    }
    // Another clipboard (headless runs) takes the same two formats.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QList<platform::Clipboard::Item> items{{QStringLiteral("image/png"), png}};
    if (!svg.isEmpty())
        items.append({QStringLiteral("image/svg+xml"), svg});
    platform::GetClipboard().SetItems(items);
}

// ---------------------------------------------------------------------------------
// Save Calibration File

void CCaliCurveView::OnSaveCalibrationFile() {
    // The file carries the document's calibration, saved or not: it is written under a
    // right of its own, guarded as Save As is.
    if (!AuthorizeGuardedCommand(ops::kSaveCalibrationFile))
        return;
    // 1. New names are allowed; replacing a file is asked by the dialog.
    KWBasicFileDlg dlg(false, QStringLiteral("vrmt"), QString(), tesmar::kOfnOverwritePrompt | tesmar::kOfnHideReadOnly,
                       QStringLiteral("Calibration File (*.vrmt)|*.vrmt||"), nullptr);
    const QString strCurrent = m_pDoc->GetCurrentFilePath();
    if (!strCurrent.isEmpty())
        dlg.m_strInitialDir = QFileInfo(strCurrent).absolutePath();
    if (dlg.DoModal() != platform::IDOK)
        return;
    // 2.
    const QString strPath = dlg.GetPathName();
    const bool bExisted = QFileInfo::exists(strPath);
    // 3. A new object: the old file is never read into it, only replaced once the new
    // one is complete.
    CCalibrationFile file;
    file.FileName(strPath);
    // 4.
    if (!m_pDoc->BuildCalibrationFile(&file)) {
        platform::MessageBox(QStringLiteral("Error processing calibration data."), QString(), platform::kMB_OK);
        return;
    }
    file.SetSaveFlag(1);
    file.SetSecondFlag(0);
    const int nWritten = file.SaveToDisk();
    // The object must not write itself again when it goes.
    file.ClearSaveFlag();
    if (!nWritten) {
        platform::MessageBox(file.GetErrorMessage(), QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return;
    }
    // The edits the file carries are in the trail from now on, also should the
    // document's changes be given up later (as for the result files).
    (void)AppServices().GetComplianceSession().CommitHistoryRecords(QString(), QString());
    LogEventCommitted(QStringLiteral("Save calibration file"), QuoteString(strPath), QString(), QString());
    AppServices().LogFileTrackingCommitted(strPath, bExisted ? 16 : 0);
}
