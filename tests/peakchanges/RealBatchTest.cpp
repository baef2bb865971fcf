// Corrections on the shared real SRM batch made by the batch tool (two runs, 324
// transitions): manual integrations by the document operation against the raw points,
// peak type switches, re-detection with changed user settings and settings applied to
// all samples, with the audit records each change writes, and the corrected batch saved
// and opened again.
#include "BatchFixture.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "suite/dorvex/TalloInfo.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"
#include "tests/support/PolicyFile.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/SrmBatch.h"

namespace {

class RealBatchTest : public BatchTest {
protected:
    void SetUp() override
    {
        m_sequence = testsupport::SrmBatchSequence();
        if (m_sequence.isEmpty())
            GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
        BatchTest::SetUp();
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, m_sequence, prompts));
        History();  // what the open wrote is not the corrections'
    }
    // The sample row and the component current, with the raw points of its transition.
    void Use(int row, const QString& component)
    {
        doc->SetCurrentSampleIndex(row);
        doc->m_strCurrentComponent = component;
        ASSERT_NE(doc->SelectComponentByName(component, true), nullptr);
        ASSERT_NE(doc->GetRawfile(), nullptr);
        trace = testsupport::TraceOf(*doc->GetRawfile(), *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), row));
        ASSERT_GT(trace.t.size(), 10u);
        NewEvents();  // the raw file's open
    }
    CTalloResultsRow* Row(int row = 0) { return doc->GetCurrentComponent()->GetTalloResultsRow(row); }
    void Integrate(double x1, double y1, double x2, double y2)
    {
        doc->m_nBaselineMode = 3;
        doc->SetManualBaseline(x1, y1, x2, y2);
        doc->ManualIntegrateCurrentPeak();
    }
    // The history records written since the last call: item, old, new, action, rows,
    // file, component.
    std::vector<QStringList> NewHistory()
    {
        std::vector<QStringList> all = History();
        std::vector<QStringList> fresh(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return fresh;
    }
    std::vector<QStringList> NewEvents()
    {
        std::vector<QStringList> all = Events();
        std::vector<QStringList> fresh(all.begin() + std::ptrdiff_t(std::min(m_seenEvents, all.size())), all.end());
        m_seenEvents = all.size();
        return fresh;
    }

    QString m_sequence;
    testsupport::RawTrace trace;
    size_t m_seen = 0, m_seenEvents = 0;
};

// The signal of the raw trace at a time (on the line between its two neighbours).
double SignalAt(const testsupport::RawTrace& tr, double t)
{
    if (t <= tr.t.front())
        return tr.y.front();
    if (t >= tr.t.back())
        return tr.y.back();
    size_t i = 1;
    while (tr.t[i] < t)
        ++i;
    return tr.y[i - 1] + (t - tr.t[i - 1]) / (tr.t[i] - tr.t[i - 1]) * (tr.y[i] - tr.y[i - 1]);
}

