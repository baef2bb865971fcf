// Hostile and changing raw files: a file that shrinks while it is read, counts that are
// not counts, numeric compression that runs out of range, parameter groups that refer to
// groups or expand without bound, the first of several faults, gzip text far larger than
// its file, compressed arrays far longer than they declare, and the two inflate libraries
// giving the same arrays.

#include "RawTestUtil.h"

#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/RawDecode.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

using namespace rawtest;

namespace {

class Hostile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    int n = 0;
    QString Write(const QByteArray& bytes, const char* ext = "mzML")
    {
        const QString p = dir.filePath(QStringLiteral("h%1.%2").arg(++n).arg(QLatin1String(ext)));
        EXPECT_TRUE(WriteFile(p, bytes));
        return p;
    }
    static QString Load(const QString& path, std::shared_ptr<const mvraw::RawData>* data = nullptr)
    {
        int code = 0;
        QString error;
        auto d = mvraw::LoadMzml(path, code, error);
        if (data)
            *data = d;
        return d ? QString() : error;
    }
    // A plain spectrum of `points` points at the given time.
    static Spec Plain(double minutes, int points)
    {
        Spec s;
        s.minutes = minutes;
        for (int i = 0; i < points; ++i) {
            s.mz.push_back(100.0 + i);
            s.inten.push_back(1.0 + i % 7);
        }
        return s;
    }
    // Spectra enough for the decoding threads to be used (several MB of text).
    static QByteArray ManySpectra(int count, int points)
    {
        std::vector<Spec> v;
        for (int i = 0; i < count; ++i)
            v.push_back(Plain(0.01 * i, points));
        return Spectra(v);
    }
};

