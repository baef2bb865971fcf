#pragma once
// The settings grids: list-valued component settings edited in place on the settings
// pages. Each is bound once (SetComponent) to the sheet's working copy, reads its cells
// from that component and stores every accepted edit straight into it; rows past the
// component's records are blank rows, and storing into one appends a record at the end.
// They write no history records themselves: the page that holds them records its rows'
// changes when the sheet applies the working copy.

#include "suite/gravon/OcxGrid.h"

class CComponentIO;
class CIonRatioTest;
class CLevel;

// Ion ratio confirmation tests: mass, [target %,] window %.
class CIRCGrid : public COcxGrid {
public:
    explicit CIRCGrid(QWidget* pParent = nullptr);

    void SetComponent(CComponentIO* pComponent) { m_pComponent = pComponent; }
    // The row's test; past the end a fresh test at the lowest post-processing mass.
    void GetTestForRow(int row, CIonRatioTest& test) const;

    int GetCellNumericValue(double& value, int row, int col, int sheet) override;
    bool IsGridEmpty() override;
    bool OnDeleteRows() override;
    int SetCellValue(const QString& text, COcxCell& cell, int row, int col) override;
    int GetRecordCount(int sheet) override;

    int m_nMaxRows = 5;
    CComponentIO* m_pComponent = nullptr;
    unsigned char m_bThreeColumns = 0;
};

// Target spectrum: mass / intensity pairs, masses unique to 2 decimals.
class CMassIntGrid : public COcxGrid {
public:
    explicit CMassIntGrid(QWidget* pParent = nullptr);

    void SetComponent(CComponentIO* pComponent) { m_pComponent = pComponent; }

    int GetCellNumericValue(double& value, int row, int col, int sheet) override;
    bool IsGridEmpty() override;
    bool OnDeleteRows() override;
    int SetCellValue(const QString& text, COcxCell& cell, int row, int col) override;
    int ValidateNumericCellContents(double value, int row, int col, bool bShowMessage) override;
    int GetRecordCount(int sheet) override;

    CComponentIO* m_pComponent = nullptr;
};

// Calibration levels (kind 1: name, amount) or QC levels (kind 2: name, amount,
// % difference).
class CLevelGrid : public COcxGrid {
public:
    enum : int { kNoLevels = 0, kCalLevels = 1, kQCLevels = 2 };

    explicit CLevelGrid(QWidget* pParent = nullptr);

    void SetComponent(CComponentIO* pComponent) { m_pComponent = pComponent; }

    int GetCellNumericValue(double& value, int row, int col, int sheet) override;
    int GetCellStringValue(QString& value, int row, int col, int sheet) override;
    bool IsGridEmpty() override;
    bool OnDeleteRows() override;
    int SetCellValue(const QString& text, COcxCell& cell, int row, int col) override;
    int GetRecordCount(int sheet) override;

    int m_nMaxRows = 50;
    int m_nLevelKind = kNoLevels;
    CComponentIO* m_pComponent = nullptr;

private:
    bool Bound() const { return m_pComponent && (m_nLevelKind == kCalLevels || m_nLevelKind == kQCLevels); }
    int NumLevels() const;
    CLevel* Level(int i);
    // Appends a default level; nullptr when the list is full.
    CLevel* AppendLevel();
    void DeleteLevel(int i);
};
