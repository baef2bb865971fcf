// A compound's transitions tied together by the batch tool: a light transition names its
// heavy sibling as internal standard (istd) and retention-time reference (rt_reference),
// so that it is looked for where the heavy one was found; bad ties are refused with their
// place; the method and the result files carry the ties and the view width; the tie
// script derives the ties from the transitions' names.

#include "suite/dorvex/Dorvex.h"
#include "tests/makebatch/SrmRunFixture.h"
#include "tools/makebatch/MakeBatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using makebatchtest::Write;

// An SRM run of a compound's two transitions, both eluting at 5.0 minutes where the list
// expects them at 4.0: the heavy one's wide window (150 s) holds its peak, the light
// one's narrow window (30 s) does not, unless it moves with the heavy one's apex.
class Ties : public makebatchtest::SrmRunFixture {
protected:
    void SetUp() override
    {
        WriteRun({{300.0, 200.0, {5.0, 4.0e4, 0.05, 0.0}},    // heavy
                  {294.0, 195.0, {5.0, 2.0e4, 0.05, 0.0}}});  // light
    }

    // The results CSV's line of a component: found, rt (or "0" and an empty time).
    std::pair<QString, double> Found(const QString& component) const
    {
        for (const QString& line : Results()) {
            const QStringList f = line.split(u',');
            if (f.size() > 3 && f[1] == component)
                return {f[2], f[3].toDouble()};
        }
        return {QString(), 0.0};
    }
};

const char* const kHeader = "name,kind,istd,rt_reference,detector,trace,mz,product,tolerance,unit,rt,window,amount,view_width\n";
const char* const kHeavy = "cmp.cmp_1.Heavy,ISTD,,,MS,SRM,300,200,10,MMU,4.0,150,1,\n";
const char* const kLight = "cmp.cmp_1.Light,Target,cmp.cmp_1.Heavy,cmp.cmp_1.Heavy,MS,SRM,294,195,10,MMU,4.0,30,,\n";

struct BadTie {
    const char* name;
    const char* components;  // after the header
    const char* where;       // "line:column" of components.csv
    const char* what;
};

class TiesRefused : public Ties, public ::testing::WithParamInterface<BadTie> {};

