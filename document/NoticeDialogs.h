#pragma once
// The document's notice dialogs. Each belongs to one bit of the warning mask: the caller
// shows it while the bit is set, and its "don't show again" box clears the bit. They run
// through the prompt service by their dialog id (the GUI registers their windows), so
// the document stays headless; what they decide lives here.
//
// Request fields (DialogRequest::in / out):
//   "10514" manual peaks to user settings  out: dontShowAgain (bool)
//   "10964" mass tolerance / precision      out: dontShowAgain (bool)
//   "10737" view sample types               in: stdsAllowed, stdsHidden, allAllowed,
//           allHidden, okHidden, okDisabled, selected (10781, 10782 or 0 for none)
//                                           out: selected (10781 / 10782), dontAskAgain

class CMerovanDoc;

namespace notices {
inline constexpr unsigned kIdManualToUser = 10514;
inline constexpr unsigned kIdMassPrecision = 10964;
inline constexpr unsigned kIdViewSampleType = 10737;
inline constexpr unsigned kIdRadioStdsAndQCs = 10781;
inline constexpr unsigned kIdRadioAll = 10782;
} // namespace notices

// "The operation you have selected will change one or more peaks identified manually to
// User Settings." Shown once per apply-to-all that meets a manual row; the operation goes
// on whatever the answer. The caller clears bit 0x4 when m_bDontShowAgain is set.
class CDlgManualToUserWarning {
public:
    explicit CDlgManualToUserWarning(void* pParent = nullptr) { (void)pParent; }
    int DoModal();
    bool m_bDontShowAgain = false;
};

// Shown before the mass settings change; anything but IDOK abandons the change. OK sets
// bit 0x1000 again when the box is clear and clears it when ticked; Cancel leaves the mask.
class CMassPrecisionChangeWarning {
public:
    explicit CMassPrecisionChangeWarning(CMerovanDoc& doc, void* pParent = nullptr) : m_doc(doc) { (void)pParent; }
    int DoModal();
    bool m_bDontShowAgain = false;

private:
    CMerovanDoc& m_doc;
};

// After every open: standards and QCs only, or all sample types. The user's view
// rights decide which choice can be made; OK never stores a choice they forbid.
class CViewSampleTypeDlg {
public:
    explicit CViewSampleTypeDlg(CMerovanDoc& doc, void* pParent = nullptr) : m_doc(doc) { (void)pParent; }
    int DoModal();

    // What OnInitDialog made of the rights (set by DoModal before the window shows).
    bool m_bViewAllAllowed = true;
    bool m_bStdsAllowed = true;

private:
    CMerovanDoc& m_doc;
};
