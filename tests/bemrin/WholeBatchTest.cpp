// The whole batch on a thread pool: detection of every sample in parallel, then the
// curves and amounts, must give exactly what one thread gives, and what the per-component
// road (detect every component in every sample, then calibrate) gives.

#include "SyntheticBatch.h"

#include <gtest/gtest.h>

#include <QCborValue>

namespace {

QByteArray Processed(int threads, int samples, int components)
{
    synth::Batch b(samples, components, 3000);
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider(b.Provider());
    EXPECT_EQ(det.ProcessWholeBatch(0, threads), 1) << threads << " threads";
    return QCborValue(b.file.ToCbor()).toCbor();
}

QByteArray ProcessedComponentByComponent(int samples, int components)
{
    synth::Batch b(samples, components, 3000);
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider(b.Provider());
    POSITION pos = b.file.GetStartComponentPos();
    for (int c = 0; c < b.file.NumComponents(); ++c)
        EXPECT_EQ(det.DetectThisComponentAllSamples(b.file.GetNextComponent(pos), 0, 0, 1), 1);
    COstrelQuantitation q(&b.file);
    for (const int pass : {0, 1}) {
        POSITION cp = b.file.GetStartComponentPos();
        for (int c = 0; c < b.file.NumComponents(); ++c) {
            CTalloComponent* tc = b.file.GetNextComponent(cp);
            if ((tc->MethodSettings().ComponentType() == kComponentISTD) == (pass == 0))
                q.CalibrateThisComponent(tc, 0, 0, nullptr);
        }
    }
    q.CalcPercentRSDsAllComponents();
    return QCborValue(b.file.ToCbor()).toCbor();
}

}  // namespace

TEST(WholeBatch, ParallelRunIsBitForBitTheSerialRun)
{
    const int samples = 40, components = 6;
    const QByteArray serial = Processed(1, samples, components);
    ASSERT_FALSE(serial.isEmpty());
    // More workers than cores, fewer than samples, and one per sample.
    for (int threads : {3, 8, samples})
        EXPECT_TRUE(Processed(threads, samples, components) == serial) << threads << " threads";
    EXPECT_TRUE(ProcessedComponentByComponent(samples, components) == serial);

    // The run found and quantitated the peaks (a batch of empty results would also agree).
    synth::Batch b(samples, components, 3000);
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider(b.Provider());
    ASSERT_EQ(det.ProcessWholeBatch(0, 4), 1);
    const CTalloResultsRow* unknown = b.file.GetComponentAt(3)->GetTalloResultsRow(30);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->PeakStatus(), kPeakFound);
    EXPECT_NEAR(unknown->CalculatedAmount(), 1.0 + 30 % 13, 0.05 * (1.0 + 30 % 13));
}

TEST(WholeBatch, SamplesWithoutDataFailAndTheFirstIsNamed)
{
    synth::Batch b(30, 3, 600);
    COstrelPeakDetection det;
    det.SetTallofile(&b.file);
    det.SetTraceProvider([&b](const CSeqRow* row, const CComponentIO& s, bemrin::TraceBuffer& out, QString* e) {
        if (row && (row->RowNumber() == 21 || row->RowNumber() == 12))
            return false;
        return b.Provider()(row, s, out, e);
    });
    EXPECT_EQ(det.ProcessWholeBatch(0, 6), 0);
    EXPECT_EQ(det.GetErrorFilename(), QStringLiteral("S12"));
    EXPECT_EQ(b.file.GetComponentAt(2)->GetTalloResultsRow(12)->PeakStatus(), kPeakNotFound);
    EXPECT_EQ(b.file.GetComponentAt(2)->GetTalloResultsRow(13)->PeakStatus(), kPeakFound);
}
