// The notices' decisions: what their answers do to the warning mask and the sample
// view, and what View Sample Types offers under the user's view rights.
#include "SaveFixture.h"

#include <QRegularExpression>

#include "document/NoticeDialogs.h"
#include "resources/Warnings.h"

namespace {

// Each test puts the document into a known state, queues a scripted answer with
// prompts.ExpectDialog, runs the real dialog class with DoModal and reads the outcome back from
// the document. The answer has to be queued first, because DoModal is what asks for it. The mask
// cases loop over a local table, while the sample view cases are parameterised so that an
// overridden fixture method can turn each case's rights into policy entries.
class Notices : public SaveFixture {};

TEST_F(Notices, ManualToUserAndMassPrecisionBits) {
    struct Case {
        const char* name;
        unsigned id;
        int answer;
        // State of the box as the dialog returns it, set on Cancel rows too, so that those rows
        // show a ticked box being ignored.
        bool box;
        unsigned maskBefore;
        unsigned maskAfter;
    };
    const unsigned all = kWarningsAll;
    const Case cases[] = {
        // The caller clears 0x4 when the box was ticked; Esc never counts the box.
        {"manual OK, box", 10514, platform::IDOK, true, all, all & ~0x4u},
        {"manual OK, no box", 10514, platform::IDOK, false, all, all},
        {"manual Esc, box", 10514, platform::IDCANCEL, true, all, all},
        // OK sets or clears 0x1000 by the box; Cancel leaves the mask.
        {"mass OK, box", 10964, platform::IDOK, true, all, all & ~0x1000u},
        {"mass OK, no box after cleared", 10964, platform::IDOK, false, all & ~0x1000u, all},
        {"mass Cancel, box", 10964, platform::IDCANCEL, true, all & ~0x1000u, all & ~0x1000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same document serves all rows, so a bit cleared by the previous row must be restored
        // first.
        doc->ResetWarnings();
        // The call takes the bits to switch off, hence the complement of the wanted mask cut to 16
        // bits: a maskBefore without 0x1000 gives a value with 0x1000 set, and that warning is
        // disabled.
        doc->SetWarningEnabled(~c.maskBefore & 0xFFFF, false);
        prompts.ExpectDialog(QString::number(c.id), c.answer, {{"dontShowAgain", c.box}});
        if (c.id == 10514) {
            CDlgManualToUserWarning dlg;
            dlg.DoModal();
            // This dialog only reports the box, so the test plays the caller's part. On the Esc
            // row the member must come back false although the box was ticked, or the mask would
            // lose 0x4.
            if (dlg.m_bDontShowAgain)
                doc->SetWarningEnabled(kWarnManualToUser, false);
        } else {
            // This dialog is handed the document and changes the mask within DoModal, so nothing
            // is applied afterwards.
            CMassPrecisionChangeWarning dlg(*doc);
            EXPECT_EQ(dlg.DoModal(), c.answer);
        }
        EXPECT_EQ(doc->GetWarnings(), c.maskAfter);
    }
}

struct ViewCase {
    const char* name;
    QString stdsRight;    // right of 10781 ("allowed", "greyed", "hidden")
    QString allRight;     // right of 10782
    int viewAllBefore;
    // What the dialog is given.
    bool stdsAllowed, stdsHidden, allAllowed, allHidden;
    // Radio preselected for the user: 10782 for a stored 1 and 10781 for a stored 0, unless that
    // radio is forbidden, when the other one is selected.
    unsigned selected;
    // The user's pick, the box, and the outcome.
    int answer;
    // May name a radio the rights forbid; the forced pick of 10782 must still end with 0 stored.
    unsigned picked;
    bool box;
    int viewAllAfter;
    int profileAfter;     // -1: not written
    bool bitAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ViewCase; failures then show the case name instead of raw bytes.
void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewSampleTypes : public SaveFixture, public ::testing::WithParamInterface<ViewCase> {
protected:
    QList<QPair<unsigned, QString>> ExtraRights() const override {
        QList<QPair<unsigned, QString>> r;
        // A right of "allowed" adds no entry, so the cases with both allowed run with an empty
        // list.
        if (GetParam().stdsRight != "allowed")
            r.append({10781u, GetParam().stdsRight});
        if (GetParam().allRight != "allowed")
            r.append({10782u, GetParam().allRight});
        return r;
    }
};

TEST_P(ViewSampleTypes, OffersAndStoresOnlyWhatTheRightsAllow) {
    const ViewCase& c = GetParam();
    doc->m_nViewAllSamples = c.viewAllBefore;
    // The handler runs inside DoModal, which lets it check what the dialog was given before it
    // supplies the pick and the box.
    prompts.ExpectDialog("10737", [&](platform::DialogRequest& r) {
        EXPECT_EQ(r.in.value("stdsAllowed").toBool(), c.stdsAllowed);
        EXPECT_EQ(r.in.value("stdsHidden").toBool(), c.stdsHidden);
        EXPECT_EQ(r.in.value("allAllowed").toBool(), c.allAllowed);
        EXPECT_EQ(r.in.value("allHidden").toBool(), c.allHidden);
        EXPECT_EQ(r.in.value("selected").toUInt(), c.selected);
        r.out.insert("selected", c.picked);
        r.out.insert("dontAskAgain", c.box);
        return c.answer;
    });
    CViewSampleTypeDlg dlg(*doc);
    dlg.DoModal();
    EXPECT_EQ(doc->m_nViewAllSamples, c.viewAllAfter);
    // The default of -1 differs from both storable values, 0 and 1, so it shows that Esc wrote
    // nothing.
    EXPECT_EQ(platform::GetProfileInt("Options", "ViewAllSamples", -1), c.profileAfter);
    EXPECT_EQ(doc->IsWarningEnabled(kWarnViewSampleType), c.bitAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, ViewSampleTypes,
    ::testing::Values(
        ViewCase{"both allowed, all", "allowed", "allowed", 1, true, false, true, false, 10782, platform::IDOK, 10782,
                 false, 1, 1, true},
        ViewCase{"both allowed, pick stds, box", "allowed", "allowed", 1, true, false, true, false, 10782,
                 platform::IDOK, 10781, true, 0, 0, false},
        ViewCase{"Esc changes nothing", "allowed", "allowed", 0, true, false, true, false, 10781, platform::IDCANCEL,
                 10782, true, 0, -1, true},
        // View All forbidden: its radio greyed or hidden, the stored view-all not offered.
        ViewCase{"all greyed, stored all", "allowed", "greyed", 1, true, false, false, false, 10781, platform::IDOK,
                 10781, false, 0, 0, true},
        ViewCase{"all hidden, forced pick refused", "allowed", "hidden", 0, true, false, false, true, 10781,
                 platform::IDOK, 10782, false, 0, 0, true},
        ViewCase{"stds forbidden", "greyed", "allowed", 0, false, false, true, false, 10782, platform::IDOK, 10781,
                 false, 1, 1, true}),
    [](const ::testing::TestParamInfo<ViewCase>& info) {
        QString n = QString::fromLatin1(info.param.name);
        // Test names may hold only letters, digits and underscores: "both allowed, all" becomes
        // "both_allowed__all". Digits are replaced too, so two cases must differ in more than a
        // number or punctuation.
        n.replace(QRegularExpression("[^A-Za-z]"), "_");
        return n.toStdString();
    });

} // namespace
