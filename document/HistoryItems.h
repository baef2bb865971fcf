#pragma once
// The item texts of history records that more than one place writes, in one table: the
// chromatogram's mouse gestures and peak commands name their items as the analyst sees
// them there ("RT Range:", "Manual noise region:"), the settings pages as theirs ("RT
// Range", "Manual Noise Region").

#include <QString>

namespace history {
// Chromatogram gestures.
inline const QString kPeakTypeGesture = QStringLiteral("Peak type:");
inline const QString kRTRangeGesture = QStringLiteral("RT Range:");
inline const QString kNoiseRegionGesture = QStringLiteral("Manual noise region:");
// Settings pages.
inline const QString kRTRangePage = QStringLiteral("RT Range");
inline const QString kNoiseRegionPage = QStringLiteral("Manual Noise Region");
// Chromatogram peak commands.
inline const QString kExpectedRT = QStringLiteral("Expected RT");
inline const QString kPeakStatus = QStringLiteral("Peak Status");
inline const QString kActionEdit = QStringLiteral("Edit");
} // namespace history
