// Hand-built mzML texts: declarations that disagree with the content, unusual but
// valid encodings, and broken or foreign input.

#include "RawTestUtil.h"

#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace rawtest;

namespace {

class Malformed : public ::testing::Test {
protected:
    QTemporaryDir dir;
    int n = 0;
    QString Write(const QByteArray& bytes)
    {
        const QString p = dir.filePath(QStringLiteral("f%1.mzML").arg(++n));
        EXPECT_TRUE(WriteFile(p, bytes));
        return p;
    }
    static Spec Simple(double minutes, std::vector<double> mz, std::vector<double> in)
    {
        Spec s;
        s.minutes = minutes;
        s.mz = std::move(mz);
        s.inten = std::move(in);
        return s;
    }
};

TEST_F(Malformed, DeclarationsThatDisagreeWithTheContent)
{
    // Declared counts and lengths are wrong and indices start at 5: the content counts.
    Spec a = Simple(1.0, {100.0, 200.0}, {10.0, 20.0});
    a.lengthAttr = "7";
    a.indexAttr = "5";
    Spec b = Simple(2.0, {100.0, 150.0, 200.0}, {1.0, 2.0, 3.0});
    b.lengthAttr = "1";
    b.indexAttr = "9";
    Spec huge = Simple(3.0, {100.0}, {4.0});
    huge.lengthAttr = "99999999999999";   // must not be taken as a size to allocate
    QByteArray doc = Document(Spectra({a, b, huge}), {}, "12");
    // Encoded lengths that are too short, too long, or not numbers.
    const char* wrongLengths[] = {"3", "100000", "x"};
    int from = 0;
    for (const char* wrong : wrongLengths) {
        from = doc.indexOf("encodedLength=\"", from) + 15;
        doc.replace(from, doc.indexOf('"', from) - from, wrong);
    }
    const QString p = Write(doc);
    CRawfile raw(p, 0);
    ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
    EXPECT_EQ(raw.NumScans(), 3);
    std::vector<double> mz;
    std::vector<float> in;
    ASSERT_TRUE(raw.GetSpectrum(1, mz, in));
    EXPECT_EQ(mz, (std::vector<double>{100.0, 200.0}));
    ASSERT_TRUE(raw.GetSpectrum(2, mz, in));
    EXPECT_EQ(in, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    const QStringList w = raw.Data()->warnings;
    EXPECT_TRUE(w.join('|').contains(QLatin1String("declares 12 spectra and holds 3"))) << w.join('|').toStdString();
    EXPECT_TRUE(w.join('|').contains(QLatin1String("declares 99999999999999 values, holds 1")));
    EXPECT_TRUE(w.join('|').contains(QLatin1String("not numbered from 0")));
}

TEST_F(Malformed, EmptySpectrumAndUnsortedPoints)
{
    Spec empty = Simple(1.0, {}, {});
    Spec unsorted = Simple(2.0, {300.0, 100.0, 200.0}, {3.0, 1.0, 2.0});
    QByteArray xml = Spectra({empty, unsorted});
    // An array written as an empty element.
    xml.replace("<binary></binary>", "<binary/>");
    CRawfile raw(Write(Document(xml)), 0);
    ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
    CRawScanInfo si;
    ASSERT_TRUE(raw.GetScanInfo(1, si));
    EXPECT_EQ(si.numPoints, 0);
    EXPECT_EQ(si.totalSignal, 0.0);
    std::vector<double> mz;
    std::vector<float> in;
    ASSERT_TRUE(raw.GetSpectrum(2, mz, in));
    EXPECT_EQ(mz, (std::vector<double>{100.0, 200.0, 300.0}));
    EXPECT_EQ(in, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    CRawTraceRequest r;
    std::vector<double> t, y;
    ASSERT_TRUE(raw.GetTrace(r, t, y));
    EXPECT_EQ(y, (std::vector<double>{0.0, 6.0}));
}

TEST_F(Malformed, SynthesisedFiltersAndFilterSelection)
{
    Spec ms1 = Simple(1.0, {400.0, 500.0}, {5.0, 7.0});
    ms1.extraParams = Cv("MS:1000130", "positive scan");
    Spec ms2 = Simple(1.1, {120.0, 250.0}, {2.0, 3.0});
    ms2.msLevel = 2;
    ms2.extraParams = Cv("MS:1000130", "positive scan");
    ms2.precursorXml = Precursor(445.1234);
    Spec sim = Simple(1.2, {300.0}, {9.0});
    sim.extraParams = Cv("MS:1000129", "negative scan") + Cv("MS:1000582", "SIM spectrum");
    Spec stored = Simple(1.3, {600.0}, {4.0});
    stored.filter = "ITMS + c NSI Full ms [200.0000-2000.0000]";
    CRawfile raw(Write(Document(Spectra({ms1, ms2, sim, stored}))), 0);
    ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
    QStringList texts;
    for (const CFilter& f : raw.GetFilters(-1, -1))
        texts << f.Text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("MS1 + Full"), QStringLiteral("MS2 + Full 445.12"),
                                  QStringLiteral("MS1 - SIM"), QStringLiteral("ITMS + c NSI Full ms [200.0000-2000.0000]")}));
    // The stored filter's four decimals set the file's mass precision.
    EXPECT_EQ(raw.GetRunHeader().massPrecision, 4);

