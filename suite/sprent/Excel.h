#pragma once
// A spreadsheet connection: a workbook built in memory (sheets of text and number
// cells) and written as .xlsx, and the desktop's spreadsheet program that shows a
// written workbook. The report summaries take two: the first to show the result, the
// second to write it.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <vector>

class CExcel {
public:
    CExcel() = default;

    // The desktop's program (always reachable here: the file is opened by the desktop);
    // non-zero on success.
    int GetOpenExcel();
    // A new empty workbook; non-zero on success.
    int GetNewExcel();
    // After a failed Get...: 1 when no spreadsheet program can be reached.
    int m_nStatus = 0;
    // Non-zero: SetVisible shows the written file at the end.
    unsigned char m_bVisible = 0;
    void* m_pDispatch = nullptr;
    void SetDispatch(void* pDispatch) { m_pDispatch = pDispatch; }
    // Shows the workbook last saved through this connection (or the file named by
    // ShowFile) in the desktop's program.
    void SetVisible(int bVisible);
    void ShowFile(const QString& strPath) { m_strFile = strPath; }
    void Quit();

    // --- the workbook ---
    // A sheet with a valid, unique name made from the wanted one; its index.
    int AddSheet(const QString& strName);
    QString SheetName(int nSheet) const;
    int NumSheets() const { return int(m_sheets.size()); }
    void WriteString(int nSheet, int nRow, int nCol, const QString& text);
    // A number cell; no value (kNoValue, NaN) leaves the cell empty. With nDecimals >= 0
    // the cell shows (and prints) the number with that many decimals; the value is kept
    // whole.
    void WriteNumber(int nSheet, int nRow, int nCol, double value, int nDecimals = -1);
    void SetColumnWidth(int nSheet, int nCol, double width);
    // Writes the workbook: into "<path>.part", which replaces the old file only once it
    // is a whole workbook on the disk; false with *error (the system's reason), the old
    // file then untouched.
    bool SaveAs(const QString& strPath, QString* error = nullptr);
    QString FileName() const { return m_strFile; }

    // Excel's rules: 1-31 characters, none of []:*?/\ and not starting or ending with '.
    static QString ValidSheetName(const QString& strName);

private:
    struct Sheet {
        QString name;
        std::map<std::pair<int, int>, QVariant> cells;
        std::map<std::pair<int, int>, int> decimals;   // of the number cells that have them
        std::map<int, double> widths;
    };
    std::vector<Sheet> m_sheets;
    bool m_bOpen = false;
    QString m_strFile;
};
