/*
 * Connects two sample-list dialogs to the prompt service, so that the commands exchange plain
 * fields with them and need not know the dialog classes. Each handler turns the request's input
 * fields into a local record, runs the modal dialog on it and, on OK, writes the result to the
 * output fields. With any other answer it returns IDCANCEL and leaves the output untouched.
 * Registration has to come before the first request for either id.
 */
#include "views/SampleListDialogs.h"

#include "document/SampleListCommands.h"
#include "platform/gui/QtPrompts.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "views/AddSampleDlg.h"
#include "views/DlgQRowsSortOrder.h"

void RegisterSampleListDialogs() {
    platform::RegisterDialog(QString::fromLatin1(CSampleListCommands::kDlgAddSample),
                             [](platform::DialogRequest& r, QWidget* parent) {
                                 // The dialog edits this local row through the pointer, so the row
                                 // must outlive the dialog. A cancel simply drops it, and the
                                 // caller's data stays as it was.
                                 CSeqRow row;
                                 CSampleListCommands::ApplySeqRowFields(row, r.in);
                                 CAddSample dlg(&row, parent);
                                 if (dlg.DoModal() != platform::IDOK)
                                     return int(platform::IDCANCEL);
                                 r.out = CSampleListCommands::SeqRowFields(row);
                                 // This flag belongs to the dialog, not to the row, so it is added
                                 // after SeqRowFields has filled the output; the other way round
                                 // the assignment would wipe it out.
                                 r.out.insert(QStringLiteral("useRawfileInfo"), dlg.m_bUseRawfileInfo);
                                 return int(platform::IDOK);
                             });
    platform::RegisterDialog(QString::fromLatin1(CSampleListCommands::kDlgSortOrder),
                             [](platform::DialogRequest& r, QWidget* parent) {
                                 // The dialog starts from the keys the command hands over
                                 // (all 0 without a bracket in use).
                                 CTalloFile shown;
                                 CSampleListCommands::ApplySortOrderFields(shown.GetTalloInfo(), r.in);
                                 CDlgQRowsSortOrder dlg(parent, &shown);
                                 if (dlg.DoModal() != platform::IDOK)
                                     return int(platform::IDCANCEL);
                                 // The answer is built in a fresh record from the dialog's
                                 // members, and the keys are numbered from 1 in order of priority.
                                 // The record shown at the start is not reused for the output.
                                 CTalloInfo chosen;
                                 chosen.SetResultsSortKey(1, dlg.m_nFirstOrder, dlg.m_bFirstOrderDesc);
                                 chosen.SetResultsSortKey(2, dlg.m_nSecondOrder, dlg.m_bSecondOrderDesc);
                                 chosen.SetResultsSortKey(3, dlg.m_nThirdOrder, dlg.m_bThirdOrderDesc);
                                 r.out = CSampleListCommands::SortOrderFields(chosen);
                                 return int(platform::IDOK);
                             });
}
