// The peak information sheet opened from the chromatogram view on the demo batch,
// offscreen through the real widgets: the view's menu, the sheet's tabs and buttons.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "ChroFixture.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/kandor2/KWDialog.h"
#include "tests/support/ChroMenuChoice.h"
#include "views/PeakInfoPages.h"
#include "views/PeakInfoPlots.h"
#include "views/PeakInfoSheet.h"

namespace {

// Drives the peak information sheet through the chromatogram view's menu, tabs and buttons and
// reads back what its pages show. A test loads the batch, makes the view, prepares the current
// peak or its result row, and then calls ChooseFromMenu, which leaves a sheet in the view's
// m_pPeakInfoSheet. The other helpers reach the sheet through that pointer, so they need one to be
// open. Pages are named by page number, which the helpers turn into a tab position. Later changes
// to the document show only after view->OnUpdate, a new menu choice or a direct SetPeak.
class PeakInfoSheetTest : public ChroFixture {
public:
    // The hook belongs to the dialog class and not to one sheet, so a lambda set by one test would
    // still be called in the next unless it is removed here.
    ~PeakInfoSheetTest() override { CKW_Dialog::SetHelpHook({}); }

    // Null until a sheet is opened and again once it is closed. Most helpers below use the result
    // unchecked.
    CPeakInfoSheet* Sheet() const { return view->m_pPeakInfoSheet.data(); }
    std::vector<int> Pages() const { return Sheet()->PageNumbers(); }
    // Gives -1 when there is no active page or it is of another class. 0 would not do, because it
    // is the number of the page shown without a peak.
    int ActivePage() const {
        const auto* page = qobject_cast<const CPeakInfoPage*>(Sheet()->GetActivePage());
        return page ? page->PageNumber() : -1;
    }
    CPeakInfoPage* Page(int n) const { return Sheet()->Page(n); }