QByteArray Gzip(const QByteArray& text)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(text.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A zlib stream of `mib` mebibytes of zero bytes, made in milliseconds: after a full flush
// one mebibyte of zeros deflates to the same bytes every time, so the stream is the first
// mebibyte, that block repeated, and an end carrying the whole stream's checksum.
QByteArray ZeroBomb(int mib)
{
    const std::vector<Bytef> zeros(1 << 20, 0);
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    auto run = [&](const Bytef* in, uInt n, int flush) {
        QByteArray out;
        Bytef buf[1 << 16];
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = n;
        do {
            zs.next_out = buf;
            zs.avail_out = sizeof buf;
            deflate(&zs, flush);
            out.append(reinterpret_cast<const char*>(buf), qsizetype(sizeof buf - zs.avail_out));
        } while (zs.avail_out == 0);
        return out;
    };
    QByteArray stream = run(zeros.data(), uInt(zeros.size()), Z_FULL_FLUSH);
    const QByteArray block = run(zeros.data(), uInt(zeros.size()), Z_FULL_FLUSH);
    EXPECT_EQ(run(zeros.data(), uInt(zeros.size()), Z_FULL_FLUSH), block);
    QByteArray end = run(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    end.chop(4);
    stream.reserve(stream.size() + block.size() * (mib - 1) + end.size() + 4);
    for (int i = 1; i < mib; ++i)
        stream += block;
    stream += end;
    const uLong one = adler32(1, zeros.data(), uInt(zeros.size()));
    uLong sum = 1;
    for (int i = 0; i < mib; ++i)
        sum = adler32_combine(sum, one, z_off_t(zeros.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += char((sum >> shift) & 0xff);
    return stream;
}

// The most this process has held resident (bytes) since ResetPeakResident.
qint64 PeakResident()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool ResetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

}  // namespace

// The file is cut to a few bytes while the reader is inside it: an ordinary error.
TEST_F(Hostile, FileThatShrinksWhileItIsReadIsTruncatedNotACrash)
{
    const QString p = Write(Document(ManySpectra(3000, 200)));
    const qint64 size = QFileInfo(p).size();
    ASSERT_GT(size, 8 << 20);
    int calls = 0;
    mvraw::SetReadHookForTests([&](size_t offset) {
        ++calls;
        if (offset > 0 && offset < size_t(size)) {
            EXPECT_EQ(::truncate(QFile::encodeName(p).constData(), 1000), 0);
        }
    });
    const QString error = Load(p);
    mvraw::SetReadHookForTests(nullptr);
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(error.contains(QLatin1String("truncated"))) << error.toStdString();
}

// Counts that are not whole numbers in range are not taken (no undefined conversion of
// 1e300 to an integer); the content counts and a warning says so.
TEST_F(Hostile, CountsThatAreNotCountsAreIgnored)
{
    Spec a = Plain(1.0, 3);
    a.lengthAttr = "1e300";
    a.indexAttr = "-1e300";
    Spec b = Plain(2.0, 2);
    b.lengthAttr = "18446744073709551616";
    QByteArray doc = Document(Spectra({a, b}), {}, "3.5");
    doc.replace("<binaryDataArray encodedLength=\"", "<binaryDataArray arrayLength=\"nan\" encodedLength=\"");
    doc.replace(Cv("MS:1000511", "ms level", "1"), Cv("MS:1000511", "ms level", "1e300"));
    std::shared_ptr<const mvraw::RawData> d;
    ASSERT_EQ(Load(Write(doc), &d), QString());
    ASSERT_EQ(d->spectra.size(), 2u);
    EXPECT_EQ(d->spectra[0].count, 3u);
    EXPECT_EQ(d->spectra[1].count, 2u);
    EXPECT_EQ(d->spectra[0].msLevel, 1);
    const QString w = d->warnings.join(QLatin1Char('|'));
    for (const char* text : {"defaultArrayLength \"1e300\" is not a count", "arrayLength \"nan\" is not a count",
                             "count \"3.5\" is not a count", "\"18446744073709551616\" is not a count"})
        EXPECT_TRUE(w.contains(QLatin1String(text))) << text << " in " << w.toStdString();
}

// Linear prediction whose residuals drive the values past 64 bits: the array is refused.
TEST_F(Hostile, LinearPredictionThatOverflowsIsRefused)
{
    QByteArray np(8, '\0');
    const double scale = 1.0;
    quint64 bits;
    std::memcpy(&bits, &scale, 8);
    for (int i = 0; i < 8; ++i)
        np[i] = char(bits >> (56 - 8 * i));
    np += QByteArray("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8);  // the first two values
    // Residuals of 0x7fffffff: a head half-byte 0 then 8 value half-bytes, 4.5 bytes each.
    QByteArray packed;
    for (int i = 0; i < 120000 / 2; ++i)
        packed += QByteArray("\x0f\xff\xff\xff\x70\xff\xff\xff\xf7", 9);
    np += packed;
    const QByteArray spec = "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"1\">\n" + Cv("MS:1000511", "ms level", "1") +
                            "<binaryDataArrayList count=\"2\">\n" +
                            Array(np, Cv("MS:1002312", "MS-Numpress linear prediction compression"), "MS:1000514", "m/z array") +
                            Array(Floats({1.0}), F32(), "MS:1000515", "intensity array") +
                            "</binaryDataArrayList>\n</spectrum>\n";
    const QString error = Load(Write(Document(spec)));
    EXPECT_TRUE(error.contains(QLatin1String("out of range"))) << error.toStdString();
}

// A group may not refer to a group (itself, or a chain), and references may not expand a
// small file into millions of parameters; a plain group reference still works.
TEST_F(Hostile, ParameterGroupsThatReferToGroupsOrExpandWithoutBoundAreRefused)
{
    auto withGroups = [](const QByteArray& groups, const QByteArray& spectrumRefs) {
        QByteArray spec = SpectrumXml(Plain(1.0, 2), 0);
        spec.replace("<scanList", spectrumRefs + "<scanList");
        QByteArray doc = Document(spec);
        doc.replace("<run id=\"r\">", "<referenceableParamGroupList count=\"1\">" + groups +
                                          "</referenceableParamGroupList>\n<run id=\"r\">");
        return doc;
    };
    QByteArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += Cv("MS:1000130", "positive scan");
    QByteArray manyRefs;
    for (int i = 0; i < 2000; ++i)
        manyRefs += "<referenceableParamGroupRef ref=\"big\"/>";
    const struct {
        const char* name;
        QByteArray doc;
        const char* error;  // empty: loads
    } cases[] = {
        {"self reference", withGroups("<referenceableParamGroup id=\"g\">" + thousand +
                                          "<referenceableParamGroupRef ref=\"g\"/></referenceableParamGroup>",
                                      "<referenceableParamGroupRef ref=\"g\"/>"),
         "refers to a parameter group"},
        {"chain", withGroups("<referenceableParamGroup id=\"a\">" + Cv("MS:1000130", "positive scan") +
                                 "</referenceableParamGroup><referenceableParamGroup id=\"b\">"
                                 "<referenceableParamGroupRef ref=\"a\"/><referenceableParamGroupRef ref=\"a\"/>"
                                 "</referenceableParamGroup>",
                             "<referenceableParamGroupRef ref=\"b\"/>"),
         "refers to a parameter group"},
        {"expansion", withGroups("<referenceableParamGroup id=\"big\">" + thousand + "</referenceableParamGroup>", manyRefs),
         "expand to more than"},
        {"plain reference", withGroups("<referenceableParamGroup id=\"p\">" + Cv("MS:1000130", "positive scan") +
                                           "</referenceableParamGroup>",
                                       "<referenceableParamGroupRef ref=\"p\"/>"),
         ""},
    };
    for (const auto& c : cases) {
        std::shared_ptr<const mvraw::RawData> d;
        const QString error = Load(Write(c.doc), &d);
        if (!*c.error) {
            ASSERT_EQ(error, QString()) << c.name;
            EXPECT_EQ(d->spectra[0].polarity, 1) << c.name;
            continue;
        }
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
    }
}

// With several faults the first in the file is reported, the same on every run, whether
// it is a damaged array (decoded on another thread) or damaged markup.
TEST_F(Hostile, FirstFaultInFileOrderEveryTime)
{
    const QByteArray spectra = ManySpectra(3000, 200);
    auto nth = [&](const QByteArray& text, const char* what, int k) {
        qsizetype at = -1;
        for (int i = 0; i <= k; ++i)
            at = text.indexOf(what, at + 1);
        return at;
    };
    // Damaged base64 in spectrum 400 and a stray end tag at spectrum 2600; and the
    // other way round.
    QByteArray arrayFirst = spectra;
    arrayFirst[nth(arrayFirst, "<binary>", 2 * 400) + 12] = '!';
    arrayFirst.insert(nth(arrayFirst, "<spectrum ", 2600), "</bogus>");
    QByteArray markupFirst = spectra;
    markupFirst.insert(nth(markupFirst, "<spectrum ", 400), "</bogus>");
    markupFirst[nth(markupFirst, "<binary>", 2 * 2600) + 12] = '!';
    const QString a = Write(Document(arrayFirst)), m = Write(Document(markupFirst));
    for (int run = 0; run < 4; ++run) {
        const QString ea = Load(a), em = Load(m);
        EXPECT_TRUE(ea.contains(QLatin1String("spectrum \"scan=401\": invalid base64"))) << ea.toStdString();
        EXPECT_TRUE(em.contains(QLatin1String("</bogus>"))) << em.toStdString();
    }
}

// A valid gzip whose text is hundreds of times its size loads; only the memory limit
// bounds the text.
TEST_F(Hostile, GzipTextIsBoundByTheMemoryLimitNotByARatio)
{
    QByteArray doc = Document(ManySpectra(20, 10));
    doc.replace("<run id", "<!--" + QByteArray(40 << 20, ' ') + "-->\n<run id");
    const QByteArray gz = Gzip(doc);
    ASSERT_GT(doc.size() / gz.size(), 200);
    const QString p = Write(gz, "mzML.gz");
    std::shared_ptr<const mvraw::RawData> d;
    ASSERT_EQ(Load(p, &d), QString());
    EXPECT_EQ(d->spectra.size(), 20u);
    mvraw::SetMemoryLimitForTests(16 << 20);
    const QString error = Load(p);
    mvraw::SetMemoryLimitForTests(0);
    EXPECT_TRUE(error.contains(QLatin1String("memory limit"))) << error.toStdString();
}

// An array of 200 declared values whose zlib stream inflates to 1 GiB is refused as
// damaged, having taken no more memory than its declared length needs: plain
// zlib straight into the arrays (64-bit m/z, 32-bit intensities), zlib into scratch
// memory (64-bit integers), and numeric compressions followed by zlib. A stream that
// holds what it declares, or fewer values, still loads.
TEST_F(Hostile, CompressedArraysLongerThanTheyDeclareAreRefusedWithoutInflatingThem)
{
    const QByteArray bomb = ZeroBomb(1024);
    ASSERT_LT(bomb.size(), 2 << 20);
    std::vector<double> mzs, ints;
    for (int i = 0; i < 200; ++i) {
        mzs.push_back(100.0 + i);
        ints.push_back(10.0 * i);
    }
    auto compressed = [](const QByteArray& bytes) {
        uLongf cap = compressBound(uLong(bytes.size()));
        QByteArray z(qsizetype(cap), '\0');
        EXPECT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(bytes.constData()),
                           uLong(bytes.size())), Z_OK);
        z.resize(qsizetype(cap));
        return z;
    };
    const QByteArray zlib = Cv("MS:1000574", "zlib compression");
    const QByteArray plainMz = Array(Doubles(mzs), F64(), "MS:1000514", "m/z array");
    const QByteArray plainIn = Array(Floats(ints), F32(), "MS:1000515", "intensity array");
    const QByteArray fewer = compressed(Floats(std::vector<double>(ints.begin(), ints.begin() + 150)));
    const struct {
        const char* name;
        QByteArray mz, intensity;
        const char* error;  // empty: loads
    } cases[] = {
        {"64-bit m/z", Array(bomb, Cv("MS:1000523", "64-bit float") + zlib, "MS:1000514", "m/z array"), plainIn,
         "longer than the 200 values it declares"},
        {"32-bit intensities", plainMz, Array(bomb, Cv("MS:1000521", "32-bit float") + zlib, "MS:1000515", "intensity array"),
         "longer than the 200 values it declares"},
        {"64-bit integers", plainMz, Array(bomb, Cv("MS:1000522", "64-bit integer") + zlib, "MS:1000515", "intensity array"),
         "longer than the 200 values it declares"},
        {"linear prediction and zlib", Array(bomb, Cv("MS:1002746", "linear prediction, zlib"), "MS:1000514", "m/z array"),
         plainIn, "longer than the 200 values it declares"},
        {"positive integers and zlib", plainMz, Array(bomb, Cv("MS:1002747", "positive integer, zlib"), "MS:1000515", "intensity array"),
         "longer than the 200 values it declares"},
        {"short logged floats and zlib", plainMz, Array(bomb, Cv("MS:1002748", "short logged float, zlib"), "MS:1000515", "intensity array"),
         "longer than the 200 values it declares"},
        {"as declared", plainMz, Array(compressed(Floats(ints)), Cv("MS:1000521", "32-bit float") + zlib, "MS:1000515", "intensity array"), ""},
        {"fewer than declared", plainMz, Array(fewer, Cv("MS:1000521", "32-bit float") + zlib, "MS:1000515", "intensity array"), ""},
    };
    for (const auto& c : cases) {
        const QByteArray spectrum = "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"200\">\n" +
                                    Cv("MS:1000511", "ms level", "1") + "<binaryDataArrayList count=\"2\">\n" + c.mz +
                                    c.intensity + "</binaryDataArrayList>\n</spectrum>\n";
        const QString p = Write(Document(spectrum));
        for (int threads : {0, 4}) {
            mvraw::SetDecodingThreadsForTests(threads);
            const bool peakKnown = ResetPeakResident();
            const qint64 before = PeakResident();
            std::shared_ptr<const mvraw::RawData> d;
            const QString error = Load(p, &d);
            const qint64 peak = PeakResident();
            mvraw::SetDecodingThreadsForTests(-1);
            if (!*c.error) {
                ASSERT_EQ(error, QString()) << c.name;
                EXPECT_EQ(d->spectra[0].count, c.intensity.contains(fewer.toBase64()) ? 150u : 200u) << c.name;
                continue;
            }
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
            if (peakKnown)
                EXPECT_LT(peak - before, qint64(64) << 20) << c.name;
        }
    }
}

// libdeflate and zlib decode the same file to the same arrays (zlib-compressed arrays,
// 64-bit m/z and 32-bit intensities).
TEST_F(Hostile, BothInflateLibrariesGiveTheSameArrays)
{
    MzmlWriter w;
    w.options.numScans = 100;
    w.options.gridPoints = 500;
    w.options.noiseLevel = 10.0;
    w.options.zlib = true;
    w.AddAnalyte({QStringLiteral("a"), {250.0}, {}, 5.0, 1e5, 0.2, 0.0});
    const QString p = dir.filePath(QStringLiteral("z.mzML"));
    ASSERT_TRUE(w.Write(p));
    std::shared_ptr<const mvraw::RawData> fast, plain;
    mvraw::Inflater::UseLibdeflate(true);
    ASSERT_EQ(Load(p, &fast), QString());
    mvraw::Inflater::UseLibdeflate(false);
    ASSERT_EQ(Load(p, &plain), QString());
    mvraw::Inflater::UseLibdeflate(true);
    ASSERT_EQ(fast->spectra.size(), plain->spectra.size());
    for (size_t i = 0; i < fast->spectra.size(); ++i) {
        const auto &a = fast->spectra[i], &b = plain->spectra[i];
        ASSERT_EQ(a.count, b.count);
        EXPECT_EQ(std::memcmp(a.x, b.x, a.count * sizeof(double)), 0) << i;
        EXPECT_EQ(std::memcmp(a.y, b.y, a.count * sizeof(float)), 0) << i;
    }
}

namespace {
QStringList g_log;
void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}
}  // namespace

// Past its limit the cache drops the least recently used files no reader holds, and the
// log says which.
TEST_F(Hostile, CacheEvictsTheLeastRecentlyUsedFileAndSaysSo)
{
    MzmlWriter w;
    w.options.numScans = 50;
    w.options.gridPoints = 100;
    w.options.noiseLevel = 1.0;
    QStringList paths;
    for (const char* name : {"a.mzML", "b.mzML", "c.mzML"}) {
        paths << dir.filePath(QLatin1String(name));
        ASSERT_TRUE(w.Write(paths.back()));
    }
    const qint64 old = CRawfile::CacheLimit();
    CRawfile::ClearCache();
    qint64 one = 0;
    {
        CRawfile a(paths[0], 0);
        one = CRawfile::CacheBytes();
    }
    ASSERT_GT(one, 0);
    CRawfile::SetCacheLimit(2 * one + one / 2);  // room for two files
    { CRawfile b(paths[1], 0); }
    { CRawfile a(paths[0], 0); }  // a is now used more recently than b
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    { CRawfile c(paths[2], 0); }
    qInstallMessageHandler(previous);
    EXPECT_LE(CRawfile::CacheBytes(), 2 * one + one / 2);
    ASSERT_EQ(g_log.size(), 1) << g_log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(g_log[0].contains(QLatin1String("b.mzML"))) << g_log[0].toStdString();
    EXPECT_TRUE(g_log[0].contains(QLatin1String("limit"))) << g_log[0].toStdString();
    CRawfile::SetCacheLimit(old);
    CRawfile::ClearCache();
}
