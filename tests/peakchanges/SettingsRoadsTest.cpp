// One detection or integration setting reaches the engine the same way whichever road
// sets it, on the shared real SRM batch (two runs, 324 transitions): a column of the
// batch tool's components CSV, a processing method the program saved and the batch tool
// was given with --method, and the settings applied to all samples in the program. Every
// component of both samples is compared, figure by figure as the results CSV writes them.
#include "BatchFixture.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <map>

#include "suite/dorvex/Options.h"
#include "suite/dorvex/PeakHeight.h"
#include "suite/dorvex/PestraEvents.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"
#include "tests/support/PolicyFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/SrmBatch.h"

namespace {

using Findings = std::map<QString, QString>;  // "sample,component" -> the rest of its line

QString Num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

Findings ReadFindings(const QString& path)
{
    Findings out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u',');
        out[fields[0] + u',' + fields[1]] = fields.mid(2).join(u',');
    }
    return out;
}

// The shared components CSV with columns added (or, where it has them, replaced): the
// same value in every row.
QString ComponentsWith(const QString& folder, const QString& name, const std::vector<std::pair<QString, QString>>& columns)
{
    QFile in(testsupport::SrmDataFolder() + QStringLiteral("/components.csv"));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QStringList header = lines[0].split(u',');
    std::vector<std::pair<int, QString>> set;
    for (const auto& [column, value] : columns) {
        int at = int(header.indexOf(column));
        if (at < 0) {
            at = int(header.size());
            header << column;
        }
        set.emplace_back(at, value);
    }
    lines[0] = header.join(u',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split(u',');
        while (fields.size() < header.size())
            fields << QString();
        for (const auto& [at, value] : set)
            fields[at] = value;
        lines[i] = fields.join(u',');
    }
    const QString path = QDir(folder).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write((lines.join(u'\n') + u'\n').toUtf8());
    return path;
}

struct Made {
    bool ok = false;
    QString error;
    Findings findings;
};

Made MakeBatch(const QString& components, const QString& out, const QString& method = QString())
{
    makebatch::Request request;
    request.samplesCsv = testsupport::SrmDataFolder() + QStringLiteral("/samples.csv");
    request.componentsCsv = components;
    request.outFolder = out;
    request.methodPmd = method;
    request.resultsCsv = out + QStringLiteral("-findings.csv");
    const makebatch::Result r = makebatch::MakeBatch(request);
    Made m{r.ok, r.error, {}};
    if (r.ok)
        m.findings = ReadFindings(request.resultsCsv);
    return m;
}

// How many findings differ, with the first few shown.
int Differences(const Findings& expected, const Findings& actual, QString* shown)
{
    int n = 0;
    for (const auto& [key, line] : expected) {
        const auto it = actual.find(key);
        const QString got = it == actual.end() ? QStringLiteral("(none)") : it->second;
        if (got == line)
            continue;
        if (++n <= 5)
            *shown += QStringLiteral("\n  %1: %2 | %3").arg(key, line, got);
    }
    if (actual.size() != expected.size())
        *shown += QStringLiteral("\n  %1 findings against %2").arg(actual.size()).arg(expected.size());
    return n + int(actual.size() != expected.size());
}

