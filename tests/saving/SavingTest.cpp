// Save, Save As, the save prompt and the audit records of saved and abandoned work, read
// back from the real compliance store.
#include "SaveFixture.h"

#include <QDir>
#include <QFileInfo>

#include <QThread>

#include "platform/OleDate.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/Sequence.h"
#include "tests/support/DemoDocument.h"

namespace {

const QString kNotAllowed = QStringLiteral("This operation is not allowed");

// A file that cannot be opened gives an empty array, just as an empty file does, so equal results
// alone do not show that a file exists.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveRoad : public SaveFixture {};

// The fixture's store starts empty for each test, so these queries can compare whole tables. The
// first save takes its path from the dialog; the second has a path and gets no scripted answer.
TEST_F(SaveRoad, FirstSaveAsksForANameThenSavesInPlaceWithItsRecords) {
    Edit();
    ExpectSaveDialog(Path("Run1"));   // typed without extension
    doc->OnFileSave();
    // The name was typed as "Run1" and the file appears as "Run1.KVR": the save adds the extension
    // itself, and the document's path and the audit rows carry the completed name.
    const QString path = Path("Run1.KVR");
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_nSource, 3);
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetCurrentFilePath(), path);
    // The shell only records posted command ids and runs none of them, so the title refresh is
    // visible here as an id in the list.
    EXPECT_TRUE(shell.posted.contains(ID_REFRESH_TITLE));
    CKVRFile back(path, 0);
    ASSERT_FALSE(back.IsError()) << back.GetErrorMessage().toStdString();
    // The two components are Caffeine and Theobromine, which the fixture adds in SetUp.
    EXPECT_EQ(back.CurrentBracket()->GetTalloFile()->NumComponents(), 2);

    // The tracking record stores the folder with its closing slash, and the file name apart from
    // it.
    const QString folder = m_dir.path() + u'/';
    EXPECT_EQ(Audit("SELECT tracking_action, file_name, folder, user_name, data_set FROM file_tracking"),
              (QList<QStringList>{{"0", "Run1.KVR", folder, "jdoe", "Study A"}}));
    EXPECT_EQ(Audit("SELECT item, old_value, new_value FROM history"),
              (QList<QStringList>{{"Expected RT", "10", "12.5"}}));
    EXPECT_EQ(Audit("SELECT event, detail FROM events"), (QList<QStringList>{{"Save Tallo file", '"' + path + '"'}}));
    // The save has moved the edit's record from the waiting list into the history table, so
    // nothing is left that a later discard could lose.
    EXPECT_EQ(PendingHistory(), 0);

    // The next save writes in place, without a dialog, and replaces the file.
    Edit(QStringLiteral("13.0"));
    doc->OnFileSave();
    // The action is 0 for the save that created the file and 16 for the one that replaced it.
    EXPECT_EQ(Audit("SELECT tracking_action FROM file_tracking ORDER BY seq"), (QList<QStringList>{{"0"}, {"16"}}));
    EXPECT_EQ(Count("history"), 2);
    EXPECT_EQ(Count("events", "event = 'Save Tallo file'"), 2);
}

