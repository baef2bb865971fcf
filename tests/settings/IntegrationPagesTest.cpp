// The advanced and Kelvo integration pages of the identification sheet on the demo batch,
// offscreen through their real widgets: the numbers shown in another form than stored,
// the bracket's noise options and their records, the noise report, the manual noise
// region, Kelvo's smoothing on leaving the field and its ranges.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "IdentSheetFixture.h"
#include "resources/Warnings.h"
#include "settings/IdentCompPages.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"

namespace {

using namespace identsheettest;

// Record fields: old, new, item, action, first row, last row, file, component.
std::vector<QStringList> RecordsOf(const std::vector<QStringList>& all, const QString& item) {
    std::vector<QStringList> out;
    for (const QStringList& r : all)
        if (r[2] == item)
            out.push_back(r);
    return out;
}

class IntegrationPagesTest : public IdentSheetTest {
protected:
    // The row's user settings and the bracket's options before the sheet opens.
    CComponentIO* Prepare(int nRow = 1) {
        doc->SetCurrentSampleIndex(nRow);
        doc->SetCurrentRowPeakType(1, nullptr);
        return doc->GetCurrentComponent()->GetComponent(1, nRow);
    }
    void ChooseKelvo() {
        ShowPage(1);
        Choose("combo11359", 1);
        ASSERT_EQ(sheet->GetPageIndex(sheet->Page(6)), 2);
    }
    void Apply() { Click(CKW_PropSheet::ID_APPLY_NOW); }
    QString Text(const char* edit) { return Ctrl<QLineEdit>(edit)->text(); }
};

// The three converted numbers show their shown form and store the stored one; each
// change is one record of the shown texts, the tolerance's without row, file or
// component of its own (it is the bracket's).
TEST_F(IntegrationPagesTest, SorvaneAdvancedConvertsBothWays) {
    CComponentIO* user = Prepare();
    user->SorvaneRiseFactor(1.05);
    user->SorvanePeakSNCutoffRecip(0.01);
    doc->GetOptions()->BaselineNoiseTolerance(0.1);
    Open();
    ShowPage(4);
    EXPECT_EQ(Text("edit10362"), QStringLiteral("5.0"));
    EXPECT_EQ(Text("edit10364"), QStringLiteral("100.0"));
    EXPECT_EQ(Text("edit10365"), QStringLiteral("10.0"));
    EXPECT_FALSE(sheet->IsModifiedPages());

    Type("edit10362", QStringLiteral("12.5"));
    Type("edit10364", QStringLiteral("200"));
    Type("edit10365", QStringLiteral("25"));
    Apply();
    EXPECT_DOUBLE_EQ(UserSettings(1)->SorvaneRiseFactor(), 1.125);
    EXPECT_DOUBLE_EQ(UserSettings(1)->SorvanePeakSNCutoffRecip(), 0.005);
    EXPECT_DOUBLE_EQ(doc->GetOptions()->BaselineNoiseTolerance(), 0.25);
    EXPECT_FALSE(engine->CallsOf("DetectThisComponentThisSample").isEmpty());

    const std::vector<QStringList> all = History();
    struct Expected { const char* item; const char* oldValue; const char* newValue; bool bracket; };
    const Expected expected[] = {
        {"Sorvane: Rise Percentage", "5.0", "12.5", false},
        {"Sorvane: Peak S/N Cutoff", "100.0", "200.0", false},
        {"Sorvane: Baseline Noise Tolerance", "10.0", "25.0", true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.item);
        const std::vector<QStringList> records = RecordsOf(all, QString::fromLatin1(e.item));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0], QString::fromLatin1(e.oldValue));
        EXPECT_EQ(records[0][1], QString::fromLatin1(e.newValue));
        EXPECT_EQ(records[0][3], QStringLiteral("Edit"));
        if (e.bracket) {
            EXPECT_EQ(records[0][4], QStringLiteral("NA"));
            EXPECT_EQ(records[0][6], QStringLiteral("All files"));
            EXPECT_EQ(records[0][7], QStringLiteral("All components"));
        } else {
            EXPECT_EQ(records[0][4], QStringLiteral("2"));
            EXPECT_EQ(records[0][7], user->ComponentName());
        }
    }
    EXPECT_EQ(all.size(), 3u);
    Apply();
    EXPECT_EQ(History().size(), 3u) << "a second Apply writes nothing";
}

