#pragma once
// Registers the settings sheets' windows that the calibration curve view opens: the
// calibration settings sheet and the calibration exclusion list.

void RegisterCalibrationWindows();
