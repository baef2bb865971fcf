#pragma once
// Small rules shared by the document's calibration operations: which rows are standards,
// the amount of a standard and the sequence row of a sample row number.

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

}  // namespace calrows
