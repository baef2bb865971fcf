#pragma once
// The suite's mass tolerance dialog: mass tolerance, its unit (0 MMU, 1 PPM) and the
// mass precision in decimals (0 to 10). The caller presets the three values and reads
// them back after OK. It runs through the prompt service by id, so the core stays
// headless: the GUI registers its window (suite/tesmar), tests answer it from a script.
//
// Request fields (DialogRequest::in / out), id "CMassesOptions":
//   in and out: tolerance (double), unit (int), precision (int)

#include <QString>

namespace tesmar {
inline constexpr const char* kDlgMassesOptions = "CMassesOptions";
inline constexpr int kMinMassPrecision = 0;
inline constexpr int kMaxMassPrecision = 10;
inline constexpr double kMaxMassTolerance = 1000000.0;
} // namespace tesmar

class CMassesOptions {
public:
    explicit CMassesOptions(void* pParent = nullptr) { (void)pParent; }
    // IDOK or IDCANCEL. After OK the values are those the dialog accepted: a precision
    // outside 0 to 10, a negative or non-finite tolerance or an unknown unit keeps the
    // preset value.
    int DoModal();

    double m_dMassTolerance = 0.0;
    int m_nToleranceUnit = 0;
    int m_nMassPrecision = 0;
};
