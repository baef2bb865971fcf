// A result file's numbers are written in the shortest form that holds each exactly: every
// number reads back to the last bit, and a file written before with every number at full
// width reads as the same result file.

#include "Fixtures.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using fixtures::ReadAll;
using fixtures::SameBits;
using fixtures::WriteAll;

CRsltFile ResultFileWith(const QString& path, double v)
{
    CRsltFile r(path, 0);
    r.HasQuantitation(1);
    r.SetSeqRow(fixtures::MakeRow(1, 0));
    CProcMethod m = fixtures::MakeMethod();
    m.GetComponent(0)->ExpectedRT(v);
    r.SetProcMethod(m);
    CPeak p = fixtures::MakePeak(2.0, 500.0);
    p.Area(v);
    r.AddOrReplacePeak(0, &p);
    return r;
}

TEST(ResultFileNumbers, EveryNumberReadsBackToTheLastBitAndFullWidthFilesReadTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("S.RST");
    for (const double v : fixtures::kAwkward) {
        SCOPED_TRACE(v);
        CRsltFile r = ResultFileWith(path, v);
        r.SetSaveFlag(1);
        ASSERT_NE(r.SaveToDisk(), 0) << r.GetErrorMessage().toStdString();
        r.ClearSaveFlag();
        const QByteArray compact = ReadAll(path);

        CRsltFile back(path, 1);
        back.ClearSaveFlag();
        ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
        EXPECT_TRUE(back == r);
        const QString name = r.GetProcMethod()->GetComponent(0)->ComponentName();
        ASSERT_NE(back.GetPeak(name), nullptr);
        EXPECT_TRUE(SameBits(back.GetPeak(name)->Area(), v));
        EXPECT_TRUE(SameBits(back.GetProcMethod()->GetComponent(0)->ExpectedRT(), v));

        // The same file as it was written before: every number a full double.
        QCborStreamReader reader(compact);
        const QByteArray full = QCborValue::fromCbor(reader).toCbor(QCborValue::NoTransformation);
        ASSERT_EQ(reader.lastError(), QCborError::NoError);
        EXPECT_LT(compact.size(), full.size());
        WriteAll(path, full);
        CRsltFile before(path, 1);
        before.ClearSaveFlag();
        ASSERT_EQ(before.IsError(), 0) << before.GetErrorMessage().toStdString();
        EXPECT_TRUE(before == back);
    }
}

}  // namespace
