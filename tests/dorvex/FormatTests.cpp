// Round trips and damaged input of the library's file formats, and the save semantics.

#include "Fixtures.h"

#include "suite/dorvex/Serial.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

using fixtures::ReadAll;
using fixtures::SameBits;
using fixtures::WriteAll;

// Names the object, sets the save flag and writes it, since SaveToDisk writes nothing while the
// flag is clear. The object keeps the new name afterwards. A failed assertion ends this helper,
// not the test that called it.
template <class T>
void Save(T& obj, const QString& path)
{
    obj.FileName(path);
    obj.SetSaveFlag(1);
    ASSERT_NE(obj.SaveToDisk(), 0) << obj.GetErrorMessage().toStdString();
    // An object destroyed with its flag set writes itself again. Clearing the flag keeps that late
    // write from replacing a file the test has since damaged or wants to compare.
    obj.ClearSaveFlag();
}

class FormatTest : public ::testing::Test {
protected:
    // Each test gets a new folder that is removed with the fixture, so tests can reuse file names
    // and count the files left behind.
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(FormatTest, QuantitationDocumentRoundTripsExactly)
{
    CKVRFile k = fixtures::MakeKVR();
    Save(k, Path("Batch.KVR"));

    CKVRFile back(Path("Batch.KVR"), 0);
    ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
    // The names are made equal first, so that a difference between them cannot decide the
    // comparison that follows.
    back.FileName(k.FileName());
    EXPECT_TRUE(back == k);
    ASSERT_EQ(back.NumBrackets(), 2);
    EXPECT_EQ(back.GetBracketNumInUse(), 1);
    EXPECT_EQ(back.GetHeader().ReadDesc(), QStringLiteral("Demo batch \u00b5g"));

    // The comparison above proves no more than the fields that operator== looks at, so single
    // values are also read back, among them doubles checked bit for bit.
    CTalloFile* t = back.Bracket(0)->GetTalloFile();
    EXPECT_TRUE(SameBits(t->GetTalloInfo().GetDouble(CTalloInfo::kChroXStart), 0.1 + 0.2));
    EXPECT_EQ(t->GetTalloInfo().GetWord(CTalloInfo::kSummaryOptions), 0x20);
    EXPECT_EQ(t->GetTalloInfo().ComponentName(), QStringLiteral("Caffeine"));
    EXPECT_TRUE(t->GetResultColumns().IsHidden(1u << 16));
    CTalloResultsRow* row = t->GetComponent(QStringLiteral("Caffeine"))->GetTalloResultsRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(IsNoValue(row->CalculatedAmount()));
    EXPECT_TRUE(SameBits(row->AcquisitionDate(), 45000.0 + 1.0 / 3.0));
    ASSERT_NE(row->Peak(0), nullptr);
    EXPECT_EQ(row->Peak(0)->Flags() & 0x80000000u, 0x80000000u) << "unknown flag bits are kept";
    // Empty slots must come back empty: the second peak and find candidate 0 were never set, while
    // candidate 1 and qualifier ion 4 were.
    EXPECT_EQ(row->Peak(1), nullptr);
    EXPECT_NE(row->Component(1), nullptr);
    EXPECT_EQ(row->GetFindCandidate(0, 0), nullptr);
    ASSERT_NE(row->GetFindCandidate(0, 1), nullptr);
    EXPECT_TRUE(SameBits(row->GetFindCandidate(0, 1)->m_dMatch, 0.1 + 0.2));
    EXPECT_NE(row->GetQualifierIon(0, 4), nullptr);
    ASSERT_NE(back.Bracket(1)->ProcMethod(), nullptr);
    EXPECT_EQ(back.Bracket(1)->ProcMethod()->NumComponents(), 2);
    // This is the third sample of the second bracket: MakeKVR stored i + 1 + b * 2, with i = 2 and
    // b = 1, which is 5.
    EXPECT_EQ(back.GetSampleListNum(2, 1), 5);
    EXPECT_EQ(back.Bracket(0)->SelectedSample(0), 2);
    // A second save of what was read gives the same bytes.
    Save(back, Path("Again.KVR"));
    EXPECT_EQ(ReadAll(Path("Batch.KVR")), ReadAll(Path("Again.KVR")));
}

TEST_F(FormatTest, AwkwardDoublesKeepEveryBit)
{
    // Each value goes into three places: a component field, a level's amount and a replicate's
    // response. The bits are compared because -0.0 == 0.0 is true, so an ordinary comparison would
    // not notice a lost sign.
    for (double v : fixtures::kAwkward) {
        CComponentIO c = fixtures::MakeComponent(QStringLiteral("X"));
        c.ExpectedRT(v);
        c.GetCalLevel(0)->BaseAmount(v);
        (*c.GetCalLevel(0))[0].AreaResponse(v);
        CProcMethod m;
        m.AddComponent(c);
        Save(m, Path("m.PMD"));
        CProcMethod back(Path("m.PMD"));
        ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
        const CComponentIO* b = back.GetComponent(0);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(SameBits(b->ExpectedRT(), v)) << v;
        EXPECT_TRUE(SameBits(b->GetCalLevel(0)->BaseAmount(), v)) << v;
        EXPECT_TRUE(SameBits((*b->GetCalLevel(0))[0].AreaResponse(), v)) << v;
    }
    // NaN or an infinity is not written (no reader takes it back): the save fails with
    // the field's path and the old file stays.
    CProcMethod good;
    // A good file is saved under the same name first, so that the failing saves have something
    // they could destroy.
    good.AddComponent(fixtures::MakeComponent(QStringLiteral("X")));
    Save(good, Path("nan.PMD"));
    const QByteArray old = ReadAll(Path("nan.PMD"));
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        CComponentIO c;
        c.ExpectedRT(bad);
        CProcMethod m;
        m.AddComponent(c);
        m.FileName(Path("nan.PMD"));
        m.SetSaveFlag(1);
        EXPECT_EQ(m.SaveToDisk(), 0) << bad;
        // Without this, the destructor at the end of the loop body would try the refused save once
        // more.
        m.ClearSaveFlag();
        EXPECT_EQ(m.GetErrorCode(), int(CBaseIO::kErrWrite));
        EXPECT_TRUE(m.GetErrorMessage().contains(QStringLiteral("is not a finite number")))
            << m.GetErrorMessage().toStdString();
        EXPECT_TRUE(m.GetErrorMessage().contains(QStringLiteral("data.components[0]")))
            << m.GetErrorMessage().toStdString();
        EXPECT_EQ(ReadAll(Path("nan.PMD")), old);
    }
}