    struct Case {
        const char* filter;
        std::vector<double> times;
    } cases[] = {
        {"", {1.0, 1.1, 1.2, 1.3}},
        {"MS2", {1.1}},
        {"ms2 + full 445.12", {1.1}},
        {"MS2 445.13", {}},
        {"+", {1.0, 1.1, 1.3}},
        {"SIM", {1.2}},
        {"NSI Full", {1.3}},
    };
    for (const Case& c : cases) {
        CRawTraceRequest r;
        r.filter = CFilter(QString::fromLatin1(c.filter));
        std::vector<double> t, y;
        ASSERT_TRUE(raw.GetTrace(r, t, y)) << c.filter;
        EXPECT_EQ(t, c.times) << c.filter;
    }
    CRawScanInfo si;
    ASSERT_TRUE(raw.GetScanInfo(2, si));
    EXPECT_DOUBLE_EQ(si.precursorMz, 445.1234);
    EXPECT_EQ(si.msLevel, 2);
}

TEST_F(Malformed, IntegerArraysAndReferencedParameterGroups)
{
    // m/z as 32-bit float through a parameter group, intensity as 64-bit integers, zlib.
    QByteArray mz = Floats({100.5, 200.25});
    std::vector<qint64> ints{1000, 2500};
    QByteArray in(reinterpret_cast<const char*>(ints.data()), 16);
    uLongf cap = compressBound(16);
    QByteArray z(qsizetype(cap), '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(in.constData()), 16), Z_OK);
    z.resize(qsizetype(cap));
    const QByteArray spec =
        "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"2\">\n" + Cv("MS:1000511", "ms level", "1") +
        "<scanList count=\"1\"><scan>" + Cv("MS:1000016", "scan start time", "90", "UO:0000010") +
        "</scan></scanList>\n<binaryDataArrayList count=\"2\">\n"
        "<binaryDataArray encodedLength=\"0\"><referenceableParamGroupRef ref=\"mzp\"/>"
        "<binary>" + mz.toBase64() + "</binary></binaryDataArray>\n" +
        Array(z, Cv("MS:1000522", "64-bit integer") + Cv("MS:1000574", "zlib compression"), "MS:1000515", "intensity array") +
        "</binaryDataArrayList>\n</spectrum>\n";
    QByteArray doc = Document(spec);
    doc.replace("<run id=\"r\">",
                "<referenceableParamGroupList count=\"1\"><referenceableParamGroup id=\"mzp\">" +
                    Cv("MS:1000521", "32-bit float") + Cv("MS:1000576", "no compression") +
                    Cv("MS:1000514", "m/z array") +
                    "</referenceableParamGroup></referenceableParamGroupList>\n<run id=\"r\">");
    CRawfile raw(Write(doc), 0);
    ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
    std::vector<double> x;
    std::vector<float> y;
    ASSERT_TRUE(raw.GetSpectrum(1, x, y));
    EXPECT_EQ(x, (std::vector<double>{100.5, 200.25}));
    EXPECT_EQ(y, (std::vector<float>{1000.0f, 2500.0f}));
    CRawScanInfo si;
    ASSERT_TRUE(raw.GetScanInfo(1, si));
    EXPECT_DOUBLE_EQ(si.time, 1.5);   // 90 seconds
}

// Numeric compressions, with byte vectors worked out from the published algorithms.
TEST_F(Malformed, NumpressArraysAreDecoded)
{
    // Linear prediction of 4313.0 4316.4 4319.8 4323.2 4326.6 4330.1 with scale 500.
    const QByteArray linear = QByteArray::fromHex("407f400000000000d4e7200078ee2000888623");
    // Positive integers 0 1 15 16 300.
    const QByteArray pic = QByteArray::fromHex("8717f6015c21");
    // Short logged floats with scale 100: exp(0) - 1, exp(1) - 1.
    const QByteArray slof = QByteArray::fromHex("405900000000000000006400");
    auto spectrum = [](const QByteArray& x, const char* xAcc, const QByteArray& y, const char* yAcc, int n) {
        return "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"" + QByteArray::number(n) + "\">\n" +
               Cv("MS:1000511", "ms level", "1") + "<scanList count=\"1\"><scan>" +
               Cv("MS:1000016", "scan start time", "1", "UO:0000031") + "</scan></scanList>\n" +
               "<binaryDataArrayList count=\"2\">\n" +
               Array(x, Cv(xAcc, "numpress"), "MS:1000514", "m/z array") +
               Array(y, Cv(yAcc, "numpress"), "MS:1000515", "intensity array") + "</binaryDataArrayList>\n</spectrum>\n";
    };
    {
        // Six m/z from the linear array; six intensities: pic of 0 1 15 16 300 is five,
        // so the intensity array uses linear too.
        CRawfile raw(Write(Document(spectrum(linear, "MS:1002312", linear, "MS:1002312", 6))), 0);
        ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
        std::vector<double> x;
        std::vector<float> y;
        ASSERT_TRUE(raw.GetSpectrum(1, x, y));
        const std::vector<double> expect{4313.0, 4316.4, 4319.8, 4323.2, 4326.6, 4330.1};
        ASSERT_EQ(x.size(), expect.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], expect[i], 1e-9);
    }
    {
        const QByteArray mz5 = Doubles({1, 2, 3, 4, 5});
        QByteArray doc = Document(
            "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"5\">\n" + Cv("MS:1000511", "ms level", "1") +
            "<scanList count=\"1\"><scan>" + Cv("MS:1000016", "scan start time", "1", "UO:0000031") +
            "</scan></scanList>\n<binaryDataArrayList count=\"2\">\n" + Array(mz5, F64(), "MS:1000514", "m/z array") +
            Array(pic, Cv("MS:1002313", "MS-Numpress positive integer compression"), "MS:1000515", "intensity array") +
            "</binaryDataArrayList>\n</spectrum>\n");
        CRawfile raw(Write(doc), 0);
        ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
        std::vector<double> x;
        std::vector<float> y;
        ASSERT_TRUE(raw.GetSpectrum(1, x, y));
        EXPECT_EQ(y, (std::vector<float>{0.0f, 1.0f, 15.0f, 16.0f, 300.0f}));
    }
    {
        QByteArray doc = Document(
            "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"2\">\n" + Cv("MS:1000511", "ms level", "1") +
            "<scanList count=\"1\"><scan>" + Cv("MS:1000016", "scan start time", "1", "UO:0000031") +
            "</scan></scanList>\n<binaryDataArrayList count=\"2\">\n" + Array(Doubles({1, 2}), F64(), "MS:1000514", "m/z array") +
            Array(slof, Cv("MS:1002314", "MS-Numpress short logged float compression"), "MS:1000515", "intensity array") +
            "</binaryDataArrayList>\n</spectrum>\n");
        CRawfile raw(Write(doc), 0);
        ASSERT_FALSE(raw.IsError()) << raw.GetErrorMessage().toStdString();
        std::vector<double> x;
        std::vector<float> y;
        ASSERT_TRUE(raw.GetSpectrum(1, x, y));
        ASSERT_EQ(y.size(), 2u);
        EXPECT_FLOAT_EQ(y[0], 0.0f);
        EXPECT_FLOAT_EQ(y[1], float(std::exp(1.0) - 1.0));
    }
}

