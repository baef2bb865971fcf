// The document's roads on the real engine over the demo batch: the amounts the engine
// leaves after detection, calibration and quantitation against the amounts drawn into
// the raw files, and after a standard's peak is replaced, against a fresh calibration.
#include "DocFixture.h"

#include <QHash>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "document/ProcessingEngine.h"
#include "tools/demobatch/DemoBatch.h"
#include "tests/support/DemoDocument.h"

namespace {

class EndToEndTest : public DocFixture {
protected:
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        ASSERT_TRUE(demobatch::WriteDemoBatch(s_folder->path()).ok);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        doc->SetEngine(&forwarding);
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        for (const demobatch::DemoSample& s : demobatch::DemoSamples())
            drawn.insert(s.raw, s);
    }
    // Every target's amount in every QC and unknown row of the bracket in use, against
    // the drawn amount; the number of rows checked.
    int CheckAmounts(double tolerance, const char* when) {
        int checked = 0;
        for (int r = 0; r < File().NumSeqRows(); ++r) {
            const CSeqRow* pRow = File().SeqRow(r);
            const demobatch::DemoSample& s = drawn[pRow->RawFile()];
            if (s.amount <= 0.0 || (pRow->SampleType() != kSampleQC && pRow->SampleType() != kSampleUnknown))
                continue;
            POSITION pos = File().GetStartComponentPos();
            for (int c = 0; c < File().NumComponents(); ++c) {
                CTalloComponent* pComponent = File().GetNextComponent(pos);
                if (pComponent->ComponentType() == kComponentISTD)
                    continue;
                const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(r);
                EXPECT_NE(pResult, nullptr);
                if (!pResult)
                    continue;
                const double amount = pResult->CalculatedAmount();
                EXPECT_NEAR(amount, s.amount, tolerance * s.amount)
                    << when << ": " << pComponent->Name().toStdString() << " in " << s.raw.toStdString();
                ++checked;
            }
        }
        return checked;
    }
    int RowOf(const QString& raw) {
        for (int r = 0; r < File().NumSeqRows(); ++r)
            if (File().SeqRow(r)->RawFile() == raw)
                return r;
        return -1;
    }

    // The distinct settings records of the rows of each component of the bracket in use
    // (user and manual): a record many rows share counts once.
    std::map<QString, size_t> RecordsOfTheRows() {
        std::map<QString, size_t> out;
        POSITION pos = File().GetStartComponentPos();
        for (int c = 0; c < File().NumComponents(); ++c) {
            CTalloComponent* pComponent = File().GetNextComponent(pos);
            std::set<const CComponentIO*> records;
            for (int r = 0; r < File().NumSeqRows(); ++r)
                if (const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(r))
                    for (int t : {kPeakTypeUser, kPeakTypeManual})
                        if (const CComponentIO* p = pResult->Component(t))
                            records.insert(p);
            out[pComponent->Name()] = records.size();
        }
        return out;
    }

    static QTemporaryDir* s_folder;
    CBemrinEngine bemrin;
    CRecordingEngine forwarding{&bemrin};
    QHash<QString, demobatch::DemoSample> drawn;
};

QTemporaryDir* EndToEndTest::s_folder = nullptr;

TEST_F(EndToEndTest, EveryBracketQuantitatesWithinTwoPercentOfTheDrawnAmounts) {
    ASSERT_EQ(doc->GetKVRFile()->NumBrackets(), 2);
    for (int b = 0; b < 2; ++b) {
        ASSERT_NE(doc->SelectBracket(b), nullptr);
        EXPECT_GT(CheckAmounts(0.02, "loaded"), 0) << "bracket " << b;
    }
}

