#pragma once
// What the calibration curve view needs of the two modeless windows it opens for the
// current component: the calibration settings sheet and the calibration exclusion list.
// The windows come with the settings sheets; each registers the maker that creates it
// (created modeless, with the view as its owner). An open window tells its owner when
// it goes (CCaliCurveView::OnCalSheetDestroyed / OnExclusionListDestroyed) and frees
// itself.

#include <functional>

class CCaliCurveView;

class CCalSheetWindow {
public:
    virtual ~CCalSheetWindow() = default;
    // The settings sheet reloads its working copy from the current component
    // (LoadComponent with reset); the exclusion list refreshes its title and rows.
    virtual void Reload() = 0;
    // Centres the window over its owner.
    virtual void CenterWindow() = 0;
    // Destroys the window (it then tells its owner and frees itself).
    virtual void DestroyWindow() = 0;
};

// Creates the window for an owner view; null when it could not be created.
using CalSheetMaker = std::function<CCalSheetWindow*(CCaliCurveView* pOwner)>;

// The settings sheet (caption 10119 "Calibration Settings", first page 1) and the
// exclusion list (template 10741). A null maker: the command does nothing.
void SetCalSheetMaker(CalSheetMaker maker);
void SetExclusionListMaker(CalSheetMaker maker);
const CalSheetMaker& CalSheetMakerInUse();
const CalSheetMaker& ExclusionListMakerInUse();
