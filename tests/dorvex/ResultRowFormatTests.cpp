// The result rows of a quantitation document as its files store them: by position since
// version 3 (a peak equal to another once, numbers in their shortest exact form), named
// fields before. Every version is read to the last bit; a damaged row is refused with the
// path of the field.

#include "Fixtures.h"

#include "suite/dorvex/Serial.h"

#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using fixtures::ReadAll;
using fixtures::SameBits;
using fixtures::WriteAll;

// The document of the fixtures, with the peaks a reviewed batch has: after an open the
// user peak is the method peak; a manual peak that differs from it only in the sign of a
// zero; numbers that need every bit of a double, and a few that fit a half.
CKVRFile ReviewedDocument()
{
    CKVRFile k = fixtures::MakeKVR();
    CTalloComponent* c = k.Bracket(0)->GetTalloFile()->GetComponentAt(0);
    CTalloResultsRow* row = c->GetTalloResultsRow(0);
    row->Peak(row->Peak(kPeakTypeMethod), kPeakTypeUser);
    CPeak manual = *row->Peak(kPeakTypeMethod);
    manual.m_dForward = -0.0;
    row->Peak(&manual, kPeakTypeManual);
    row->PeakType(kPeakTypeUser);
    CTalloResultsRow* other = c->GetTalloResultsRow(1);
    CPeak awkward = fixtures::MakePeak(4.0, 1.0);
    const double* v = fixtures::kAwkward;
    awkward.m_dArea = v[0];
    awkward.m_dResponse = v[1];
    awkward.m_dISTDArea = v[2];
    awkward.m_dISTDHeight = v[3];
    awkward.m_dWidth = v[4];
    awkward.m_dTailing = v[5];
    awkward.m_dResolution = v[6];
    awkward.m_dNoise = 65504.0;  // the largest half
    awkward.m_dMatch = 5.960464477539063e-08;  // the smallest half
    other->Peak(&awkward, kPeakTypeMethod);
    other->CalculatedAmount(-0.0);
    other->Response(v[3]);
    other->RetentionTime(v[0]);
    other->AcquisitionDate(v[6]);
    // Two rows of the second bracket share user settings of their own: the table holds
    // them once.
    CTalloComponent* second = k.Bracket(1)->GetTalloFile()->GetComponentAt(0);
    CComponentIO user = second->MethodSettings();
    user.ExpectedRT(9.5);
    const auto shared = std::make_shared<CComponentIO>(user);
    for (int r = 0; r < 2; ++r)
        second->GetTalloResultsRow(r)->ShareComponent(shared, kPeakTypeUser);
    return k;
}

// Visits every result row of a document's file tree with the row object it stores.
void ForEachStoredRow(QCborMap& data, const CKVRFile& doc,
                      const std::function<void(QCborValue& stored, const CTalloResultsRow& row, QCborMap& component)>& f)
{
    QCborArray brackets = data.value(QStringLiteral("brackets")).toArray();
    for (qsizetype b = 0; b < brackets.size(); ++b) {
        QCborMap bracket = brackets.at(b).toMap();
        QCborMap tallo = bracket.value(QStringLiteral("tallo")).toMap();
        QCborArray comps = tallo.value(QStringLiteral("components")).toArray();
        for (qsizetype c = 0; c < comps.size(); ++c) {
            QCborMap comp = comps.at(c).toMap();
            CTalloComponent* held = doc.Bracket(int(b))->GetTalloFile()->GetComponentAt(int(c));
            QCborArray lists = comp.value(QStringLiteral("results")).toArray();
            for (qsizetype t = 0; t < lists.size(); ++t) {
                QCborMap list = lists.at(t).toMap();
                QCborArray rows = list.value(QStringLiteral("rows")).toArray();
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    QCborValue stored = rows.at(i);
                    f(stored, *(*held)[int(t)][int(i)], comp);
                    rows[i] = stored;
                }
                list.insert(QStringLiteral("rows"), rows);
                lists[t] = list;
            }
            comp.insert(QStringLiteral("results"), lists);
            comps[c] = comp;
        }
        tallo.insert(QStringLiteral("components"), comps);
        bracket.insert(QStringLiteral("tallo"), tallo);
        brackets[b] = bracket;
    }
    data.insert(QStringLiteral("brackets"), brackets);
}

QCborValue SlotsOf(int n, const std::function<QCborValue(int)>& at)
{
    QCborArray a;
    for (int i = 0; i < n; ++i)
        a.append(at(i));
    return a;
}

