// Valid files whose decoding batches span the end of the spectrum list and the start
// of the chromatogram list: every one is read, the same way on the scanning thread and
// on decoding threads, however often; and a fault behind released text names its real
// line.

#include "RawTestUtil.h"

#include "suite/dorvex/raw/RawData.h"
#include "tests/support/MzmlShapes.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <cstring>
#include <set>
#include <sstream>
#include <thread>

using namespace rawtest;

namespace {

using Data = std::shared_ptr<const mvraw::RawData>;

// Loads with the given decoding threads (0: the scanning thread decodes).
Data Load(const QString& path, int threads, QString* error = nullptr)
{
    mvraw::SetDecodingThreadsForTests(threads);
    int code = 0;
    QString e;
    Data d = mvraw::LoadMzml(path, code, e);
    mvraw::SetDecodingThreadsForTests(-1);
    if (error)
        *error = e;
    return d;
}

int PoolThreads()
{
    return int(std::max(2u, std::min(16u, std::thread::hardware_concurrency())));
}

// The first difference between two loads of one file, empty when they agree.
std::string Difference(const mvraw::RawData& a, const mvraw::RawData& b)
{
    std::ostringstream out;
    if (a.spectra.size() != b.spectra.size() || a.chroms.size() != b.chroms.size())
        out << "counts " << a.spectra.size() << "/" << a.chroms.size() << " and " << b.spectra.size() << "/"
            << b.chroms.size();
    for (size_t i = 0; out.str().empty() && i < a.spectra.size(); ++i) {
        const auto &s = a.spectra[i], &t = b.spectra[i];
        if (s.count != t.count || s.time != t.time || s.filterIndex != t.filterIndex ||
            std::memcmp(s.x, t.x, s.count * sizeof(double)) != 0 || std::memcmp(s.y, t.y, s.count * sizeof(float)) != 0)
            out << "spectrum " << i;
    }
    for (size_t i = 0; out.str().empty() && i < a.chroms.size(); ++i) {
        const auto &c = a.chroms[i], &d = b.chroms[i];
        if (c.id != d.id || c.count != d.count || c.kind != d.kind || c.precursorMz != d.precursorMz ||
            c.productMz != d.productMz || std::memcmp(c.t, d.t, c.count * sizeof(double)) != 0 ||
            std::memcmp(c.y, d.y, c.count * sizeof(float)) != 0)
            out << "chromatogram " << i;
    }
    if (out.str().empty() && (a.filters != b.filters || a.nativeIds != b.nativeIds || a.warnings != b.warnings ||
                              !(a.info == b.info)))
        out << "filters, ids, warnings or summary";
    return out.str();
}

// An XML parser of Qt's reads the whole file without error.
bool WellFormed(const QString& path, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        *why = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return !xml.hasError();
}

struct Shape {
    const char* name;
    qint64 bytes;   // 0: the many-small-items shape
};

void PrintTo(const Shape& s, std::ostream* os)
{
    *os << s.name;
}

class ListBoundary : public ::testing::TestWithParam<Shape> {};

// The file is generated once and read 30 times on the scanning thread and 30 times
// by decoding threads: every read succeeds and gives the same content.
TEST_P(ListBoundary, ReadTheSameSeriallyAndThreadedEveryTime)
{
    QTemporaryDir dir;
    const Shape shape = GetParam();
    const MzmlWriter w = shape.bytes ? mzmlshapes::SpectraThenChromatograms(shape.bytes) : mzmlshapes::ManySmallItems();
    const QString path = dir.filePath(QStringLiteral("shape.mzML"));
    ASSERT_TRUE(w.Write(path));
    if (shape.bytes) {
        EXPECT_NEAR(double(QFileInfo(path).size()), double(shape.bytes), 0.02 * double(shape.bytes));
    }
    QString why;
    ASSERT_TRUE(WellFormed(path, &why)) << why.toStdString();

    QString error;
    const Data first = Load(path, 0, &error);
    ASSERT_TRUE(first) << error.toStdString();
    const int chroms = shape.bytes ? mzmlshapes::kShapeChromatograms : 520;
    ASSERT_EQ(first->spectra.size(), size_t(w.options.numScans));
    ASSERT_EQ(first->chroms.size(), size_t(chroms));
    std::set<QString> ids;
    for (int c = 0; c < chroms; ++c) {
        const mvraw::ChromRec& rec = first->chroms[size_t(c)];
        ids.insert(rec.id);
        ASSERT_EQ(rec.count, quint32(w.options.srmPoints)) << c;
        for (quint32 k : {0u, rec.count / 2, rec.count - 1}) {
            EXPECT_DOUBLE_EQ(rec.t[k], w.SrmTime(int(k)));
            EXPECT_FLOAT_EQ(rec.y[k], float(w.ExpectedSrm(c, w.SrmTime(int(k)))));
        }
    }
    EXPECT_EQ(ids.size(), size_t(chroms));

    for (int run = 0; run < 30; ++run) {
        for (int threads : {0, PoolThreads()}) {
            const Data again = Load(path, threads, &error);
            ASSERT_TRUE(again) << "run " << run << ", " << threads << " threads: " << error.toStdString();
            ASSERT_EQ(Difference(*first, *again), "") << "run " << run << ", " << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ListBoundary,
                         ::testing::Values(Shape{"Reproduction1490KB", 1490000}, Shape{"Size2MiB", 2 << 20},
                                           Shape{"Size4MiB", 4 << 20}, Shape{"Size8MiB", 8 << 20},
                                           Shape{"Size32MiB", 32 << 20}, Shape{"ManySmallItems", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stray end tag near the end of a file whose earlier text has been decoded and given
// back: the error names the line the tag is on, on either decoding road.
TEST(ListBoundaryFault, LineOfAFaultBehindReleasedTextIsItsRealLine)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.mzML"));
    ASSERT_TRUE(mzmlshapes::SpectraThenChromatograms(1490000).Write(good));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    const qsizetype at = text.lastIndexOf("</chromatogram>");
    ASSERT_GT(at, 0);
    text.insert(at, "</bogus>");
    const int line = int(text.left(at).count('\n')) + 1;
    const QString bad = dir.filePath(QStringLiteral("bad.mzML"));
    ASSERT_TRUE(WriteFile(bad, text));
    for (int threads : {0, PoolThreads()}) {
        QString error;
        EXPECT_FALSE(Load(bad, threads, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("line %1: </bogus> does not close <chromatogram>").arg(line)))
            << threads << " threads: " << error.toStdString();
    }
}

}  // namespace
