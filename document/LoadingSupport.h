#pragma once
// The end of an open: the sample-type notice and the pane rebuild.

class CMerovanDoc;

namespace loading {

// The sample-type notice (warning bit 0x20).
void ShowSampleTypeNotice(CMerovanDoc& doc);
// Status mode 2 and the posted pane rebuild.
void PostBuildViews(CMerovanDoc& doc);

}  // namespace loading