    // Right-click on the chromatogram at the peak's apex, half way up (the middle of the
    // run without a peak), and choose the item.
    void ChooseFromMenu(unsigned id) {
        const CPeak* peak = doc->GetCurrentPeak();
        double lo = 0.0, hi = 0.0;
        view->DisplaySet()->GetTimeRange(lo, hi);
        const double t = peak ? peak->ApexRT() : 0.5 * (lo + hi);
        QString shown;
        const QAction* chosen =
            testsupport::ChooseChroMenuItem(*view, t, peak ? 0.5 * peak->ApexHeight() : 0.0, id, &shown);
        // A failed ASSERT in a helper returns from the helper alone. The calling test goes on, so
        // a failure here can be followed by others that come from it.
        ASSERT_NE(chosen, nullptr) << id << ": " << shown.toStdString();
        ASSERT_NE(Sheet(), nullptr);
    }
    // A page number is not a tab position: in the set 1, 9, 2, 5, 4, 3 page 3 comes last. The last
    // check makes sure that the click really switched pages, so a test never reads a page it did
    // not bring to the front.
    void ClickTab(int n) {
        QTabBar* bar = Sheet()->GetTabControl()->tabBar();
        const int index = Sheet()->GetPageIndex(Page(n));
        ASSERT_GE(index, 0) << n;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(ActivePage(), n);
    }
    void ClickButton(unsigned id) {
        QPushButton* button = Sheet()->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        // A hidden button is out of a user's reach, so a test must not get its result through one.
        ASSERT_TRUE(button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString Text(int n, unsigned id) const {
        const auto* edit = qobject_cast<const QLineEdit*>(Page(n)->GetDlgItem(id));
        return edit ? edit->text() : QStringLiteral("<none>");
    }
    // An image of the sheet for a look by eye (not part of the checks).
    void Snapshot(const QString& name) const {
        // Writes nothing unless the variable names a folder. The result of save is not checked, so
        // a picture that cannot be written does not fail the test.
        if (const QString folder = qEnvironmentVariable("MEROVAN_PEAKINFO_SNAPSHOT"); !folder.isEmpty())
            Sheet()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Reads the name kept in the control's "image" property, not its pixels. A control without
    // that property gives an empty string, but the control itself must exist.
    QString Image(int n, unsigned id) const { return Page(n)->GetDlgItem(id)->property("image").toString(); }
    // Asks whether the control would show if its page did, so the answer is the same when another
    // tab is in front. isVisible would be false for everything on a page behind.
    bool Shown(int n, unsigned id) const { return Page(n)->GetDlgItem(id)->isVisibleTo(Page(n)); }
    QString TabText(int n) const {
        return Sheet()->GetTabControl()->tabText(Sheet()->GetPageIndex(Page(n)));
    }
    // The settings of the row's peak type, as the menu and the sheet read them.
    CComponentIO& Settings() {
        // Method settings are fetched at index 0 whatever the sample, the other types at the
        // current sample's index. The reference leads into the document's own settings, so what a
        // test sets here is what the next menu choice or update works from.
        const int type = Result()->PeakType();
        return *doc->GetCurrentComponent()->GetComponent(type, type == kPeakTypeMethod ? 0 : doc->GetCurrentSampleIndex());
    }
    // A found qualifier ion 0 of mass 123.456 (the first ion of the demo settings).
    void QualifierIon(bool bCoelution) {
        CComponentIO& s = Settings();
        // The selection is fixed because Spectrum would add page 9 to the plain peak's sheet, and
        // the tests that use this helper expect page lists without it.
        s.peak_det_index(kPeakDetHighest);
        s.IonRatioEnabled(1);
        // Two decimals turn 123.456 into the 123.46 expected in the sheet's title.
        s.MassPrecision(2);
        s.IonRatioTest(0)->Mass(123.456);
        CQualifierIon ion;
        ion.Flags(uint32_t(kPeakValid));
        // The ion shares the peak's apex time but has a height of its own, 777, so the Info page
        // shows by that number whether it was filled from the ion or from the peak.
        ion.SetApex(doc->GetCurrentPeak()->ApexRT(), 777.0, 0.0);
        // Only the coelution result follows the argument. The ion ratio result stays passed, so a
        // failed mark on the ion page can be put down to coelution.
        ion.m_bCoelutionPassed = bCoelution ? 1 : 0;
        ion.m_bIonRatioPassed = 1;
        ion.m_dTargetRatio = 42.0;
        ion.m_dAbsWindow = 8.4;
        Result()->AddQualifierIon(Result()->PeakType(), 0, &ion);
    }
    void Candidate() {
        // This also changes the plain peak's sheet, which gains page 9 while the selection is
        // Spectrum.
        Settings().peak_det_index(kPeakDetSpectrum);
        CFindCandidate c;
        // The candidate lies 0.05 after the peak's apex, and its score and height are fixed
        // numbers that the search page must repeat as 812.50 and 321.00.
        c.m_dApexRT = doc->GetCurrentPeak()->ApexRT() + 0.05;
        c.m_dForward = 812.5;
        c.m_dHeight = 321.0;
        Result()->AddFindCandidate(Result()->PeakType(), 0, &c);
    }
};

TEST_F(PeakInfoSheetTest, AResultWithoutAPeakShowsNoPeakUntilAnUpdateBringsOne) {
    Load();
    MakeView();
    CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    // The peak is only unset, and the pointer is kept so that the same peak can be put back below.
    // With no peak, ChooseFromMenu clicks at the middle of the run.
    doc->SetCurrentPeak(nullptr);
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    EXPECT_EQ(Pages(), std::vector<int>{0});
    EXPECT_TRUE(Sheet()->isVisible());
    EXPECT_EQ(Sheet()->windowTitle(), QStringLiteral("Peak Information - ") + doc->GetCurrentComponentName());
    // Close in Apply's place; OK, Cancel and Apply hidden.
    EXPECT_TRUE(Sheet()->GetButton(CKW_PropSheet::IDC_CLOSE_SHEET)->isVisible());
    // A button that is absent passes as well as one that is hidden; only a visible one fails.
    for (unsigned id : {1u, 2u, 12321u})
        EXPECT_FALSE(Sheet()->GetButton(id) && Sheet()->GetButton(id)->isVisible()) << id;

    doc->SetCurrentPeak(peak);
    view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
    // The demo's selection is read and not assumed, since the search page, 9, belongs to the set
    // only for Spectrum.
    const bool spectrum = Settings().peak_det_index() == kPeakDetSpectrum;
    EXPECT_EQ(Pages(), spectrum ? std::vector<int>({1, 9, 2, 5, 4, 3}) : std::vector<int>({1, 2, 5, 4, 3}));
    EXPECT_EQ(ActivePage(), peakinfo::kInfo);
    EXPECT_FALSE(Text(1, 10032).isEmpty());
    // The expected value goes through the same rounding as the field: with a precision of 2,
    // 3.14159 is compared as 3.14. Comparing the raw apex time would fail on the digits that the
    // page leaves out.
    EXPECT_DOUBLE_EQ(Text(1, 10032).toDouble(), QString::number(peak->ApexRT(), 'f', doc->m_nRTPrecision).toDouble());
}

TEST_F(PeakInfoSheetTest, AnAmountThatCouldNotBeCalculatedReadsNA) {
    Load();
    MakeView();
    CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    // Set before the sheet opens, because the sheet fills its fields from a copy of the peak taken
    // when it is given its subject.
    peak->Amount(kNoValue);
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    ASSERT_EQ(ActivePage(), peakinfo::kInfo);
    EXPECT_EQ(Text(1, 10047), QStringLiteral("NA"));
    // The other fields keep their numbers.
    EXPECT_DOUBLE_EQ(Text(1, 10032).toDouble(), QString::number(peak->ApexRT(), 'f', doc->m_nRTPrecision).toDouble());

    peak->Amount(12.5);
    // The new amount is only in the document until this update hands the peak to the sheet again.
    view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
    EXPECT_EQ(Text(1, 10047), QStringLiteral("12.50"));
}

TEST_F(PeakInfoSheetTest, TheFlagsPageShownAfterARetargetShowsTheNewPeak) {
    Load();
    MakeView();
    CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    // Both edges start as 0, Baseline, so a page left over from before the change cannot be
    // mistaken for the Valley (1) and Tail (4) expected later.
    peak->SetLeftEdgeType(0);
    peak->SetRightEdgeType(0);
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    ClickTab(peakinfo::kFlags);
    EXPECT_EQ(Text(2, 10039), QStringLiteral("Baseline"));
    // Leaving the Flags page matters: the update must arrive while that page is hidden, so that
    // the texts read afterwards show whether it was brought up to date all the same.
    ClickTab(peakinfo::kInfo);

    // The document's peak changes; the update re-targets the sheet while Info is shown.
    peak->SetLeftEdgeType(1);
    peak->SetRightEdgeType(4);
    peak->SetDetectionMethod(5);
    peak->Flags(peak->Flags() | kPeakFlagResponseHigh);
    view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
    ClickTab(peakinfo::kFlags);
    EXPECT_EQ(Text(2, 10039), QStringLiteral("Valley"));
    EXPECT_EQ(Text(2, 10040), QStringLiteral("Tail"));
    EXPECT_EQ(Text(2, 10043), QStringLiteral("Reworked"));
    EXPECT_EQ(Image(2, 10056), QStringLiteral("SMALL_CHECK"));
    Snapshot(QStringLiteral("flags"));
    // The demo's algorithm is the only one with valley detection.
    EXPECT_EQ(Settings().PeakDetectionAlgorithm(), kAlgorithmSorvane);
    EXPECT_NE(Image(2, 10051), QStringLiteral("SMALL_NA"));
}

TEST_F(PeakInfoSheetTest, HelpOnEachPageAsksForItsDialogId) {
    Load();
    MakeView();
    // The ion adds pages 7 and 8 to the set, so help is tried on them too.
    QualifierIon(true);
    std::vector<unsigned> asked;
    CKW_Dialog::SetHelpHook([&](QWidget*, int kind, unsigned id, const QString&) {
        EXPECT_EQ(kind, 1);
        asked.push_back(id);
    });
    ChooseFromMenu(ID_QUALIFIER_ION_INFO_FIRST);
    const std::vector<int> pages = Pages();
    ASSERT_EQ(pages, std::vector<int>({1, 7, 2, 5, 4, 8, 3}));
    std::vector<unsigned> expected;
    for (int n : pages) {
        // The help button answers for the active page, so each tab is brought to the front before
        // the button is clicked. The two lists then agree in order as well as in content.
        ClickTab(n);
        ClickButton(CKW_PropSheet::IDHELP_BUTTON);
        expected.push_back(peakinfo::PageDialogId(n));
    }
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(Sheet()->OnCommandHelp());
    // Page 3 was clicked last and is still active. Its id is written out here, so this check does
    // not lean on PageDialogId, which built the expected list.
    EXPECT_EQ(asked.back(), 10748u);
    EXPECT_EQ(Sheet()->GetHelpId(nullptr), 0u);
}

TEST_F(PeakInfoSheetTest, AQualifierIonRequestTitlesAndFillsTheIonPages) {
    Load();
    MakeView();
    QualifierIon(false);
    ChooseFromMenu(ID_QUALIFIER_ION_INFO_FIRST);
    EXPECT_EQ(Sheet()->windowTitle(),
              QStringLiteral("Peak Information - %1 - Qual Ion Mass 123.46").arg(doc->GetCurrentComponentName()));
    ClickTab(peakinfo::kIonInfo);
    EXPECT_EQ(TabText(7), QStringLiteral("More Info"));
    EXPECT_EQ(Image(7, 11300), QStringLiteral("SMALL_NO_CHECK"));
    EXPECT_FALSE(Shown(7, 11305));
    EXPECT_EQ(Text(7, 10028), QStringLiteral("42.00"));
    Snapshot(QStringLiteral("ion-more-info"));
    // The Info page shows the ion's own peak.
    ClickTab(peakinfo::kInfo);
    EXPECT_EQ(Text(1, 10035), QStringLiteral("777.00"));
    // The Chro page plots the ion's mass about the expected retention time.
    ClickTab(peakinfo::kChro);
    auto* chro = static_cast<CPeakInfoPlotPage*>(Page(8));
    EXPECT_TRUE(chro->Frame()->isVisible());
    EXPECT_FALSE(chro->NoRawfileText()->isVisible());
    // Drawing happens when the event loop runs, so the count is awaited and not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chro->Frame()->DrawCount() > 0; }, 10000));
    Snapshot(QStringLiteral("ion-chro"));

    // The next update returns to the plain peak.
    view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
    EXPECT_EQ(Sheet()->windowTitle(), QStringLiteral("Peak Information - ") + doc->GetCurrentComponentName());
    EXPECT_EQ(Pages(), std::vector<int>({1, 2, 5, 4, 3}));
}

TEST_F(PeakInfoSheetTest, CandidatesAloneAndOnThePeaksSheet) {
    Load();
    MakeView();
    Candidate();
    // Opened for a candidate alone, the sheet has no pages about a detected peak, and page 9 takes
    // the place and the title of Info.
    ChooseFromMenu(ID_CANDIDATE_INFO_FIRST);
    EXPECT_EQ(Pages(), std::vector<int>({9, 8, 3}));
    EXPECT_EQ(ActivePage(), peakinfo::kSearchInfo);
    EXPECT_EQ(Sheet()->windowTitle(),
              QStringLiteral("Peak Information - %1 - Spectrum Candidate").arg(doc->GetCurrentComponentName()));
    EXPECT_EQ(TabText(9), QStringLiteral("Info"));
    EXPECT_EQ(Text(9, 10028), QStringLiteral("812.50"));
    EXPECT_EQ(Text(9, 11313), QStringLiteral("321.00"));
    EXPECT_TRUE(Shown(9, 11321));

    // The plain peak on a Spectrum selection: the search page is More Info, scores only.
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    EXPECT_EQ(Pages(), std::vector<int>({1, 9, 2, 5, 4, 3}));
    ClickTab(peakinfo::kSearchInfo);
    EXPECT_EQ(TabText(9), QStringLiteral("More Info"));
    EXPECT_FALSE(Shown(9, 11321));
    // The same field now holds the peak's own score and no longer the candidate's 812.50.
    EXPECT_EQ(Text(9, 10028), QString::number(doc->GetCurrentPeak()->Forward(), 'f', 2));
}

TEST_F(PeakInfoSheetTest, ThePageSetFollowsASwitchToAndFromSpectrum) {
    Load();
    MakeView();
    Settings().peak_det_index(kPeakDetHighest);
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    // Starting from a page other than Info makes a rebuild visible, because a rebuilt sheet goes
    // back to Info.
    ClickTab(peakinfo::kSuitability);
    struct Step {
        int selection;
        std::vector<int> pages;
        int active;
    };
    // The steps build on each other, so their order counts. Highest to NearestRT keeps the set and
    // the page, Spectrum adds page 9 and returns to Info, Spectrum again changes nothing, and
    // Highest drops page 9.
    const Step steps[] = {
        {kPeakDetNearestRT, {1, 2, 5, 4, 3}, peakinfo::kSuitability},  // no rebuild: the page stays
        {kPeakDetSpectrum, {1, 9, 2, 5, 4, 3}, peakinfo::kInfo},
        {kPeakDetSpectrum, {1, 9, 2, 5, 4, 3}, peakinfo::kInfo},
        {kPeakDetHighest, {1, 2, 5, 4, 3}, peakinfo::kInfo},
    };
    for (const Step& s : steps) {
        Settings().peak_det_index(s.selection);
        Sheet()->SetPeak(doc->GetCurrentPeak(), nullptr, nullptr, nullptr);
        EXPECT_EQ(Pages(), s.pages) << s.selection;
        EXPECT_EQ(ActivePage(), s.active) << s.selection;
    }
}

TEST_F(PeakInfoSheetTest, CloseAndReopenMakesANewSheetOnTheCurrentPeak) {
    Load();
    MakeView();
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    // A QPointer turns null when its object is deleted, which lets the test see the old sheet go
    // without touching it.
    QPointer<CPeakInfoSheet> first = Sheet();
    ClickButton(CKW_PropSheet::IDC_CLOSE_SHEET);
    // The view lets go of the sheet at once, while the object itself may live until the event loop
    // has run. That is why the deletion is awaited further down.
    EXPECT_EQ(view->m_pPeakInfoSheet, nullptr);
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    EXPECT_NE(Sheet(), first.data());
    EXPECT_EQ(ActivePage(), peakinfo::kInfo);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));

    // The close box goes the same way.
    first = Sheet();
    Sheet()->close();
    EXPECT_EQ(view->m_pPeakInfoSheet, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));

