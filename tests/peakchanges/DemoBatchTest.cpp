// The peak changes end to end on the demo batch (two brackets sharing six standards),
// opened by the sequence loader and loaded by the test support,
// with the real engine: a drawn baseline on a shared standard, the switch back to the
// method's peak, a point excluded and included again, and the calibration file of the
// second bracket.
#include "BatchFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "tools/demobatch/DemoBatch.h"
#include "tests/support/DemoDocument.h"

namespace {

// The batch is written once for the suite; every test loads it afresh.
QTemporaryDir* g_batch = nullptr;

// Every amount of every component in every bracket.
using Amounts = std::map<QString, double>;

// The batch reaches the document through the sequence loader or through the test
// support's own loading (the brackets built and processed directly).
enum class Road { Loader, Support };

class DemoBatchTest : public BatchTest, public ::testing::WithParamInterface<Road> {
protected:
    static void SetUpTestSuite() { g_batch = new QTemporaryDir; }
    static void TearDownTestSuite()
    {
        delete g_batch;
        g_batch = nullptr;
    }
    void SetUp() override
    {
        BatchTest::SetUp();
        ASSERT_TRUE(g_batch && g_batch->isValid());
        doc->OnNewDocument();
        const QDir dir(g_batch->path());
        if (GetParam() == Road::Support) {
            QString error;
            ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, dir.path(), &error)) << error.toStdString();
        } else {
            if (!dir.exists(QStringLiteral("Demo.SLD"))) {
                const demobatch::Result written = demobatch::WriteDemoBatch(dir.path());
                ASSERT_TRUE(written.ok) << written.error.toStdString();
            }
            prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);  // the sample-type notice
            ASSERT_TRUE(doc->OpenSequenceFile(dir.filePath(QStringLiteral("Demo.SLD"))));
            doc->CompleteOpen();
            doc->ReleaseReplacedDocument();
        }
        ASSERT_EQ(Kvr().NumBrackets(), 2);
        doc->m_strCurrentComponent = QStringLiteral("Caffeine");
        ASSERT_NE(doc->SelectComponentByName(QStringLiteral("Caffeine"), true), nullptr);
    }
    // Row index of a raw file in a bracket (-1 when absent).
    int RowOf(int b, const QString& raw)
    {
        for (int i = 0; i < Bracket(b)->NumSeqRows(); ++i)
            if (Bracket(b)->SeqRow(i)->RawFile() == raw)
                return i;
        return -1;
    }
    void UseSample(int b, const QString& raw)
    {
        doc->SelectBracket(b);
        doc->SetCurrentSampleIndex(RowOf(b, raw));
        doc->ReloadCurrentComponent();
        ASSERT_NE(doc->GetCurrentPeak(), nullptr);
    }
    CTalloResultsRow* Result(int b, const QString& raw, const char* component = "Caffeine")
    {
        return Bracket(b)->GetComponent(QString::fromLatin1(component))->GetTalloResultsRow(RowOf(b, raw));
    }
    Amounts AllAmounts()
    {
        Amounts out;
        for (int b = 0; b < Kvr().NumBrackets(); ++b) {
            CTalloFile* f = Bracket(b);
            POSITION pos = f->GetStartComponentPos();
            while (pos) {
                CTalloComponent* c = f->GetNextComponent(pos);
                for (int i = 0; i < f->NumSeqRows(); ++i)
                    if (const CTalloResultsRow* r = c->GetTalloResultsRow(i))
                        out[QStringLiteral("%1/%2/%3").arg(b).arg(c->Name(), f->SeqRow(i)->RawFile())] = r->CalculatedAmount();
            }
        }
        return out;
    }
    static void ExpectSame(const Amounts& a, const Amounts& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [key, value] : a)
            EXPECT_DOUBLE_EQ(b.at(key), value) << key.toStdString();
    }
    // Draws a baseline narrower than the current peak, its ends on the signal's base.
    void DrawNarrowBaseline()
    {
        const CPeak* p = doc->GetCurrentPeak();
        doc->m_nBaselineMode = 3;
        doc->SetManualBaseline(p->ApexRT() - 0.04, p->LeftBase(), p->ApexRT() + 0.04, p->RightBase());
    }
};

const QString kShared = QStringLiteral("Std_B_Cal3");
const QString kUnknown0 = QStringLiteral("Unk_02");  // bracket 0
const QString kUnknown1 = QStringLiteral("Unk_06");  // bracket 1

