/*
 * Runs the column hiding dialog through the prompt service on a working copy of the hidden-column
 * record, and writes the copy back only after an OK that leaves a column shown.
 */
#include "views/core/ColumnHiding.h"

#include "platform/PromptService.h"

// Entry 0 belongs to column 1, in the order of the results layout. The access keys marked with &
// are 17 different letters, so a changed text needs a letter still free.
const CResultColumnHiding::Box CResultColumnHiding::kBoxes[CResultColumns::kNumColumns] = {
    {10174, "&File Name"},         {10172, "Sample &Type"},      {10192, "Sample &Name"},
    {10194, "&Integration Type"},  {10196, "&Area/Height"},      {10198, "I&STD Area/Height"},
    {10200, "Area/Height &Ratio"}, {10202, "Specified Am&ount"}, {10204, "&Calculated Amount"},
    {10206, "Percent &Difference"}, {10208, "&Percent RSD"},     {10210, "Pea&k Status"},
    {10183, "&Levels"},            {10731, "&Units"},            {10683, "R&etention Time"},
    {10177, "Sa&mple ID"},         {10684, "E&xclude"},
};

CResultColumnHiding::CResultColumnHiding(CResultColumns* pColumns, QObject*)
    : m_pColumns(pColumns), m_columns(pColumns ? *pColumns : CResultColumns()) {}

int CResultColumnHiding::DoModal() {
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDialogId);
    req.caption = QStringLiteral("Result List Column Hiding");
    req.in.insert(QStringLiteral("hidden"), m_columns.HiddenBits());
    const int nResult = platform::Prompts().RunDialog(req);
    if (nResult != platform::IDOK || !m_pColumns)
        return nResult;
    // A reply without the hidden bits leaves the working copy as it was.
    if (req.out.contains(QStringLiteral("hidden")))
        m_columns.HiddenBits(req.out.value(QStringLiteral("hidden")).toUInt());
    // Every column hidden cannot be confirmed.
    if (m_columns.AllColumnsHidden())
        return platform::IDCANCEL;
    *m_pColumns = m_columns;
    return nResult;
}
