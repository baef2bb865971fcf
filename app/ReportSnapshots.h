#pragma once
// The plots of the report snapshots: the chromatogram of the snapshot's component in the
// current sample and its calibration curve, drawn by the views' drawings (grolix) on the
// GUI thread into images at print resolution. Registered by the program at start-up.

void RegisterReportSnapshotRenderer();