TEST_P(DemoBatchTest, BaselineOnASharedStandardChangesBothBrackets)
{
    ASSERT_GE(RowOf(0, kShared), 0);
    ASSERT_GE(RowOf(1, kShared), 0);
    ASSERT_GE(RowOf(0, kUnknown0), 0);
    ASSERT_GE(RowOf(1, kUnknown1), 0);
    const Amounts before = AllAmounts();
    const double methodArea = Result(0, kShared)->Peak()->Area();
    UseSample(0, kShared);
    DrawNarrowBaseline();
    doc->ManualIntegrateCurrentPeak();

    CTalloResultsRow* r0 = Result(0, kShared);
    CTalloResultsRow* r1 = Result(1, kShared);
    EXPECT_EQ(r0->PeakType(), kPeakTypeManual);
    EXPECT_EQ(r1->PeakType(), kPeakTypeManual);
    EXPECT_GT(r0->Peak()->Area(), 0.0);
    EXPECT_LT(r0->Peak()->Area(), 0.95 * methodArea);
    EXPECT_DOUBLE_EQ(r0->Peak()->Area(), r1->Peak()->Area());
    EXPECT_DOUBLE_EQ(r0->ResponseRatio(), r1->ResponseRatio());
    // Both curves moved, and with them the unknowns of both brackets.
    const Amounts after = AllAmounts();
    for (const QString& key : {QStringLiteral("0/Caffeine/") + kUnknown0, QStringLiteral("1/Caffeine/") + kUnknown1})
        EXPECT_GT(std::fabs(after.at(key) - before.at(key)), 1e-6 * std::fabs(before.at(key))) << key.toStdString();
    // The other components are untouched.
    EXPECT_DOUBLE_EQ(after.at(QStringLiteral("1/Theobromine/") + kUnknown1),
                     before.at(QStringLiteral("1/Theobromine/") + kUnknown1));
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetCurrentPeak(), r0->Peak());

    // Back to the method's peak: every amount as it was.
    doc->SetCurrentRowPeakType(kPeakTypeMethod, nullptr);
    EXPECT_EQ(r0->PeakType(), kPeakTypeMethod);
    EXPECT_EQ(r1->PeakType(), kPeakTypeMethod);
    ExpectSame(before, AllAmounts());
}

TEST_P(DemoBatchTest, ExcludingAPointAndIncludingItAgain)
{
    const Amounts before = AllAmounts();
    const QString standard = QStringLiteral("Std_A_Cal5");
    const int row = RowOf(0, standard);
    ASSERT_GE(row, 0);
    CTalloResultsRow* r = Result(0, standard);
    doc->ToggleReplicateExclusion(r->SpecifiedAmount(), r->ResponseRatio(), nullptr, row);
    EXPECT_EQ(r->Excluded(), 1);
    EXPECT_EQ(doc->IsCalibrationPointExcluded(0, 0, row), 1);
    const Amounts excluded = AllAmounts();
    const QString key = QStringLiteral("0/Caffeine/") + kUnknown0;
    EXPECT_NE(excluded.at(key), before.at(key));
    EXPECT_EQ(excluded.at(QStringLiteral("1/Caffeine/") + kUnknown1), before.at(QStringLiteral("1/Caffeine/") + kUnknown1));
    doc->ToggleReplicateExclusion(r->SpecifiedAmount(), r->ResponseRatio(), nullptr, row);
    EXPECT_EQ(r->Excluded(), 0);
    ExpectSame(before, AllAmounts());
    const auto history = History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0][4], QString::number(row + 1));
    // The sample's file as it is on disk.
    EXPECT_TRUE(history[0][6].endsWith(QStringLiteral("/Std_A_Cal5.mzML"))) << history[0][6].toStdString();
    EXPECT_TRUE(QFileInfo(history[0][6]).isFile()) << history[0][6].toStdString();
}

TEST_P(DemoBatchTest, CalibrationFileOfTheSecondBracket)
{
    doc->SelectBracket(1);
    CCalibrationFile built;
    ASSERT_TRUE(doc->BuildCalibrationFile(&built));
    EXPECT_EQ(built.NumComponents(), 3);  // the targets; not the internal standard
    EXPECT_EQ(built.GetComponent(QStringLiteral("Caffeine-d9")), nullptr);
    const CCalibrationData* caffeine = built.GetComponent(QStringLiteral("Caffeine"));
    ASSERT_NE(caffeine, nullptr);
    // The standards of both brackets, the six shared ones once.
    QStringList files;
    for (int i = 0; i < caffeine->NumReplicateTables(); ++i)
        files << dorvex::FileNamePart((*caffeine)[i].RawFileName());
    EXPECT_EQ(files.size(), 18);
    EXPECT_EQ(files.filter(QStringLiteral("Std_B_")).size(), 6);
    EXPECT_EQ(files.filter(QStringLiteral("Std_A_")).size(), 6);
    EXPECT_EQ(files.filter(QStringLiteral("Std_C_")).size(), 6);

    const QString path = QDir(g_batch->path()).filePath(QStringLiteral("bracket2.vrmt"));
    built.FileName(path);
    built.SetSaveFlag(1);
    ASSERT_TRUE(built.SaveToDisk()) << built.GetErrorMessage().toStdString();
    built.ClearSaveFlag();
    CCalibrationFile read(path, 0);
    ASSERT_FALSE(read.IsError()) << read.GetErrorMessage().toStdString();
    EXPECT_TRUE(read == built);
}

INSTANTIATE_TEST_SUITE_P(Roads, DemoBatchTest, ::testing::Values(Road::Loader, Road::Support),
                         [](const auto& info) { return info.param == Road::Loader ? "loader" : "support"; });

} // namespace