struct RoadCase {
    const char* name;
    std::vector<std::pair<QString, QString>> columns;  // the batch tool's columns
    std::function<void(CComponentIO&)> set;              // the same in the program
    std::function<void(COptions&)> options = {};         // the bracket's, on the advanced page
};
void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class SettingsRoadsTest : public BatchTest, public ::testing::WithParamInterface<RoadCase> {
protected:
    void SetUp() override
    {
        m_sequence = testsupport::SrmBatchSequence();
        if (m_sequence.isEmpty())
            GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
        BatchTest::SetUp();
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, m_sequence, prompts));
        ASSERT_TRUE(m_dir.isValid());
    }
    // Every component's settings changed and applied to all samples, as the
    // identification sheet's Apply To All does.
    void ApplyToAllSamples(const std::function<void(CComponentIO&)>& set,
                           const std::function<void(COptions&)>& options = {})
    {
        Bracket(0)->GetTalloInfo().SetResultsType(kResultsAll);
        if (options)
            options(*doc->GetOptions());
        CTalloFile* file = Bracket(0);
        QStringList names;
        POSITION pos = file->GetStartComponentPos();
        while (CTalloComponent* c = file->GetNextComponent(pos))
            names << c->MethodSettings().ComponentName();
        doc->SetCurrentSampleIndex(0);
        for (const QString& name : names) {
            doc->m_strCurrentComponent = name;
            ASSERT_NE(doc->SelectComponentByName(name, true), nullptr);
            CComponentIO settings = *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), 0);
            set(settings);
            doc->ApplyComponentSettings(&settings);
        }
    }
    // Every component's settings changed for one sample and that sample detected again,
    // as the identification sheet's Apply does.
    void ApplyToOneSample(int row, const std::function<void(CComponentIO&)>& set)
    {
        CTalloFile* file = Bracket(0);
        QStringList names;
        POSITION pos = file->GetStartComponentPos();
        while (CTalloComponent* c = file->GetNextComponent(pos))
            names << c->MethodSettings().ComponentName();
        doc->SetCurrentSampleIndex(row);
        for (const QString& name : names) {
            doc->m_strCurrentComponent = name;
            ASSERT_NE(doc->SelectComponentByName(name, true), nullptr);
            doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
            CComponentIO* user = doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, row);
            ASSERT_NE(user, nullptr);
            set(*user);
            doc->RedetectCurrentComponent(1);
        }
    }
    // The document's findings, as the batch tool writes them.
    Findings DocumentFindings()
    {
        Findings out;
        CTalloFile* file = Bracket(0);
        POSITION pos = file->GetStartComponentPos();
        while (CTalloComponent* c = file->GetNextComponent(pos))
            for (int r = 0; r < file->NumSeqRows(); ++r) {
                CTalloResultsRow* row = c->GetTalloResultsRow(r);
                const CPeak* peak = row ? row->Peak() : nullptr;
                const bool found = peak && peak->IsValid() && row->PeakStatus() != kPeakNotFound
                                   && row->PeakStatus() != kPeakBelowThreshold;
                const QString key = file->SeqRow(r)->SampleName() + u',' + c->MethodSettings().ComponentName();
                out[key] = found ? QStringList{QStringLiteral("1"), Num(peak->ApexRT()), Num(peak->LeftRT()),
                                               Num(peak->RightRT()), Num(peak->Area()),
                                               Num(dorvex::ResponseHeight(*peak)), Num(peak->SignalToNoise())}
                                       .join(u',')
                                 : QStringLiteral("0,,,,,,");
            }
        return out;
    }

    // The setting by the batch tool's columns, applied to all samples in the program and
    // by the method the program then saves: the same findings.
    void CheckRoads(const RoadCase& c)
    {
        const QString dir = m_dir.path();
        const Made byDefault = MakeBatch(testsupport::SrmDataFolder() + QStringLiteral("/components.csv"), dir + QStringLiteral("/default"));
        ASSERT_TRUE(byDefault.ok);
        // A setting without a column of the batch tool (a detector's own) goes the two other
        // roads only.
        Made byColumns;
        QString shown;
        if (!c.columns.empty()) {
            byColumns = MakeBatch(ComponentsWith(dir, QStringLiteral("columns.csv"), c.columns), dir + QStringLiteral("/columns"));
            ASSERT_TRUE(byColumns.ok) << byColumns.error.toStdString();
            ASSERT_GT(Differences(byDefault.findings, byColumns.findings, &shown), 0) << "the setting changes nothing";
        }

        // In the program, applied to all samples.
        ApplyToAllSamples(c.set, c.options);
        const Findings applied = DocumentFindings();
        for (const auto& [key, line] : applied)
            EXPECT_FALSE(line.contains(QLatin1String("nan")) || line.contains(QLatin1String("inf"))) << key.toStdString() << ": " << line.toStdString();
        shown.clear();
        if (c.columns.empty())
            ASSERT_GT(Differences(byDefault.findings, applied, &shown), 0) << "the setting changes nothing";
        else
            EXPECT_EQ(Differences(byColumns.findings, applied, &shown), 0) << "applied to all:" << shown.toStdString();

        // The method the program saves, given to the batch tool for the plain list (whose
        // algorithm column is emptied so that the method's counts).
        const QString pmd = dir + QStringLiteral("/saved.PMD");
        std::unique_ptr<CProcMethod> method(doc->BuildProcessingMethod(pmd));
        ASSERT_NE(method, nullptr);
        method->SetSaveFlag(1);
        ASSERT_TRUE(method->SaveToDisk()) << method->GetErrorMessage().toStdString();
        const QString plain = ComponentsWith(dir, QStringLiteral("plain.csv"), {{QStringLiteral("algorithm"), QString()}});
        const Made byMethod = MakeBatch(plain, dir + QStringLiteral("/method"), pmd);
        ASSERT_TRUE(byMethod.ok) << byMethod.error.toStdString();
        shown.clear();
        EXPECT_EQ(Differences(applied, byMethod.findings, &shown), 0) << "by the method:" << shown.toStdString();
    }

    QString m_sequence;
    QTemporaryDir m_dir;
};

