// The page base's readers of radio runs and choice lists, on a small page of real
// controls.
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "SettingsQtEnvironment.h"
#include "resources/StringTable.h"
#include "settings/CompPage.h"
#include "suite/kandor2/DataExchange.h"

namespace {

// Radios 100, 101 (a group box), 102, 103; 105 after a gap at 104. Combos 200 (a list
// with items), 201 (an editable one).
class RunPage : public CCompPage {
public:
    RunPage() : CCompPage(1, QStringLiteral("Runs")) {
        auto* layout = new QVBoxLayout(this);
        for (unsigned id : {100u, 102u, 103u, 105u}) {
            auto* b = new QRadioButton(this);
            // Radio buttons with one parent exclude each other by default; the case with 102 and
            // 103 both checked needs this off.
            b->setAutoExclusive(false);
            SetCtrlId(b, "radio", id);
            layout->addWidget(b);
        }
        // Puts a control that is no radio button inside the run, while 104 has no control at all.
        SetCtrlId(new QGroupBox(this), "group", 101);
        list = new QComboBox(this);
        SetCtrlId(list, "combo", 200);
        list->addItems({QStringLiteral("Sorvane"), QStringLiteral("Kelvo")});
        edit = new QComboBox(this);
        edit->setEditable(true);
        SetCtrlId(edit, "combo", 201);
    }
    // Gives null for 101, since the cast fails on a group box.
    QRadioButton* Radio(unsigned id) { return qobject_cast<QRadioButton*>(GetDlgItem(id)); }
    QComboBox* list;
    QComboBox* edit;
};

TEST(CompPage, GetCheckedRadioWalksTheRunOfIds) {
    struct Case { const char* name; std::vector<unsigned> checked; int first, last, expected; };
    // The group box at 101 is stepped over, but the missing 104 ends the walk, so a checked 105
    // gives 0, the same answer as none checked.
    const Case cases[] = {
        {"none checked", {}, 100, 103, 0},
        {"past a group box", {102}, 100, 103, 102},
        {"first of two checked", {102, 103}, 100, 103, 102},
        {"checked beyond the run", {103}, 100, 102, 0},
        {"gap before the checked one", {105}, 100, 105, 0},
        {"run of one", {100}, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so no check mark carries over.
        RunPage page;
        for (unsigned id : c.checked)
            page.Radio(id)->setChecked(true);
        EXPECT_EQ(page.GetCheckedRadio(c.first, c.last), c.expected);
    }
}

TEST(CompPage, GetComboOrEditTextNeverAnswersAnEmptyText) {
    RunPage page;
    page.list->setCurrentIndex(1);
    EXPECT_EQ(page.GetComboOrEditText(200), QStringLiteral("Kelvo"));
    page.edit->setEditText(QStringLiteral("MS1 + Full"));
    EXPECT_EQ(page.GetComboOrEditText(201), QStringLiteral("MS1 + Full"));
    page.edit->setEditText(QString());
    const QString empty = page.GetComboOrEditText(201);
    EXPECT_FALSE(empty.isEmpty());
    // An empty text is answered with a string resource instead, so callers never receive an empty
    // string.
    EXPECT_EQ(empty, LoadStringResPart(10000, 0));
    // Index -1 deselects the list, whose current text is then empty, and it must give the same
    // substitute as the cleared edit.
    page.list->setCurrentIndex(-1);
    EXPECT_EQ(page.GetComboOrEditText(200), empty);
}

} // namespace