    // Closing the view closes its sheet.
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    first = Sheet();
    // Here there is no wait: the sheet must be gone by the time the view's destructor returns.
    view.reset();
    EXPECT_TRUE(first.isNull());
}

TEST_F(PeakInfoSheetTest, WithoutARawFileThePlotPagesSayWhy) {
    Load();
    MakeView();
    QualifierIon(true);
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    // The field must hold a text first, or finding it empty at the end would prove nothing.
    ASSERT_FALSE(Text(1, 10041).isEmpty());
    doc->LoadRawFile(QString());
    ASSERT_EQ(doc->GetRawfile(), nullptr);
    view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
    // The qualifier ion brings the document's working peak even without a raw file.
    view->ShowQualifierIonInfo(0);
    ASSERT_EQ(Pages(), std::vector<int>({1, 7, 2, 5, 4, 8, 3}));
    for (int n : {peakinfo::kSpectrum, peakinfo::kChro}) {
        ClickTab(n);
        auto* page = static_cast<CPeakInfoPlotPage*>(Page(n));
        EXPECT_TRUE(page->NoRawfileText()->isVisible()) << n;
        EXPECT_FALSE(page->Frame()->isVisible()) << n;
    }
    EXPECT_EQ(static_cast<CPeakInfoPlotPage*>(Page(3))->NoRawfileText()->text(),
              QStringLiteral("No Raw File available to generate the Spectrum"));
    EXPECT_EQ(static_cast<CPeakInfoPlotPage*>(Page(8))->NoRawfileText()->text(),
              QStringLiteral("No Raw File available to generate the Chromatogram"));
    // Info shows zeros without a raw file, and no signal-to-noise of the earlier peak.
    ClickTab(peakinfo::kInfo);
    EXPECT_EQ(Text(1, 10035), QStringLiteral("0.00"));
    EXPECT_TRUE(Text(1, 10041).isEmpty());
}

TEST_F(PeakInfoSheetTest, ARedetectionWhileOpenReadsNothingFreed) {
    Load();
    MakeView();
    Candidate();
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    ClickTab(peakinfo::kSpectrum);
    auto* spectrum = static_cast<CPeakInfoPlotPage*>(Page(3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spectrum->Frame()->DrawCount() > 0; }, 10000));
    // Kept so that the last check can tell a fresh drawing from the ones made before the
    // re-detection.
    const int draws = spectrum->Frame()->DrawCount();
    Snapshot(QStringLiteral("spectrum"));
    // Kept as a number, since the peak it comes from does not outlive the re-detection.
    const double apex = doc->GetCurrentPeak()->ApexRT();