TEST_F(SaveRoad, SaveAsAuditsTheSummaryAndMarksAChangeThatWasNotSaved) {
    struct Case {
        const char* name;
        int summaryAnswer;
        // A null pointer becomes a null QString, and ExpectSummaryDialog then leaves "description"
        // out of the dialog's answer altogether, which differs from answering with an empty text.
        const char* description;   // null: unchanged
        bool fileDialogOk;
        bool saved;
        int historyRecords;        // "File Summary Info." records, waiting or committed
        bool modifiedAfter;
    };
    // The last case is the subtle one: the summary is accepted before the file dialog is
    // cancelled, so the new description is already in the document and its record waits. No file
    // is written, and the document must count as modified or the change could be lost unnoticed.
    const Case cases[] = {
        {"summary cancelled", platform::IDCANCEL, "ignored", false, false, 0, false},
        {"unchanged description", platform::IDOK, nullptr, true, true, 0, false},
        {"new description", platform::IDOK, "Batch 12, second review", true, true, 1, false},
        {"file dialog cancelled", platform::IDOK, "Edited then cancelled", false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store and the session are shared by all cases, so each begins with a new document
        // and drops the records the case before left waiting.
        doc = std::make_unique<CMerovanDoc>(&theApp);
        (void)theApp.m_complianceSession.DiscardAllRecords();
        const QString path = Path(QString::fromLatin1(c.name).replace(' ', '_') + ".KVR");
        ExpectSummaryDialog(c.summaryAnswer, c.description ? QString::fromLatin1(c.description) : QString());
        // A cancelled summary must end the Save As, so no file dialog is scripted for it. An
        // answer left unused would fail the fixture's check in TearDown that none is pending.
        if (c.summaryAnswer == platform::IDOK && c.fileDialogOk)
            ExpectSaveDialog(path);
        else if (c.summaryAnswer == platform::IDOK)
            prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDCANCEL);
        const int before = Count("history", "item = 'File Summary Info.'");
        EXPECT_EQ(doc->SaveDocumentAs(), c.saved);
        EXPECT_EQ(QFile::exists(path), c.saved);
        EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
        const int committed = Count("history", "item = 'File Summary Info.'") - before;
        // A record is counted wherever it is: "new description" gives 1 committed + 0 waiting,
        // "file dialog cancelled" gives 0 + 1.
        EXPECT_EQ(committed + PendingHistory(), c.historyRecords);
        if (c.description && c.summaryAnswer == platform::IDOK) {
            EXPECT_EQ(doc->GetKVRFile()->GetHeader().ReadDesc(), QString::fromLatin1(c.description));
        }
        if (c.saved && c.description) {
            EXPECT_EQ(CKVRFile(path, 0).GetHeader().ReadDesc(), QString::fromLatin1(c.description));
        }
    }
    // Of the two changed descriptions only the saved one is in the store; the other was still
    // waiting when the loop ended.
    EXPECT_EQ(Audit("SELECT old_value, new_value FROM history WHERE item = 'File Summary Info.'"),
              (QList<QStringList>{{"NA", "Batch 12, second review"}}));
}

TEST_F(SaveRoad, LoggingOffWritesTheEventButNoTrackingRecord) {
    // The flag is off for both the edit and the save. It suppresses the file_tracking row but not
    // the save event.
    theApp.m_bComplianceLogging = false;
    Edit();
    ExpectSaveDialog(Path("Off.KVR"));
    doc->OnFileSave();
    theApp.m_bComplianceLogging = true;
    EXPECT_TRUE(QFile::exists(Path("Off.KVR")));
    EXPECT_EQ(Count("file_tracking"), 0);
    EXPECT_EQ(Count("events", "event = 'Save Tallo file'"), 1);
}

TEST_F(SaveRoad, DocumentFromASequenceGoesToSaveAsAndNeverOverItsSequence) {
    CSequence sequence;
    sequence.FileName(Path("Demo.SLD"));
    sequence.SetSaveFlag(1);
    ASSERT_TRUE(sequence.SaveToDisk());
    sequence.ClearSaveFlag();
    const QByteArray sld = Bytes(Path("Demo.SLD"));
    // Source 1 together with the sequence's path puts the document in the state of one made from a
    // sequence. OnFileSave must then ask for a name, although a current path is set.
    doc->m_nSource = 1;
    doc->SetCurrentFilePath(Path("Demo.SLD"));
    Edit();
    // No summary dialog: the user picks the sequence itself.
    ExpectSaveDialog(Path("Demo.SLD"));
    doc->OnFileSave();
    const auto asked = prompts.Questions();
    // Exactly one question proves that no summary dialog came first, and it guards the index used
    // below.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].in.value("fileName").toString(), QStringLiteral("Demo.KVR"));
    EXPECT_EQ(asked[0].in.value("folder").toString(), m_dir.path());
    EXPECT_EQ(Bytes(Path("Demo.SLD")), sld);
    // The proposed name replaces the extension (Demo.KVR), but a picked name that ends in .SLD
    // gets .KVR appended. That keeps the result apart from the sequence, whose bytes are compared
    // above.
    const QString saved = Path("Demo.SLD.KVR");
    EXPECT_FALSE(CKVRFile(saved, 0).IsError());
    EXPECT_EQ(doc->m_nSource, 3);
    // Now a quantitation document: the next save writes in place.
    Edit(QStringLiteral("14"));
    doc->OnFileSave();
    EXPECT_EQ(Audit("SELECT tracking_action, file_name FROM file_tracking ORDER BY seq"),
              (QList<QStringList>{{"0", "Demo.SLD.KVR"}, {"16", "Demo.SLD.KVR"}}));
}

