// The sample and summary report job through a driver that records what it is handed:
// order of reports, sample types, save-as targets, the external program, the audit
// records, and what stays behind after every outcome.
#include "ReportFixture.h"

#include <QFile>
#include <QTextStream>
#include <mutex>
#include <stdexcept>

#include "compliance/AuditTrail.h"
#include "suite/tivrak/DataSampleList.h"
#include "suite/tivrak/ReportData.h"
#include "suite/tivrak/WordDriver.h"

namespace {

struct Call {
    QString strTemplate;
    CDataSampleList list;
    bool bDataFileThere = false;
};

// What the recording driver saw, shared with the test (the job deletes the driver).
struct Recording {
    std::mutex m;
    QList<Call> calls;
    QStringList macros;
    bool bProduce = true;                 // write the save-as file
    std::function<void(int)> onReport;    // called inside CreateDataDoc with the call's index
};

class RecordingDriver : public CGRD_WordDriver {
public:
    explicit RecordingDriver(std::shared_ptr<Recording> r) : m_r(std::move(r)) {}
    int Initialize() override { return 1; }
    int OpenTemplate(QString strTemplate, QString strMacro) override {
        m_strTemplate = strTemplate;
        std::lock_guard l(m_r->m);
        m_r->macros << "Open:" + strMacro;
        return 1;
    }
    int RunMacro(QString strMacro) override {
        std::lock_guard l(m_r->m);
        m_r->macros << strMacro;
        return 1;
    }
    int CreateDataDoc(QString strListFile) override {
        Call call;
        call.strTemplate = m_strTemplate;
        EXPECT_TRUE(call.list.Read(strListFile));
        call.bDataFileThere = QFile::exists(call.list.strDataFile);
        int n = 0;
        {
            std::lock_guard l(m_r->m);
            m_r->calls << call;
            m_r->macros << "CreateDataDoc";
            n = int(m_r->calls.size()) - 1;
        }
        if (m_r->bProduce && !call.list.strSaveAs.isEmpty()) {
            QFile out(call.list.strSaveAs);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("report");
        }
        if (m_r->onReport)
            m_r->onReport(n);
        return 1;
    }

private:
    std::shared_ptr<Recording> m_r;
    QString m_strTemplate;
};

class SampleReportJob : public ReportFixture {
protected:
    // A job on the current bracket with the recording driver.
    CMerovanReportThread* NewJob(bool bSamples, bool bSummaries) {
        auto* job = new CMerovanReportThread(*bracket);
        job->m_bSampleReports = bSamples;
        job->m_bSummaryReports = bSummaries;
        job->SetWordDriver(std::make_unique<RecordingDriver>(rec));
        return job;
    }
    QStringList Templates() {
        QStringList t;
        for (const Call& c : rec->calls)
            t << QFileInfo(c.strTemplate).fileName() + "@" + QFileInfo(c.list.strDataFile).completeBaseName();
        return t;
    }
    std::shared_ptr<Recording> rec = std::make_shared<Recording>();
};

TEST_F(SampleReportJob, TwoSamplesThreeReportsInOrderWithTheirSampleTypesAndTargets) {
    // Row 10 an unknown, row 0 a blank; a standard of type 6 as the third sample.
    const int unk = 10, blank = 0, std6 = 1;
    ASSERT_EQ(bracket->GetTalloFile()->SeqRow(unk)->SampleType(), kSampleUnknown);
    ASSERT_EQ(bracket->GetTalloFile()->SeqRow(blank)->SampleType(), kSampleBlank);
    bracket->GetTalloFile()->SeqRow(std6)->SampleType(kSampleStdBracketOpen);
    SetReports({Report(Template("R1.mrt"), kSaveAsNone, true, false, false, true),
                Report(Template("R2.mrt"), kSaveAsDoc, true, true),
                Report(Template("R3.mrt"), 7, true)});
    Select({unk, blank, std6});
    // The first target exists already: the new report gets the stamp.
    const QString existing = RowFolder(unk) + '/' + RawName(unk) + "R2.doc";
    QFile(existing).open(QIODevice::WriteOnly);
    RunToEnd(NewJob(true, false));

    EXPECT_EQ(Templates(), (QStringList{"R1.mrt@" + RawName(unk), "R2.mrt@" + RawName(unk), "R3.mrt@" + RawName(unk),
                                        "R1.mrt@" + RawName(blank), "R2.mrt@" + RawName(std6)}));
    ASSERT_EQ(rec->calls.size(), 5);
    for (const Call& c : rec->calls) {
        EXPECT_TRUE(c.bDataFileThere) << c.list.strDataFile.toStdString();
        EXPECT_FALSE(c.list.bSummary);
        EXPECT_TRUE(c.list.signatures.isEmpty());
        EXPECT_TRUE(c.list.strCreatedBy.startsWith("jdoe;Jane Doe;"));
    }
    // Code 0 unsigned: printed, not saved. Code 2: ".doc", saved only, stamped beside
    // the existing file. Code 7: no extension, saved only.
    EXPECT_EQ(rec->calls[0].list.strSaveAs, QString());
    EXPECT_FALSE(rec->calls[0].list.bPrintFalse);
    EXPECT_EQ(rec->calls[0].list.strRawFilePath, RowFolder(unk));
    const QString stamped = rec->calls[1].list.strSaveAs;
    EXPECT_TRUE(stamped.startsWith(RowFolder(unk) + '/' + RawName(unk) + "R2_")) << stamped.toStdString();
    EXPECT_TRUE(stamped.endsWith(".doc"));
    EXPECT_EQ(stamped.size(), existing.size() + 13);
    EXPECT_TRUE(rec->calls[1].list.bPrintFalse);
    EXPECT_EQ(rec->calls[2].list.strSaveAs, RowFolder(unk) + '/' + RawName(unk) + "R3");
    EXPECT_EQ(rec->calls[4].list.strSaveAs, RowFolder(std6) + '/' + RawName(std6) + "R2.doc");
    // The driver's calls in their order, once per report.
    EXPECT_EQ(rec->macros.mid(0, 7), (QStringList{"Open:OnStartUp", "AutomaticallyCloseDataDoc", "PrintWhenResolvingData",
                                                  "CreateDataDoc", "CloseDSLDoc", "CloseTemplate"}) + QStringList{"Open:OnStartUp"});

    // Each saved file tracked and logged; one print event for the kind.
    QList<QStringList> saved;
    for (int i : {1, 2, 4})
        saved << QStringList{"Saved Report file", QuoteString(rec->calls[i].list.strSaveAs)};
    EXPECT_EQ(Events("Saved Report file"), saved);
    EXPECT_EQ(Events("Print % Reports"), (QList<QStringList>{{"Print Sample Reports", QuoteString(InfoComponent())}}));
    EXPECT_EQ(Count("file_tracking", "tracking_action = 0 AND file_name LIKE '%R_%'"), 3);
    ExpectCleanState();
}

TEST_F(SampleReportJob, SummaryReportsGetTheSequenceAndRowZerosFolder) {
    SetReports({}, {Summary(Template("Assay.mrt"), kSaveAsPDF), Summary(Template("Plain.mrt"), kSaveAsNone)});
    Select({});
    RunToEnd(NewJob(false, true));
    ASSERT_EQ(rec->calls.size(), 2);
    const Call& c = rec->calls[0];
    EXPECT_TRUE(c.list.bSummary);
    EXPECT_EQ(c.list.strRawFilePath, RowFolder(0));
    EXPECT_EQ(QFileInfo(c.list.strDataFile).fileName(), "TempSequence.sld");
    EXPECT_EQ(c.list.strResultFilePath, QFileInfo(c.list.strDataFile).path());
    EXPECT_TRUE(c.bDataFileThere);
    EXPECT_EQ(c.list.strSaveAs, RowFolder(0) + "/SummaryAssay.pdf");
    EXPECT_TRUE(c.list.bPrintFalse);
    EXPECT_EQ(rec->calls[1].list.strSaveAs, QString());
    EXPECT_EQ(Events("Print % Reports"), (QList<QStringList>{{"Print Summary Reports", QuoteString(InfoComponent())}}));
    ExpectCleanState();
}

TEST_F(SampleReportJob, SignedCodeZeroReportsAreSavedAsPdfAndPrinted) {
    SetReports({Report(Template("Signed.mrt"), kSaveAsNone, true)});
    Select({10});
    doc->m_signatures1 = QStringList{"Jane Doe", "Rick Roe"};
    doc->m_signatures2 = QStringList{"jdoe", "rroe"};
    doc->m_signatures3 = QStringList{"t1", "t2"};
    doc->m_signatures4 = QStringList{"Reviewed"};
    auto* job = NewJob(true, false);
    // The job took the lists when it was built: later changes do not reach it.
    doc->m_signatures1.clear();
    RunToEnd(job);
    ASSERT_EQ(rec->calls.size(), 1);
    EXPECT_EQ(rec->calls[0].list.signatures, (QStringList{"jdoe;Jane Doe;t1;Reviewed", "rroe;Rick Roe;t2;"}));
    EXPECT_EQ(rec->calls[0].list.strSaveAs, RowFolder(10) + '/' + RawName(10) + "Signed.pdf");
    EXPECT_FALSE(rec->calls[0].list.bPrintFalse);
}

TEST_F(SampleReportJob, MissingTemplatesAndRefusedNamesAreSaidAndNotCounted) {
    SetReports({Report(Path("templates/none.mrt"), kSaveAsPDF, true), Report(QString(), kSaveAsPDF, true)});
    Select({10});
    prompts.ExpectMessage(platform::IDOK, "none.mrt not found");
    prompts.ExpectMessage(platform::IDOK, "(none) not found");
    RunToEnd(NewJob(true, false));
    EXPECT_TRUE(rec->calls.isEmpty());
    // Nothing produced: no print event either.
    EXPECT_EQ(Events("Print % Reports"), QList<QStringList>{});
    ExpectCleanState();
}

TEST_F(SampleReportJob, TemplatesRouteToTheExternalProgramByTheirExactExtension) {
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::User, "Suite Settings\\Dremsa", "Template Extension", ".xrt"));
    // The program writes each argument on a line, then the list file it was given.
    const QString script = Path("bin/report program.sh");
    QDir().mkpath(Path("bin"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\nprintf '%s\\n' \"$#\" \"$1\" \"$2\" >> \"$out\"\n"
                "cat \"$2\" > \"$(dirname \"$0\")/list.txt\"\n"
                "case \"$1\" in *fail*) exit 3;; esac\nexit 0\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The program is the administrator's (the system profile's).
    platform::AllowSystemProfileWrites(true);
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Suite Settings\\Dremsa", "Program Path", script));
    platform::AllowSystemProfileWrites(false);
    const QString quoted = Template("Tmpl \"A\" b.xrt");
    SetReports({Report(quoted, kSaveAsNone, true), Report(Template("Upper.XRT"), kSaveAsNone, true),
                Report(Template("will fail.xrt"), kSaveAsNone, true)});
    Select({10});
    prompts.ExpectMessage(platform::IDOK, "ended with code 3");
    RunToEnd(NewJob(true, false));
    // Only the upper-case one went to the driver.
    EXPECT_EQ(Templates(), QStringList{"Upper.XRT@" + RawName(10)});
    QFile args(Path("bin/args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], quoted);   // blanks and quotes intact, no quotes added
    EXPECT_TRUE(lines[2].endsWith("/DSList.txt"));
    QFile list(Path("bin/list.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().startsWith("<REM  Start of Merovan Data Sample List file>\r\n"));
    // One report of the program and the driver's count; the failed one does not.
    EXPECT_EQ(Events("Print % Reports").size(), 1);
    ExpectCleanState();
}

TEST_F(SampleReportJob, ProgramNotSetUpIsSaid) {
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::User, "Suite Settings\\Dremsa", "Template Extension", ".xrt"));
    SetReports({Report(Template("Q.xrt"), kSaveAsNone, true)});
    Select({10});
    prompts.ExpectMessage(platform::IDOK, "No report program is set up");
    RunToEnd(NewJob(true, false));
    EXPECT_EQ(Events("Print % Reports"), QList<QStringList>{});
}

// Every outcome leaves no temporary file and no mutex behind.
struct OutcomeCase {
    const char* name;
    int nReportsMade;          // calls the driver sees
    bool bPrintEvent;
};

class SampleReportOutcomes : public SampleReportJob, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SampleReportOutcomes, LeaveNothingBehind) {
    const OutcomeCase& c = GetParam();
    const std::string name = c.name;
    SetReports({Report(Template("A.mrt"), kSaveAsPDF, true), Report(Template("B.mrt"), kSaveAsPDF, true)});
    Select({10, 11});
    rec->onReport = [&, name](int n) {
        if (n != 0)
            return;
        if (name == "abort")
            doc->GetAbortEvent()->Set();   // the job stops after this report
        else if (name == "exception")
            throw std::runtime_error("driver failure");
        else if (name == "unwritable_list") {
            // The list file's place is taken by a folder: the next list cannot be written.
            const QString list = rec->calls[0].list.strDataFile.section('/', 0, -2) + "/DSList.txt";
            QFile::remove(list);
            QDir().mkpath(list + "/blocked");
        }
    };
    RunToEnd(NewJob(true, false));
    EXPECT_EQ(rec->calls.size(), c.nReportsMade);
    EXPECT_EQ(Events("Print Sample Reports").size(), c.bPrintEvent ? 1 : 0);
    ExpectCleanState();
    doc->GetAbortEvent()->Reset();
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SampleReportOutcomes,
                         ::testing::Values(OutcomeCase{"normal", 4, true}, OutcomeCase{"abort", 1, true},
                                           OutcomeCase{"exception", 1, false},
                                           OutcomeCase{"unwritable_list", 1, false}),
                         [](const ::testing::TestParamInfo<OutcomeCase>& i) { return std::string(i.param.name); });

TEST_F(SampleReportJob, AbortSetBeforeTheStartWritesNothing) {
    SetReports({Report(Template("A.mrt"), kSaveAsPDF, true)});
    Select({10});
    doc->GetAbortEvent()->Set();
    RunToEnd(NewJob(true, true));
    EXPECT_TRUE(rec->calls.isEmpty());
    EXPECT_EQ(Events(), QList<QStringList>{});
    ExpectCleanState();
    doc->GetAbortEvent()->Reset();
}

TEST(UniqueFileName, StampsOnceThenCountsUntilFree) {
    QTemporaryDir dir;
    const QDateTime when(QDate(2026, 12, 17), QTime(13, 17, 32));
    const QString path = dir.filePath("S1Assay.pdf");
    QString p = path;
    MakeUniqueFileName(p, when);
    EXPECT_EQ(p, path);   // free: unchanged
    QFile(path).open(QIODevice::WriteOnly);
    MakeUniqueFileName(p, when);
    EXPECT_EQ(p, dir.filePath("S1Assay_261217131732.pdf"));
    QFile(p).open(QIODevice::WriteOnly);
    QString q = path;
    MakeUniqueFileName(q, when);
    EXPECT_EQ(q, dir.filePath("S1Assay_261217131732_2.pdf"));
    QFile(q).open(QIODevice::WriteOnly);
    QString r = path;
    MakeUniqueFileName(r, when);
    EXPECT_EQ(r, dir.filePath("S1Assay_261217131732_3.pdf"));
}

TEST(SaveAsCodes, ExtensionsQuotesAndRouting) {
    const char* const ext[] = {"", ".txt", ".doc", ".htm", ".pdf", ".rtf", ".xlsx", ""};
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(CMerovanReportThread::GetSaveAsExtension(code), QString::fromLatin1(ext[code])) << code;
    for (auto [in, out] : {std::pair{"a b", "\"a b\""}, {"\"a b\"", "\"a b\""}, {"\"a", "\"a\""}, {"", "\"\""}}) {
        QString s = QString::fromLatin1(in);
        CMerovanReportThread::AddQuotes(s);
        EXPECT_EQ(s, QString::fromLatin1(out)) << in;
    }
}

} // namespace

namespace {

// A sample report's data read from a list file naming one result file.
struct ReadBack {
    bool ok = false;
    QString error;
    CReportData data;
};
ReadBack ReadList(const QString& listFile, const QString& dataFile) {
    CDataSampleList list;
    list.strDataFile = dataFile;
    list.strCreatedBy = "jdoe;Jane Doe;now";
    ReadBack r;
    if (!list.Write(listFile, &r.error))
        return r;
    r.ok = r.data.Read(listFile, &r.error);
    return r;
}

} // namespace

// The result files read ahead for the reports give the reports what reading them gives;
// each is taken once (a second read of the file reads it as it is then); a file that
// cannot be read is refused with the message of a file read then.
TEST_F(SampleReportJob, ResultFilesReadAheadAreTheFilesAsRead) {
    const QString folder = Path("ahead");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(doc->WriteTempResultFile(bracket, 0, folder));
    ASSERT_TRUE(doc->WriteTempResultFile(bracket, 1, folder));
    const QString a = folder + '/' + CMerovanDoc::TempResultFileName(bracket, 0) + ".RST";
    const QString b = folder + '/' + CMerovanDoc::TempResultFileName(bracket, 1) + ".RST";
    const QString missing = folder + "/missing.RST";
    const ReadBack plainA = ReadList(Path("list.txt"), a), plainB = ReadList(Path("list.txt"), b);
    ASSERT_TRUE(plainA.ok && plainB.ok) << plainA.error.toStdString() << plainB.error.toStdString();
    const ReadBack plainMissing = ReadList(Path("list.txt"), missing);
    ASSERT_FALSE(plainMissing.ok);
    const auto same = [](const CReportData& x, const CReportData& y) {
        if (x.samples.size() != 1 || y.samples.size() != 1)
            return false;
        const CReportSample &s = x.samples[0], &t = y.samples[0];
        if (!(s.row == t.row) || s.components != t.components || s.found != t.found || s.units != t.units
            || s.internalStandard != t.internalStandard || s.noResponseRatio != t.noResponseRatio
            || s.heightResponse != t.heightResponse || s.strMethod != t.strMethod || s.peaks.size() != t.peaks.size())
            return false;
        for (size_t i = 0; i < s.peaks.size(); ++i)
            if (!(s.peaks[i] == t.peaks[i]))
                return false;
        return x.fields == y.fields;
    };
    {
        const CReportSampleReadAhead ahead({b, missing, a});
        const ReadBack aheadA = ReadList(Path("list.txt"), a);
        ASSERT_TRUE(aheadA.ok) << aheadA.error.toStdString();
        EXPECT_TRUE(same(aheadA.data, plainA.data));
        const ReadBack aheadMissing = ReadList(Path("list.txt"), missing);
        EXPECT_FALSE(aheadMissing.ok);
        EXPECT_EQ(aheadMissing.error, plainMissing.error);
        // Taken once: the file changed since is read as it is now.
        ASSERT_TRUE(QFile::remove(a));
        ASSERT_TRUE(QFile::copy(b, a));
        const ReadBack again = ReadList(Path("list.txt"), a);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_TRUE(same(again.data, plainB.data));
    }
}