    // The document frees the peak shown (and the result's records) while the sheet is
    // not told: every page is drawn from the sheet's own copies.
    doc->RemoveView(view.get());
    doc->RedetectCurrentComponent(1);
    for (int n : Pages()) {
        ClickTab(n);
        // Grabbing paints the page at once, so a read of freed data would happen here and not at
        // some later repaint.
        Sheet()->grab();
    }
    EXPECT_DOUBLE_EQ(Text(1, 10032).toDouble(), QString::number(apex, 'f', doc->m_nRTPrecision).toDouble());
    doc->AddView(view.get());
    view->OnUpdate(nullptr, kHintResultsChanged, nullptr);
    ClickTab(peakinfo::kSpectrum);
    // The page pointer from the start of the test is used again, which holds only because the page
    // set stays the same and the sheet is not rebuilt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spectrum->Frame()->DrawCount() > draws; }, 10000));
}

// Answers every message after repainting the sheet, the way a modal message lets the
// open sheet paint while the command goes on.
class RepaintingPrompts : public platform::PromptService {
public:
    explicit RepaintingPrompts(std::function<void()> repaint) : m_repaint(std::move(repaint)) {}
    // The text is noted and the sheet repainted before the answer is given, so the painting falls
    // in the middle of the command that asked.
    int MessageBox(const QString& text, const QString&, unsigned) override {
        messages << text;
        m_repaint();
        return platform::IDOK;
    }
    int RunDialog(platform::DialogRequest&) override { return platform::IDOK; }
    QStringList messages;

private:
    std::function<void()> m_repaint;
};