TEST_F(EndToEndTest, TheRoadsOfReprocessingKeepTheAmounts) {
    const int unknown = RowOf("Unk_02");
    ASSERT_GE(unknown, 0);
    Select("Caffeine", unknown);
    doc->ReprocessAfterPeakChange(nullptr);
    CheckAmounts(0.02, "after re-processing an unknown");
    doc->RedetectCurrentComponent(1);
    EXPECT_EQ(ResultRow("Caffeine", unknown)->PeakType(), kPeakTypeUser);
    CheckAmounts(0.02, "after re-detecting it");
    doc->RedetectCurrentComponent(2);
    CheckAmounts(0.02, "after re-detecting every sample");
    const int qc = RowOf("QC_A_QCMid");
    Select("Theobromine", qc);
    doc->ReprocessAfterPeakChange(nullptr);
    EXPECT_EQ(forwarding.Calls().last(), QStringLiteral("CalcPercentRSDsAllComponents()")) << "a QC: %RSD again";
    CheckAmounts(0.02, "after re-processing a QC");
    // Sorting moves rows and results together.
    File().GetTalloInfo().SetSeqRowSortKey(1, 1, 1);   // raw file name, descending
    doc->SortSampleList(true, true);
    EXPECT_EQ(File().SeqRow(0)->RawFile(), QStringLiteral("Unk_04"));
    CheckAmounts(0.02, "after sorting");
    EXPECT_FALSE(forwarding.Calls().isEmpty());
}

// A thousand samples hold a settings record per component, not one per row: detecting,
// calibrating and quantitating every sample again reads the rows' records and copies
// none of them.
TEST_F(EndToEndTest, ReprocessingEverySampleLeavesTheRowsSharingTheirSettings) {
    // The engine's own roads (the recording one takes the samples one at a time).
    doc->SetEngine(&bemrin);
    const std::map<QString, size_t> loaded = RecordsOfTheRows();
    ASSERT_GT(File().NumSeqRows(), 3);
    doc->ApplyMassSettingsToAllSamples(doc->m_nMassPrecision == 2 ? 3 : 2, doc->m_dMassTolerance,
                                       doc->m_nToleranceUnit);
    // Each record in use became one converted record (the method's too).
    for (const auto& [name, records] : RecordsOfTheRows())
        EXPECT_LE(records, loaded.at(name) + 1) << name.toStdString();
    CheckAmounts(0.02, "after a mass change");
    doc->CalibrateAllComponents(doc->GetStatusMode());
    for (const auto& [name, records] : RecordsOfTheRows())
        EXPECT_LE(records, loaded.at(name) + 1) << name.toStdString() << " after a calibration";
    doc->SetEngine(&forwarding);
}

TEST_F(EndToEndTest, AReplacedStandardPeakGivesTheAmountsOfAFreshCalibration) {
    const int standard = RowOf("Std_A_Cal4");
    ASSERT_GE(standard, 0);
    Select("Caffeine", standard);
    CTalloResultsRow* pRow = ResultRow("Caffeine", standard);
    CPeak replaced = *pRow->Peak();
    replaced.Area(replaced.Area() * 1.6);
    replaced.SetApex(replaced.ApexRT(), replaced.ApexHeight() * 1.6, replaced.ApexBase());
    pRow->Peak(&replaced, kPeakTypeManual);
    pRow->Component(&File().GetComponent("Caffeine")->MethodSettings(), kPeakTypeManual);
    pRow->PeakType(kPeakTypeManual);
    doc->SetCurrentPeak(pRow->Peak());
    const int unknown = RowOf("Unk_03");
    const double before = ResultRow("Caffeine", unknown)->CalculatedAmount();
    doc->ReprocessAfterPeakChange(nullptr);
    const double after = ResultRow("Caffeine", unknown)->CalculatedAmount();
    EXPECT_GT(std::fabs(after - before), 0.005 * before) << "the curve took the new standard";

    // A fresh calibration of a copy of the bracket gives the same amounts.
    CTalloFile fresh(File());
    CTalloComponent* pFresh = fresh.GetComponent("Caffeine");
    bemrin.CalibrateThisComponent(&fresh, pFresh, doc->GetStatusMode(), 0, Bracket().GetComponent("Caffeine"));
    for (int r = 0; r < File().NumSeqRows(); ++r) {
        const CTalloResultsRow* mine = ResultRow("Caffeine", r);
        const CTalloResultsRow* theirs = pFresh->GetTalloResultsRow(r);
        ASSERT_TRUE(mine && theirs);
        EXPECT_DOUBLE_EQ(mine->CalculatedAmount(), theirs->CalculatedAmount()) << File().SeqRow(r)->RawFile().toStdString();
    }
    EXPECT_EQ(pRow->Peak()->Area(), replaced.Area()) << "the manual peak stays";
}

} // namespace