// A baseline from the signal at one edge to the signal at the other, handed to the
// document: the manual peak's area, height and apex are the reviewer's own from the raw
// points, for edges on points, outside the trace and drawn right to left; edges between
// points stay where they were drawn.
TEST_F(RealBatchTest, ManualIntegrationOfRealPeaksGivesTheRawPointsFigures)
{
    enum Edges { OnPoints, BetweenPoints, OutsideTheTrace, RightToLeft };
    struct Case {
        const char* component;
        int row;
        double t1, t2;  // near these times (minutes)
        Edges edges;
    };
    const Case cases[] = {
        {"ser-L.ser-L_1.Light", 0, 0.865, 1.219, OnPoints},          // clean
        {"ser-L.ser-L_1.Light", 0, 0.865, 1.219, BetweenPoints},
        {"ser-L.ser-L_1.Light", 0, 0.865, 1.219, OutsideTheTrace},
        {"ser-L.ser-L_1.Light", 0, 0.865, 1.219, RightToLeft},
        {"gthrd.gthrd_1.Light", 0, 3.443, 4.080, OnPoints},          // noisy top
        {"gthrd.gthrd_1.Light", 1, 3.431, 4.015, RightToLeft},
        {"glutacon.glutacon_1.Light", 0, 12.091, 12.489, OnPoints},  // on a raised baseline
        {"glutacon.glutacon_1.Light", 0, 12.091, 12.489, BetweenPoints},
        {"urate.urate_1.Heavy", 0, 3.434, 3.531, OnPoints},          // a hump the method misses
        {"nadh.nadh_1.Light", 0, 13.581, 13.748, OnPoints},          // a fused pair, to the valley
        {"nadh.nadh_1.Light", 0, 13.748, 13.830, OnPoints},
        {"nadh.nadh_1.Light", 0, 13.581, 13.748, BetweenPoints},
        {"nadh.nadh_1.Light", 0, 13.581, 13.748, OutsideTheTrace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.component) + " row " + std::to_string(c.row) + " edges " + std::to_string(c.edges));
        Use(c.row, QString::fromLatin1(c.component));
        const size_t a = testsupport::NearestPoint(trace, c.t1), b = testsupport::NearestPoint(trace, c.t2);
        double t1 = trace.t[a], t2 = trace.t[b];
        if (c.edges == BetweenPoints) {
            t1 += 0.3 * (trace.t[a + 1] - trace.t[a]);
            t2 -= 0.4 * (trace.t[b] - trace.t[b - 1]);
        } else if (c.edges == OutsideTheTrace) {
            t1 = trace.t.front() - 0.05;
            t2 = trace.t.back() + 0.05;
        }
        const double b1 = SignalAt(trace, t1), b2 = SignalAt(trace, t2);
        if (c.edges == RightToLeft)
            Integrate(t2, b2, t1, b1);
        else
            Integrate(t1, b1, t2, b2);

        CTalloResultsRow* r = Row(c.row);
        ASSERT_EQ(r->PeakType(), kPeakTypeManual);
        const CPeak* p = r->Peak(kPeakTypeManual);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(doc->GetCurrentPeak(), p);
        // The edges as drawn, left first.
        EXPECT_DOUBLE_EQ(p->LeftRT(), t1);
        EXPECT_DOUBLE_EQ(p->RightRT(), t2);
        EXPECT_DOUBLE_EQ(p->LeftBase(), b1);
        EXPECT_DOUBLE_EQ(p->RightBase(), b2);
        EXPECT_EQ(p->LeftEdgeType(), kEdgeManual);
        EXPECT_EQ(p->RightEdgeType(), kEdgeManual);
        EXPECT_EQ(p->DetectionMethod(), kDetectReworked);
        const testsupport::HandIntegration own = testsupport::IntegrateByHand(trace, t1, b1, t2, b2);
        // Between points the engine takes the nearest point outside a drawn end too;
        // its area stays within a thousandth of the points inside.
        const double tolerance = c.edges == BetweenPoints ? 1e-3 : 1e-9;
        EXPECT_NEAR(p->Area(), own.area, tolerance * std::fabs(own.area));
        EXPECT_NEAR(p->ApexHeight() - p->ApexBase(), own.height, 1e-9 * own.height);
        EXPECT_DOUBLE_EQ(p->ApexRT(), own.apexRT);
        // The result row reads off its peak as every output does.
        EXPECT_EQ(r->PeakStatus(), kPeakFound);
        EXPECT_DOUBLE_EQ(r->RetentionTime(), p->ApexRT());
        EXPECT_DOUBLE_EQ(r->Response(), p->Area());
    }
}

