// The demonstration batch opens with the library's readers and is the same every time.

#include "Fixtures.h"
#include "suite/dorvex/Dorvex.h"
#include "tools/demobatch/DemoBatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using fixtures::ReadAll;

TEST(DemoBatch, WritesAnOpenableDeterministicBatch)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("batch"));
    const demobatch::Result r = demobatch::WriteDemoBatch(folder);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    CSequence seq(QDir(folder).filePath(QStringLiteral("Demo.SLD")), 1, 0);
    ASSERT_EQ(seq.GetErrorCode(), 0) << seq.GetErrorMessage().toStdString();
    ASSERT_EQ(seq.Rows(), 35);
    // A type that never occurs reads as 0 from the map, so a missing kind of sample fails its
    // count below. The four counts 3, 6, 8 and 18 add up to the 35 rows.
    std::map<int, int> types;
    for (int i = 0; i < seq.Rows(); ++i)
        ++types[seq.SeqRow(i)->SampleType()];
    EXPECT_EQ(types[kSampleBlank], 3);
    EXPECT_EQ(types[kSampleQC], 6);
    EXPECT_EQ(types[kSampleUnknown], 8);
    EXPECT_EQ(types[kSampleStdNewCalibration] + types[kSampleStdBracket] + types[kSampleStdBracketClose], 18);
    EXPECT_EQ(seq.SeqRow(1)->SampleType(), kSampleStdNewCalibration);
    EXPECT_EQ(seq.SeqRow(1)->CalLevel(), QStringLiteral("Cal 1"));

    CKVRFile k;
    ASSERT_EQ(k.CountBrackets(&seq), 2);
    // With both ends counted, Start(1) to End(0) is six rows, as many as the calibration levels
    // checked below. If End(0) were 20, Start(1) would be 15.
    EXPECT_EQ(k.Start(1), k.End(0) - 5) << "the middle standards belong to both brackets";
    EXPECT_TRUE(k.OccursInMultipleBrackets(k.GetSampleListNum(0, 1)));

    CProcMethod m(QDir(folder).filePath(QStringLiteral("Demo.PMD")));
    ASSERT_EQ(m.IsError(), 0) << m.GetErrorMessage().toStdString();
    ASSERT_EQ(m.NumComponents(), 4);
    EXPECT_EQ(m.GetComponent(0)->ComponentType(), kComponentISTD);
    EXPECT_EQ(m.GetComponent(1)->NumCalLevels(), 6);
    EXPECT_EQ(m.GetComponent(1)->NumQCLevels(), 3);

    // Every row's result file is next to its raw file and carries quantitation.
    for (int i = 0; i < seq.Rows(); ++i) {
        const CSeqRow* row = seq.SeqRow(i);
        // The row's path has native separators and the raw name has no extension, so the path is
        // converted and each reader's extension is added where needed.
        const QString base = QDir(QDir::fromNativeSeparators(row->Path())).filePath(row->RawFile());
        CRsltFile rst(base + QStringLiteral(".RST"), 1);
        ASSERT_EQ(rst.IsError(), 0) << rst.GetErrorMessage().toStdString();
        EXPECT_NE(rst.HasQuantitation(), 0);
        EXPECT_EQ(rst.GetSeqRow()->RawFile(), row->RawFile());
        EXPECT_NE(rst.GetPeak(QStringLiteral("Caffeine-d9")), nullptr);
        // A blank holds the internal standard but no analyte: the Caffeine peak must exist exactly
        // where the row is not a blank.
        EXPECT_EQ(rst.GetPeak(QStringLiteral("Caffeine")) != nullptr, row->SampleType() != kSampleBlank);
        // The traces carry noise (sparse counts): every peak's S/N is its height over it,
        // not the figure of a trace without noise.
        if (const CPeak* istd = rst.GetPeak(QStringLiteral("Caffeine-d9"))) {
            EXPECT_GT(istd->SignalToNoise(), 100) << row->RawFile().toStdString();
            EXPECT_LT(istd->SignalToNoise(), 1e5) << row->RawFile().toStdString();
        }
        EXPECT_EQ(rst.GetProcMethod()->NumComponents(), 4);
        EXPECT_EQ(rst.GetRawfileInfo().headerValue, 8);
    }

    // The raw files are found from the row's name without extension.
    const CSeqRow* std1 = seq.SeqRow(1);
    CRawfile raw(QDir(QDir::fromNativeSeparators(std1->Path())).filePath(std1->RawFile()), 0);
    ASSERT_EQ(raw.IsError(), 0);
    EXPECT_EQ(raw.HeaderValue(), 8);

    // A second run writes the same bytes.
    const QString again = dir.filePath(QStringLiteral("again"));
    ASSERT_TRUE(demobatch::WriteDemoBatch(again).ok);
    for (const QString& name : {QStringLiteral("Demo.PMD"), QStringLiteral("Std_A_Cal3.mzML")})
        EXPECT_EQ(ReadAll(QDir(folder).filePath(name)), ReadAll(QDir(again).filePath(name))) << name.toStdString();
    // Only the sizes of the sequence files are compared, because their rows hold the path of the
    // folder they were written to. The sizes agree because "batch" and "again" are both five
    // letters long; a folder name of another length would break this check.
    EXPECT_EQ(ReadAll(QDir(folder).filePath(QStringLiteral("Demo.SLD"))).size(),
              ReadAll(QDir(again).filePath(QStringLiteral("Demo.SLD"))).size());
}