// The detectors' own settings have no column: the program and the method it saves.
class DetectorSettingsRoadsTest : public SettingsRoadsTest {};

TEST_P(DetectorSettingsRoadsTest, TheProgramAndTheMethodItSavesGiveTheSamePeaks)
{
    CheckRoads(GetParam());
}

TEST_P(SettingsRoadsTest, EveryRoadToASettingGivesTheSamePeaks)
{
    CheckRoads(GetParam());
}

// The settings applied to one sample change that sample's findings alone.
TEST_P(SettingsRoadsTest, SettingsAppliedToOneSampleGiveThatSampleTheColumnsPeaks)
{
    const RoadCase& c = GetParam();
    const QString dir = m_dir.path();
    const Made byColumns = MakeBatch(ComponentsWith(dir, QStringLiteral("columns.csv"), c.columns), dir + QStringLiteral("/columns"));
    ASSERT_TRUE(byColumns.ok) << byColumns.error.toStdString();
    const Made byDefault = MakeBatch(testsupport::SrmDataFolder() + QStringLiteral("/components.csv"), dir + QStringLiteral("/default"));
    ASSERT_TRUE(byDefault.ok);
    const QString second = Bracket(0)->SeqRow(1)->SampleName() + u',';
    Findings expected = byColumns.findings;
    for (auto& [key, line] : expected)
        if (key.startsWith(second))
            line = byDefault.findings.at(key);
    ApplyToOneSample(0, c.set);
    QString shown;
    EXPECT_EQ(Differences(expected, DocumentFindings(), &shown), 0) << shown.toStdString();
}

