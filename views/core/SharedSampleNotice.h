#pragma once
// The shared-sample notice asked before a grid edit or a deletion touches a sample that
// several brackets hold: IDOK goes on, anything else cancels.
int AskSharedSampleNotice();