// Input that must be refused with a clear error (and no crash).
TEST_F(Malformed, BrokenInputIsRefusedWithAReason)
{
    const QByteArray good = Document(Spectra({Simple(1.0, {100.0, 200.0}, {1.0, 2.0}), Simple(2.0, {100.0}, {3.0})}));
    QByteArray badBase64 = good;
    badBase64.replace(badBase64.indexOf("<binary>") + 8, 4, "!!!!");
    QByteArray mismatched = good;
    mismatched.replace("</scanList>", "</scan>");
    QByteArray badZlib = good;
    badZlib.replace(Cv("MS:1000576", "no compression"), Cv("MS:1000574", "zlib compression"));
    QByteArray oddLength = good;
    {
        // 9 bytes of m/z: not a whole number of doubles.
        const int at = oddLength.indexOf("<binary>") + 8;
        const int end = oddLength.indexOf("</binary>", at);
        oddLength.replace(at, end - at, QByteArray(9, 'a').toBase64());
    }
    QByteArray entity = good;
    entity.replace("<mzML", "<!DOCTYPE mzML [<!ENTITY a \"aaaaaaaaaa\">]>\n<mzML");
    QByteArray utf16;
    utf16.append(char(0xFF));
    utf16.append(char(0xFE));
    utf16 += QByteArray("<\0?\0x\0", 6);
    QByteArray unsupported = good;
    unsupported.replace(Cv("MS:1000521", "32-bit float"), Cv("MS:1000520", "16-bit float"));
    QByteArray badGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage-not-deflate", 30);
    QByteArray prefixOnly = good;
    prefixOnly.replace("<run id=\"r\">", "<run id=\"r\">\n<ms:/>");

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty file", QByteArray(), "empty"},
        {"truncated", good.left(good.size() / 2), "truncated"},
        {"truncated in a tag", good.left(good.indexOf("<binary>") + 4), "truncated"},
        {"truncated in binary", good.left(good.indexOf("<binary>") + 12), "truncated"},
        {"mismatched tags", mismatched, "not well-formed"},
        {"end tag with nothing open", good + "</extra>\n", "</extra> closes no open element"},
        {"prefix without a name", prefixOnly, "line 4: the tag <ms:> has no name after its namespace prefix"},
        {"foreign xml", "<?xml version=\"1.0\"?><html><body>x</body></html>", "not an mzML file"},
        {"not xml", QByteArray("\x00\x01\x02binary junk", 14), "no XML element"},
        {"plain text", "hello world", "no XML element"},
        {"utf-16", utf16, "UTF-16"},
        {"bad base64", badBase64, "base64"},
        {"bad zlib", badZlib, "zlib"},
        {"odd array length", oddLength, "whole number"},
        {"doctype with entities", entity, "internal subset"},
        {"unsupported value type", unsupported, "unsupported array encoding"},
        {"bad gzip", badGzip, "gzip"},
    };
    for (const Case& c : cases) {
        const QString p = Write(c.bytes);
        CRawfile raw(p, 0);
        EXPECT_TRUE(raw.IsError()) << c.name;
        EXPECT_NE(raw.GetErrorCode(), CRawfile::kOk) << c.name;
        EXPECT_EQ(raw.HeaderValue(), 0) << c.name;
        EXPECT_TRUE(raw.GetErrorMessage().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << c.name << ": " << raw.GetErrorMessage().toStdString();
        std::vector<double> t, y;
        EXPECT_FALSE(raw.GetTrace(CRawTraceRequest(), t, y)) << c.name;
        EXPECT_EQ(raw.NumScans(), 0) << c.name;
    }
}

TEST_F(Malformed, MissingFileAndNoData)
{
    CRawfile missing(dir.filePath(QStringLiteral("nothing")), 0);
    EXPECT_TRUE(missing.IsError());
    EXPECT_EQ(missing.GetErrorCode(), CRawfile::kErrNotFound);
    EXPECT_TRUE(missing.GetErrorMessage().contains(QLatin1String("not found")));

    // A well-formed file without spectra or chromatograms opens but is not a valid raw file.
    CRawfile empty(Write(Document({})), 0);
    EXPECT_FALSE(empty.IsError());
    EXPECT_EQ(empty.HeaderValue(), 0);
    std::vector<double> t, y;
    QString err;
    EXPECT_FALSE(empty.GetTrace(CRawTraceRequest(), t, y, &err));
    EXPECT_TRUE(err.contains(QLatin1String("no data")));
}

}  // namespace