TEST_F(FormatTest, EveryOtherFileTypeRoundTrips)
{
    // Sequence with its information record.
    CSequence s;
    s.GetOptions().BracketMode(kGroupMode);
    s.Add(fixtures::MakeRow(0, 3, QStringLiteral("Cal 1")));
    s.Add(fixtures::MakeRow(1, 7, QStringLiteral("Cal 2")));
    s.GetSequenceInfo().OptionWord(4, 1);
    // The setter takes the value first and the column index second. The getter below takes the
    // index alone and must return -80, so the sign has to survive as well.
    s.GetSequenceInfo().ColumnWidth(int16_t(-80), 12);
    s.GetSequenceInfo().UserLabel(QStringLiteral("Phone"), 4);
    Save(s, Path("Demo.SLD"));
    CSequence sb(Path("Demo.SLD"), 1, 0);
    ASSERT_EQ(sb.GetErrorCode(), 0) << sb.GetErrorMessage().toStdString();
    EXPECT_TRUE(sb == s);
    EXPECT_EQ(sb.GetSequenceInfo().ColumnWidth(12), -80);

    // Processing method.
    CProcMethod m = fixtures::MakeMethod();
    Save(m, Path("Method.PMD"));
    CProcMethod mb(Path("Method.PMD"));
    ASSERT_EQ(mb.IsError(), 0) << mb.GetErrorMessage().toStdString();
    EXPECT_TRUE(mb == m);
    EXPECT_EQ(mb.GetComponent(1)->ComponentName(), QStringLiteral("IS-d3")) << "method order kept";

    // Result file.
    CRsltFile r(Path("Sample1.RST"), 0);
    EXPECT_TRUE(r.IsNotFound());
    r.HasQuantitation(1);
    r.SetSeqRow(fixtures::MakeRow(1, 0));
    r.Barcode(QStringLiteral("BC-77"));
    r.BarcodeStatus(2);
    r.SetProcMethod(m);
    CRawfileInfo info;
    info.sampleName = QStringLiteral("Sample 1");
    info.runEnd = 0.1 + 0.2;
    r.SetRawfileInfo(info);
    const CPeak p = fixtures::MakePeak(2.0, 500.0);
    r.AddOrReplacePeak(0, &p);  // KeyName "Caffeine"
    CFindCandidate fc;
    fc.m_dArea = 1.0 / 3.0;
    // The candidate is added without a component name and read back below under "Caffeine", the
    // key name of the peak just added, in slot 1. Slot 0 must stay empty.
    r.AddFindCandidate(1, &fc);
    CQualifierIon q(p);
    r.AddQualifierIon(QStringLiteral("IS-d3"), 3, q);
    Save(r, r.FileName());
    CRsltFile rb(Path("Sample1.RST"), 1);
    ASSERT_EQ(rb.IsError(), 0) << rb.GetErrorMessage().toStdString();
    EXPECT_FALSE(rb.IsNotFound());
    EXPECT_TRUE(rb == r);
    ASSERT_NE(rb.GetPeak(QStringLiteral("Caffeine")), nullptr);
    EXPECT_NE(rb.GetFindCandidate(QStringLiteral("Caffeine"), 1), nullptr);
    EXPECT_EQ(rb.GetFindCandidate(QStringLiteral("Caffeine"), 0), nullptr);
    EXPECT_NE(rb.GetQualifierIon(QStringLiteral("IS-d3"), 3), nullptr);
    // IS-d3 was given a qualifier ion but no peak, and storing the ion must not make a peak
    // appear.
    EXPECT_EQ(rb.GetPeak(QStringLiteral("IS-d3")), nullptr);
    EXPECT_TRUE(SameBits(rb.GetRawfileInfo().runEnd, 0.1 + 0.2));
    EXPECT_EQ(rb.GetProcMethod()->UserSettingsFlag(), 1);
    EXPECT_EQ(rb.GetSeqRow()->SampleId(), QStringLiteral("ID-1"));

    // Calibration file.
    CCalibrationFile cal;
    CCalibrationData d(QStringLiteral("Caffeine"));
    CReplicateTable t;
    t.LevelName(QStringLiteral("Cal 2"));
    t.RawFileName(QStringLiteral("C:\\data\\Std2.raw"));
    t.Amount(1.0 / 3.0);
    t.Peak(p);
    t.Excluded(1);
    d.AddReplicate(t);
    cal.AddComponent(d);
    Save(cal, Path("Cal.vrmt"));
    CCalibrationFile cb(Path("Cal.vrmt"), 0);
    ASSERT_EQ(cb.IsError(), 0) << cb.GetErrorMessage().toStdString();
    EXPECT_TRUE(cb == cal);
}