// Settings applied to all samples are the ones the program opens again: from the result
// files it saved next to the raw files (the sequence opened again) and from the saved
// document, with the same findings.
TEST_F(SettingsRoadsTest, SettingsAppliedToAllAreTheOnesOpenedAgain)
{
    const QString dir = m_dir.path();
    const Made own = MakeBatch(testsupport::SrmDataFolder() + QStringLiteral("/components.csv"), dir + QStringLiteral("/own"));
    ASSERT_TRUE(own.ok) << own.error.toStdString();
    const QString sequence = dir + QStringLiteral("/own/Batch.SLD");
    ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, sequence, prompts));
    ApplyToAllSamples([](CComponentIO& s) {
        s.SmoothingPoints(5);
        s.SorvaneSNThreshold(6.25);
        s.SorvaneExpectedWidth(20.125);
        s.SorvaneValley(1);
        s.peak_det_index(kPeakDetNearestRT);
        s.MinPeakHeightSN(4.5);
        s.AreaThreshold(1234.5);
        s.HeightThreshold(99.25);
    });
    const Findings applied = DocumentFindings();
    QString shown;
    ASSERT_GT(Differences(own.findings, applied, &shown), 0);
    shown.clear();
    // The settings of every result row as they are now.
    const auto settingsNow = [&] {
        std::map<QString, CComponentIO> out;
        CTalloFile* file = Bracket(0);
        POSITION pos = file->GetStartComponentPos();
        while (CTalloComponent* c = file->GetNextComponent(pos))
            for (int r = 0; r < file->NumSeqRows(); ++r)
                if (const CComponentIO* inEffect = CMerovanDoc::GetSettingsInEffect(c, r))
                    out[QStringLiteral("%1,%2").arg(r).arg(c->MethodSettings().ComponentName())] = *inEffect;
        return out;
    };
    const std::map<QString, CComponentIO> set = settingsNow();
    ASSERT_EQ(set.size(), own.findings.size());
    const auto sameSettings = [&](const char* road) {
        const std::map<QString, CComponentIO> now = settingsNow();
        int differing = 0;
        for (const auto& [key, io] : set) {
            const auto it = now.find(key);
            if (it == now.end() || !(it->second == io)) {
                if (++differing <= 3)
                    ADD_FAILURE() << road << ": the settings of " << key.toStdString() << " differ";
            }
        }
        EXPECT_EQ(differing, 0) << road;
    };

    // The method the program exports for the current sample, read back.
    const QString pmd = dir + QStringLiteral("/Applied.PMD");
    {
        std::unique_ptr<CProcMethod> method(doc->BuildProcessingMethod(pmd));
        ASSERT_NE(method, nullptr);
        method->SetSaveFlag(1);
        ASSERT_TRUE(method->SaveToDisk()) << method->GetErrorMessage().toStdString();
        method->ClearSaveFlag();
    }
    const CProcMethod saved(pmd);
    ASSERT_EQ(saved.IsError(), 0);
    ASSERT_EQ(saved.NumComponents(), Bracket(0)->NumComponents());
    int differing = 0;
    for (int i = 0; i < saved.NumComponents(); ++i) {
        const CComponentIO* c = saved.GetComponent(i);
        const auto it = set.find(QStringLiteral("0,") + c->ComponentName());
        differing += it == set.end() || !(it->second == *c);
    }
    EXPECT_EQ(differing, 0) << "components of the saved method differ from the settings applied";

    // Save All Result Files writes the result file of each sample next to its raw file,
    // and the document (asked for its name).
    const QString kvr = dir + QStringLiteral("/Applied.KVR");
    ASSERT_TRUE(testsupport::WritePolicy(dir + QStringLiteral("/policy.json"), {}));
    const auto security = std::make_unique<CSecurityCheck>(dir + QStringLiteral("/policy.json"));
    theApp.m_pSecurity = security.get();
    const QString rst = dir + QStringLiteral("/own/") + Bracket(0)->SeqRow(0)->RawFile() + QStringLiteral(".RST");
    const QDateTime made = QFileInfo(rst).lastModified();
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDOK, {{"path", kvr}});
    doc->OnSaveAllResultFiles();
    theApp.m_pSecurity = nullptr;
    ASSERT_NE(QFileInfo(rst).lastModified(), made) << "the result files were not written";
    ASSERT_TRUE(QFileInfo::exists(kvr)) << doc->GetLastSaveError().toStdString();

    ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, sequence, prompts));
    shown.clear();
    EXPECT_EQ(Differences(applied, DocumentFindings(), &shown), 0) << "the sequence:" << shown.toStdString();
    sameSettings("the sequence");

    prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);
    ASSERT_TRUE(doc->OpenKVRFile(kvr, false));
    doc->ReleaseReplacedDocument();
    shown.clear();
    EXPECT_EQ(Differences(applied, DocumentFindings(), &shown), 0) << "the document:" << shown.toStdString();
    sameSettings("the document");
}

// The mass tolerance set by the Masses command (every sample, masses kept at their
// decimals) gives the peaks of the tolerance column for the same value.
TEST_F(SettingsRoadsTest, MassToleranceOfTheMassesCommandGivesTheColumnsPeaks)
{
    struct Case {
        const char* tolerance;
        const char* unit;
        double value;
        int code;
    };
    const Case cases[] = {{"0.1", "MMU", 0.1, kToleranceMMU}, {"1", "PPM", 1.0, kTolerancePPM}};
    const QString dir = m_dir.path();
    const Made byDefault = MakeBatch(testsupport::SrmDataFolder() + QStringLiteral("/components.csv"), dir + QStringLiteral("/default"));
    ASSERT_TRUE(byDefault.ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const Made byColumns = MakeBatch(ComponentsWith(dir, QStringLiteral("columns.csv"),
                                                        {{QStringLiteral("tolerance"), QString::fromLatin1(c.tolerance)},
                                                         {QStringLiteral("unit"), QString::fromLatin1(c.unit)}}),
                                         dir + QStringLiteral("/columns"));
        ASSERT_TRUE(byColumns.ok) << byColumns.error.toStdString();
        QString shown;
        ASSERT_GT(Differences(byDefault.findings, byColumns.findings, &shown), 0);
        ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, m_sequence, prompts));
        // The transition list's masses have five decimals at most.
        doc->ApplyMassSettingsToAllSamples(5, c.value, c.code);
        shown.clear();
        EXPECT_EQ(Differences(byColumns.findings, DocumentFindings(), &shown), 0) << shown.toStdString();
    }
}