// One change, one set of records, in the order and with the texts the audit trail
// keeps: nothing for a change that changes nothing.
TEST_F(RealBatchTest, EachCorrectionWritesItsOwnRecordsOnce)
{
    Use(0, QStringLiteral("ser-L.ser-L_1.Light"));
    const QString file = QFileInfo(QDir(QFileInfo(m_sequence).path()), QStringLiteral("170808_Jonathan_yeast_Sacc2_1x.mzML")).filePath();
    const CPeak method = *Row()->Peak();
    const std::vector<QString> valueItems = {
        "Left peak retention time", "Left Peak Base", "Left Peak Height",  "Apex peak retention time", "Apex peak base",
        "Apex peak height",         "Right peak retention time", "Right peak base", "Right peak height",
        "Peak area",                "Calculated amount"};
    // Every record: action Edit, sample row 1, the raw file, the component; the items in
    // their fixed order after the peak type.
    auto check = [&](const std::vector<QStringList>& records, const QString& oldType, const QString& newType) {
        size_t next = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const QStringList& rec = records[i];
            SCOPED_TRACE(rec.join(u'|').toStdString());
            EXPECT_EQ(rec[3], QStringLiteral("Edit"));
            EXPECT_EQ(rec[4], QStringLiteral("1"));
            EXPECT_EQ(rec[5], QStringLiteral("1"));
            EXPECT_EQ(QFileInfo(rec[6]).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
            EXPECT_EQ(rec[7], QStringLiteral("ser-L.ser-L_1.Light"));
            EXPECT_NE(rec[1], rec[2]);
            if (rec[0] == QStringLiteral("Peak Type")) {
                EXPECT_EQ(i, 0u);
                EXPECT_EQ(rec[1], oldType);
                EXPECT_EQ(rec[2], newType);
                continue;
            }
            while (next < valueItems.size() && valueItems[next] != rec[0])
                ++next;
            EXPECT_LT(next, valueItems.size()) << "out of order or unknown";
            ++next;
        }
    };
    auto items = [](const std::vector<QStringList>& records) {
        QStringList out;
        for (const QStringList& r : records)
            out << r[0];
        return out;
    };

    // A baseline narrower than the method peak, both ends on the signal.
    const size_t a = testsupport::NearestPoint(trace, 0.890), b = testsupport::NearestPoint(trace, 1.196);
    Integrate(trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    std::vector<QStringList> h = NewHistory();
    check(h, QStringLiteral("Method Settings"), QStringLiteral("Manual Integration"));
    // The apex stays where the method had it: no apex time or height record.
    EXPECT_EQ(items(h), (QStringList{"Peak Type", "Left peak retention time", "Left Peak Base", "Left Peak Height",
                                     "Apex peak base", "Right peak retention time", "Right peak base",
                                     "Right peak height", "Peak area"}));
    EXPECT_EQ(h[1][1], QStringLiteral("0.87"));
    EXPECT_EQ(h[1][2], QStringLiteral("0.89"));
    EXPECT_EQ(NewEvents(), (std::vector<QStringList>{{"Manual integration"}}));

    // The same type again: no switch, no record.
    doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
    EXPECT_TRUE(NewHistory().empty());

    // Back to the method: its peak exactly, the records the other way round.
    doc->SetCurrentRowPeakType(kPeakTypeMethod, nullptr);
    EXPECT_EQ(Row()->PeakType(), kPeakTypeMethod);
    EXPECT_EQ(Row()->Peak()->Area(), method.Area());
    EXPECT_EQ(Row()->Response(), method.Area());
    h = NewHistory();
    check(h, QStringLiteral("Manual Integration"), QStringLiteral("Method Settings"));
    EXPECT_EQ(h.size(), 9u);

    // User settings start as the method's: only the type changes.
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    h = NewHistory();
    check(h, QStringLiteral("Method Settings"), QStringLiteral("User Settings"));
    EXPECT_EQ(items(h), QStringList{"Peak Type"});
    EXPECT_EQ(Row()->Peak()->Area(), method.Area());

    // Detected again with changed user settings: the peak's values, no type record;
    // detected again unchanged: nothing.
    doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, 0)->SmoothingPoints(7);
    doc->RedetectCurrentComponent(1);
    h = NewHistory();
    check(h, QString(), QString());
    EXPECT_FALSE(h.empty());
    EXPECT_NE(Row()->Peak()->Area(), method.Area());
    EXPECT_TRUE(items(h).contains(QStringLiteral("Peak area"))) << "what the smoothing did to the result";
    doc->RedetectCurrentComponent(1);
    EXPECT_TRUE(NewHistory().empty());

    // Manual again: the stored manual peak comes back as it was.
    doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
    EXPECT_DOUBLE_EQ(Row()->Peak()->LeftRT(), trace.t[a]);
    EXPECT_DOUBLE_EQ(Row()->Peak()->RightRT(), trace.t[b]);
    check(NewHistory(), QStringLiteral("User Settings"), QStringLiteral("Manual Integration"));
    EXPECT_TRUE(NewEvents().empty());
    // Every record carries who made it, where, and no further context.
    EXPECT_EQ(Query(QStringLiteral("SELECT DISTINCT computer, user_name, full_name, application, data_set, extra1, "
                                   "extra2, extra3 FROM history")),
              (std::vector<QStringList>{{"LAB-PC", "anna", "Anna Berg", "Merovan", "Study 1", "NA", "NA", "NA"}}));
}

} // namespace

