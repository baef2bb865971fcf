#pragma once
// What the document's loaders share: the texts of a refused row, whether a row's raw
// data exists, and a result file read for a sequence's rows.

#include <QCborArray>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/raw/Rawfile.h"

namespace loading {

inline QString NotAFileNameText(const QString& name)
{
    return QStringLiteral("The raw file name \"%1\" is a path, not a file name.\r\n"
                          "A new Sequence needs to be created that uses the correct name and path.")
        .arg(name);
}

// The raw data of a row exists under one of the names the raw-file reader knows.
inline bool RawFileExists(const QString& base)
{
    return !CRawfile::ResolvePath(base).isEmpty();
}

}  // namespace loading

// A row's result file, read (on a worker) for a sequence being opened. With a reference
// (the method records of the sequence's first result file) it notes which of its
// method's components carry the same settings, so that their rows share one record
// without a comparison on the thread that builds them.
struct CPrefetchedResult {
    // Read on its own (the first file of a sequence, or without a reference).
    explicit CPrefetchedResult(const QString& strPath) : path(strPath), file(strPath, 1) { file.ClearSaveFlag(); }
    // Read with the reference's method: its components the same as the reference's are
    // the reference's, copied, not decoded again.
    CPrefetchedResult(const QString& strPath, const CProcMethod& reference, const QCborArray& referenceRecords)
        : path(strPath), file(strPath, reference, referenceRecords)
    {
        file.ClearSaveFlag();
        sameAsReference = file.ComponentsSameAsKnown();
        // The records are wanted only to compare settings that differ from the reference.
        if (std::all_of(sameAsReference.begin(), sameAsReference.end(), [](char same) { return same != 0; }))
            file.DropMethodRecords();
    }
    // The settings record the rows of a component the same as the reference's share.
    std::shared_ptr<CComponentIO> ReferenceRecord(int c, const QString& name) const
    {
        if (!pReferenceRecords || c < 0 || size_t(c) >= pReferenceRecords->size())
            return nullptr;
        const std::shared_ptr<CComponentIO>& record = (*pReferenceRecords)[size_t(c)];
        return record && record->ComponentName() == name ? record : nullptr;
    }
    QString path;
    CRsltFile file;
    std::vector<char> sameAsReference;
    const std::vector<std::shared_ptr<CComponentIO>>* pReferenceRecords = nullptr;
};
