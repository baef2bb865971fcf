#pragma once
// What one results grid shows of a component, apart from its window: the 17 columns of
// the results layout, the number of rows of its results type, the text or value of every
// cell of a row and the titles that follow the component's response. Each grid row n
// shows result row n - 1 of the grid's results type; the sequence-row index of its
// sample goes into the grid's m_aRowSeqIndex.

#include <QString>

#include "platform/GridModel.h"

class CBaseGridCore;
class CTalloComponent;
class CTalloResultsRow;

// The columns of the results layout.
enum eResultsColumn : ROWCOL {
    kColFileName = 1,
    kColSampleType = 2,
    kColSampleName = 3,
    kColIntegrationType = 4,
    kColResponse = 5,
    kColISTDResponse = 6,
    kColResponseRatio = 7,
    kColSpecifiedAmount = 8,
    kColCalculatedAmount = 9,
    kColPercentDiff = 10,
    kColPercentRSD = 11,
    kColPeakStatus = 12,
    kColLevel = 13,
    kColUnits = 14,
    kColRT = 15,
    kColSampleID = 16,
    kColExclude = 17,
};
inline constexpr ROWCOL kResultsColumns = 17;
inline constexpr int kResultRowHeight = 17;
inline constexpr uint32_t kColorRowOdd = GridRgb(255, 255, 255);
inline constexpr uint32_t kColorRowEven = GridRgb(240, 240, 240);
inline constexpr uint32_t kColorCurrentRow = GridRgb(0, 210, 210);
inline constexpr uint32_t kColorReenteredRow = GridRgb(0, 0, 255);
inline constexpr uint32_t kColorText = GridRgb(0, 0, 0);
inline constexpr uint32_t kColorUnreadable = GridRgb(192, 0, 0);
// A standard excluded from the calibration: grey text and this tooltip on its row.
inline constexpr uint32_t kColorExcludedText = GridRgb(128, 128, 128);
inline constexpr const char16_t* kExcludedRowTip = u"Excluded from the calibration curve";

// Results type of a tab (0 All ... 4 Unknowns) and back.
int TabIndexToResultsType(int nTab);
int ResultsTypeToTabIndex(int nResultsType);

class CResultsGridRows {
public:
    explicit CResultsGridRows(CBaseGridCore& grid);

    // Titles, cell kinds and choice lists of the 17 columns.
    static void ApplyResultsLayout(CGridModel& model);

    // Rows the grid shows (0 without a component).
    int GetResultRowCount() const;
    // Titles of columns 5, 6, 7 and 11 for the component (the current sample's settings).
    void LoadTitles();
    // Every row afresh (one row without a component), with the grid's updates held.
    void ReloadRowsCore();
    // One grid row; nothing for a null row or a row outside the grid.
    void FillRow(ROWCOL nRow, CTalloResultsRow* pRow, bool bInternalStandard);
    // Plain style of a row: its parity colour and black text (red when its raw file
    // cannot be read, grey for a standard excluded from the calibration).
    void SetPlainRowStyle(ROWCOL nRow);
    // Index within the type of the sample's result row, -1 when none.
    int FindRowOfSample(int nResultsType, int nSeqIndex) const;
    // The result row a grid row shows, or null.
    CTalloResultsRow* ResultRowOfGridRow(ROWCOL nRow) const;

    CTalloComponent* m_pComponent = nullptr;
    bool m_bViewAllSamples = false;
    // Whether the component's calibration curve is valid, taken once per reload.
    bool m_bCurveValid = false;
    bool m_bExternalCalibration = false;

private:
    // The reader's text when the row's raw file cannot be read, else empty.
    QString RawFileProblemOf(const CTalloResultsRow* pRow) const;

    CBaseGridCore& m_grid;
};
