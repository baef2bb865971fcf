#pragma once
// The four notices of the settings sheets. Each tells the analyst about a consequence of
// a settings change and can be switched off with its "Don't show again" box, which
// clears its bit of the document's warning mask. The caller shows a notice only while
// its bit is set and decides what IDOK and IDCANCEL mean.
//
// DoModal runs the notice through the prompt service by its dialog id (10740, 10957,
// 10742, 10743); the answer's out field "DontShowAgain" (bool) is the box. OK with the
// box ticked clears the bit on the application's document; Cancel and Escape leave the
// mask alone whatever the box shows.

#include <QString>

class QWidget;

// What one notice is: its template, texts, buttons and warning bit.
struct SettingsNoticeDef {
    unsigned nDialogId;
    const char* caption;
    const char* group;        // group box around the first text, or nullptr
    const char* text;
    const char* text2;        // a second text below the box, or nullptr
    unsigned nCheckId;        // the "Don't show again" box
    bool bCancel;             // the notice has a Cancel button
    unsigned nWarningBit;
    int nWidthDu, nHeightDu;  // template size in dialog units
};

// The notice of a dialog id; nullptr for any other id.
const SettingsNoticeDef* FindSettingsNotice(unsigned nDialogId);

// Runs a notice through the prompt service and applies its answer to the document.
int RunSettingsNotice(unsigned nDialogId);

// "Changing Shared Sample": a sample shared between brackets is about to change in all.
class CSharedSampleDlg {
public:
    explicit CSharedSampleDlg(QWidget* pParent = nullptr) { (void)pParent; }
    int DoModal();
};

// "Detector Type": leaving the mass spectrometer resets a Spectrum peak selection.
class CPeakDetectionWarningDlg {
public:
    explicit CPeakDetectionWarningDlg(QWidget* pParent = nullptr) { (void)pParent; }
    int DoModal();
};

// "Smoothing Points must be Odd": an even number of smoothing points was raised.
class CSmoothingDlg {
public:
    explicit CSmoothingDlg(QWidget* pParent = nullptr) { (void)pParent; }
    int DoModal();
};

// "Automatic Adjustment": a linked calibration limit was changed with another.
class CAutoAdjustDlg {
public:
    explicit CAutoAdjustDlg(QWidget* pParent = nullptr) { (void)pParent; }
    int DoModal();
};

// Registers the windows of the four notices with the prompt service.
void RegisterSettingsNotices();