TEST_F(PeakInfoSheetTest, TheModalMessageOfTheExpectedRTCommandRepaintsTheSpectrumPage) {
    Load();
    MakeView();
    CTalloFile* file = doc->GetTalloFile();
    // It takes one component that is re-detected and another that brings the message.
    ASSERT_GE(file->NumComponents(), 2);
    // Every component of the row on user settings with a user peak, the last one
    // without: the message comes after the others were re-detected.
    POSITION pos = file->GetStartComponentPos();
    const int row = doc->GetCurrentSampleIndex();
    std::vector<CTalloComponent*> components;
    for (int i = 0; i < file->NumComponents(); ++i)
        if (CTalloComponent* c = file->GetNextComponent(pos))
            components.push_back(c);
    for (CTalloComponent* c : components) {
        CTalloResultsRow* r = c->GetTalloResultsRow(row);
        ASSERT_NE(r, nullptr);
        const CComponentIO copy = c->MethodSettings();
        r->Component(&copy, kPeakTypeUser);
        // Each component but the last gets its method peak as the user peak. The last gets null,
        // which is what the message is about.
        r->Peak(c == components.back() ? nullptr : r->Peak(kPeakTypeMethod), kPeakTypeUser);
    }
    ChooseFromMenu(ID_SHOW_PEAK_INFO);
    ClickTab(peakinfo::kSpectrum);
    auto* spectrum = static_cast<CPeakInfoPlotPage*>(Page(3));
    int repaints = 0;
    RepaintingPrompts prompts([&] {
        // The callback can run at any message, so it must cope with a sheet that is gone. Such a
        // call is not counted, and the count of 1 below shows that the sheet was open at the
        // message.
        if (!Sheet())
            return;
        ++repaints;
        spectrum->Frame()->repaint();
        Sheet()->grab();
    });
    platform::PromptService* previous = platform::SetPrompts(&prompts);
    view->OnExpectedRTAllComponents();
    // Restored right after the command, because prompts is a local and must not stay installed
    // once the test has ended.
    platform::SetPrompts(previous);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("has no detected peak")));
    EXPECT_EQ(repaints, 1);
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_EQ(ActivePage(), peakinfo::kSpectrum);
}

