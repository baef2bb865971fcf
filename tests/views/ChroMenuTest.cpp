// The chromatogram's right-button menu: the model prepared for the current result, and
// the shown menu running its chosen item.

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <functional>

#include "ChroFixture.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"

namespace {

// The helpers edit the current result row and its settings in place, and a test then reads the
// menu model that BuildContextMenu makes from them. Settings, QualifierIons and GivePeak work on
// the peak type the row has at the time of the call, so a change of type has to come first: after
// MakeManual they reach the manual settings, before it the method's.
class ChroMenuTest : public ChroFixture {
public:
    // The settings the menu reads for the row's peak type.
    CComponentIO& Settings() {
        // Needs a current component, a result row and settings stored for the row's type, since
        // each pointer is followed unchecked.
        CTalloComponent* c = doc->GetCurrentComponent();
        // Method settings are held once for the component and read at index 0, while the other
        // types have settings per sample and need the current row.
        const int type = Result()->PeakType();
        return *c->GetComponent(type, type == kPeakTypeMethod ? 0 : doc->GetCurrentSampleIndex());
    }
    // Qualifier-ion confirmation on the first ion, mass 123.456, two decimals.
    void QualifierIons(bool bFound) {
        // Two ions are configured but only ion 0 gets a result, so 140.00 reads as not found
        // whatever bFound is. The flag decides ion 0 alone: with kPeakValid its item is enabled,
        // with 0 it is disabled and marked not found. At two decimals 123.456 is shown as 123.46.
        CComponentIO& s = Settings();
        s.peak_det_index(1);
        s.IonRatioEnabled(1);
        s.DetectorType(0);
        s.MassPrecision(2);
        s.NumIonRatioConfirmIons(2);
        s.IonRatioTest(0)->Mass(123.456);
        s.IonRatioTest(1)->Mass(140.0);
        CQualifierIon ion;
        ion.Flags(bFound ? uint32_t(kPeakValid) : 0u);
        Result()->AddQualifierIon(Result()->PeakType(), 0, &ion);
    }
    void GivePeak() {
        // The peak is stored under the row's current type, with its apex at 1.0 and a height of
        // 1000.
        CPeak peak;
        peak.SetApex(1.0, 1000.0, 0.0);
        Result()->Peak(&peak, Result()->PeakType());
    }
    // The result on the manual peak type, with settings and a peak of its own.
    void MakeManual() {
        CTalloComponent* c = doc->GetCurrentComponent();
        // The manual type starts from a copy of the method settings, so later edits through
        // Settings leave the method's own untouched.
        const CComponentIO copy = *c->GetComponent(kPeakTypeMethod, 0);
        Result()->Component(&copy, kPeakTypeManual);
        // The type is switched before GivePeak, which would otherwise put the peak on the method
        // result.
        Result()->PeakType(kPeakTypeManual);
        GivePeak();
    }
};

// Serves both as the expected entry in the case table and as what SpectralItems reads from the
// menu, compared field by field.
struct Item {
    unsigned id;
    QString text;
    bool enabled;
};

// The items in front of "User Peak Detection Settings..." after "Show Peak Info...".
std::vector<Item> SpectralItems(const platform::CPopupMenuModel& menu) {
    // The end is tested before an item is collected and the start noted after, which leaves out
    // both bounding items. Separators in between are passed over, and without a "Show Peak
    // Info..." item the list stays empty.
    std::vector<Item> items;
    bool in = false;
    for (const platform::CMenuItem& item : menu.Items()) {
        if (item.kind == platform::CMenuItem::kCommand && item.id == ID_USER_PEAK_DETECTION_SETTINGS)
            break;
        if (in && item.kind == platform::CMenuItem::kCommand)
            items.push_back({item.id, item.text, item.enabled});
        if (item.kind == platform::CMenuItem::kCommand && item.id == ID_SHOW_PEAK_INFO)
            in = true;
    }
    return items;
}

TEST_F(ChroMenuTest, ThePeakViewMenuFollowsTheResult) {
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so one table built before the loop can serve the new
        // document of each case.
        std::function<void(ChroMenuTest&)> prepare;
        unsigned radio;
        QString peakInfoText;
        bool notFoundEnabled;
        std::vector<Item> spectral;
    };
    const QString peakInfo = QStringLiteral("Show Pea&k Info...");
    const QString noPeak = QStringLiteral("Show Pea&k Info (Not Found)...");
    const Case cases[] = {
        {"no peak", [](ChroMenuTest& t) { t.Result()->Peak(nullptr, kPeakTypeMethod); t.Result()->PeakType(0); },
         ID_METHOD_SETTINGS, noPeak, false, {}},
        {"internal standard", [](ChroMenuTest& t) { t.GivePeak(); t.Settings().ComponentType(1); },
         ID_METHOD_SETTINGS, peakInfo, false, {}},
        {"found and missing qualifier ions",
         [](ChroMenuTest& t) { t.GivePeak(); t.Settings().ComponentType(0); t.QualifierIons(true); },
         ID_METHOD_SETTINGS, peakInfo, true,
         {{ID_QUALIFIER_ION_INFO_FIRST, QStringLiteral("Show Peak Info - Qual Ion Mass 123.46..."), true},
          {ID_QUALIFIER_ION_INFO_FIRST + 1, QStringLiteral("Show Peak Info - Qual Ion Mass 140.00 (Not Found)"), false}}},
        {"qualifier ion not found",
         [](ChroMenuTest& t) { t.GivePeak(); t.Settings().ComponentType(0); t.QualifierIons(false); },
         ID_METHOD_SETTINGS, peakInfo, true,
         {{ID_QUALIFIER_ION_INFO_FIRST, QStringLiteral("Show Peak Info - Qual Ion Mass 123.46 (Not Found)"), false},
          {ID_QUALIFIER_ION_INFO_FIRST + 1, QStringLiteral("Show Peak Info - Qual Ion Mass 140.00 (Not Found)"), false}}},
        {"manual result: no qualifier ions",
         [](ChroMenuTest& t) { t.MakeManual(); t.Settings().ComponentType(0); t.QualifierIons(true); },
         ID_MANUAL_INTEGRATION, peakInfo, true, {}},
        {"spectral functions off",
         [](ChroMenuTest& t) {
             // Same preparation as the case with found and missing ions, plus the switch, so the
             // empty list can only come from the switch.
             t.GivePeak();
             t.Settings().ComponentType(0);
             t.QualifierIons(true);
             t.doc->GetOptions()->SpectralSwitchOff(1);
         },
         ID_METHOD_SETTINGS, peakInfo, true, {}},
        {"candidates numbered from 2",
         [](ChroMenuTest& t) {
             // The detection index is 0 here, where QualifierIons sets 1. Candidates 0 and 1 are
             // expected under the first candidate command and the one after it, with captions
             // counting from 2: index 0 reads "Candidate 2", index 1 "Candidate 3".
             t.GivePeak();
             t.Settings().ComponentType(0);
             t.Settings().DetectorType(0);
             t.Settings().peak_det_index(0);
             CFindCandidate candidate;
             t.Result()->AddFindCandidate(kPeakTypeMethod, 0, &candidate);
             t.Result()->AddFindCandidate(kPeakTypeMethod, 1, &candidate);
         },
         ID_METHOD_SETTINGS, peakInfo, true,
         {{ID_CANDIDATE_INFO_FIRST, QStringLiteral("Show Peak Info - Candidate 2..."), true},
          {ID_CANDIDATE_INFO_FIRST + 1, QStringLiteral("Show Peak Info - Candidate 3..."), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        MakeView();
        // Runs after the view is built, so the menu has to read the document when it is asked for
        // and not when the view was made.
        c.prepare(*this);
        const std::optional<platform::CPopupMenuModel> menu = view->BuildContextMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->ResourceId(), IDR_MENU_PEAK_VIEW);
        // Exactly one of the three radio items may be checked, the one for the type of the row.
        for (unsigned id : {ID_METHOD_SETTINGS, ID_USER_SETTINGS, ID_MANUAL_INTEGRATION}) {
            EXPECT_TRUE(menu->Find(id)->radio);
            EXPECT_EQ(menu->Find(id)->checked, id == c.radio) << id;
        }
        // Manual integration can be chosen only where the row is already manual.
        EXPECT_EQ(menu->Find(ID_MANUAL_INTEGRATION)->enabled, c.radio == ID_MANUAL_INTEGRATION);
        EXPECT_EQ(menu->Find(ID_SHOW_PEAK_INFO)->text, c.peakInfoText);
        // Stays enabled even when its text says the peak was not found.
        EXPECT_TRUE(menu->Find(ID_SHOW_PEAK_INFO)->enabled);
        EXPECT_EQ(menu->Find(ID_SET_PEAK_NOT_FOUND)->enabled, c.notFoundEnabled);
        const std::vector<Item> spectral = SpectralItems(*menu);
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(spectral.size(), c.spectral.size());
        for (size_t i = 0; i < spectral.size(); ++i) {
            EXPECT_EQ(spectral[i].id, c.spectral[i].id);
            EXPECT_EQ(spectral[i].text, c.spectral[i].text);
            EXPECT_EQ(spectral[i].enabled, c.spectral[i].enabled);
        }
        // A separator always stands in front of the settings item.
        const auto& items = menu->Items();
        // Starts at 1 because the item before is read.
        for (size_t i = 1; i < items.size(); ++i) {
            if (items[i].kind == platform::CMenuItem::kCommand && items[i].id == ID_USER_PEAK_DETECTION_SETTINGS) {
                EXPECT_EQ(items[i - 1].kind, platform::CMenuItem::kSeparator);
            }
        }
        // Replaces the edited document, so a change such as SpectralSwitchOff(1) does not reach
        // the next case.
        Renew();
    }
}

TEST_F(ChroMenuTest, ZoomAndAddPeakStates) {
    Load();
    MakeView();
    // Gives a known start without zoom, so the reset item has nothing to undo.
    view->OnCommand(ID_RESET_ZOOM);
    view->m_bCanAddPeak = false;
    std::optional<platform::CPopupMenuModel> menu = view->BuildContextMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->Find(ID_RESET_ZOOM)->enabled);
    EXPECT_FALSE(menu->Find(ID_ADD_PEAK_MODE)->enabled);
    EXPECT_TRUE(menu->Find(ID_PEAK_DISPLAY_OPTIONS)->enabled);

    view->OnCommand(ID_ZOOM_IN_X);
    view->m_bCanAddPeak = true;
    // Set directly instead of by command, to test the menu's check mark apart from the mode's own
    // handling.
    view->m_bAddPeakMode = true;
    // Built again because the first model was made before the zoom and the flags changed.
    menu = view->BuildContextMenu();
    EXPECT_TRUE(menu->Find(ID_RESET_ZOOM)->enabled);
    EXPECT_TRUE(menu->Find(ID_ADD_PEAK_MODE)->enabled);
    EXPECT_TRUE(menu->Find(ID_ADD_PEAK_MODE)->checked);
}

TEST_F(ChroMenuTest, ViewModeOneOffersTheLabelMenu) {
    Load();
    MakeView();
    view->OnCommand(ID_RESET_ZOOM);
    Info().SetViewMode(1);
    std::optional<platform::CPopupMenuModel> menu = view->BuildContextMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->ResourceId(), IDR_MENU_PEAK_VIEW_LABELS);
    // The whole list is compared, so an extra item or another order fails too.
    EXPECT_EQ(menu->CommandIds(), (std::vector<unsigned>{ID_SHOW_PEAK_RETENTION_TIME, ID_SHOW_PEAK_AREA,
                                                        ID_SHOW_PEAK_HEIGHT, ID_SHOW_DEFAULT_TIME_MARKERS,
                                                        ID_RESET_ZOOM}));
    EXPECT_FALSE(menu->Find(ID_RESET_ZOOM)->enabled);
    EXPECT_TRUE(menu->Find(ID_SHOW_PEAK_AREA)->enabled);
    // A remembered zoom is enough to enable the reset item, with no zoom command run.
    view->RememberZoom(1.0, 2.0, 0.0, 0.0);
    EXPECT_TRUE(view->BuildContextMenu()->Find(ID_RESET_ZOOM)->enabled);
    Info().SetViewMode(0);
}