// A result file of version 1 holds its areas in signal x minutes: it is read with them
// in signal x seconds (heights and amounts as they were), and saved again as version 2.
TEST_F(FormatTest, ResultFileOfMinuteAreasIsReadInSeconds)
{
    CRsltFile r(Path("Old.RST"), 0);
    r.SetProcMethod(fixtures::MakeMethod());
    const CPeak p = fixtures::MakePeak(2.0, 500.0);
    r.AddOrReplacePeak(0, &p);
    CFindCandidate fc;
    fc.m_dArea = 4.0;
    r.AddFindCandidate(1, &fc);
    Save(r, r.FileName());
    // The content is decoded and wrapped again under version 1 with its numbers unchanged. Nothing
    // but the version tells the reader that the areas are in minutes.
    QCborMap data;
    int version = 0;
    QString error;
    ASSERT_TRUE(dorvex::io::DecodeFile(ReadAll(Path("Old.RST")), CRsltFile::FormatName(), CRsltFile::kFormatVersion,
                                       data, version, error));
    EXPECT_EQ(version, 2);
    WriteAll(Path("Old.RST"), dorvex::io::EncodeFile(CRsltFile::FormatName(), 1, data));

    CRsltFile old(Path("Old.RST"), 1);
    ASSERT_EQ(old.IsError(), 0) << old.GetErrorMessage().toStdString();
    const CPeak* q = old.GetPeak(QStringLiteral("Caffeine"));
    ASSERT_NE(q, nullptr);
    // 500 signal x minutes are 30000 signal x seconds. The response is an area as well and is
    // scaled alike, and the candidate's area of 4 becomes 240. The height (500 / 7) and the amount
    // have no time in them and stay.
    EXPECT_DOUBLE_EQ(q->Area(), 60.0 * 500.0);
    EXPECT_DOUBLE_EQ(q->Response(), 60.0 * 500.0);
    EXPECT_DOUBLE_EQ(q->Height(), p.Height());
    EXPECT_DOUBLE_EQ(q->Amount(), p.Amount());
    EXPECT_DOUBLE_EQ(old.GetFindCandidate(QStringLiteral("Caffeine"), 1)->m_dArea, 240.0);
    // The converted areas must be saved under version 2. If the file still said version 1, the
    // next reading would multiply them by 60 again.
    Save(old, Path("New.RST"));
    ASSERT_TRUE(dorvex::io::DecodeFile(ReadAll(Path("New.RST")), CRsltFile::FormatName(), CRsltFile::kFormatVersion,
                                       data, version, error));
    EXPECT_EQ(version, 2);
}

namespace {

// One way to spoil a good document: the function takes the good bytes and returns the bad ones,
// and the text must occur in the reader's error message.
struct BadCase {
    const char* name;
    std::function<QByteArray(const QByteArray& good)> damage;
    const char* expectInMessage;
};

QByteArray ReplaceInData(const QByteArray& good, const std::function<void(QCborMap&)>& edit)
{
    QCborValue v = QCborValue::fromCbor(good);
    // A tagged value is not a map, and toMap() on it would give an empty one, so the tag is taken
    // off first. The bytes returned are without it.
    if (v.isTag()) v = v.taggedValue();
    QCborMap top = v.toMap();
    QCborMap data = top.value(QStringLiteral("data")).toMap();
    edit(data);
    // The maps are copies, so the edited data has to be put back into the top map, where it
    // replaces the old entry under the same key.
    top.insert(QStringLiteral("data"), data);
    return QCborValue(top).toCbor();
}

QByteArray ReplaceTop(const QByteArray& good, const char* key, const QCborValue& value)
{
    QCborValue v = QCborValue::fromCbor(good);
    if (v.isTag()) v = v.taggedValue();
    QCborMap top = v.toMap();
    top.insert(QString::fromLatin1(key), value);
    return QCborValue(top).toCbor();
}

// A field of the first row of the first bracket of a KVR / of the first sequence row.
QByteArray EditFirstKvrRow(const QByteArray& good, const std::function<void(QCborMap&)>& edit)
{
    // Each level down to the row is a copy. After the edit they are put back from the inside out:
    // row, rows, tallo, bracket, brackets. Leaving out one step would lose the change, and the
    // good document would be read without an error.
    return ReplaceInData(good, [&](QCborMap& data) {
        QCborArray brackets = data.value(QStringLiteral("brackets")).toArray();
        QCborMap b = brackets.at(0).toMap();
        QCborMap tallo = b.value(QStringLiteral("tallo")).toMap();
        QCborArray rows = tallo.value(QStringLiteral("rows")).toArray();
        QCborMap row = rows.at(0).toMap();
        edit(row);
        rows[0] = row;
        tallo.insert(QStringLiteral("rows"), rows);
        b.insert(QStringLiteral("tallo"), tallo);
        brackets[0] = b;
        data.insert(QStringLiteral("brackets"), brackets);
    });
}

}  // namespace

