/*
 * Provides the test base that runs the sheet against a real document, audit database and engine,
 * with scripted answers to prompts. SetUp builds the application session and the document, then
 * puts a recording engine around the document's own. A test calls Open() first, which notes how
 * many records exist; the helpers then work the widgets, and the history readers return only what
 * was written after that point. Since reading the history commits pending records, a test can look
 * at the database straight after a click. TearDown takes things apart in the opposite order, sheet
 * before document.
 */
#pragma once
// The identification sheet's tests on the demo batch: the application with its audit
// store in a fresh folder, the demo batch loaded once per suite with every result row on
// settings of its own, the sheet opened on a sample as the chromatogram view opens it, and
// the real widgets driven by tab clicks, keys and buttons.

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/kandor2/PropSheet.h"
#include "tests/auditquery/AuditQuery.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/RecordingEngine.h"

namespace identsheettest {

using platform::IDCANCEL;
using platform::IDOK;

// gtest makes a new object for each test, so the application, document and database are fresh each
// time; only s_folder is shared by the suite.
class IdentSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_folder = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        platform::SetProfileRoot(m_dir.path());
        m_db = m_dir.filePath("audit.db");
        // The system profile has to be in place before the compliance session starts, because it
        // names the audit database.
        testhooks::SetTestSystemProfile(m_dir.filePath("merovan.ini"));
        testhooks::SystemProfileValues values;
        values.auditDatabase = m_db;
        ASSERT_TRUE(testhooks::WriteSystemProfile(m_dir.filePath("merovan.ini"), values));
        ASSERT_EQ(app.m_complianceSession.Init(), 0);
        ASSERT_EQ(app.m_complianceSession.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA",
                                                             "NA", "Device Name"),
                  0);
        doc = std::make_unique<CMerovanDoc>(&app);
        app.SetDocument(doc.get());
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        // The recorder is given the document's present engine and then takes its place. The
        // document gets a plain pointer, so the fixture has to keep the recorder alive until the
        // document is gone.
        engine = std::make_unique<CRecordingEngine>(&doc->Engine());
        doc->SetEngine(engine.get());
        // Every result row with settings of its own, as the loader of a batch gives them.
        CKVRFile* kvr = doc->GetKVRFile();
        for (int b = 0; b < kvr->NumBrackets(); ++b) {
            CTalloFile* file = kvr->Bracket(b)->GetTalloFile();
            POSITION pos = file->GetStartComponentPos();
            for (int c = 0; c < file->NumComponents(); ++c) {
                CTalloComponent* component = file->GetNextComponent(pos);
                // Rows without a result are skipped, and a row that already has settings in slot 1
                // keeps them. The others get theirs from the component's method settings.
                for (int r = 0; r < file->NumSeqRows(); ++r)
                    if (CTalloResultsRow* row = component->GetTalloResultsRow(r); row && !row->Component(1))
                        row->Component(&component->MethodSettings(), 1);
            }
        }
    }
    void TearDown() override {
        // The sheet was given the document's pointer, so it goes first. If it has closed and
        // deleted itself, the QPointer is null and the delete does nothing.
        delete sheet.data();
        doc.reset();
        EXPECT_EQ(app.m_complianceSession.DiscardAllRecords(), 0);
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }
    // The current sample on user settings, as the view does before it opens the sheet.
    void Open(int nRow = 1) {
        doc->SetCurrentSampleIndex(nRow);
        doc->SetCurrentRowPeakType(1, nullptr);
        // Calls and records caused by the change of sample and peak type above are left out, since
        // the recorder is cleared and the records are counted only after it.
        engine->Clear();
        m_nRecordsBefore = ReadHistory().size();
        sheet = new CIdentCompSheet(10124, nullptr, 2, doc.get());
        sheet->SetDisplayedRange(0.0, 0.0);
        ASSERT_TRUE(sheet->Create(nullptr));
        sheet->activateWindow();
        // Key clicks and focus checks need an active window, so the test waits for it here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    }
    void ShowPage(int n) {
        QTabBar* bar = sheet->GetTabControl()->tabBar();
        // The tab is looked up by its page because positions change with the algorithm. A page
        // outside the present set gives a negative index and fails here.
        const int index = sheet->GetPageIndex(sheet->Page(n));
        ASSERT_GE(index, 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(sheet->GetActivePage(), sheet->Page(n));
    }
    // A function that returns a value cannot use ASSERT, so a missing widget is reported and the
    // caller still gets null.
    template <class T>
    T* Ctrl(const char* name) {
        T* w = sheet->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Replaces the text as a user would, without Return or leaving the field. Whatever the test
    // does next, a button or a tab, makes the sheet take the entry.
    void Type(const char* edit, const QString& text) {
        QLineEdit* e = Ctrl<QLineEdit>(edit);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void Click(unsigned nButton) { QTest::mouseClick(sheet->GetButton(nButton), Qt::LeftButton); }
    void Choose(const char* combo, int index) {
        auto* c = Ctrl<QComboBox>(combo);
        c->setCurrentIndex(index);
        // Qt sends activated only for a choice by the user, not for setCurrentIndex, so it is
        // emitted by hand.
        emit c->activated(index);
    }
    QStringList Tabs() const {
        QStringList t;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            t << sheet->GetPageTitle(i);
        return t;
    }
    // old, new, item, action, first row, last row, file, component.
    // The settings records written since the sheet was opened (the records of the peaks
    // that the re-detection changed are PeakHistory's).
    std::vector<QStringList> History() { return Since(false); }
    std::vector<QStringList> PeakHistory() { return Since(true); }
    std::vector<QStringList> AllHistory() {
        std::vector<QStringList> all = ReadHistory();
        // With 5 records at Open() and 7 now, the first 5 are dropped and 2 remain. The min keeps
        // the range valid if there are fewer records than before.
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(std::min(all.size(), m_nRecordsBefore)));
        return all;
    }
    // Peak records are told apart by the item name alone, so a new kind of peak record must be
    // added to this list or History() will return it as a setting.
    static bool IsPeakRecord(const QStringList& r) {
        static const QStringList items = {"Peak Type", "Left peak retention time", "Left Peak Base", "Left Peak Height",
                                          "Apex peak retention time", "Apex peak base", "Apex peak height",
                                          "Right peak retention time", "Right peak base", "Right peak height",
                                          "Peak area", "Calculated amount"};
        return items.contains(r[2]);
    }
    std::vector<QStringList> Since(bool bPeaks) {
        std::vector<QStringList> all = AllHistory();
        // Erases the records of the other kind; those that stay keep their order, on which the
        // tests rely when they index them.
        std::erase_if(all, [bPeaks](const QStringList& r) { return IsPeakRecord(r) != bPeaks; });
        return all;
    }
    std::vector<QStringList> ReadHistory() {
        // Pending records are committed first so that the query sees them. Reading therefore
        // changes the session's state, and the order by seq gives them as they were written.
        EXPECT_EQ(app.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
        return auditquery::Query(m_db, QStringLiteral("SELECT old_value, new_value, item, action, first_row, last_row, "
                                                      "file_name, component FROM history ORDER BY seq"));
    }
    // Slot 1 is the one SetUp fills. The current component depends on the selected bracket, so the
    // row counts within that bracket.
    const CComponentIO* UserSettings(int nRow) {
        return doc->GetCurrentComponent()->GetComponent(1, nRow);
    }

    inline static QTemporaryDir* s_folder = nullptr;
    QTemporaryDir m_dir;
    QString m_db;
    size_t m_nRecordsBefore = 0;
    CMerovanApp app;
    platform::ScriptedPrompts prompts;
    // Declared after prompts so that it is destroyed first and never refers to a dead object.
    platform::ScopedPrompts scope{prompts};
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CRecordingEngine> engine;
    // Becomes null by itself when the sheet is deleted, which lets tests and TearDown ask whether
    // it still exists.
    QPointer<CIdentCompSheet> sheet;
};

} // namespace identsheettest