TEST_F(ChroMenuTest, NoMenuWithoutAComponentOrRow) {
    // The document is still the empty one from the fixture's constructor, so there is neither a
    // row nor a component.
    MakeView();
    EXPECT_FALSE(view->BuildContextMenu());
    Load();
    // Now the batch has rows, and only the component is missing.
    doc->SetCurrentComponent(nullptr, false);
    EXPECT_FALSE(view->BuildContextMenu());
}

TEST_F(ChroMenuTest, TheShownMenuRunsTheChosenItem) {
    Load();
    MakeView();
    // The row must not start as a user result, or the last check would prove nothing.
    ASSERT_EQ(Result()->PeakType(), kPeakTypeMethod);
    const QPoint at = view->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    // Delivered synchronously, so the menu exists on return. The handler has to show it without
    // waiting for a choice, or the click below would never be reached.
    QApplication::sendEvent(view.get(), &event);
    QMenu* menu = view->ContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* user = nullptr;
    // Each action carries its command id as data, which finds the item without relying on its
    // text.
    for (QAction* action : menu->actions())
        if (action->data().toUInt() == ID_USER_SETTINGS)
            user = action;
    ASSERT_NE(user, nullptr);
    // The action's rectangle is in the menu's own coordinates, as the click expects. The changed
    // peak type then shows that the choice ran its command on the document.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(user).center());
    EXPECT_EQ(Result()->PeakType(), kPeakTypeUser);
}

} // namespace