// "Peak to Peak" is the RMS flag 0 with one "RMS Detection" record; background scans go
// to the bracket's options with a record for no row.
TEST_F(IntegrationPagesTest, NoiseReportAndBackgroundScans) {
    CComponentIO* user = Prepare();
    user->NoiseRMS(1);
    doc->GetOptions()->BackgroundScans(1);
    Open();
    ShowPage(4);
    EXPECT_TRUE(Ctrl<QAbstractButton>("radio11364")->isChecked());
    EXPECT_FALSE(Ctrl<QAbstractButton>("radio11365")->isChecked());
    QTest::mouseClick(Ctrl<QAbstractButton>("radio11365"), Qt::LeftButton);
    Type("edit10367", QStringLiteral("3"));
    Apply();
    EXPECT_EQ(UserSettings(1)->NoiseRMS(), 0);
    EXPECT_EQ(doc->GetOptions()->BackgroundScans(), 3);
    const std::vector<QStringList> all = History();
    ASSERT_EQ(all.size(), 2u);
    const std::vector<QStringList> rms = RecordsOf(all, QStringLiteral("RMS Detection"));
    ASSERT_EQ(rms.size(), 1u);
    EXPECT_EQ(rms[0].mid(0, 2), (QStringList{"RMS", "Peak to Peak"}));
    const std::vector<QStringList> scans = RecordsOf(all, QStringLiteral("Sorvane: Number of background scans"));
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0], (QStringList{"1", "3", "Sorvane: Number of background scans", "Edit", "NA", "NA",
                                     "All files", "All components"}));
}

// No cutoff (a stored 0) shows empty and stays 0 through Apply; the hidden rejection
// factor keeps its stored value, even one outside what its edit would accept.
TEST_F(IntegrationPagesTest, NoCutoffAndTheHiddenRejectionFactorPassThrough) {
    CComponentIO* user = Prepare();
    user->SorvanePeakSNCutoffRecip(0.0);
    doc->GetOptions()->BaselineNoiseRejection(20.0);
    Open();
    ShowPage(4);
    EXPECT_EQ(Text("edit10364"), QString());
    EXPECT_FALSE(Ctrl<QWidget>("edit10368")->isVisible());
    Type("edit10363", QStringLiteral("3"));
    Apply();
    EXPECT_EQ(UserSettings(1)->SorvaneValleySN(), 3.0);
    EXPECT_EQ(UserSettings(1)->SorvanePeakSNCutoffRecip(), 0.0);
    EXPECT_EQ(doc->GetOptions()->BaselineNoiseRejection(), 20.0);
    const std::vector<QStringList> all = History();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0][2], QStringLiteral("Sorvane: Valley S/N"));
}

// The manual noise region shows the stored range, enables its edit and stores what is
// typed; an end beyond 999 is refused by the edit.
TEST_F(IntegrationPagesTest, SorvaneNoiseRegion) {
    CComponentIO* user = Prepare();
    user->NoiseRegionEnabled(0);
    user->SetNoiseRegion(1.0, 1.5);
    Open();
    sheet->SetDisplayedRange(2.0, 4.0);
    ShowPage(4);
    EXPECT_EQ(Text("edit10369"), QStringLiteral("1.00-1.50"));
    EXPECT_FALSE(Ctrl<QWidget>("edit10369")->isEnabled());
    QTest::mouseClick(Ctrl<QAbstractButton>("check11366"), Qt::LeftButton);
    EXPECT_TRUE(Ctrl<QWidget>("edit10369")->isEnabled());
    EXPECT_EQ(Text("edit10369"), QStringLiteral("1.00-1.50")) << "a stored region is kept";
    Type("edit10369", QStringLiteral("1.2-1.8"));
    Apply();
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnabled(), 1);
    EXPECT_EQ(UserSettings(1)->NoiseRegionStart(), 1.2);
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnd(), 1.8);
    const std::vector<QStringList> all = History();
    const std::vector<QStringList> range = RecordsOf(all, QStringLiteral("RT Range"));
    ASSERT_EQ(range.size(), 1u);
    EXPECT_EQ(range[0].mid(0, 2), (QStringList{"1.00-1.50", "1.20-1.80"}));
    EXPECT_EQ(RecordsOf(all, QStringLiteral("Manual Noise Region")).size(), 1u);

    prompts.ExpectMessage(IDOK, QStringLiteral("between"));
    Type("edit10369", QStringLiteral("1.2-1000"));
    Apply();
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnd(), 1.8);
}

// Turning the region on with none stored takes the range the chromatogram shows.
TEST_F(IntegrationPagesTest, ARegionTurnedOnWithNoneStoredTakesTheShownRange) {
    CComponentIO* user = Prepare();
    user->NoiseRegionEnabled(0);
    user->ClearNoiseRegion();
    Open();
    sheet->SetDisplayedRange(2.0, 4.0);
    ShowPage(4);
    QTest::mouseClick(Ctrl<QAbstractButton>("check11366"), Qt::LeftButton);
    EXPECT_EQ(Text("edit10369"), QStringLiteral("2.00-4.00"));
    Apply();
    EXPECT_EQ(UserSettings(1)->NoiseRegionStart(), 2.0);
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnd(), 4.0);
}