namespace {

// What every output reads off a result row and its peak in use.
struct Figures {
    int type = -1, status = -1;
    double rt = 0, response = 0, area = 0, height = 0, left = 0, right = 0, leftBase = 0, rightBase = 0;
    bool operator==(const Figures&) const = default;
};
void PrintTo(const Figures& f, std::ostream* os)
{
    *os << "type " << f.type << " status " << f.status << " rt " << f.rt << " response " << f.response << " area "
        << f.area << " height " << f.height << " edges " << f.left << "-" << f.right << " bases " << f.leftBase << "/"
        << f.rightBase;
}
Figures FiguresOf(CTalloResultsRow& r)
{
    Figures f{r.PeakType(), r.PeakStatus(), r.RetentionTime(), r.Response()};
    if (const CPeak* p = r.Peak()) {
        f.area = p->Area();
        f.height = p->ApexHeight() - p->ApexBase();
        f.left = p->LeftRT();
        f.right = p->RightRT();
        f.leftBase = p->LeftBase();
        f.rightBase = p->RightBase();
    }
    return f;
}

// A manual peak, a peak detected with changed user settings and a manual peak on a
// hump the method missed: saving commits their records, and the saved batch opened
// again has every figure as it was.
TEST_F(RealBatchTest, ACorrectedBatchSavedAndOpenedAgainKeepsEveryFigureAndItsTrail)
{
    struct Change {
        const char* component;
        int row;
    };
    const Change changes[] = {{"ser-L.ser-L_1.Light", 0}, {"gthrd.gthrd_1.Light", 1}, {"urate.urate_1.Heavy", 0}};
    Use(0, QString::fromLatin1(changes[0].component));
    size_t a = testsupport::NearestPoint(trace, 0.890), b = testsupport::NearestPoint(trace, 1.196);
    Integrate(trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    Use(1, QString::fromLatin1(changes[1].component));
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, 1)->SmoothingPoints(7);
    doc->RedetectCurrentComponent(1);
    Use(0, QString::fromLatin1(changes[2].component));
    a = testsupport::NearestPoint(trace, 3.434);
    b = testsupport::NearestPoint(trace, 3.531);
    Integrate(trace.t[a], trace.y[a], trace.t[b], trace.y[b]);

    std::vector<Figures> before;
    for (const Change& c : changes)
        before.push_back(FiguresOf(*Bracket(0)->GetComponent(QString::fromLatin1(c.component))->GetTalloResultsRow(c.row)));
    EXPECT_EQ(before[0].type, kPeakTypeManual);
    EXPECT_EQ(before[1].type, kPeakTypeUser);
    EXPECT_EQ(before[2].type, kPeakTypeManual);
    EXPECT_EQ(before[2].status, kPeakFound);

    const QString path = dir.filePath(QStringLiteral("Corrected.KVR"));
    // File Save of a batch made from a sequence asks for the document's name; the
    // user may save.
    ASSERT_TRUE(testsupport::WritePolicy(dir.filePath(QStringLiteral("policy.json")), {}));
    const std::unique_ptr<CSecurityCheck> security = std::make_unique<CSecurityCheck>(dir.filePath(QStringLiteral("policy.json")));
    theApp.m_pSecurity = security.get();
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDOK, {{"path", path}});
    doc->OnFileSave();
    ASSERT_TRUE(QFileInfo::exists(path)) << doc->GetLastSaveError().toStdString();
    EXPECT_FALSE(doc->IsModified());
    // Committed by the save, before anything else commits.
    const auto committed = Query(QStringLiteral("SELECT item, component FROM history WHERE item = 'Peak Type' ORDER BY seq"));
    EXPECT_EQ(committed, (std::vector<QStringList>{{"Peak Type", "ser-L.ser-L_1.Light"},
                                                   {"Peak Type", "gthrd.gthrd_1.Light"},
                                                   {"Peak Type", "urate.urate_1.Heavy"}}));

    prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);  // the sample-type notice
    ASSERT_TRUE(doc->OpenKVRFile(path, false));
    doc->ReleaseReplacedDocument();
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(changes[i].component);
        CTalloComponent* c = Bracket(0)->GetComponent(QString::fromLatin1(changes[i].component));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(FiguresOf(*c->GetTalloResultsRow(changes[i].row)), before[i]);
    }
    // The trail read back after the reopen holds the changes once each.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM history WHERE item = 'Peak Type'")),
              (std::vector<QStringList>{{"3"}}));
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM events WHERE event = 'Manual integration'")),
              (std::vector<QStringList>{{"2"}}));
    theApp.m_pSecurity = nullptr;
}

// Settings applied to all samples: every row of the set becomes a user row detected
// with them, with the same figures as a detection of that sample alone with the same
// settings, and one "Apply to all files" peak type record for the set.
TEST_F(RealBatchTest, SettingsAppliedToAllSamplesGiveEachSampleItsOwnDetection)
{
    const QString name = QStringLiteral("gthrd.gthrd_1.Light");
    Use(0, name);
    Bracket(0)->GetTalloInfo().SetResultsType(kResultsAll);
    CComponentIO settings = *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), 0);
    settings.SmoothingPoints(7);
    doc->ApplyComponentSettings(&settings);
    std::vector<Figures> applied;
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Row(row)->PeakType(), kPeakTypeUser);
        EXPECT_EQ(doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, row)->SmoothingPoints(), 7);
        applied.push_back(FiguresOf(*Row(row)));
    }
    const std::vector<QStringList> h = NewHistory();
    int typeRecords = 0;
    for (const QStringList& r : h)
        if (r[0] == QStringLiteral("Peak Type")) {
            ++typeRecords;
            EXPECT_EQ(r.mid(1, 6), (QStringList{"Sample specific", "User Settings", "Apply to all files", "NA", "NA", "All files"}));
        }
    EXPECT_EQ(typeRecords, 1);

    // Each sample again on its own with the same user settings: the same figures, and
    // nothing to record.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        Use(row, name);
        doc->RedetectCurrentComponent(1);
        EXPECT_EQ(FiguresOf(*Row(row)), applied[size_t(row)]);
    }
    EXPECT_TRUE(NewHistory().empty());
}

} // namespace