// Unlike OnFileSave in the tests above, this way asks for the summary first. Cancelling it makes
// DoSave answer false, so a caller can tell that the work is still unsaved.
TEST_F(SaveRoad, DoSaveWithoutPathGoesToSaveAsAndAnswersWhetherTheWorkIsSaved) {
    Edit();
    ExpectSummaryDialog(platform::IDCANCEL);
    EXPECT_FALSE(doc->DoSave(QString()));
    ExpectSummaryDialog(platform::IDOK);
    ExpectSaveDialog(Path("Via.KVR"));
    EXPECT_TRUE(doc->DoSave(QString()));
    EXPECT_TRUE(QFile::exists(Path("Via.KVR")));
}

class ForbiddenSave : public SaveFixture {
protected:
    // SetUp calls this virtual, when the derived object is complete, so the override takes effect.
    // Its rules follow the one that allows everything and narrow it.
    QList<QPair<unsigned, QString>> ExtraRights() const override {
        return {{ID_FILE_SAVE, QStringLiteral("greyed")}, {ID_FILE_SAVE_AS, QStringLiteral("hidden")}};
    }
};

TEST_F(ForbiddenSave, ShowsItsMessageBeforeAnyAuthorizationAndSavesNothing) {
    Edit();
    prompts.ExpectMessage(platform::IDOK, kNotAllowed);
    doc->OnFileSave();
    prompts.ExpectMessage(platform::IDOK, kNotAllowed);
    EXPECT_FALSE(doc->SaveDocumentAs());
    // The two questions are the two refusal messages, so neither call got as far as a summary,
    // file or authorization dialog.
    EXPECT_EQ(prompts.Questions().size(), 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(PendingHistory(), 1);
    EXPECT_EQ(Count("events"), 0);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.KVR"}).isEmpty());
}

// The save prompt's branches and what becomes of the waiting history record when the
// caller then keeps the work (open cancelled, New) or drops it (open done, close).
TEST_F(SaveRoad, SavePromptBranchesCommitOrDiscardOnlyWithTheWork) {
    enum Answer { None, Yes, No, Cancel };
    struct Case {
        const char* name;
        bool forbidden;
        bool modified;
        Answer answer;
        bool dropWork;       // the caller drops the work after a true answer
        bool result;
        int pendingAfter;    // waiting history records
        int committedAfter;  // history records committed by this case
        bool modifiedAfter;
    };
    // SaveModified only answers whether the caller may go on; giving up the work is the separate
    // call to DropUnsavedWork. So "No, kept" still has its record and its modified flag, while
    // "No, dropped" has neither. When saving is forbidden, Yes means going on without a save and
    // No means staying, hence the false result.
    const Case cases[] = {
        {"not modified, kept", false, false, None, false, true, 1, 0, false},
        {"not modified, dropped", false, false, None, true, true, 1, 0, false},
        {"Yes, kept", false, true, Yes, false, true, 0, 1, false},
        {"Yes, dropped", false, true, Yes, true, true, 0, 1, false},
        {"No, kept", false, true, No, false, true, 1, 0, true},
        {"No, dropped", false, true, No, true, true, 0, 0, false},
        {"Cancel", false, true, Cancel, false, false, 1, 0, true},
        {"forbidden, not modified", true, false, None, false, true, 1, 0, false},
        {"forbidden Yes, kept", true, true, Yes, false, true, 1, 0, true},
        {"forbidden Yes, dropped", true, true, Yes, true, true, 0, 0, false},
        {"forbidden No", true, true, No, false, false, 1, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePolicy(c.forbidden ? QList<QPair<unsigned, QString>>{{ID_FILE_SAVE, QStringLiteral("greyed")}}
                                : QList<QPair<unsigned, QString>>{});
        // The fixture's TearDown deletes whatever checker theApp holds, so the old one is deleted
        // here before a new one is built on the rewritten policy.
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
        (void)theApp.m_complianceSession.DiscardAllRecords();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        // With a path set, a Yes saves in place and needs no file dialog.
        doc->SetPathName(Path(QStringLiteral("Prompt%1.KVR").arg(++n)));
        Edit();
        // Edit sets the flag as well as the record, so the flag is set again from the case. The
        // unmodified cases thus have a record waiting on a clean document, and even
        // DropUnsavedWork leaves it there.
        doc->SetModifiedFlag(c.modified);
        if (c.answer != None) {
            const int id = c.answer == Yes ? platform::IDYES : c.answer == No ? platform::IDNO : platform::IDCANCEL;
            prompts.ExpectMessage(id, c.forbidden ? QStringLiteral("User not allowed to save files.")
                                                  : QStringLiteral("Save changes to Prompt"));
        }
        const int committedBefore = Count("history");
        const int discardsBefore = Count("events", "event = 'Changes discarded'");
        EXPECT_EQ(doc->SaveModified(), c.result);
        if (c.dropWork)
            doc->DropUnsavedWork();
        EXPECT_EQ(PendingHistory(), c.pendingAfter);
        EXPECT_EQ(Count("history") - committedBefore, c.committedAfter);
        EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
        // Work given up leaves its trace: one event with the number of changes.
        const bool discarded = c.pendingAfter == 0 && c.committedAfter == 0;
        // Work counts as given up when its record neither waits nor was committed. "No, dropped"
        // ends with 0 and 0 and needs one event; "Yes, dropped" ends with 0 and 1 and needs none.
        EXPECT_EQ(Count("events", "event = 'Changes discarded' AND extra1 = '1 change not saved'") - discardsBefore,
                  discarded ? 1 : 0);
    }
}

// Events are in the trail at once, whatever becomes of the work; history records carry
// the time of their action, their commit's time beside it.
TEST_F(SaveRoad, WorkGivenUpKeepsItsEventsAndSavedWorkTheTimesOfItsActions) {
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, Path("demo"), &error)) << error.toStdString();
    ASSERT_TRUE(doc->OpenSequenceFile(Path("demo/Demo.SLD")));
    EXPECT_EQ(Count("events", "event = 'Open sample file'"), 1) << "in the trail before anything is saved";
    // The two stamps enclose the edit, and the record's own time must fall between them, however
    // much later the save comes.
    const double before = CurrentOleTimeStamp();
    Edit();
    const double after = CurrentOleTimeStamp();
    QThread::msleep(1100);   // the save falls in a later second
    ExpectSaveDialog(Path("Times.KVR"));
    doc->OnFileSave();
    const QList<QStringList> saved = Audit("SELECT record_time, utc_time FROM history");
    ASSERT_EQ(saved.size(), 1);
    // OLE times count in days, so the tolerance of 1e-8 is just under a millisecond (86400 s x
    // 1e-8 = 0.000864 s).
    EXPECT_GE(saved[0][0].toDouble(), before - 1e-8);
    EXPECT_LE(saved[0][0].toDouble(), after + 1e-8);
    const QDateTime committed = QDateTime::fromString(saved[0][1], Qt::ISODateWithMs);
    // The commit must lie more than one second after the action; the pause of 1100 ms leaves about
    // 100 ms to spare.
    EXPECT_GT(committed.toLocalTime(), platform::DateTimeFromOleDate(saved[0][0].toDouble()).addSecs(1));

    Edit(QStringLiteral("14"));
    Edit(QStringLiteral("15"));
    prompts.ExpectMessage(platform::IDNO, QStringLiteral("Save changes to Times.KVR"));
    ASSERT_TRUE(doc->SaveModified());
    doc->DropUnsavedWork();
    // The one row is from the earlier save. The two abandoned edits add no history, only a single
    // event that carries their number.
    EXPECT_EQ(Count("history"), 1);
    EXPECT_EQ(Audit("SELECT detail, extra1 FROM events WHERE event = 'Changes discarded'"),
              (QList<QStringList>{{QuoteString(Path("Times.KVR")), "2 changes not saved"}}));
    // Neither the save nor the discard removed or repeated the event written when the sequence was
    // opened.
    EXPECT_EQ(Count("events", "event = 'Open sample file'"), 1);
}

} // namespace
