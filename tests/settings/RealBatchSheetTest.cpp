// The identification sheet on the shared real SRM batch made by the batch tool, offscreen
// through its real widgets: settings typed on the pages and applied to all samples or to
// one give the peaks the batch tool's columns give for the same values, and an entry out
// of range is refused with the control's message and changes nothing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "SettingsQtEnvironment.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/Warnings.h"
#include "settings/CompPage.h"
#include "settings/IdentCompSheet.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/PeakHeight.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/kandor2/PropSheet.h"
#include "tests/support/SrmBatch.h"

namespace {

using platform::IDOK;

// A hump on a rising trace: its bounds follow the smoothing, and the peak nearest the
// expected time is another than the highest.
const QString kComponent = QStringLiteral("urate.urate_1.Heavy");

QString Num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// The batch tool's findings of the component in each sample (by row), as its results CSV
// holds them, for the shared components with these columns added.
std::vector<QString> ToolFindings(const QString& folder, const QString& name, const QStringList& columns, const QStringList& values)
{
    QFile in(testsupport::SrmDataFolder() + QStringLiteral("/components.csv"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QStringList header = lines[0].split(u',');
    std::vector<qsizetype> at;
    for (const QString& column : columns) {
        if (!header.contains(column))
            header << column;
        at.push_back(header.indexOf(column));
    }
    lines[0] = header.join(u',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split(u',');
        while (fields.size() < header.size())
            fields << QString();
        for (size_t k = 0; k < at.size(); ++k)
            fields[at[k]] = values[qsizetype(k)];
        lines[i] = fields.join(u',');
    }
    const QString csv = folder + u'/' + name + QStringLiteral(".csv");
    QFile out(csv);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join(u'\n').toUtf8());
    out.close();
    makebatch::Request request;
    request.samplesCsv = testsupport::SrmDataFolder() + QStringLiteral("/samples.csv");
    request.componentsCsv = csv;
    request.outFolder = folder + u'/' + name;
    request.resultsCsv = folder + u'/' + name + QStringLiteral("-findings.csv");
    const makebatch::Result made = makebatch::MakeBatch(request);
    EXPECT_TRUE(made.ok) << made.error.toStdString();
    std::vector<QString> found;
    QFile results(request.resultsCsv);
    EXPECT_TRUE(results.open(QIODevice::ReadOnly));
    for (const QString& line : QString::fromUtf8(results.readAll()).split(u'\n', Qt::SkipEmptyParts))
        if (line.section(u',', 1, 1) == kComponent)
            found.push_back(line.section(u',', 2));
    return found;
}

class RealBatchSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sequence = testsupport::SrmBatchSequence();
        if (m_sequence.isEmpty())
            GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
        platform::SetProfileRoot(m_dir.path());
        testhooks::SetTestSystemProfile(m_dir.filePath("merovan.ini"));
        testhooks::SystemProfileValues values;
        values.auditDatabase = m_dir.filePath("audit.db");
        ASSERT_TRUE(testhooks::WriteSystemProfile(m_dir.filePath("merovan.ini"), values));
        ASSERT_EQ(app.m_complianceSession.Init(), 0);
        ASSERT_EQ(app.m_complianceSession.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA",
                                                             "NA", "Device Name"),
                  0);
        doc = std::make_unique<CMerovanDoc>(&app);
        app.SetDocument(doc.get());
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, m_sequence, prompts));
        doc->SetWarningEnabled(kWarnSmoothing, false);
        doc->GetTalloFile()->GetTalloInfo().SetResultsType(kResultsAll);
    }
    void TearDown() override
    {
        delete sheet.data();
        doc.reset();
        EXPECT_EQ(app.m_complianceSession.DiscardAllRecords(), 0);
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }
    // The sheet opened on the component in a sample, as the chromatogram view opens it.
    void Open(int row, const QString& component = kComponent)
    {
        delete sheet.data();
        doc->SetCurrentSampleIndex(row);
        doc->m_strCurrentComponent = component;
        ASSERT_NE(doc->SelectComponentByName(component, true), nullptr);
        doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
        sheet = new CIdentCompSheet(10124, nullptr, 2, doc.get());
        sheet->SetDisplayedRange(0.0, 0.0);
        ASSERT_TRUE(sheet->Create(nullptr));
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    }
    void ShowPage(int n)
    {
        QTabBar* bar = sheet->GetTabControl()->tabBar();
        const int index = sheet->GetPageIndex(sheet->Page(n));
        ASSERT_GE(index, 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(sheet->GetActivePage(), sheet->Page(n));
    }
    template <class T>
    T* Ctrl(const char* name)
    {
        T* w = sheet->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Type(const char* edit, const QString& text)
    {
        QLineEdit* e = Ctrl<QLineEdit>(edit);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void Click(unsigned button) { QTest::mouseClick(sheet->GetButton(button), Qt::LeftButton); }
    // The component's findings in the document, as the batch tool writes them.
    QString Findings(int row)
    {
        CTalloResultsRow* r = doc->GetTalloFile()->GetComponent(kComponent)->GetTalloResultsRow(row);
        const CPeak* p = r ? r->Peak() : nullptr;
        if (!p || !p->IsValid() || r->PeakStatus() == kPeakNotFound || r->PeakStatus() == kPeakBelowThreshold)
            return QStringLiteral("0,,,,,,");
        return QStringList{QStringLiteral("1"), Num(p->ApexRT()), Num(p->LeftRT()), Num(p->RightRT()), Num(p->Area()),
                           Num(dorvex::ResponseHeight(*p)), Num(p->SignalToNoise())}
            .join(u',');
    }
    const CComponentIO* User(int row) { return doc->GetTalloFile()->GetComponent(kComponent)->GetComponent(kPeakTypeUser, row); }

    QString m_sequence;
    QTemporaryDir m_dir;
    CMerovanApp app;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    std::unique_ptr<CMerovanDoc> doc;
    QPointer<CIdentCompSheet> sheet;
};

TEST_F(RealBatchSheetTest, SettingsTypedOnThePagesGiveTheBatchToolsPeaks)
{
    const std::vector<QString> byDefault = ToolFindings(m_dir.path(), QStringLiteral("default"), {"smoothing"}, {""});
    const std::vector<QString> smoothed = ToolFindings(m_dir.path(), QStringLiteral("smoothed"), {"smoothing"}, {"7"});
    const std::vector<QString> nearest = ToolFindings(m_dir.path(), QStringLiteral("nearest"), {"smoothing", "selection", "min_sn"},
                                                      {"7", "Nearest RT", "5"});
    ASSERT_EQ(smoothed.size(), 2u);
    ASSERT_EQ(nearest.size(), 2u);
    ASSERT_NE(smoothed, byDefault);
    ASSERT_NE(nearest[0], smoothed[0]);
    for (int row : {0, 1})
        ASSERT_EQ(Findings(row), byDefault[size_t(row)]) << row;

    // Smoothing typed on the Sorvane page, applied to all samples.
    Open(0);
    ShowPage(3);
    Type("edit10461", QStringLiteral("7"));
    Click(CIdentCompSheet::IDC_APPLY_TO_ALL);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(User(row)->SmoothingPoints(), 7);
        EXPECT_EQ(Findings(row), smoothed[size_t(row)]);
    }

    // Nearest RT and a least S/N on the detection page, applied to the first sample.
    Open(0);
    ShowPage(2);
    QTest::mouseClick(Ctrl<QRadioButton>("radio10476"), Qt::LeftButton);
    Type("edit10491", QStringLiteral("5"));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_EQ(User(0)->peak_det_index(), kPeakDetNearestRT);
    EXPECT_EQ(User(0)->MinPeakHeightSN(), 5.0);
    // The grids' empty rows add no test or target pair.
    EXPECT_EQ(User(0)->NumIonRatioConfirmIons(), 0);
    EXPECT_EQ(User(0)->NumMIPairs(), 0);
    EXPECT_EQ(Findings(0), nearest[0]);
    EXPECT_EQ(User(1)->peak_det_index(), kPeakDetHighest);
    EXPECT_EQ(Findings(1), smoothed[1]);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Out of range on each page: the control's message, and neither the settings nor the
// peaks change.
TEST_F(RealBatchSheetTest, AnEntryOutOfRangeIsRefusedAndChangesNothing)
{
    struct Case {
        int page;
        const char* check;  // a check box that enables the edit, or null
        const char* edit;
        const char* typed;
    };
    const Case cases[] = {{3, nullptr, "edit10461", "16"},      {3, nullptr, "edit10461", "0"},
                          {3, nullptr, "edit10487", "1000"},    {3, "check10479", "edit10488", "1000"},
                          {2, nullptr, "edit10491", "1000"},    {5, nullptr, "edit10794", "1e21"},
                          {5, nullptr, "edit10796", "-1"}};
    Open(0);
    const CComponentIO before = *User(0);
    const QString found = Findings(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        ShowPage(c.page);
        if (c.check)
            QTest::mouseClick(Ctrl<QCheckBox>(c.check), Qt::LeftButton);
        const QString shown = Ctrl<QLineEdit>(c.edit)->text();
        Type(c.edit, QString::fromLatin1(c.typed));
        prompts.ExpectMessage(IDOK, QStringLiteral("between"));
        Click(CKW_PropSheet::ID_APPLY_NOW);
        EXPECT_EQ(prompts.Pending(), 0);
        EXPECT_EQ(QApplication::focusWidget(), Ctrl<QWidget>(c.edit));
        EXPECT_TRUE(*User(0) == before);
        EXPECT_EQ(Findings(0), found);
        Type(c.edit, shown);
        if (c.check)
            QTest::mouseClick(Ctrl<QCheckBox>(c.check), Qt::LeftButton);
    }
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// A component on a detector the algorithm list does not offer (the batch tool's
// Plainpeak) keeps it when another setting of the identification page is applied, and so
// keeps its peaks.
TEST_F(RealBatchSheetTest, AnAlgorithmTheListDoesNotOfferIsKeptOnApply)
{
    const std::vector<QString> plain = ToolFindings(m_dir.path(), QStringLiteral("plain"), {"algorithm"}, {"Plainpeak"});
    ASSERT_EQ(plain.size(), 2u);
    doc->SetCurrentSampleIndex(0);
    doc->m_strCurrentComponent = kComponent;
    ASSERT_NE(doc->SelectComponentByName(kComponent, true), nullptr);
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    doc->GetTalloFile()->GetComponent(kComponent)->GetComponent(kPeakTypeUser, 0)->PeakDetectionAlgorithm(kAlgorithmPlainpeak);
    doc->RedetectCurrentComponent(1);
    ASSERT_EQ(Findings(0), plain[0]);
    Open(0);
    ShowPage(1);
    EXPECT_EQ(Ctrl<QComboBox>("combo11359")->currentIndex(), -1);
    const QString view = Ctrl<QLineEdit>("edit10490")->text();
    Type("edit10490", QString::number(User(0)->RTViewWidth() + 1.0));
    Click(CKW_PropSheet::ID_APPLY_NOW);
    EXPECT_NE(Ctrl<QLineEdit>("edit10490")->text(), view);
    EXPECT_EQ(User(0)->PeakDetectionAlgorithm(), kAlgorithmPlainpeak);
    EXPECT_EQ(Findings(0), plain[0]);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// The Identification page names the component whole, also the batch's longest names,
// which differ only in their ends (the name was cut to "Hexose_Pool_fru_glc-D.Hexose_Pool_fr...").
TEST_F(RealBatchSheetTest, TheIdentificationPageNamesTheComponentWhole)
{
    for (const char* name : {"Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Light",
                             "Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_2.Light",
                             "Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Heavy", "urate.urate_1.Heavy"}) {
        SCOPED_TRACE(name);
        Open(0, QString::fromLatin1(name));
        ShowPage(1);
        EXPECT_EQ(Ctrl<QLineEdit>("edit10473")->text().toStdString(), name);
    }
    EXPECT_EQ(prompts.Failures(), QStringList());
}

} // namespace