TEST_P(TiesRefused, WithTheirPlaceAndNothingIsWritten)
{
    const BadTie& c = GetParam();
    const makebatch::Result r = Make(QString::fromLatin1(kHeader) + QString::fromLatin1(c.components));
    EXPECT_FALSE(r.ok);
    const QString where = QDir::toNativeSeparators(dir.filePath("components.csv")) + u':' + QString::fromLatin1(c.where) + u':';
    EXPECT_TRUE(r.error.startsWith(where)) << r.error.toStdString() << "\nexpected start: " << where.toStdString();
    EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.what))) << r.error.toStdString();
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiesRefused,
    ::testing::Values(
        BadTie{"UnknownReference", "A,Target,,Gone,MS,SRM,294,195,,,4.0,30,,\n", "2:4",
               "rt_reference \"Gone\" is not a component of this list"},
        BadTie{"OwnReference", "A,Target,,a,MS,SRM,294,195,,,4.0,30,,\n", "2:4",
               "\"a\" cannot be its own retention-time reference"},
        BadTie{"ReferenceAdjustedInTurn",
               "A,Target,,B,MS,SRM,294,195,,,4.0,30,,\nB,Target,,C,MS,SRM,300,200,,,4.0,30,,\n"
               "C,Target,,,MS,SRM,310,210,,,4.0,30,,\n",
               "2:4", "rt_reference \"B\" adjusts its own expected time by \"C\""},
        BadTie{"Circle",
               "A,Target,,B,MS,SRM,294,195,,,4.0,30,,\nB,Target,,C,MS,SRM,300,200,,,4.0,30,,\n"
               "C,Target,,a,MS,SRM,310,210,,,4.0,30,,\n",
               "2:4", "the retention-time references A -> B -> C -> A go round in a circle"},
        BadTie{"ReferenceExpectedAtZero",
               "A,Target,,B,MS,SRM,294,195,,,4.0,30,,\nB,Target,,,MS,SRM,300,200,,,0,30,,\n", "2:4",
               "rt_reference \"B\" is expected at 0 minutes"},
        // A heavy transition left of kind Target is no internal standard.
        BadTie{"IstdOfKindTarget",
               "cmp.cmp_1.Heavy,Target,,,MS,SRM,300,200,,,4.0,150,,\n"
               "cmp.cmp_1.Light,Target,cmp.cmp_1.Heavy,,MS,SRM,294,195,,,4.0,30,,\n",
               "3:3", "\"cmp.cmp_1.Heavy\" is not an internal standard of this list: its kind is Target"},
        BadTie{"UnknownIstd", "A,Target,Gone,,MS,SRM,294,195,,,4.0,30,,\n", "2:3",
               "\"Gone\" is not an internal standard of this list: no component has that name"},
        BadTie{"ViewWidthBelowThePagesLeast", "A,Target,,,MS,SRM,294,195,,,4.0,30,,0.05\n", "2:14",
               "view_width must lie between 0.1 and 999"},
        BadTie{"ViewWidthNotANumber", "A,Target,,,MS,SRM,294,195,,,4.0,30,,wide\n", "2:14",
               "view_width \"wide\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// The light transition is found where its heavy sibling was, whichever of the two the
// list names first; untied it is not found in its own window.
TEST_F(Ties, LightIsFoundWhereItsHeavySiblingWas)
{
    struct Case {
        const char* name;
        QString components;
        bool lightFound;
    };
    const QString untied = QString::fromLatin1(kLight).replace(QStringLiteral("cmp.cmp_1.Heavy,cmp.cmp_1.Heavy"),
                                                               QStringLiteral("cmp.cmp_1.Heavy,"));
    const Case cases[] = {
        {"heavy first", QString::fromLatin1(kHeader) + kHeavy + kLight, true},
        {"light first", QString::fromLatin1(kHeader) + kLight + kHeavy, true},
        {"internal standard only", QString::fromLatin1(kHeader) + kHeavy + untied, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const makebatch::Result r = Make(c.components);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(Found("cmp.cmp_1.Heavy").first, QStringLiteral("1"));
        EXPECT_NEAR(Found("cmp.cmp_1.Heavy").second, 5.0, 0.01);
        EXPECT_EQ(Found("cmp.cmp_1.Light").first, c.lightFound ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.lightFound) {
            EXPECT_NEAR(Found("cmp.cmp_1.Light").second, 5.0, 0.01);
        }
        QDir(dir.filePath("out")).removeRecursively();
    }
}

// The method and each sample's result file carry the ties under the names as the list
// spells them (in whatever case a tie names them), and the view width: the column's, else
// the method's, else the window's; a method given with --method lends neither of its own
// ties.
TEST_F(Ties, MethodAndResultFilesCarryTheTiesAndTheViewWidth)
{
    CProcMethod lender;
    CComponentIO lent;
    lent.ComponentName(QStringLiteral("cmp.cmp_1.light"));
    lent.AdjustUsingRTReference(1);
    lent.RTReference(QStringLiteral("Elsewhere"));
    lent.UseAsRTReference(1);
    lent.RTViewWidth(0.9);
    lender.AddComponent(lent);
    lender.FileName(dir.filePath("lender.PMD"));
    lender.SetSaveFlag(1);
    ASSERT_TRUE(lender.SaveToDisk());
    lender.ClearSaveFlag();

    const QString light = QString::fromLatin1(kLight).replace(QStringLiteral("cmp.cmp_1.Heavy,cmp.cmp_1.Heavy"),
                                                              QStringLiteral("CMP.cmp_1.heavy,cmp.CMP_1.Heavy"));
    const QString other = QStringLiteral("Other,Target,,,MS,SRM,310,210,10,MMU,4.0,30,,0.7\n");
    const makebatch::Result r = Make(QString::fromLatin1(kHeader) + kHeavy + light + other, dir.filePath("lender.PMD"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // "Other" has no internal standard beside a target that has one.
    ASSERT_FALSE(r.notices.filter(QStringLiteral("1 target without an internal standard (\"Other\")")).isEmpty())
        << r.notices.join(u'\n').toStdString();

    CProcMethod pmd(dir.filePath("out/Batch.PMD"));
    ASSERT_FALSE(pmd.IsError());
    pmd.ClearSaveFlag();
    CRsltFile rst(dir.filePath("out/run.RST"), 1);
    ASSERT_FALSE(rst.IsError());
    for (const CProcMethod* m : {static_cast<const CProcMethod*>(&pmd), static_cast<const CProcMethod*>(rst.GetProcMethod())}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetOptions().CalibrationMode(), kInternalStandardCalibration);
        const CComponentIO* h = m->GetComponent(QStringLiteral("cmp.cmp_1.Heavy"));
        const CComponentIO* l = m->GetComponent(QStringLiteral("cmp.cmp_1.Light"));
        const CComponentIO* o = m->GetComponent(QStringLiteral("Other"));
        ASSERT_TRUE(h && l && o);
        EXPECT_EQ(h->ComponentType(), kComponentISTD);
        EXPECT_EQ(h->UseAsRTReference(), 1);
        EXPECT_EQ(h->AdjustUsingRTReference(), 0);
        EXPECT_EQ(l->ISTDReference(), QStringLiteral("cmp.cmp_1.Heavy"));
        EXPECT_EQ(l->AdjustUsingRTReference(), 1);
        EXPECT_EQ(l->RTReference(), QStringLiteral("cmp.cmp_1.Heavy"));
        EXPECT_EQ(l->UseAsRTReference(), 0);
        EXPECT_EQ(o->AdjustUsingRTReference(), 0);
        EXPECT_TRUE(o->RTReference().isEmpty());
        // The column, else the method's, else the window in minutes.
        EXPECT_DOUBLE_EQ(h->RTViewWidth(), 2.5);
        EXPECT_DOUBLE_EQ(l->RTViewWidth(), 0.9);
        EXPECT_DOUBLE_EQ(o->RTViewWidth(), 0.7);
    }

    // Written out as CSV and made again, the ties and widths come back.
    CSequence sequence(dir.filePath("out/Batch.SLD"), 1, 0);
    ASSERT_FALSE(sequence.IsError());
    sequence.ClearSaveFlag();
    QString error;
    ASSERT_TRUE(makebatch::ExportCsv(pmd, sequence, dir.filePath("s2.csv"), dir.filePath("c2.csv"), &error))
        << error.toStdString();
    ASSERT_TRUE(makebatch::MakeBatch(makebatchtest::RequestFor(dir.filePath("s2.csv"), dir.filePath("c2.csv"),
                                                               dir.filePath("again")))
                    .ok);
    CProcMethod remade(dir.filePath("again/Batch.PMD"));
    ASSERT_FALSE(remade.IsError());
    remade.ClearSaveFlag();
    for (const char* name : {"cmp.cmp_1.Heavy", "cmp.cmp_1.Light", "Other"}) {
        SCOPED_TRACE(name);
        const CComponentIO* a = pmd.GetComponent(QString::fromLatin1(name));
        const CComponentIO* b = remade.GetComponent(QString::fromLatin1(name));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->ISTDReference(), a->ISTDReference());
        EXPECT_EQ(b->AdjustUsingRTReference(), a->AdjustUsingRTReference());
        EXPECT_EQ(b->RTReference(), a->RTReference());
        EXPECT_EQ(b->UseAsRTReference(), a->UseAsRTReference());
        EXPECT_DOUBLE_EQ(b->RTViewWidth(), a->RTViewWidth());
    }
}

// The tie script: a light transition with a heavy sibling names it twice, the heavy one
// becomes an internal standard (its own amount kept); lines without a sibling, comments
// and quoted fields pass as they were; the missing columns are added.
TEST(TieScript, TiesLightTransitionsToTheirHeavySiblings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("in.csv"),
          "name,kind,detector,rt,window,amount,note\n"
          "a.a_1.Heavy,Target,MS,1.0,60,,\n"
          "# a comment\n"
          "a.a_1.Light,Target,MS,1.0,60,,\"with, comma\"\n"
          "a.a_2.Light,Target,MS,1.5,60,,\n"
          "b.b_1.Heavy,Target,MS,2.0,60,5,\"say \"\"hi\"\"\"\n"
          "b.b_1.Light,Target,MS,2.0,60,,\n"
          "c.c_1.Heavy,Target,MS,3.0,60,,\n");
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(MV_SOURCE_DIR "/tools/makebatch/tie-siblings.sh"), dir.filePath("in.csv")});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(script.readAllStandardOutput()).toStdString(),
              "name,kind,detector,rt,window,amount,note,istd,rt_reference\n"
              "a.a_1.Heavy,ISTD,MS,1.0,60,1,,,\n"
              "# a comment\n"
              "a.a_1.Light,Target,MS,1.0,60,,\"with, comma\",a.a_1.Heavy,a.a_1.Heavy\n"
              "a.a_2.Light,Target,MS,1.5,60,,,,\n"
              "b.b_1.Heavy,ISTD,MS,2.0,60,5,\"say \"\"hi\"\"\",,\n"
              "b.b_1.Light,Target,MS,2.0,60,,,b.b_1.Heavy,b.b_1.Heavy\n"
              "c.c_1.Heavy,Target,MS,3.0,60,,,,\n");
}

}  // namespace
