#pragma once
// Small rules shared by the document's calibration operations: which rows are standards,
// and the sequence row of a sample row number.

class CSeqRow;
class CTalloFile;

namespace calrows {

bool IsStandardRow(const CSeqRow* pRow);
bool IsQCRow(const CSeqRow* pRow);

// The sequence row of a sample row number (result rows are keyed by it).
CSeqRow* SeqRowOf(CTalloFile* pFile, int nRowNumber);

}  // namespace calrows
