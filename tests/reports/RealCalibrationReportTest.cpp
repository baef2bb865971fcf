// The peak integration report and the peak information of a calibrated batch of the
// real SRM runs (tests/support/SrmCalibration.h): every amount of the bracket in use is
// the one the reviewer's own fit of the batch tool's areas gives, for every target.
#include "ReportFixture.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "platform/System.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PrintTarget.h"
#include "tests/support/SrmBatch.h"
#include "tests/support/SrmCalibration.h"
#include "views/PeakInfoModel.h"

namespace {

// Replaces the base fixture's demo document content with a calibrated batch and keeps that batch,
// because Amount needs its curve settings and its areas to refit each standard curve independently
// of the document's own results.
class RealCalibrationReport : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        batch = testsupport::MakeCalBatch(Path("cal"));
        // An empty sequence path means the batch could not be made, so the test is skipped with
        // the reason instead of failing at the open below.
        if (batch.sequence.isEmpty())
            GTEST_SKIP() << batch.error.toStdString();
        // The expected prompts are queued before the open, since they have to be answered while it
        // runs.
        prompts.ExpectMessage(platform::IDOK, "Standards does not have a matching level");
        prompts.ExpectMessage(platform::IDOK, "QCs does not have a matching level");
        prompts.ExpectDialog("10737", platform::IDOK);
        ASSERT_TRUE(doc->OpenSequenceFile(batch.sequence));
        doc->m_nSource = kSourceSequence;  // as the open's dispatch sets it
        doc->CompleteOpen();
        doc->ReleaseReplacedDocument();
        ASSERT_EQ(doc->GetKVRFile()->NumBrackets(), 2);
    }
    // The reviewer's amount of a row of the bracket in use (times its dilution, not a
    // standard's); none where there is none to check.
    std::optional<double> Amount(CTalloComponent* c, const CSeqRow& s) {
        // Refits the curve on each call from the standards of the file in use, then reads the
        // sample's response back through it. Results are looked up by row number, not by the loop
        // index.
        CTalloFile* file = doc->GetTalloFile();
        std::vector<testsupport::HandPoint> points;
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CSeqRow* std = file->SeqRow(i);
            const CTalloResultsRow* r = c->GetTalloResultsRow(std->RowNumber());
            // A standard that is excluded in the document gives no point here either, otherwise
            // the two fits would rest on different points.
            if (!r || r->ResultsType() != kResultsStandard || r->Excluded())
                continue;
            if (const auto y = testsupport::ReviewerResponse(batch, std->SampleName(), c->Name()))
                points.push_back({testsupport::CalLevelAmount(std->CalLevel()), *y});
        }
        const auto y = testsupport::ReviewerResponse(batch, s.SampleName(), c->Name());
        // Callers check first that curveOf holds the component, as operator[] would insert a
        // default curve for an unknown name.
        const auto amount = y ? testsupport::FitByHand(batch.curveOf[c->Name()], points).Amount(*y) : std::nullopt;
        if (!amount)
            return std::nullopt;
        // With a fitted amount of 2.5 and a dilution factor of 10, an unknown gives 25 while a
        // standard stays at 2.5.
        return *amount * (IsStandardSampleType(s.SampleType()) ? 1.0 : s.DilutionFactor());
    }

    testsupport::CalBatch batch;
};

TEST_F(RealCalibrationReport, ThePeakIntegrationReportAndThePeakInformationShowTheReviewersAmounts) {
    PrintGeneratorJob(Path("printed"), false);
    // A failed ASSERT in the helper only leaves the helper, so the test has to stop here itself.
    if (HasFatalFailure())
        return;
    const platform::ProcessResult text =
        platform::RunProcess("pdftotext", {"-raw", Path("printed/printed_1.pdf"), "-"}, 120000, QString(), true);
    ASSERT_TRUE(text.started && text.exitCode == 0) << text.error.toStdString();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // All whitespace goes, so a cell wrapped over two lines still matches as one piece of text.
    const QString report = QString::fromUtf8(text.output).remove(blanks);

    CTalloFile* file = doc->GetTalloFile();
    qsizetype at = 0;
    int checked = 0;
    for (int k = 0; k < file->NumComponents(); ++k) {
        CTalloComponent* c = file->GetComponentAt(k);
        SCOPED_TRACE(c->Name().toStdString());
        // The search resumes at the previous component's position, so the report must list
        // components in the file's order.
        at = report.indexOf(c->Name(), at);
        ASSERT_GE(at, 0);
        const qsizetype next = k + 1 < file->NumComponents() ? report.indexOf(file->GetComponentAt(k + 1)->Name(), at + 1) : -1;
        // A section ends where the next component's name starts; the last one runs to the end of
        // the text.
        const QString section = report.mid(at, next < 0 ? -1 : next - at);
        // This comes after the search so that components without a curve still move the position
        // on.
        if (!batch.curveOf.contains(c->Name()))
            continue;
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CSeqRow& s = *file->SeqRow(i);
            CTalloResultsRow* r = c->GetTalloResultsRow(s.RowNumber());
            const std::optional<double> amount = r ? Amount(c, s) : std::nullopt;
            if (!amount)
                continue;
            SCOPED_TRACE(s.SampleName().toStdString());
            // The report's row: the sample, its raw file, ... its amount to three decimals.
            const QString shown = QString::number(*amount, 'f', 3);
            // Without blanks the two cells touch: sample "S 1" with raw file "run01" is looked for
            // as "S1run01".
            EXPECT_TRUE(section.contains(s.SampleName().remove(blanks) + s.RawFile())) << section.left(300).toStdString();
            EXPECT_TRUE(section.contains(shown)) << shown.toStdString();
            // The peak information of its peak: two decimals.
            const CComponentIO* settings = std::as_const(*c).GetComponent(r->PeakType(), s.RowNumber());
            // A row without component settings of its own falls back to the method's.
            const peakinfo::InfoValues info = peakinfo::InfoPageValues(r->Peak(), settings ? settings : &c->MethodSettings(),
                                                                       true, doc->m_nRTPrecision, 3);
            const auto field = std::find_if(info.fields.begin(), info.fields.end(),
                                            [](const peakinfo::NumberField& f) { return f.label == u"Calculated Amount"; });
            ASSERT_NE(field, info.fields.end());
            EXPECT_EQ(peakinfo::FieldText(*field), QString::number(*amount, 'f', 2));
            ++checked;
        }
    }
    // Rows without an amount are skipped silently, so this floor keeps the test from passing with
    // little or nothing compared.
    EXPECT_GT(checked, 700);
}

} // namespace
