#pragma once
// The sample-list commands of the results grids on the records: adding raw files as
// samples of the bracket in use, copying the current sample, and the results sort
// order. The grids (CBaseGrid) and the results view call these; every question goes
// through the prompt service, so the commands run headless under a scripted service.
//
// Questions asked, by prompt-service id:
//   "FileOpen" (kDlgSelectRawFiles): in "title", "folder", "fileName", "filter",
//       "open" true, "multiple" true; out "paths" (the chosen files, in order).
//   "10211" (kDlgAddSample): in the template row (SeqRowFields); out the row as the
//       dialog left it and "useRawfileInfo" (name and comment from each raw file).
//   "10516" (kDlgSortOrder): in and out the six sort-order values (SortOrderFields).

#include <QString>
#include <QStringList>
#include <QVariantMap>

class CMerovanDoc;
class CSeqRow;
class CTalloFile;
class CTalloInfo;

class CSampleListCommands {
public:
    static constexpr const char* kDlgSelectRawFiles = "FileOpen";
    static constexpr const char* kDlgAddSample = "10211";
    static constexpr const char* kDlgSortOrder = "10516";
    // The header value of a raw file that may be added.
    static constexpr int kValidHeaderValue = 8;

    // pFile: the bracket the rows go to (null: the document's bracket in use).
    explicit CSampleListCommands(CMerovanDoc& doc, CTalloFile* pFile = nullptr);

    // Asks for raw files until every chosen file is valid (or the user cancels), then
    // for the new rows' common fields; appends one row and one sample-list entry per
    // file, detects each new sample (not in view mode 2), writes "Add sample" per file,
    // re-sorts and marks the document modified. A failed detection stops the loop: the
    // files before it and the failing one stay, the later ones are not added.
    void AddSample();
    // Appends a copy of the current sample's row with a new sample-list entry, detects
    // it (not in view mode 2), re-sorts, marks the document modified and writes
    // "Copy sample" naming the copied row's raw file.
    void CopySample();

    // The chosen files: each one's name (no folder, no extension), folder and
    // extension (with its dot), in the chooser's order. False when cancelled.
    bool SelectRawFiles(QStringList& names, QStringList& folders, QStringList& extensions);
    // The folder of a chosen path (bSplit: the path names a file, its folder is
    // answered; else the path is a folder). A trailing separator is cut, but "/" stays.
    static QString GetSelectedFolder(const QString& strPath, bool bSplit);
    // Name and extension of a raw file's path: "a/S1.mzML.gz" -> "S1", ".mzML.gz".
    static void SplitRawFileName(const QString& strPath, QString& strName, QString& strExtension);
    // The document re-sorts the rows (remapping the results unless in view mode 2).
    void RefreshSampleList();

    // The sort-order dialog: shows the bracket's results sort keys, and on OK stores
    // the chosen ones in the bracket in use and re-sorts. True on OK.
    bool ChooseSortOrder();

    // The fields of a row the Add Sample dialog edits, as the dialog's request carries
    // them: "sampleType", "calLevel", "sampleId", "sampleName", "comment",
    // "dilutionFactor", "istdCorrectionAmount".
    static QVariantMap SeqRowFields(const CSeqRow& row);
    // Writes the keys present in `fields` into the row.
    static void ApplySeqRowFields(CSeqRow& row, const QVariantMap& fields);
    // The six results sort-order values of a bracket record: "firstOrder",
    // "secondOrder", "thirdOrder" (key indexes) and "firstOrderDesc",
    // "secondOrderDesc", "thirdOrderDesc" (0 or 1).
    static QVariantMap SortOrderFields(const CTalloInfo& info);
    static void ApplySortOrderFields(CTalloInfo& info, const QVariantMap& fields);

private:
    // One pass of the chooser and the validity check: 1 every file valid, 0 an invalid
    // file was reported (ask again), -1 cancelled.
    int ChooseValidRawFiles(QStringList& names, QStringList& folders, QStringList& extensions);
    void ReportDetectionFailure(const QString& strErrorFile) const;
    int AppendSampleListEntry() const;

    CMerovanDoc& m_doc;
    CTalloFile* m_pTalloFile;
};
