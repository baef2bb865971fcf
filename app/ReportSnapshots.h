#pragma once
// The plots of the report snapshots: the chromatogram of the snapshot's component in the
// current sample, drawn by the views' chromatogram drawing (grolix) on the GUI thread
// into an image at print resolution. Registered by the program at start-up.

void RegisterReportSnapshotRenderer();
