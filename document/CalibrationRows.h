#pragma once
// Small rules shared by the document's calibration operations: which rows are standards,
// the amount of a standard, the settings a sample's result uses, and the one call that
// recalibrates a component.

class CComponentIO;
class CSeqRow;
class CTalloComponent;
class CTalloFile;
class CTalloResultsRow;

namespace calrows {

bool IsStandardRow(const CSeqRow* pRow);
bool IsQCRow(const CSeqRow* pRow);

// The amount of a standard or QC result: its own amount when it has one, else the base
// amount of its level in the method settings (the amount the calibration points carry).
double ResultAmount(const CComponentIO& method, const CTalloResultsRow& row);

// The sequence row of a sample row number (result rows are keyed by it).
CSeqRow* SeqRowOf(CTalloFile* pFile, int nRowNumber);

// The settings in effect for a result row: the method settings for a method-settings
// result, else the row's own record (the method settings when it has none).
CComponentIO* SettingsInEffect(CTalloComponent* pComponent, CTalloResultsRow* pRow);

// Recalibrates one component of a bracket file with the engine.
void Calibrate(CTalloFile* pFile, CTalloComponent* pComponent, int nMode, CComponentIO* pBracketComponent);

}  // namespace calrows
