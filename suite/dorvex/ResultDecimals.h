#pragma once
// The decimals with which the program shows the values of a result row. The results
// grid and every report and spreadsheet take them from here, so that an output shows a
// value as the grid does.

namespace resultdecimals {

inline constexpr int kResponse = 0;       // area or height, the internal standard's response
inline constexpr int kRatio = 3;          // response ratio
inline constexpr int kAmount = 3;         // specified and calculated amounts
inline constexpr int kPercent = 2;        // % difference, % RSD
inline constexpr int kRetentionTime = 2;  // minutes

}  // namespace resultdecimals