TEST_F(FormatTest, DamagedDocumentsGiveAClearErrorNamingTheFile)
{
    CKVRFile k = fixtures::MakeKVR();
    Save(k, Path("good.KVR"));
    const QByteArray good = ReadAll(Path("good.KVR"));
    CProcMethod m = fixtures::MakeMethod();
    Save(m, Path("m.PMD"));
    const QByteArray pmd = ReadAll(Path("m.PMD"));

    // The cases go from the outside inwards: first bytes that are no complete document, then a
    // wrong format name or version, then single fields that are missing, of the wrong kind or out
    // of range. For a field the expected text holds its name or path, such as
    // brackets[0].tallo.rows[0].sampleName.
    const BadCase cases[] = {
        {"empty", [](const QByteArray&) { return QByteArray(); }, "empty"},
        {"truncated", [](const QByteArray& g) { return g.left(g.size() / 2); }, "truncated"},
        {"last byte cut", [](const QByteArray& g) { return g.chopped(1); }, "truncated"},
        {"trailing garbage", [](const QByteArray& g) { return g + "xyz"; }, "after its end"},
        {"plain text", [](const QByteArray&) { return QByteArray("Sample list\r\nrow 1, row 2\r\n"); }, "not a"},
        {"json", [](const QByteArray&) { return QByteArray("{\"format\": \"Merovan.KVR\"}"); }, "not a"},
        {"other format", [&pmd](const QByteArray&) { return pmd; }, "Merovan .PMD file, not a Merovan .KVR"},
        {"newer version", [](const QByteArray& g) { return ReplaceTop(g, "version", 99); }, "newer"},
        {"version text", [](const QByteArray& g) { return ReplaceTop(g, "version", QStringLiteral("1")); }, "version"},
        {"no data", [](const QByteArray& g) { return ReplaceTop(g, "data", 5); }, "\"data\""},
        {"missing field", [](const QByteArray& g) {
             return EditFirstKvrRow(g, [](QCborMap& r) { r.remove(QStringLiteral("sampleName")); });
         }, "brackets[0].tallo.rows[0].sampleName\" is missing"},
        {"text instead of number", [](const QByteArray& g) {
             return EditFirstKvrRow(g, [](QCborMap& r) { r.insert(QStringLiteral("sampleType"), QStringLiteral("3")); });
         }, "sampleType\" is not an integer"},
        {"number instead of text", [](const QByteArray& g) {
             return EditFirstKvrRow(g, [](QCborMap& r) { r.insert(QStringLiteral("rawFile"), 12); });
         }, "rawFile\" is not a text"},
        {"integer out of range", [](const QByteArray& g) {
             // 1 shifted left by 40 is 1,099,511,627,776, more than a 32-bit integer holds. The
             // cast is needed because the shift itself would not be defined on a 32-bit int.
             return EditFirstKvrRow(g, [](QCborMap& r) { r.insert(QStringLiteral("rowNumber"), qint64(1) << 40); });
         }, "out of range"},
        {"rows not a list", [](const QByteArray& g) {
             return ReplaceInData(g, [](QCborMap& d) { d.insert(QStringLiteral("brackets"), QStringLiteral("none")); });
         }, "\"brackets\" is not a list"},
        {"bracket in use past the end", [](const QByteArray& g) {
             // The document has two brackets, so 7 names none. The library's own writer stores -1
             // in that case, as ABracketNumberPastTheEndIsSavedAsNone shows, so the reader can
             // treat such a number as damage.
             return ReplaceInData(g, [](QCborMap& d) { d.insert(QStringLiteral("bracketInUse"), 7); });
         }, "bracketInUse"},
        {"short word record", [](const QByteArray& g) {
             // The damage is in the second bracket, after a first one that is whole. The check for
             // zero brackets below therefore also shows that brackets already read are dropped.
             return ReplaceInData(g, [](QCborMap& d) {
                 QCborArray brackets = d.value(QStringLiteral("brackets")).toArray();
                 QCborMap b = brackets.at(1).toMap();
                 QCborMap tallo = b.value(QStringLiteral("tallo")).toMap();
                 QCborMap info = tallo.value(QStringLiteral("info")).toMap();
                 info.insert(QStringLiteral("words"), QCborArray{1, 2, 3});
                 tallo.insert(QStringLiteral("info"), info);
                 b.insert(QStringLiteral("tallo"), tallo);
                 brackets[1] = b;
                 d.insert(QStringLiteral("brackets"), brackets);
             });
         }, "words"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("bad.KVR"));
        WriteAll(path, c.damage(good));
        CKVRFile bad(path, 0);
        EXPECT_NE(bad.IsError(), 0);
        EXPECT_NE(bad.GetErrorCode(), 0);
        EXPECT_EQ(bad.NumBrackets(), 0) << "nothing half-read is kept";
        const QString msg = bad.GetErrorMessage();
        // The message shows the path with native separators, so the expected path is converted
        // before the search.
        EXPECT_TRUE(msg.contains(QDir::toNativeSeparators(path))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromLatin1(c.expectInMessage))) << msg.toStdString();
    }
}

namespace {

// Each of our file types: a small good file written, and the reader of a path.
struct FileReader {
    const char* ext;
    std::function<void(const QString&)> write;
    std::function<std::unique_ptr<CBaseIO>(const QString&)> read;
};

// The readers come back as CBaseIO, which is enough for the tests to ask for errors in the same
// way for all five types. The written files must also hold at least one floating-point number,
// since NumbersThatAreNotFiniteAreRefusedByEveryReader replaces one.
std::vector<FileReader> FileReaders()
{
    return {
        {"KVR", [](const QString& p) { CKVRFile k = fixtures::MakeKVR(); Save(k, p); },
         [](const QString& p) { return std::make_unique<CKVRFile>(p, 0); }},
        {"SLD", [](const QString& p) { CSequence s; s.Add(fixtures::MakeRow(0, 0)); Save(s, p); },
         [](const QString& p) { return std::make_unique<CSequence>(p, 1, 0); }},
        {"RST", [](const QString& p) {
             CRsltFile r(p, 0);
             r.SetProcMethod(fixtures::MakeMethod());
             r.AddOrReplacePeak(QStringLiteral("Caffeine"), fixtures::MakePeak(2.5, 1000.0));
             Save(r, p);
         },
         [](const QString& p) { return std::make_unique<CRsltFile>(p, 1); }},
        {"PMD", [](const QString& p) { CProcMethod m = fixtures::MakeMethod(); Save(m, p); },
         [](const QString& p) { return std::make_unique<CProcMethod>(p); }},
        {"vrmt", [](const QString& p) {
             CCalibrationData d(QStringLiteral("A"));
             CReplicateTable t;
             t.LevelName(QStringLiteral("Cal 1"));
             t.Amount(2.5);
             t.Peak(fixtures::MakePeak(2.5, 1000.0));
             d.AddReplicate(t);
             CCalibrationFile c;
             c.AddComponent(d);
             Save(c, p);
         },
         [](const QString& p) { return std::make_unique<CCalibrationFile>(p, 0); }},
    };
}

}  // namespace