// A row as the files before version 3 stored it: a map of named fields. Its settings
// entries are those of the stored row (the component's table is the same in both).
QCborMap NamedFieldsRow(const CTalloResultsRow& r, const QCborValue& settingsEntries)
{
    QCborMap m;
    m.insert(QStringLiteral("peakType"), r.PeakType());
    m.insert(QStringLiteral("components"), settingsEntries);
    m.insert(QStringLiteral("peaks"), SlotsOf(kNumPeakTypes, [&](int t) {
                 return r.Peak(t) ? QCborValue(r.Peak(t)->ToCbor()) : QCborValue(nullptr);
             }));
    m.insert(QStringLiteral("candidates"), SlotsOf(kNumPeakTypes, [&](int t) {
                 return SlotsOf(kNumFindCandidates, [&](int i) {
                     const CFindCandidate* c = r.GetFindCandidate(t, i);
                     return c ? QCborValue(c->ToCbor()) : QCborValue(nullptr);
                 });
             }));
    m.insert(QStringLiteral("ions"), SlotsOf(kNumPeakTypes, [&](int t) {
                 return SlotsOf(kNumQualifierIons, [&](int i) {
                     const CQualifierIon* q = r.GetQualifierIon(t, i);
                     return q ? QCborValue(q->ToCbor()) : QCborValue(nullptr);
                 });
             }));
    m.insert(QStringLiteral("resultsType"), r.ResultsType());
    m.insert(QStringLiteral("expectedRT"), r.ExpectedRT());
    m.insert(QStringLiteral("specifiedAmount"), r.SpecifiedAmount());
    m.insert(QStringLiteral("calculatedAmount"), r.CalculatedAmount());
    m.insert(QStringLiteral("amountPctDiff"), r.AmountPercentDiff());
    m.insert(QStringLiteral("expectedResponse"), r.ExpectedResponse());
    m.insert(QStringLiteral("responseRatio"), r.ResponseRatio());
    m.insert(QStringLiteral("istdResponse"), r.ISTDResponse());
    m.insert(QStringLiteral("response"), r.Response());
    m.insert(QStringLiteral("responsePctDiff"), r.ResponsePercentDiff());
    m.insert(QStringLiteral("percentRSD"), r.PercentRSD());
    m.insert(QStringLiteral("retentionTime"), r.RetentionTime());
    m.insert(QStringLiteral("response2"), r.Response2());
    m.insert(QStringLiteral("response3"), r.Response3());
    m.insert(QStringLiteral("peakStatus"), r.PeakStatus());
    m.insert(QStringLiteral("excluded"), r.Excluded());
    m.insert(QStringLiteral("level"), r.LevelName());
    m.insert(QStringLiteral("rawFile"), r.RawfileName());
    m.insert(QStringLiteral("sampleName"), r.SampleName());
    m.insert(QStringLiteral("sampleId"), r.SampleID());
    m.insert(QStringLiteral("units"), r.Units());
    m.insert(QStringLiteral("sampleRow"), r.SampleRowIndex());
    m.insert(QStringLiteral("acquisitionDate"), r.AcquisitionDate());
    return m;
}

QCborMap DataOf(const QByteArray& file)
{
    QCborValue v = QCborValue::fromCbor(file);
    if (v.isTag())
        v = v.taggedValue();
    return v.toMap().value(QStringLiteral("data")).toMap();
}

QByteArray FileOf(const QCborMap& data, int version)
{
    return dorvex::io::EncodeFile(CKVRFile::FormatName(), version, data);
}

// The document as version 1 (each row holds its settings records), 2 (a table of them,
// rows by named fields) or 3 (as written today) stored it.
QByteArray AsVersion(const QByteArray& current, const CKVRFile& doc, int version)
{
    if (version >= CKVRFile::kFormatVersion)
        return current;
    QCborMap data = DataOf(current);
    ForEachStoredRow(data, doc, [&](QCborValue& stored, const CTalloResultsRow& row, QCborMap& comp) {
        QCborArray entries = stored.toArray().at(1).toArray();
        if (version == 1)
            for (qsizetype t = 0; t < entries.size(); ++t) {
                if (entries.at(t).isInteger())
                    entries[t] = comp.value(QStringLiteral("settings")).toArray().at(entries.at(t).toInteger());
            }
        stored = NamedFieldsRow(row, entries);
    });
    if (version == 1)
        ForEachStoredRow(data, doc, [](QCborValue&, const CTalloResultsRow&, QCborMap& comp) {
            comp.remove(QStringLiteral("settings"));
        });
    return FileOf(data, version);
}

class ResultRowFormatTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }

    QByteArray Saved(CKVRFile& k)
    {
        const QString path = Path(QStringLiteral("saved.KVR"));
        k.FileName(path);
        k.SetSaveFlag(1);
        EXPECT_NE(k.SaveToDisk(), 0) << k.GetErrorMessage().toStdString();
        k.ClearSaveFlag();
        return ReadAll(path);
    }
};

}  // namespace

TEST_F(ResultRowFormatTest, EveryVersionIsReadToTheLastBit)
{
    CKVRFile doc = ReviewedDocument();
    const QByteArray current = Saved(doc);
    qint64 sizeOfVersion2 = 0;
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const QString path = Path(QStringLiteral("v%1.KVR").arg(version));
        const QByteArray bytes = AsVersion(current, doc, version);
        WriteAll(path, bytes);
        if (version == 2)
            sizeOfVersion2 = bytes.size();
        CKVRFile back(path, 0);
        ASSERT_EQ(back.IsError(), 0) << back.GetErrorMessage().toStdString();
        back.FileName(doc.FileName());
        if (version == 1) {
            // Each row held its own copy of a shared record: equal rows, not equal files.
            for (int b = 0; b < doc.NumBrackets(); ++b)
                for (int c = 0; c < doc.Bracket(b)->GetTalloFile()->NumComponents(); ++c)
                    EXPECT_TRUE(*back.Bracket(b)->GetTalloFile()->GetComponentAt(c)
                                == *doc.Bracket(b)->GetTalloFile()->GetComponentAt(c));
        } else {
            EXPECT_TRUE(back == doc);
        }
        CTalloComponent* c = back.Bracket(0)->GetTalloFile()->GetComponentAt(0);
        const CTalloResultsRow* row = c->GetTalloResultsRow(0);
        ASSERT_NE(row->Peak(kPeakTypeUser), nullptr);
        EXPECT_TRUE(row->Peak(kPeakTypeUser)->SameBits(*row->Peak(kPeakTypeMethod)));
        ASSERT_NE(row->Peak(kPeakTypeManual), nullptr);
        EXPECT_TRUE(std::signbit(row->Peak(kPeakTypeManual)->m_dForward)) << "-0.0 is not stored as the method peak";
        EXPECT_FALSE(std::signbit(row->Peak(kPeakTypeMethod)->m_dForward));
        const CTalloResultsRow* other = c->GetTalloResultsRow(1);
        const CPeak* awkward = other->Peak(kPeakTypeMethod);
        ASSERT_NE(awkward, nullptr);
        const double* v = fixtures::kAwkward;
        for (const auto& [got, want] : std::initializer_list<std::pair<double, double>>{
                 {awkward->m_dArea, v[0]}, {awkward->m_dResponse, v[1]}, {awkward->m_dISTDArea, v[2]},
                 {awkward->m_dISTDHeight, v[3]}, {awkward->m_dWidth, v[4]}, {awkward->m_dTailing, v[5]},
                 {awkward->m_dResolution, v[6]}, {awkward->m_dNoise, 65504.0},
                 {awkward->m_dMatch, 5.960464477539063e-08}, {other->CalculatedAmount(), -0.0},
                 {other->Response(), v[3]}, {other->RetentionTime(), v[0]}, {other->AcquisitionDate(), v[6]}})
            EXPECT_TRUE(SameBits(got, want)) << got << " read for " << want;
        const CTalloComponent* second = back.Bracket(1)->GetTalloFile()->GetComponentAt(0);
        EXPECT_EQ(second->GetComponent(kPeakTypeUser, 1)->ExpectedRT(), 9.5);
        if (version == 1)
            continue;  // each row held its own copy: they are no longer one record
        EXPECT_EQ(second->GetComponent(kPeakTypeUser, 0), second->GetComponent(kPeakTypeUser, 1)) << "shared again";
        // The next save writes the current version, the same bytes.
        back.FileName(path);
        back.SetSaveFlag(1);
        ASSERT_NE(back.SaveToDisk(), 0);
        back.ClearSaveFlag();
        EXPECT_EQ(ReadAll(path), current);
    }
    EXPECT_LT(current.size(), sizeOfVersion2) << "the rows by position take less room";
}

