#pragma once
// The demo batch in a document on the real audit store, a temporary folder of its own
// for the report jobs (TMPDIR), and helpers to run a job to its end.

#include "saving/SaveFixture.h"

#include <QDir>
#include <QTest>
#include <QFileInfo>
#include <mutex>

#include "app/core/MerovanApp.h"
#include "document/ReportJobs.h"
#include "platform/Profile.h"
#include "platform/Sync.h"
#include "reports/ReportThreads.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "tests/support/DemoDocument.h"

// Texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Printing writes each copy as a PDF: into a folder as printed_<n>.pdf, or always
// onto one file.
class PdfPrintTarget : public morlen::CPrintTarget {
public:
    explicit PdfPrintTarget(QString folder, QString file = QString())
        : m_folder(std::move(folder)), m_file(std::move(file)) {}
    bool Print(const CReportDocument& doc, const QVariantMap&, QString* error) override {
        std::lock_guard l(m_m);
        ++m_n;
        return morlen::WriteReportPdf(doc, m_file.isEmpty() ? QStringLiteral("%1/printed_%2.pdf").arg(m_folder).arg(m_n)
                                                            : m_file,
                                      error);
    }
    int Count() {
        std::lock_guard l(m_m);
        return m_n;
    }

private:
    std::mutex m_m;
    QString m_folder;
    QString m_file;
    int m_n = 0;
};

// Records the sample and summary report jobs asked for instead of starting them:
// "<samples><summaries>:<selected samples>".
class RecordingStarter : public CReportJobStarter {
public:
    bool StartGeneratorJob(const CTalloFile&, int, const CGeneratorJobFlags&) override { return false; }
    bool StartSampleJob(const CBracket& bracket, bool bSamples, bool bSummaries) override {
        jobs << QString("%1%2:%3").arg(bSamples).arg(bSummaries).arg(bracket.NumSelectedSamples());
        return true;
    }
    QStringList jobs;
};

class ReportFixture : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        m_oldTmp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir().mkpath(Path("tmp")));
        qputenv("TMPDIR", Path("tmp").toLocal8Bit());
        theApp.SetDocument(doc.get());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        theApp.SetDocument(doc.get());
        ASSERT_TRUE(doc->OnNewDocument());
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, Path("demo"), &error)) << error.toStdString();
        bracket = doc->GetKVRFile()->CurrentBracket();
        ASSERT_NE(bracket, nullptr);
    }
    void TearDown() override {
        EXPECT_TRUE(WaitForReportJobs(60000));
        theApp.SetDocument(nullptr);
        if (m_oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
        SaveFixture::TearDown();
    }

    // Runs the generator's job on the bracket in use to its end: the sections printed as
    // one PDF into the folder (printed_1.pdf), with the spreadsheet summaries when asked.
    void PrintGeneratorJob(const QString& pdfFolder, bool bSummaries) {
        QDir().mkpath(pdfFolder);
        PdfPrintTarget printer(pdfFolder);
        morlen::SetPrintTarget(&printer);
        auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
        ASSERT_TRUE(job->m_bConstructed);
        job->m_hAbortEvent = doc->GetAbortEvent();
        job->m_bComponentReport = true;
        job->m_bShortExcelSummary = bSummaries;
        job->m_bFullExcelSummary = bSummaries;
        prompts.ExpectDialog("PageSetup", platform::IDOK);
        ASSERT_TRUE(job->StartThread());
        ASSERT_TRUE(WaitForReportJobs(600000));
        morlen::SetPrintTarget(nullptr);
        ASSERT_EQ(printer.Count(), 1);
    }

    // Sets the bracket's method's report tables.
    void SetReports(const QList<CReport>& reports, const QList<CSummaryReport>& summaries = {}) {
        CProcMethod method(*bracket->ProcMethod());
        while (method.NumReports() > 0)
            method.DeleteReport(0);
        while (method.NumSummaryReports() > 0)
            method.DeleteSummaryReport(0);
        for (const CReport& r : reports)
            method.AddReport(r);
        for (const CSummaryReport& s : summaries)
            method.AddSummaryReport(s);
        bracket->ProcMethod(&method);
    }
    static CReport Report(const QString& name, int saveAs, bool unknowns, bool standards = false, bool qcs = false,
                          bool other = false) {
        CReport r;
        r.Name(name);
        r.SaveAs(saveAs);
        r.Unknowns(unknowns);
        r.Standards(standards);
        r.QCs(qcs);
        r.Other(other);
        return r;
    }
    static CSummaryReport Summary(const QString& name, int saveAs) {
        CSummaryReport s;
        s.Name(name);
        s.SaveAs(saveAs);
        return s;
    }
    void Select(const QList<int>& rows) {
        bracket->RemoveAllSelectedSamples();
        for (int r : rows)
            bracket->AppendSelectedSample(r);
    }
    // A template file that exists (its content matters only to the real driver).
    QString Template(const QString& name, const QByteArray& text = "title {SAMPLENAME}\ntable component, amount\n") {
        const QString path = Path("templates/" + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Starts the job and waits for its end, handling events meanwhile: the templates'
    // plots are drawn on this (the GUI) thread while the job waits for them.
    void RunToEnd(CMerovanReportThread* job) {
        job->m_hAbortEvent = doc->GetAbortEvent();
        job->StartThread();
        ASSERT_TRUE(QTest::qWaitFor([] { return RunningReportJobs() == 0; }, 120000));
        ASSERT_TRUE(WaitForReportJobs(60000));
    }
    // Nothing of the job's stays in the temporary folder; no mutex is left.
    void ExpectCleanState() {
        EXPECT_EQ(QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_FALSE(platform::NamedMutex::Exists(QStringLiteral("MerovanReportThread37913")));
        EXPECT_FALSE(platform::NamedMutex::Exists(QStringLiteral("OstrelReportThread37913")));
    }
    QString RowFolder(int row) const {
        QString f = bracket->GetTalloFile()->SeqRow(row)->Path();
        f.replace(u'\\', u'/');
        while (f.endsWith(u'/'))
            f.chop(1);
        return f;
    }
    QString RawName(int row) const { return bracket->GetTalloFile()->SeqRow(row)->RawFile(); }
    // Where the generator job names its files: after the document's file, else "ExcelExp"
    // in row 0's folder.
    QString Base() const {
        const QString kvr = doc->GetKVRFile()->FileName();
        if (kvr.isEmpty())
            return RowFolder(0) + "/ExcelExp";
        const QFileInfo info(kvr);
        return info.path() + '/' + info.completeBaseName();
    }
    QList<QStringList> Events(const QString& like = QStringLiteral("%")) const {
        return Audit(QStringLiteral("SELECT event, detail FROM events WHERE event LIKE '%1' ORDER BY seq").arg(like));
    }

    // The component the print events name: the document's information record's.
    QString InfoComponent() const { return doc->GetKVRFile()->GetTalloInfo()->ComponentName(); }

    CBracket* bracket = nullptr;

private:
    QByteArray m_oldTmp;
};
