// The chromatogram's right-button menu: the peak-view menu prepared for the current
// result (peak type, greyed items, the qualifier-ion and candidate items), or its label
// menu in view mode 1. The model is what tests read; showing it makes a QMenu whose
// chosen item runs as a command of the view.

#include "views/TalloChroSpecView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

using platform::CMenuItem;
using platform::CPopupMenuModel;

namespace {

// Each call builds a fresh model, so BuildContextMenu can grey, tick, rename and insert items
// without leaving traces in the next menu. The item for user peak detection settings doubles as
// the anchor for its insertions, so it has to stay in this list.
CPopupMenuModel PeakViewMenu() {
    return CPopupMenuModel(IDR_MENU_PEAK_VIEW, {
        CMenuItem::Command(ID_METHOD_SETTINGS, QStringLiteral("&Method Settings")),
        CMenuItem::Command(ID_USER_SETTINGS, QStringLiteral("&User Settings")),
        CMenuItem::Command(ID_MANUAL_INTEGRATION, QStringLiteral("Manual &Integration")),
        CMenuItem::Separator(),
        CMenuItem::Command(ID_SHOW_PEAK_INFO, QStringLiteral("Show Pea&k Info...")),
        CMenuItem::Command(ID_USER_PEAK_DETECTION_SETTINGS, QStringLiteral("User Peak &Detection Settings...")),
        CMenuItem::Separator(),
        CMenuItem::Command(ID_PEAK_DISPLAY_OPTIONS, QStringLiteral("Display &Options...")),
        CMenuItem::Separator(),
        CMenuItem::Command(ID_ADD_PEAK_MODE, QStringLiteral("Manually Add &Peak")),
        CMenuItem::Command(ID_SET_PEAK_NOT_FOUND, QStringLiteral("Set Peak to Not &Found Status")),
        CMenuItem::Popup(QStringLiteral("Update &Expected Retention Time"), {
            CMenuItem::Command(ID_EXPECTED_RT_COMPONENT, QStringLiteral("Update &Component in Current Row")),
            CMenuItem::Command(ID_EXPECTED_RT_ALL_COMPONENTS, QStringLiteral("Update &All Components in Current Row")),
        }),
        CMenuItem::Separator(),
        CMenuItem::Command(ID_RESET_ZOOM, QStringLiteral("&Reset Scaling")),
    });
}

CPopupMenuModel PeakViewLabelsMenu() {
    return CPopupMenuModel(IDR_MENU_PEAK_VIEW_LABELS, {
        CMenuItem::Command(ID_SHOW_PEAK_RETENTION_TIME, QStringLiteral("Show Peak Retention &Time")),
        CMenuItem::Command(ID_SHOW_PEAK_AREA, QStringLiteral("Show Peak &Area")),
        CMenuItem::Command(ID_SHOW_PEAK_HEIGHT, QStringLiteral("&Show Peak Height")),
        CMenuItem::Command(ID_SHOW_DEFAULT_TIME_MARKERS, QStringLiteral("Show D&efault Time Markers")),
        CMenuItem::Separator(),
        CMenuItem::Command(ID_RESET_ZOOM, QStringLiteral("&Reset Scaling")),
    });
}

} // namespace