// "Base Peak (m/z)" is the most intense ion of the component's masses in the spectrum at
// the apex (what the Spectrum tab labels there), for every component of the demo, whose
// ion lies at the middle of its mass range.
TEST_F(PeakInfoSheetTest, TheBasePeakIsTheComponentsIonAtTheApex) {
    Load();
    MakeView();
    CTalloFile* file = doc->GetTalloFile();
    for (int c = 0; c < file->NumComponents(); ++c) {
        const QString name = file->GetComponentAt(c)->Name();
        SCOPED_TRACE(name.toStdString());
        doc->SelectComponentByName(name, true);
        int row = -1;
        // Stops at the first row that is a standard or later in the sample type order and has a
        // peak. If none fits, row stays -1 and the assertion below fails.
        for (int r = 0; r < file->NumSeqRows() && row < 0; ++r) {
            doc->SetCurrentSampleIndex(r);
            // The current peak belongs to the new row only after the reload, so the index is set
            // first and the peak asked for last.
            doc->ReloadCurrentComponent();
            if (file->SeqRow(r)->SampleType() >= kSampleStdNewCalibration && doc->GetCurrentPeak())
                row = r;
        }
        ASSERT_GE(row, 0);
        view->OnUpdate(nullptr, kHintSampleSelected, nullptr);
        const CComponentIO& settings = Settings();
        ASSERT_EQ(settings.NumMassRanges(), 1);
        // A range from 194.9 to 195.1, for example, gives an ion of 195.0.
        const double ion = 0.5 * (settings.MassRanges()[0].Low() + settings.MassRanges()[0].High());
        const double basePeak = doc->GetCurrentPeak()->BasePeakMass();
        EXPECT_NEAR(basePeak, ion, 0.01);
        ChooseFromMenu(ID_SHOW_PEAK_INFO);
        ASSERT_EQ(ActivePage(), peakinfo::kInfo);
        EXPECT_EQ(Text(1, 10042), QString::number(basePeak, 'f', settings.MassPrecision()));
        // Closed so that the next component starts with a sheet of its own, opened on Info.
        ClickButton(CKW_PropSheet::IDC_CLOSE_SHEET);
    }
}

} // namespace
