#pragma once
// Registers the settings sheets' windows that the calibration curve view opens: the
// calibration exclusion list (the calibration settings sheet follows with its pages).

void RegisterCalibrationWindows();