// Kelvo's smoothing is raised as soon as the field is left by Tab, with one notice, and
// Apply shows no second one; Cancel leaves the entry alone.
TEST_F(IntegrationPagesTest, KelvoSmoothingIsRaisedOnLeavingTheField) {
    Prepare()->SmoothingPoints(3);
    doc->SetWarningEnabled(kWarnSmoothing, true);
    Open();
    ChooseKelvo();
    ShowPage(6);
    prompts.ExpectDialog(QStringLiteral("10742"), IDOK);
    Type("edit11343", QStringLiteral("8"));
    QTest::keyClick(Ctrl<QLineEdit>("edit11343"), Qt::Key_Tab);
    EXPECT_EQ(Text("edit11343"), QStringLiteral("9"));
    EXPECT_EQ(sheet->m_pWorkComponent->SmoothingPoints(), 9);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.Pending(), 0);
    Apply();
    QCoreApplication::processEvents();
    EXPECT_EQ(UserSettings(1)->SmoothingPoints(), 9);
    EXPECT_EQ(UserSettings(1)->PeakDetectionAlgorithm(), 1);
    EXPECT_FALSE(engine->CallsOf("DetectThisComponentThisSample").isEmpty());
    const std::vector<QStringList> smoothing = RecordsOf(History(), QStringLiteral("Smoothing Points"));
    ASSERT_EQ(smoothing.size(), 1u);
    EXPECT_EQ(smoothing[0].mid(0, 2), (QStringList{"3", "9"}));

    // 8, then Cancel: no raise, no notice, nothing stored.
    Type("edit11343", QStringLiteral("8"));
    Click(CKW_PropSheet::IDCANCEL_BUTTON);
    QCoreApplication::processEvents();
    EXPECT_EQ(UserSettings(1)->SmoothingPoints(), 9);
    EXPECT_EQ(prompts.Failures(), QStringList());
}

// Kelvo's whole numbers and its ranges: a number typed is stored and recorded as typed,
// one beyond its range is refused with the range message and nothing stored.
TEST_F(IntegrationPagesTest, KelvoIntegrationNumbersAndRanges) {
    CComponentIO* user = Prepare();
    user->KelvoBaselineWindow(40.4);
    user->KelvoPeakNoiseFactor(10.0);
    Open();
    ChooseKelvo();
    ShowPage(6);
    EXPECT_EQ(Text("edit11344"), QStringLiteral("40"));
    Type("edit11344", QStringLiteral("60"));
    Apply();
    EXPECT_EQ(UserSettings(1)->KelvoBaselineWindow(), 60.0);
    const std::vector<QStringList> window = RecordsOf(History(), QStringLiteral("Kelvo Baseline Window"));
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0].mid(0, 2), (QStringList{"40", "60"}));
    EXPECT_TRUE(RecordsOf(History(), QStringLiteral("Kelvo Peak Noise Factor")).empty());

    for (const char* typed : {"1001", "0"}) {
        SCOPED_TRACE(typed);
        prompts.ExpectMessage(IDOK, QStringLiteral("between"));
        Type("edit11345", QString::fromLatin1(typed));
        Apply();
        EXPECT_EQ(prompts.Pending(), 0);
        EXPECT_EQ(UserSettings(1)->KelvoPeakNoiseFactor(), 10.0);
    }
}