// The stored form itself: a row a list, the user peak that is the method peak a
// reference to it, a peak that differs from it only in a zero's sign stored whole, a row
// without find candidates or qualifier ions a null for each.
TEST_F(ResultRowFormatTest, AnEqualPeakIsStoredAsAReference)
{
    CKVRFile doc = ReviewedDocument();
    const QCborMap data = DataOf(Saved(doc));
    int rows = 0;
    QCborMap copy = data;
    ForEachStoredRow(copy, doc, [&](QCborValue& stored, const CTalloResultsRow& row, QCborMap&) {
        ASSERT_TRUE(stored.isArray());
        const QCborArray a = stored.toArray();
        ASSERT_EQ(a.size(), CTalloResultsRow::kArrayFields);
        const QCborArray peaks = a.at(2).toArray();
        for (int t = 0; t < kNumPeakTypes; ++t) {
            if (!row.Peak(t))
                EXPECT_TRUE(peaks.at(t).isNull());
            else if (t == kPeakTypeUser)
                EXPECT_EQ(peaks.at(t), QCborValue(kPeakTypeMethod));
            else
                EXPECT_TRUE(peaks.at(t).isArray()) << t;
        }
        EXPECT_EQ(a.at(3).isNull(), row.GetFindCandidate(0, 1) == nullptr);
        EXPECT_EQ(a.at(4).isNull(), row.GetQualifierIon(0, 4) == nullptr);
        ++rows;
    });
    EXPECT_EQ(rows, 4);
}