const RoadCase kRoadCases[] = {
    {"Smoothing", {{"smoothing", "7"}}, [](CComponentIO& s) { s.SmoothingPoints(7); }},
    {"SnThreshold", {{"sn_threshold", "10"}}, [](CComponentIO& s) { s.SorvaneSNThreshold(10); }},
    {"ExpectedWidth", {{"expected_width", "30"}}, [](CComponentIO& s) { s.SorvaneExpectedWidth(30); }},
    {"Valley", {{"valley", "yes"}}, [](CComponentIO& s) { s.SorvaneValley(1); }},
    {"NearestRT", {{"selection", "Nearest RT"}}, [](CComponentIO& s) { s.peak_det_index(kPeakDetNearestRT); }},
    {"MinSN", {{"min_sn", "50"}}, [](CComponentIO& s) { s.MinPeakHeightSN(50); }},
    {"MinHeight", {{"min_height", "20000"}}, [](CComponentIO& s) { s.HeightThreshold(20000); }},
    {"MinArea", {{"min_area", "500000"}}, [](CComponentIO& s) { s.AreaThreshold(500000); }},
    {"Kelvo", {{"algorithm", "Kelvo"}}, [](CComponentIO& s) { s.PeakDetectionAlgorithm(kAlgorithmKelvo); }},
    {"Mirren", {{"algorithm", "Mirren"}}, [](CComponentIO& s) { s.PeakDetectionAlgorithm(kAlgorithmMirren); }},
    {"Plainpeak", {{"algorithm", "Plainpeak"}}, [](CComponentIO& s) { s.PeakDetectionAlgorithm(kAlgorithmPlainpeak); }},
};

// The detectors' own settings, from their advanced pages.
const RoadCase kDetectorCases[] = {
    {"SorvaneConstrained", {}, [](CComponentIO& s) {
         s.SorvaneConstrain(1);
         s.SorvanePeakHeightPct(20);
         s.SorvaneTailingFactor(2);
     }},
    {"SorvaneValleySN", {}, [](CComponentIO& s) {
         s.SorvaneValley(1);
         s.SorvaneValleySN(8);
         s.SorvaneRiseFactor(2);
     }},
    {"KelvoOwn", {}, [](CComponentIO& s) {
         s.PeakDetectionAlgorithm(kAlgorithmKelvo);
         s.KelvoPeakNoiseFactor(25);
         s.KelvoMinPeakWidth(6);
         s.KelvoBaselineWindow(80);
         s.KelvoAreaTailExtension(10);
     }},
    {"NoisePeakToPeak", {}, [](CComponentIO& s) { s.NoiseRMS(0); }},
    {"BaselineOptions", {}, [](CComponentIO&) {}, [](COptions& o) {
         o.MinScansInBaseline(12);
         o.BaselineNoiseRejection(3);
         o.BaselineNoiseTolerance(0.5);
         o.BackgroundScans(20);
     }},
    // A manual noise region, the same for every transition: for most of them it lies
    // outside their scheduled window.
    {"NoiseRegion", {}, [](CComponentIO& s) {
         s.NoiseRegionEnabled(1);
         s.SetNoiseRegion(0.5, 2.0);
     }},
    {"MirrenEvents", {}, [](CComponentIO& s) {
         s.PeakDetectionAlgorithm(kAlgorithmMirren);
         CPestraEventList events;
         events.Add(CPestraEvent(kPestraInitPeakWidth, 0.0, 0.3));
         events.Add(CPestraEvent(kPestraInitThreshold, 0.0, 12.0));
         CPestraEvent off(kPestraIntegration, 5.0, 0.0);
         off.Timed(1);
         events.Add(off);
         s.PestraEventList(events);
     }},
};

const auto kCaseName = [](const ::testing::TestParamInfo<RoadCase>& i) { return std::string(i.param.name); };
INSTANTIATE_TEST_SUITE_P(RealBatch, SettingsRoadsTest, ::testing::ValuesIn(kRoadCases), kCaseName);
INSTANTIATE_TEST_SUITE_P(RealBatch, DetectorSettingsRoadsTest, ::testing::ValuesIn(kDetectorCases), kCaseName);

} // namespace