// Works only on a local model and leaves the view as it was. An empty result means there is
// nothing to offer, and OnContextMenu then shows no menu.
std::optional<CPopupMenuModel> CTalloChroSpecView::BuildContextMenu() const {
    if (!m_pDoc)
        return std::nullopt;
    // A held zoom on either axis is enough to enable Reset Scaling, in both menus.
    const bool bZoomed = m_bZoomX || m_bZoomY;
    // Answered before the component and row checks, so the label menu also comes up when no sample
    // or result is current.
    if (m_pDoc->GetViewMode() == 1) {
        CPopupMenuModel menu = PeakViewLabelsMenu();
        menu.EnableItem(ID_RESET_ZOOM, bZoomed);
        return menu;
    }
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    if (!pComponent || !m_pDoc->GetCurrentSeqRow())
        return std::nullopt;
    const int nRow = m_pDoc->GetCurrentSampleIndex();
    CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nRow);
    if (!pResult)
        return std::nullopt;

    CPopupMenuModel menu = PeakViewMenu();
    const int nType = pResult->PeakType();
    // The first two ids bound the radio group. A type that is neither user nor manual falls
    // through to Method Settings.
    menu.CheckRadioItem(ID_METHOD_SETTINGS, ID_MANUAL_INTEGRATION,
                        nType == kPeakTypeUser     ? ID_USER_SETTINGS
                        : nType == kPeakTypeManual ? ID_MANUAL_INTEGRATION
                                                   : ID_METHOD_SETTINGS);
    // Depends on a stored manual peak, not on the type in use: a row now on its method result can
    // still offer its manual one.
    menu.EnableItem(ID_MANUAL_INTEGRATION, pResult->Peak(kPeakTypeManual) != nullptr);
    menu.EnableItem(ID_RESET_ZOOM, bZoomed);
    menu.EnableItem(ID_ADD_PEAK_MODE, m_bCanAddPeak);
    // The tick is set only while the mode is available, so a mode flag left on does not show on a
    // greyed item.
    if (m_bCanAddPeak)
        menu.CheckItem(ID_ADD_PEAK_MODE, m_bAddPeakMode);
    menu.EnableItem(ID_PEAK_DISPLAY_OPTIONS, m_pDoc->GetRawfile() != nullptr);

    // The settings of the row's peak type, and its peak in use.
    const CComponentIO* pSettings =
        nType == kPeakTypeMethod ? pComponent->GetComponent(kPeakTypeMethod, 0) : pComponent->GetComponent(nType, nRow);
    const CPeak* pPeak = pResult->Peak();
    if (!pPeak)
        menu.SetItemText(ID_SHOW_PEAK_INFO, QStringLiteral("Show Pea&k Info (Not Found)..."));
    // Needs a peak in use, since a row without one has nothing to set to not found.
    menu.EnableItem(ID_SET_PEAK_NOT_FOUND, pSettings && pSettings->ComponentType() != 1 && pPeak);

    // Spectral items: qualifier ions (asked with the row's peak type, under which the
    // data library keeps them) or spectrum-search candidates.
    const COptions* pOptions = m_pDoc->GetOptions();
    // A document without options counts as having spectral items switched on.
    if (pSettings && (!pOptions || pOptions->SpectralSwitchOff() == 0) && pSettings->DetectorType() == 0) {
        // The other branch tests the index for 0 again, so a nonzero index with ion ratios off, or
        // a manual peak, gets neither kind of item.
        if (pSettings->peak_det_index() != 0 && pSettings->IonRatioEnabled() && nType != kPeakTypeManual) {
            // The cap keeps i within the ion ratio tests and limits how many command ids are used.
            const int nIons = std::min(pSettings->NumIonRatioConfirmIons(), kMaxIonRatioTests);
            for (int i = 0; i < nIons; ++i) {
                const CIonRatioTest* pTest = pSettings->IonRatioTest(i);
                const CQualifierIon* pIon = pResult->GetQualifierIon(nType, i);
                // An ion that is missing or not found is still listed, but greyed and marked as
                // such.
                const bool bFound = pIon && pIon->IsFound();
                // The mass comes from the settings' test, not from the ion, so it can be shown for
                // an ion without a result. Without a test, a precision of 2 gives "0.00".
                QString text = QStringLiteral("Show Peak Info - Qual Ion Mass ")
                               + QString::number(pTest ? pTest->Mass() : 0.0, 'f', pSettings->MassPrecision())
                               + (bFound ? QStringLiteral("...") : QStringLiteral(" (Not Found)"));
                // The id carries the ion's index: the third ion has i = 2 and gets the first id
                // plus 2.
                CMenuItem item = CMenuItem::Command(ID_QUALIFIER_ION_INFO_FIRST + unsigned(i), text);
                item.enabled = bFound;
                // Inserting each item before the same anchor keeps the ions in index order, below
                // Show Peak Info.
                menu.InsertBefore(ID_USER_PEAK_DETECTION_SETTINGS, item);
            }
        } else if (pSettings->peak_det_index() == 0) {
            for (int i = 0; i < 2; ++i) {
                // An empty slot is skipped without renumbering: slot 0 is "Candidate 2" and slot 1
                // "Candidate 3", so with only slot 1 filled the menu lists just "Candidate 3".
                if (!pResult->GetFindCandidate(nType, i))
                    continue;
                menu.InsertBefore(ID_USER_PEAK_DETECTION_SETTINGS,
                                  CMenuItem::Command(ID_CANDIDATE_INFO_FIRST + unsigned(i),
                                                     QStringLiteral("Show Peak Info - Candidate %1...").arg(i + 2)));
            }
        }
    }
    // Added even when nothing was inserted, as the static menu has no separator between Show Peak
    // Info and the detection settings.
    menu.InsertBefore(ID_USER_PEAK_DETECTION_SETTINGS, CMenuItem::Separator());
    return menu;
}

void CTalloChroSpecView::OnContextMenu(const QPoint& globalPos) {
    std::optional<CPopupMenuModel> model = BuildContextMenu();
    if (!model)
        return;
    // Closed before the pointer is overwritten below, so that two menus are not open at once.
    if (m_pContextMenu)
        m_pContextMenu->close();
    // The menu's callback runs later, when an item is chosen. The guarded pointer turns null if
    // the view is destroyed first, and the command is then dropped.
    QPointer<CTalloChroSpecView> self(this);
    m_pContextMenu = model->CreateMenu(this, [self](unsigned id) {
        if (self)
            self->OnCommand(id);
    });
    // Returns at once instead of waiting for a choice, which is why the menu is kept in a member.
    m_pContextMenu->popup(globalPos);
}

void CTalloChroSpecView::contextMenuEvent(QContextMenuEvent* event) {
    // A request from the keyboard has no click position, so the menu opens at the pointer.
    OnContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : QCursor::pos());
    // Accepted even when no menu was shown, so the request does not pass on to the parent widget.
    event->accept();
}