// A damaged row of the current version: refused with the path of the field and the file's
// name; nothing of the document is kept.
TEST_F(ResultRowFormatTest, ADamagedRowIsRefusedNamingItsField)
{
    CKVRFile doc = ReviewedDocument();
    const QByteArray good = Saved(doc);
    // The first row of the first bracket's first component (its standard, row 0).
    QString rowPath;
    {
        const QCborArray lists = DataOf(good)
                                     .value(QStringLiteral("brackets")).toArray().at(0).toMap()
                                     .value(QStringLiteral("tallo")).toMap()
                                     .value(QStringLiteral("components")).toArray().at(0).toMap()
                                     .value(QStringLiteral("results")).toArray();
        for (qsizetype t = 0; t < lists.size() && rowPath.isEmpty(); ++t)
            if (!lists.at(t).toMap().value(QStringLiteral("rows")).toArray().isEmpty())
                rowPath = QStringLiteral("brackets[0].tallo.components[0].results[%1].rows[0]").arg(t);
    }
    ASSERT_FALSE(rowPath.isEmpty());
    struct Case {
        const char* name;
        std::function<void(QCborArray&)> edit;
        const char* field;  // after the row's path
        const char* says;
    };
    auto setIn = [](QCborArray& row, qsizetype field, qsizetype k, const QCborValue& v) {
        QCborArray a = row.at(field).toArray();
        a[k] = v;
        row[field] = a;
    };
    const Case cases[] = {
        {"a field short", [](QCborArray& r) { r.removeLast(); }, "", "must hold 28 entries"},
        {"a field too many", [](QCborArray& r) { r.append(1); }, "", "must hold 28 entries"},
        {"text for a number", [](QCborArray& r) { r[6] = QStringLiteral("2.5"); }, "[6]", "is not a number"},
        {"number for a text", [](QCborArray& r) { r[23] = 1.5; }, "[23]", "is not a text"},
        {"integer out of range", [](QCborArray& r) { r[26] = qint64(1) << 40; }, "[26]", "is out of range"},
        {"a short peak", [](QCborArray& r) {
             QCborArray peaks = r.at(2).toArray();
             QCborArray p = peaks.at(0).toArray();
             p.removeLast();
             peaks[0] = p;
             r[2] = peaks;
         }, "[2][0]", "must hold 37 entries"},
        {"a peak's text field a number", [](QCborArray& r) {
             QCborArray peaks = r.at(2).toArray();
             QCborArray p = peaks.at(0).toArray();
             p[36] = 1;
             peaks[0] = p;
             r[2] = peaks;
         }, "[2][0][36]", "is not a text"},
        {"a peak flag out of range", [](QCborArray& r) {
             QCborArray peaks = r.at(2).toArray();
             QCborArray p = peaks.at(0).toArray();
             p[9] = -1;
             peaks[0] = p;
             r[2] = peaks;
         }, "[2][0][9]", "is out of range"},
        {"a reference to its own type", [&](QCborArray& r) { setIn(r, 2, 1, 1); }, "[2][1]", "names no peak"},
        {"a reference to a higher type", [&](QCborArray& r) { setIn(r, 2, 0, 2); }, "[2][0]", "names no peak"},
        {"a reference to no peak", [&](QCborArray& r) {
             setIn(r, 2, 0, QCborValue(nullptr));
             setIn(r, 2, 1, 0);
         }, "[2][1]", "names no peak"},
        {"peaks not three", [](QCborArray& r) { r[2] = QCborArray(); }, "[2]", "must hold 3 entries"},
        {"a settings index past the table", [&](QCborArray& r) { setIn(r, 1, 1, 5); }, "[1][1]",
         "names no settings record"},
        {"a settings record in the row", [&](QCborArray& r) { setIn(r, 1, 1, QCborMap()); }, "[1][1]",
         "names no settings record"},
        {"another reference", [&](QCborArray& r) { setIn(r, 1, 0, QStringLiteral("user")); }, "[1][0]",
         "names no settings record"},
        {"candidates not a list", [](QCborArray& r) { r[3] = 7; }, "[3]", "is not a list"},
        {"candidates of two types", [](QCborArray& r) {
             QCborArray a = r.at(3).toArray();
             a.removeLast();
             r[3] = a;
         }, "[3]", "must hold 3 entries"},
        {"a candidate not a record", [](QCborArray& r) {
             QCborArray a = r.at(3).toArray();
             QCborArray s = a.at(0).toArray();
             s[1] = 3;
             a[0] = s;
             r[3] = a;
         }, "[3][0][1]", "is not a record"},
        {"ions of one type short", [](QCborArray& r) {
             QCborArray a = r.at(4).toArray();
             QCborArray s = a.at(0).toArray();
             s.removeLast();
             a[0] = s;
             r[4] = a;
         }, "[4][0]", "must hold 5 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCborMap data = DataOf(good);
        bool edited = false;
        ForEachStoredRow(data, doc, [&](QCborValue& stored, const CTalloResultsRow& row, QCborMap&) {
            if (edited || row.SampleRowIndex() != 0)
                return;
            QCborArray a = stored.toArray();
            c.edit(a);
            stored = a;
            edited = true;
        });
        ASSERT_TRUE(edited);
        const QString path = Path(QStringLiteral("bad.KVR"));
        WriteAll(path, FileOf(data, CKVRFile::kFormatVersion));
        CKVRFile bad(path, 0);
        EXPECT_NE(bad.IsError(), 0);
        EXPECT_EQ(bad.NumBrackets(), 0) << "nothing half-read is kept";
        const QString msg = bad.GetErrorMessage();
        const QString field = QStringLiteral("field \"%1%2\" %3").arg(rowPath, QLatin1String(c.field), QLatin1String(c.says));
        EXPECT_TRUE(msg.contains(field)) << msg.toStdString() << "\nwanted: " << field.toStdString();
        EXPECT_TRUE(msg.contains(QDir::toNativeSeparators(path))) << msg.toStdString();
    }
}

// The digest a save hands over before its file replaces the old one (what the audit trail
// records of the file) is that of the file's bytes, whether it is written in one piece or
// in many.
TEST_F(ResultRowFormatTest, TheSavesDigestIsThatOfTheFileWritten)
{
    struct Case {
        const char* name;
        int rows;  // result rows added to the first component
    };
    for (const Case& c : {Case{"small", 0}, Case{"several megabytes", 12000}}) {
        SCOPED_TRACE(c.name);
        CKVRFile doc = ReviewedDocument();
        CTalloComponent* comp = doc.Bracket(0)->GetTalloFile()->GetComponentAt(0);
        for (int r = 0; r < c.rows; ++r) {
            CPeak p = fixtures::MakePeak(1.0 + r * 1e-4, 1000.0 + r / 3.0);
            comp->CreatePeak(&p, kSampleUnknown, 100 + r);
        }
        const QString path = Path(QStringLiteral("digest.KVR"));
        doc.FileName(path);
        doc.SetSaveFlag(1);
        QByteArray digest;
        ASSERT_NE(doc.SaveToDisk([&](const QByteArray& sha256) {
            digest = sha256;
            return true;
        }),
                  0);
        doc.ClearSaveFlag();
        const QByteArray bytes = ReadAll(path);
        if (c.rows > 0) {
            EXPECT_GT(bytes.size(), 2 << 20) << "written in several pieces";
        }
        EXPECT_EQ(digest.toHex(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
}