TEST_F(FormatTest, EveryReaderRefusesDamagedAndMissingFiles)
{
    // One damaged file of each type: a truncated copy of a good one, and a missing file.
    for (const FileReader& r : FileReaders()) {
        const char* const name = r.ext;
        SCOPED_TRACE(name);
        const QString path = Path(QStringLiteral("file.") + QString::fromLatin1(name));
        r.write(path);
        // The whole file is read first, so that an error further down can be put down to the cut.
        ASSERT_EQ(r.read(path)->IsError(), 0);
        const QByteArray good = ReadAll(path);
        // The cuts leave one byte, a third of the file, and all but the last byte. For 900 bytes
        // that is 1, 300 and 899; the last is the hardest to notice, as almost everything can be
        // decoded.
        for (qsizetype cut : {qsizetype(1), good.size() / 3, good.size() - 1}) {
            WriteAll(path, good.left(cut));
            auto obj = r.read(path);
            EXPECT_NE(obj->IsError(), 0) << cut;
            EXPECT_TRUE(obj->GetErrorMessage().contains(QDir::toNativeSeparators(path)));
        }
        auto missing = r.read(Path(QStringLiteral("absent.") + QString::fromLatin1(name)));
        EXPECT_NE(missing->IsError(), 0);
        // A missing file counts as an error too, and IsNotFound sets it apart, so that a caller
        // can start a new file under that name.
        EXPECT_TRUE(missing->IsNotFound());
        EXPECT_TRUE(missing->GetErrorMessage().contains(QStringLiteral("not found")));
    }
}

TEST_F(FormatTest, WriteOnDestroyAndReadNeverRewrites)
{
    const QString path = Path("Doc.KVR");
    {
        auto k = std::make_unique<CKVRFile>(fixtures::MakeKVR());
        k->FileName(path);
        k->SetSaveFlag(1);
    }  // destroyed with the flag set: written
    ASSERT_TRUE(QFile::exists(path));
    const QByteArray written = ReadAll(path);
    {
        CKVRFile read(path, 0);
        ASSERT_EQ(read.IsError(), 0);
        EXPECT_EQ(read.GetSaveFlag(), 0) << "reading does not set the save flag";
        // The object now differs from its file but its flag is clear, so its destruction must
        // leave the file alone.
        read.GetHeader().WriteDesc(QStringLiteral("changed in memory"));
    }
    EXPECT_EQ(ReadAll(path), written) << "an object only read is never rewritten";

    // SaveToDisk writes only while the flag is set; setting it clears the second flag.
    CKVRFile k = fixtures::MakeKVR();
    k.FileName(Path("Other.KVR"));
    // A value other than 0 is stored so that the reset by SetSaveFlag can be seen. The save that
    // follows returns 0 and creates no file, because the save flag itself is still clear.
    k.SetSecondFlag(7);
    EXPECT_EQ(k.SaveToDisk(), 0);
    EXPECT_FALSE(QFile::exists(Path("Other.KVR")));
    k.SetSaveFlag(1);
    EXPECT_EQ(k.GetSecondFlag(), 0);
    EXPECT_NE(k.SaveToDisk(), 0);
    EXPECT_TRUE(QFile::exists(Path("Other.KVR")));
    k.ClearSaveFlag();

    // A method written by deleting it.
    auto* m = new CProcMethod(fixtures::MakeMethod());
    m->FileName(Path("Export.PMD"));
    m->SetSaveFlag(1);
    delete m;
    CProcMethod back(Path("Export.PMD"));
    EXPECT_EQ(back.IsError(), 0);
    EXPECT_EQ(back.NumComponents(), 2);
}