// The manual noise region locks RMS on and the noise method off; off again, RMS is
// cleared and free. A range end of 150 is refused here (100 at most), the old region kept.
TEST_F(IntegrationPagesTest, KelvoNoiseRegionLocksRMS) {
    CComponentIO* user = Prepare();
    user->NoiseRMS(0);
    user->NoiseRegionEnabled(0);
    user->SetNoiseRegion(1.0, 1.5);
    Open();
    ChooseKelvo();
    ShowPage(7);
    auto* rms = Ctrl<QAbstractButton>("check11364");
    auto* region = Ctrl<QAbstractButton>("check11366");
    EXPECT_FALSE(rms->isChecked());
    EXPECT_TRUE(rms->isEnabled());
    EXPECT_FALSE(Ctrl<QWidget>("edit10369")->isEnabled());
    QTest::mouseClick(region, Qt::LeftButton);
    EXPECT_TRUE(rms->isChecked());
    EXPECT_FALSE(rms->isEnabled());
    EXPECT_FALSE(Ctrl<QWidget>("radio11336")->isEnabled());
    EXPECT_FALSE(Ctrl<QWidget>("radio11337")->isEnabled());
    EXPECT_TRUE(Ctrl<QWidget>("edit10369")->isEnabled());
    Apply();
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnabled(), 1);
    EXPECT_EQ(UserSettings(1)->NoiseRMS(), 1);
    const std::vector<QStringList> all = History();
    const std::vector<QStringList> manual = RecordsOf(all, QStringLiteral("Manual Noise Region"));
    ASSERT_EQ(manual.size(), 1u);
    EXPECT_EQ(manual[0].mid(0, 4), (QStringList{"Disabled", "Enabled", "Manual Noise Region", "Modify"}));
    const std::vector<QStringList> rmsRecords = RecordsOf(all, QStringLiteral("RMS Detection:"));
    ASSERT_EQ(rmsRecords.size(), 1u);
    EXPECT_EQ(rmsRecords[0].mid(0, 4), (QStringList{"Peak to Peak", "RMS", "RMS Detection:", "Modify"}));

    prompts.ExpectMessage(IDOK, QStringLiteral("between"));
    Type("edit10369", QStringLiteral("1.0-150"));
    Apply();
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(UserSettings(1)->NoiseRegionStart(), 1.0);
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnd(), 1.5);

    // Off again: RMS clear and free; the stored range stays as it was.
    Type("edit10369", QStringLiteral("1.0-1.5"));
    QTest::mouseClick(region, Qt::LeftButton);
    EXPECT_FALSE(rms->isChecked());
    EXPECT_TRUE(rms->isEnabled());
    Apply();
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnabled(), 0);
    EXPECT_EQ(UserSettings(1)->NoiseRMS(), 0);
    EXPECT_EQ(UserSettings(1)->NoiseRegionEnd(), 1.5);
}

// The Kelvo advanced page keeps a stored RMS choice with no region, and the noise method
// is one "Modify" record.
TEST_F(IntegrationPagesTest, KelvoNoiseMethodAndStoredRMS) {
    CComponentIO* user = Prepare();
    user->NoiseRMS(1);
    user->NoiseRegionEnabled(0);
    user->KelvoNoiseMethod(0);
    Open();
    ChooseKelvo();
    ShowPage(7);
    EXPECT_TRUE(Ctrl<QAbstractButton>("check11364")->isChecked());
    EXPECT_TRUE(Ctrl<QAbstractButton>("radio11336")->isChecked());
    QTest::mouseClick(Ctrl<QAbstractButton>("radio11337"), Qt::LeftButton);
    Type("edit11341", QStringLiteral("0"));
    Apply();
    EXPECT_EQ(UserSettings(1)->KelvoNoiseMethod(), 1);
    EXPECT_EQ(UserSettings(1)->NoiseRMS(), 1);
    const std::vector<QStringList> all = History();
    const std::vector<QStringList> method = RecordsOf(all, QStringLiteral("Kelvo: Noise Method"));
    ASSERT_EQ(method.size(), 1u);
    EXPECT_EQ(method[0].mid(0, 4), (QStringList{"Trabel Noise", "Repetitive Noise", "Kelvo: Noise Method", "Modify"}));
    EXPECT_TRUE(RecordsOf(all, QStringLiteral("RMS Detection:")).empty());
}

// A reload of the working copy (another sample whose settings differ everywhere) takes
// every old value from it: an Apply that then changes one setting writes only its record.
TEST_F(IntegrationPagesTest, AReloadRefreshesEveryOldValue) {
    struct Case { int algorithm; int page; const char* edit; const char* typed; const char* shown; const char* item; };
    const Case cases[] = {
        {0, 4, "edit10363", "7", "7.0", "Sorvane: Valley S/N"},
        {0, 4, "edit10366", "9", "9", "Sorvane: Min # of scans in baseline"},
        {1, 6, "edit11344", "55", "55", "Kelvo Baseline Window"},
        {1, 7, "edit11346", "4", "4", "Kelvo Min Peak Width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        CComponentIO* other = Prepare(2);
        other->PeakDetectionAlgorithm(c.algorithm);
        other->NoiseRMS(0);
        other->NoiseRegionEnabled(1);
        other->SetNoiseRegion(1.0, 2.0);
        other->SorvaneRiseFactor(1.2);
        other->SorvaneValleySN(4.0);
        other->SorvanePeakSNCutoffRecip(0.005);
        other->SmoothingPoints(5);
        other->KelvoBaselineWindow(30.0);
        other->KelvoConstrain(1);
        other->KelvoNoiseMethod(1);
        other->KelvoMinPeakWidth(6.0);
        Prepare(1)->PeakDetectionAlgorithm(c.algorithm);
        Open(1);
        ShowPage(c.page);
        doc->SetCurrentSampleIndex(2);
        sheet->LoadComponent(true);
        Type(c.edit, QString::fromLatin1(c.typed));
        Apply();
        const std::vector<QStringList> records = History();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][1], QString::fromLatin1(c.shown));
        EXPECT_EQ(records[0][2], QString::fromLatin1(c.item));
        delete sheet.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
