/*
 * Shows the settings pages' warning notices and remembers when the user no longer wants one. The
 * table kNotices describes each notice, and both the window and the code that runs it read from
 * there. A DoModal call looks up its definition and sends a request through the prompt service.
 * The handlers set up by RegisterSettingsNotices build the window and return the answer, with the
 * check box state in the request's out values. RunSettingsNotice then switches off the matching
 * warning in the current document if the user accepted with the box ticked.
 */
#include "settings/SettingsNotices.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "platform/gui/QtPrompts.h"
#include "resources/ControlIds.h"
#include "resources/Warnings.h"
#include "suite/kandor2/KWDialog.h"

namespace {

// The key under which the registered handler passes the check box state to RunSettingsNotice. Both
// sides must use the same one, or a ticked box would read as false.
constexpr char kDontShowAgain[] = "DontShowAgain";

// A null group text leaves out the frame, and a null second text leaves out the label under the
// check box. The entries have static storage, so pointers and references to them stay valid after
// the functions that hand them out return.
const SettingsNoticeDef kNotices[] = {
    {IDD_SHARED_SAMPLE, "Changing Shared Sample", "Shared Samples Notice",
     "You are about to change a sample that is shared between two Brackets. Changes to this sample will be made "
     "in both Brackets. If this is not what you wish to do then select cancel.",
     nullptr, 10777, true, kWarnSharedSample, 212, 106},
    {IDD_PEAK_DETECTION_WARNING, "Detector Type", "Peak Detection Change",
     "The peak detection type currently selected  is Spectrum . Switching to a non-MS detector type will change "
     "the detection type to Nearest RT. Do you want to continue?",
     nullptr, 10958, true, kWarnDetectorType, 212, 106},
    {IDD_SMOOTHING, "Smoothing Points must be Odd", nullptr,
     "The number of smoothing points cannot be even. The value has been incremented.", nullptr, 10774, false,
     kWarnSmoothing, 172, 55},
    {IDD_AUTO_ADJUST, "Automatic Adjustment", nullptr,
     "The last change made has forced an automatic change in one or more of the remaining edit boxes. This is due "
     "to the fact that each value and the acceptable ranges for that value are linked. ",
     " Changes have not been applied yet. If they are acceptable, please click Apply or OK button again.", 10773,
     false, kWarnAutoAdjust, 209, 92},
};

// The bytes are read as Latin-1, so a table text with characters outside that set would come out
// garbled. Word wrap makes the label's height depend on its width, which the form's sizing has to
// allow for.
QLabel* Text(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    return label;
}

// The window of one notice, laid out from its definition.
class CSettingsNoticeForm : public CKW_Dialog {
public:
    CSettingsNoticeForm(const SettingsNoticeDef& def, QWidget* pParent) : CKW_Dialog(def.nDialogId, pParent) {
        setWindowTitle(QString::fromLatin1(def.caption));
        auto* layout = new QVBoxLayout(this);
        if (def.group) {
            auto* group = new QGroupBox(QString::fromLatin1(def.group), this);
            (new QVBoxLayout(group))->addWidget(Text(def.text, group));
            layout->addWidget(group);
        } else {
            layout->addWidget(Text(def.text, this));
        }
        m_pBox = new QCheckBox(QStringLiteral("Don't show again"), this);
        // The object name carries the control id from the table, for example "check10777" for the
        // shared sample notice.
        m_pBox->setObjectName(QStringLiteral("check%1").arg(def.nCheckId));
        layout->addWidget(m_pBox);
        if (def.text2)
            layout->addWidget(Text(def.text2, this));
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
        ok->setObjectName(QStringLiteral("button1"));
        ok->setDefault(true);
        // The two notices that only report a change already made have no Cancel button. The other
        // two ask before something happens.
        if (def.bCancel)
            buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("button2"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // The template's size, but as tall as the wrapped texts ask at its width: a
        // window's layout does not grow it for the height of its wrapped labels, which
        // were cut ("... each value" ended the automatic-adjustment notice).
        const QSize size = DialogUnitsToPixels(this, QSize(def.nWidthDu, def.nHeightDu));
        // Measured after every widget has been added, since a later one would not be counted. The
        // plain size hint serves when no item's height depends on its width.
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width())
                                                       : layout->totalSizeHint().height();
        // The width stays as the template gives it and only the height can grow: a template height
        // of 150 pixels with texts needing 180 gives 180.
        resize(size.width(), std::max(size.height(), needed));
    }
    bool DontShowAgain() const { return m_pBox->isChecked(); }

private:
    QCheckBox* m_pBox;
};

} // namespace

// The result points into the table, so the caller must not free it. An unknown id gives null.
const SettingsNoticeDef* FindSettingsNotice(unsigned nDialogId) {
    for (const SettingsNoticeDef& def : kNotices)
        if (def.nDialogId == nDialogId)
            return &def;
    return nullptr;
}

// Does not look at whether the warning is still enabled, so a caller that respects that setting
// must test it before calling.
int RunSettingsNotice(unsigned nDialogId) {
    const SettingsNoticeDef* pDef = FindSettingsNotice(nDialogId);
    // An id without a definition counts as refused, so a caller waiting for consent does not go
    // ahead.
    if (!pDef)
        return platform::IDCANCEL;
    platform::DialogRequest req;
    req.id = QString::number(nDialogId);
    req.caption = QString::fromLatin1(pDef->caption);
    const int nAnswer = platform::Prompts().RunDialog(req);
    // Can be read only after RunDialog returns, because the handler fills it in. If the key is
    // absent, the empty variant converts to false and the warning stays on.
    const bool bDontShow = req.out.value(QLatin1String(kDontShowAgain)).toBool();
    // OnOK: the ticked box switches the notice off; Cancel and Escape change nothing.
    if (nAnswer == platform::IDOK && bDontShow)
        if (CMerovanDoc* pDoc = AppServices().GetDocument())
            pDoc->SetWarningEnabled(pDef->nWarningBit, false);
    return nAnswer;
}

int CSharedSampleDlg::DoModal() { return RunSettingsNotice(IDD_SHARED_SAMPLE); }
int CPeakDetectionWarningDlg::DoModal() { return RunSettingsNotice(IDD_PEAK_DETECTION_WARNING); }
int CSmoothingDlg::DoModal() { return RunSettingsNotice(IDD_SMOOTHING); }
int CAutoAdjustDlg::DoModal() { return RunSettingsNotice(IDD_AUTO_ADJUST); }

void RegisterSettingsNotices() {
    for (const SettingsNoticeDef& def : kNotices) {
        // Capturing by reference works because def refers to the table entry itself, which
        // outlives the handler. Were the loop variable a copy, the handler would be left with a
        // dangling reference.
        platform::RegisterDialog(QString::number(def.nDialogId), [&def](platform::DialogRequest& r, QWidget* parent) {
            CSettingsNoticeForm dlg(def, parent);
            // Anything other than acceptance is reported as IDCANCEL, including closing a notice
            // that has only an OK button.
            const int nAnswer = dlg.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
            // Recorded for either answer, while the form still exists. Whether the tick counts is
            // decided in RunSettingsNotice.
            r.out.insert(QLatin1String(kDontShowAgain), dlg.DontShowAgain());
            return nAnswer;
        });
    }
}