TEST_F(FormatTest, FailedSaveKeepsTheOldFileWhole)
{
    const QString path = Path("Keep.KVR");
    CKVRFile k = fixtures::MakeKVR();
    Save(k, path);
    const QByteArray old = ReadAll(path);

    k.GetHeader().WriteDesc(QStringLiteral("new text"));
    k.SetSaveFlag(1);
    // The write breaks off after half as many bytes as the old file has. Had the save written
    // straight over the old file, that file would now be cut in two.
    dorvex::io::SimulateWriteFailureForTests(old.size() / 2);
    EXPECT_EQ(k.SaveToDisk(), 0);
    EXPECT_EQ(k.GetErrorCode(), int(CBaseIO::kErrWrite));
    EXPECT_TRUE(k.GetErrorMessage().contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";
    CKVRFile still(path, 0);
    EXPECT_EQ(still.IsError(), 0);
    // The file must still hold the first description, not the "new text" that the object has in
    // memory.
    EXPECT_EQ(still.GetHeader().ReadDesc(), QStringLiteral("Demo batch \u00b5g"));
    // The object still holds the unsaved text. With the flag left set, its destructor would write
    // that text to the file after all.
    k.ClearSaveFlag();

    // A folder that does not exist: nothing written, error kept.
    CSequence s;
    s.FileName(Path("no/such/folder/x.SLD"));
    s.SetSaveFlag(1);
    EXPECT_EQ(s.SaveToDisk(), 0);
    EXPECT_NE(s.GetErrorCode(), 0);
    s.ClearSaveFlag();

    // No name.
    CCalibrationFile c;
    // Without a file name there is nowhere to write. The save fails with an error code of its own,
    // apart from the one for a write that went wrong.
    c.SetSaveFlag(1);
    EXPECT_EQ(c.SaveToDisk(), 0);
    EXPECT_EQ(c.GetErrorCode(), int(CBaseIO::kErrNoName));
    c.ClearSaveFlag();
}

TEST_F(FormatTest, ANewCalibrationFileIsWrittenOverItsNotFoundState)
{
    const QString path = Path("New.vrmt");
    // Opening a path that does not exist leaves the object in error, which must not keep it from
    // being filled and saved. A successful save then clears both the error and the not-found mark.
    CCalibrationFile c(path, 0);
    EXPECT_NE(c.IsError(), 0);
    EXPECT_TRUE(c.IsNotFound());
    // Two components named "A" are added, the first without and the second with a replicate table.
    // One component with one table must remain, so the later one takes the place of the earlier.
    c.AddComponent(CCalibrationData(QStringLiteral("A")));
    CCalibrationData b(QStringLiteral("A"));
    b.AddReplicate(CReplicateTable());
    c.AddComponent(b);
    EXPECT_EQ(c.NumComponents(), 1) << "AddComponent replaces by name";
    EXPECT_EQ(c.GetComponent(QStringLiteral("A"))->NumReplicateTables(), 1);
    c.SetSaveFlag(1);
    EXPECT_NE(c.SaveToDisk(), 0);
    EXPECT_EQ(c.IsError(), 0);
    EXPECT_FALSE(c.IsNotFound());
    c.ClearSaveFlag();
    CCalibrationFile back(path, 0);
    EXPECT_EQ(back.IsError(), 0);
    EXPECT_TRUE(back == c);
}

TEST_F(FormatTest, ReportSequenceKeepsItsLayoutRecord)
{
    // The list mixes positive and negative widths and fills columns 0 to 12, so a lost sign or a
    // shifted column shows when the values are compared below.
    const int16_t widths[13] = {135, 100, 80, 90, 100, 113, 40, 60, 50, -75, -75, -80, -80};
    const char* labels[5] = {"Study", "Client", "Laboratory", "Company", "Phone"};
    const QString path = Path("TempSequence.sld");
    {
        auto* s = new CSequence();
        s->FileName(path);
        s->GetSequenceInfo().FirstOptionWord(4);
        for (int i = 0; i < 13; ++i)
            s->GetSequenceInfo().ColumnWidth(widths[i], i);
        for (int i = 0; i < 5; ++i)
            s->GetSequenceInfo().UserLabel(QString::fromLatin1(labels[i]), i);
        EXPECT_EQ(s->IsError(), 0);
        s->SetSaveFlag(1);
        delete s;  // an empty sequence is still written with its layout
    }
    CSequence back(path, 1, 0);
    ASSERT_EQ(back.GetErrorCode(), 0) << back.GetErrorMessage().toStdString();
    EXPECT_EQ(back.Rows(), 0);
    EXPECT_EQ(back.GetSequenceInfo().FirstOptionWord(), 4);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(back.GetSequenceInfo().ColumnWidth(i), widths[i]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.GetSequenceInfo().UserLabel(i), QString::fromLatin1(labels[i]));
    // Index 13 and label 5 lie one past the values set above. They read as 0 and as an empty text.
    EXPECT_EQ(back.GetSequenceInfo().ColumnWidth(13), 0);
    EXPECT_EQ(back.GetSequenceInfo().UserLabel(5), QString());
}

TEST_F(FormatTest, ABracketNumberPastTheEndIsSavedAsNone)
{
    CKVRFile k = fixtures::MakeKVR();
    // The document has brackets 0 and 1. A 7 written as it stands would make a file that the
    // reader refuses, so the save turns it into -1.
    k.SetBracketNumInUse(7);
    Save(k, Path("x.KVR"));
    CKVRFile back(Path("x.KVR"), 0);
    ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
    EXPECT_EQ(back.GetBracketNumInUse(), -1);
}

namespace {

// Replaces the first floating-point number in the tree (depth first, maps in key
// order) by `with`: a field's value, or with inList an element of a list of numbers.
// The path of the replaced value goes into *path; false when there is none.
bool ReplaceFirstDouble(QCborValue& v, double with, bool inList, const QString& here, QString* path)
{
    if (v.isMap()) {
        QCborMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            // The child is a copy, and so is the map it came from. When a replacement is made,
            // each level stores its child and then assigns its own copy to v, which carries the
            // change up to the root.
            QCborValue child = it.value();
            const QString key = here.isEmpty() ? it.key().toString() : here + "." + it.key().toString();
            // In a list pass, numbers that are direct field values are skipped. With "rt": 2.5 and
            // "range": [1.5, 2.5], the first pass replaces rt and reports "rt", while the list
            // pass replaces the 1.5 and reports "range[0]".
            if (!inList && child.isDouble()) {
                it.value() = with;
                *path = key;
                v = m;
                return true;
            }
            if (ReplaceFirstDouble(child, with, inList, key, path)) {
                it.value() = child;
                v = m;
                return true;
            }
        }
        return false;
    }
    if (v.isArray()) {
        QCborArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCborValue child = a.at(i);
            const QString at = QStringLiteral("%1[%2]").arg(here).arg(i);
            if (inList && child.isDouble()) {
                a[i] = with;
                *path = at;
                v = a;
                return true;
            }
            // Maps and lists inside a list are searched in both passes, so a field of a record in
            // a list can be found as well, with a path such as rows[0].x.
            if (ReplaceFirstDouble(child, with, inList, at, path)) {
                a[i] = child;
                v = a;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// NaN and the infinities in a number field, or in a list of numbers, of any of our
// files: the file is refused with the field's path and the file's name.
TEST_F(FormatTest, NumbersThatAreNotFiniteAreRefusedByEveryReader)
{
    const double kNotFinite[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (const FileReader& r : FileReaders()) {
        const QString path = Path(QStringLiteral("file.") + QLatin1String(r.ext));
        r.write(path);
        ASSERT_EQ(r.read(path)->IsError(), 0) << r.ext;
        const QByteArray good = ReadAll(path);
        int replaced = 0;
        for (bool inList : {false, true})
            for (double bad : kNotFinite) {
                // The good bytes are decoded again for each value, so a file under test has one
                // bad number and the error can only be about that one.
                QCborValue top = QCborValue::fromCbor(good);
                if (top.isTag())
                    top = top.taggedValue();
                QCborValue data = top.toMap().value(QStringLiteral("data"));
                QString field;
                // Not every file type has numbers in a list. Such a pass is left out and not
                // counted.
                if (!ReplaceFirstDouble(data, bad, inList, QString(), &field))
                    continue;
                ++replaced;
                QCborMap m = top.toMap();
                m.insert(QStringLiteral("data"), data);
                WriteAll(path, QCborValue(m).toCbor());
                const auto obj = r.read(path);
                const QString msg = obj->GetErrorMessage();
                EXPECT_NE(obj->IsError(), 0) << r.ext << " " << field.toStdString() << " = " << bad;
                EXPECT_TRUE(msg.contains(QDir::toNativeSeparators(path))) << msg.toStdString();
                // Some numbers are read as part of a small record, such as a pair or an ion-ratio
                // test, and are then refused under the name of that record. Which text appears
                // depends on where the first number was found.
                EXPECT_TRUE(msg.contains(QStringLiteral("is not a pair of finite numbers")) ||
                            msg.contains(QStringLiteral("is not a finite number")) ||
                            msg.contains(QStringLiteral("is not a mass / intensity pair")) ||
                            msg.contains(QStringLiteral("is not an ion-ratio test")))
                    << r.ext << " " << field.toStdString() << ": " << msg.toStdString();
            }
        // Three replacements mean that one of the two passes found a number for all three bad
        // values; a file with both kinds reaches six. Without this check a file with no numbers
        // would pass untested.
        EXPECT_GE(replaced, 3) << r.ext << " holds no number field";
    }
}

// A quantitation document is written piece by piece, straight into its file: the bytes
// are those of the whole map encoded at once (read back, encoded again: the same), a
// number our readers refuse fails the save with its path and leaves the old file, and
// a write cut short leaves no temporary file behind.
TEST_F(FormatTest, DocumentWrittenPieceByPieceIsTheWholeEncoding)
{
    const QString path = Path("Streamed.KVR");
    CKVRFile k = fixtures::MakeKVR();
    Save(k, path);
    const QByteArray bytes = ReadAll(path);
    QCborStreamReader reader(bytes);
    const QCborValue parsed = QCborValue::fromCbor(reader);
    ASSERT_EQ(reader.lastError(), QCborError::NoError);
    // Parsing the file into one value and encoding that in one go, with the same number options as
    // the writer, must give back the same bytes. A wrong length or order in a piece written
    // separately would show here.
    EXPECT_EQ(parsed.toCbor(dorvex::io::CompactNumbers()), bytes);
    CKVRFile back(path, 0);
    ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
    back.ClearSaveFlag();
    EXPECT_TRUE(back == k);

    CTalloFile* file = k.Bracket(0)->GetTalloFile();
    ASSERT_GT(file->NumComponents(), 0);
    // The settings are changed inside the document that has just been saved, so the failing save
    // aims at a file that already exists and whose bytes are known.
    file->GetComponentAt(0)->MethodSettings().ExpectedRT(std::nan(""));
    k.SetSaveFlag(1);
    EXPECT_EQ(k.SaveToDisk(), 0);
    k.ClearSaveFlag();
    EXPECT_EQ(k.GetErrorCode(), int(CBaseIO::kErrWrite));
    EXPECT_TRUE(k.GetErrorMessage().contains(QStringLiteral("data.brackets[0].tallo.components[0]")))
        << k.GetErrorMessage().toStdString();
    EXPECT_EQ(ReadAll(path), bytes);
    // Hidden files are listed too, as a temporary file may be one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
}

// A refused number beside a bracket's results (its method, its components' settings) is
// named by its place, and of several the first in the file's order is the one named,
// though the brackets' fields are put together ahead of their writing.
TEST_F(FormatTest, TheFirstRefusedNumberInFileOrderIsNamedWhereverItLies)
{
    enum Where { kMethod, kComponent, kResults };
    struct Case {
        std::vector<std::pair<int, Where>> nans;  // bracket, place
        const char* named;
    };
    // Within a bracket the order in the file is tallo, method, components, and bracket 0 comes
    // before bracket 1. The second case puts its bracket 1 number in first and still expects
    // bracket 0 to be named, and the third expects tallo before the method.
    const Case cases[] = {
        {{{1, kComponent}}, "data.brackets[1].components[0]"},
        {{{1, kComponent}, {0, kMethod}}, "data.brackets[0].method"},
        {{{1, kMethod}, {1, kResults}}, "data.brackets[1].tallo.components[0]"},
        {{{1, kMethod}, {1, kComponent}}, "data.brackets[1].method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const QString path = Path("Refused.KVR");
        CKVRFile k = fixtures::MakeKVR();
        k.FileName(path);
        for (const auto& [b, where] : c.nans) {
            CBracket* br = k.Bracket(b);
            if (where == kMethod)
                br->ProcMethod()->GetComponent(0)->ExpectedRT(std::nan(""));
            else if (where == kComponent)
                br->GetComponent(QStringLiteral("Caffeine"))->ExpectedRT(std::nan(""));
            else
                br->GetTalloFile()->GetComponentAt(0)->MethodSettings().ExpectedRT(std::nan(""));
        }
        k.SetSaveFlag(1);
        EXPECT_EQ(k.SaveToDisk(), 0);
        // The flag has to be cleared before the object goes out of scope, or its destructor would
        // try the refused save again.
        k.ClearSaveFlag();
        EXPECT_TRUE(k.GetErrorMessage().contains(QString::fromLatin1(c.named))) << k.GetErrorMessage().toStdString();
        // No file of this name existed before, so a refused save must not leave one, not even a
        // partly written one.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// The settings records a component's rows share are stored once, in the component's
// table, and rows that shared one share it again once read; an index that names no record
// is refused. (The files before the table, a record in each row, are read:
// ResultRowFormatTest.EveryVersionIsReadToTheLastBit.)
TEST_F(FormatTest, SharedSettingsRecordsAreStoredOnceAndReadBackShared)
{
    CComponentIO m;
    m.ComponentName(QStringLiteral("A"));
    m.ExpectedRT(2.0);
    CTalloComponent comp(m);
    for (int r = 0; r < 4; ++r)
        ASSERT_NE(comp.CreatePeak(nullptr, kSampleUnknown, r), nullptr);
    CComponentIO user(m);
    user.ExpectedRT(2.5);
    // Rows 0 to 2 hold the same record through one shared pointer, while row 3 gets one of its own
    // with another retention time. The table must therefore have two entries, not four.
    const auto shared = std::make_shared<CComponentIO>(user);
    for (int r = 0; r < 3; ++r)
        comp.GetTalloResultsRow(r)->ShareComponent(shared, kPeakTypeUser);
    user.ExpectedRT(3.0);
    comp.GetTalloResultsRow(3)->Component(&user, kPeakTypeUser);

    const QCborMap stored = comp.ToCbor();
    EXPECT_EQ(stored.value(QStringLiteral("settings")).toArray().size(), 2) << "each record once";
    auto userRecord = [](const CTalloComponent& c, int r) {
        return std::as_const(*const_cast<CTalloComponent&>(c).GetTalloResultsRow(r)).SharedComponent(kPeakTypeUser);
    };
    {
        dorvex::io::CborIn in(stored);
        CTalloComponent back;
        ASSERT_TRUE(back.FromCbor(in)) << in.error().toStdString();
        EXPECT_TRUE(back == comp);
        // Addresses are compared here, because separate copies with equal values would pass the ==
        // above. Rows 0 and 2 must hold the same object, and row 3 a different one.
        EXPECT_EQ(userRecord(back, 0), userRecord(back, 2));
        EXPECT_NE(userRecord(back, 0), userRecord(back, 3));
        EXPECT_EQ(userRecord(back, 3)->ExpectedRT(), 3.0);
    }

    // Each row's settings entries (its field 1) edited; the table kept or dropped.
    auto edited = [&](const std::function<QCborValue(const QCborValue&, const QCborArray&)>& entry, bool keepTable) {
        const QCborArray table = stored.value(QStringLiteral("settings")).toArray();
        QCborArray lists = stored.value(QStringLiteral("results")).toArray();
        for (qsizetype t = 0; t < lists.size(); ++t) {
            QCborMap list = lists.at(t).toMap();
            QCborArray rows = list.value(QStringLiteral("rows")).toArray();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                QCborArray row = rows.at(i).toArray();
                QCborArray comps = row.at(1).toArray();
                comps[kPeakTypeUser] = entry(comps.at(kPeakTypeUser), table);
                row[1] = comps;
                rows[i] = row;
            }
            list.insert(QStringLiteral("rows"), rows);
            lists[t] = list;
        }
        QCborMap out = stored;
        out.insert(QStringLiteral("results"), lists);
        if (!keepTable)
            out.remove(QStringLiteral("settings"));
        return out;
    };
    struct Case {
        const char* name;
        qint64 index;
        bool keepTable;
    };
    // The table has two records, so 0 and 1 are valid and 2 is the first index past the end. Index
    // 0 would be valid too, which is why the last case removes the table: an index with no table
    // behind it must be refused as well.
    for (const Case& c : {Case{"past the table", 2, true}, Case{"negative", -1, true}, Case{"no table", 0, false}}) {
        const QCborMap bad = edited([&](const QCborValue&, const QCborArray&) { return QCborValue(c.index); }, c.keepTable);
        dorvex::io::CborIn in(bad);
        CTalloComponent back;
        EXPECT_FALSE(back.FromCbor(in)) << c.name;
        EXPECT_TRUE(in.error().contains(QStringLiteral("names no settings record"))) << c.name << ": "
                                                                                      << in.error().toStdString();
    }
}
