// The signature dialog driven by keys on the offscreen platform, on a print that the
// policy has signed: one signer, two signers, a wrong password then the right one, the
// same person twice, Cancel. Each case reads back the trail's events and the signature
// block of the signed PDF (printed name, date and time, meaning) with pdftotext.
#include "ReportFixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "appgui/ModalDriver.h"
#include "platform/System.h"
#include "platform/gui/QtPrompts.h"
#include "resources/CommandIds.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "suite/sekvar/gui/SignatureDialog.h"

namespace {

// The signature dialog is the real one; every other question goes to the script.
class SignatureOnScreen : public platform::PromptService {
public:
    // Keeps a reference to the scripted prompts, which must therefore outlive this object.
    explicit SignatureOnScreen(platform::PromptService& script) : m_script(script) {}
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override {
        return m_script.MessageBox(text, caption, flags);
    }
    int RunDialog(platform::DialogRequest& request) override {
        // Routing goes by dialog id. A message or any other dialog still reaches the script, so
        // the usual expectations apply to it.
        if (request.id == QLatin1String(kAuthorizeDialogId))
            return m_screen.RunDialog(request);
        return m_script.RunDialog(request);
    }

private:
    platform::PromptService& m_script;
    platform::QtPrompts m_screen;
};

// One signer's box of the dialog.
struct Box {
    // The widgets belong to the dialog, so a Box may be used only while that dialog exists.
    QLineEdit* user;
    QLineEdit* password;
    QComboBox* meaning;
    QLabel* signedBy;
};

// Boxes are counted from 1, and k selects the group box by its object name, such as "signer2".
Box SignerBox(QWidget* dialog, int k) {
    auto* box = dialog->findChild<QGroupBox*>(QStringLiteral("signer%1").arg(k));
    EXPECT_NE(box, nullptr) << k;
    return {box->findChild<QLineEdit*>("user"), box->findChild<QLineEdit*>("password"),
            box->findChild<QComboBox*>("meaning"), box->findChild<QLabel*>("signedBy")};
}

QString Message(QWidget* dialog) { return dialog->findChild<QLabel*>("message")->text(); }

// Keys are added to the text already in the field; nothing is cleared first.
void Type(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::keyClicks(w, text);
}

// Sends the key to the given widget without moving the focus. Callers pass focusWidget() when the
// point is where the dialog itself has put the focus.
void Press(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

// The box's password, then Return: it signs.
void SignWith(QWidget* dialog, int k, const QString& password) {
    const Box b = SignerBox(dialog, k);
    Type(b.password, password);
    Press(b.password, Qt::Key_Return);
    // The password never stays in its field.
    EXPECT_TRUE(b.password->text().isEmpty());
}

// A second signer types the name, Return moves on to the password.
void SecondSigner(QWidget* dialog, const QString& user, const QString& password) {
    const Box b = SignerBox(dialog, 2);
    // After a refusal the field can still hold the earlier name, and typing "rroe" behind "jdoe"
    // would give "jdoerroe".
    b.user->clear();
    Type(b.user, user);
    Press(b.user, Qt::Key_Return);
    // The first Return must not sign yet; it just moves the focus to the password, where the next
    // Return signs.
    EXPECT_EQ(dialog->focusWidget(), b.password);
    SignWith(dialog, 2, password);
}

void ExpectSigned(QWidget* dialog, int k, const QString& name) {
    const Box b = SignerBox(dialog, k);
    EXPECT_TRUE(b.signedBy->isVisible());
    EXPECT_TRUE(b.signedBy->text().contains(name)) << b.signedBy->text().toStdString();
}

// One run of the dialog: the keys to press and what the signature lists, the PDF and the trail
// must show afterwards. When allowed is false the names and meanings are not checked, since no PDF
// is expected.
struct Case {
    const char* name;
    int signers;
    std::function<void(QWidget*)> keys;
    bool allowed;
    QStringList names;      // printed names signed, in order
    QStringList meanings;
    QList<QStringList> events;   // event, extra2
};

class SignatureDialogKeys : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        sekvar::RegisterSignatureDialog();
        // The real jobs; a copy sent to the printer lands in "printed".
        QDir().mkpath(Path("printed"));
        target = std::make_unique<PdfPrintTarget>(Path("printed"));
        // The print target is passed as a plain pointer while the fixture keeps ownership, so
        // TearDown sets it back to null before the member is destroyed.
        morlen::SetPrintTarget(target.get());
        RegisterReportJobStarter();
        ASSERT_TRUE(testhooks::WriteProtectedFile(
            Path("credentials"), ("jdoe:" + sekvar::HashPassword("jdoe-pw", "$6$", 1000) + "\nrroe:" +
                                  sekvar::HashPassword("rroe-pw", "$6$", 1000) + "\n")
                                     .toUtf8()));
        SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true)});
        // The report is enabled for unknown samples, so the selected row must be one of them or
        // nothing would be written.
        const QList<int> unknowns = Unknowns();
        ASSERT_FALSE(unknowns.isEmpty());
        row = unknowns.first();
        Select({row});
    }
    void TearDown() override {
        platform::UnregisterDialog(QString::fromLatin1(kAuthorizeDialogId));
        ReportFixture::TearDown();
        SetReportJobStarter(nullptr);
        morlen::SetPrintTarget(nullptr);
    }
    // Printing needs `signers` signatures, each with the meaning Reviewed or Approved.
    void Policy(int signers) {
        // Writes a policy that allows every operation to everyone but asks for signatures on
        // operation 10780. The number of signers fills the %1 in the text, so each case can have
        // its own.
        const QString policy = Path("signing-policy.json");
        ASSERT_TRUE(testhooks::WriteProtectedFile(policy, QStringLiteral(R"({
          "format": "merovan-security-policy", "version": 1, "authorization": true, "default": "forbidden",
          "users": { "jdoe": { "fullName": "Jane Doe" }, "rroe": { "fullName": "Rick Roe" } },
          "rules": [ { "users": ["*"], "operations": ["*"], "right": "allowed" } ],
          "signatures": [ { "operations": [10780], "signers": %1, "meanings": ["Reviewed", "Approved"] } ] })")
                                                              .arg(signers)
                                                              .toUtf8()));
        // Each case gets a fresh security object, so signatures and failed attempts from the case
        // before do not carry over.
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = new CSecurityCheck(policy);
        // A policy that failed to load is reported here with its own error, before it can show up
        // as a puzzling failure in the dialog.
        ASSERT_TRUE(theApp.m_pSecurity->IsPolicyLoaded()) << theApp.m_pSecurity->PolicyError().toStdString();
        // This user's name is already filled in when the first signer's box opens.
        theApp.m_pSecurity->SetUserForTesting(QStringLiteral("jdoe"));
        theApp.m_pSecurity->SetAuditDatabase(&theApp.m_complianceSession, QStringLiteral("Study A"));
    }
    QList<int> Unknowns() const {
        QList<int> rows;
        for (int i = 0; i < bracket->GetTalloFile()->NumSeqRows(); ++i)
            if (bracket->GetTalloFile()->SeqRow(i)->SampleType() == 0)
                rows << i;
        return rows;
    }
    // The file name is the raw file's name followed directly by the report template's name, in the
    // folder of that row.
    QString Pdf() const { return RowFolder(row) + '/' + RawName(row) + "SampleReport.pdf"; }
    // The -layout option keeps text that stands side by side on one output line, which the search
    // for a signer's name, time and meaning relies on. The last argument sends the text to
    // standard output.
    static QString PdfText(const QString& file) {
        const platform::ProcessResult r =
            platform::RunProcess("pdftotext", {"-layout", file, "-"}, 60000, QString(), true);
        EXPECT_TRUE(r.started && r.exitCode == 0) << r.error.toStdString();
        return QString::fromUtf8(r.output);
    }
    int row = -1;
    std::unique_ptr<PdfPrintTarget> target;
};

// Each case prints once under its own policy, lets the keys answer the dialog, waits for the job,
// and then compares the trail, the security object's signature lists and the text of the PDF.
TEST_F(SignatureDialogKeys, SignersSignWithKeysAndThePdfCarriesTheirBlock) {
    // Used twice: the dialog's message contains this sentence together with the attempts left,
    // while the trail's event has it right after the user name.
    const QString wrong = QStringLiteral("The user name or password is not correct.");
    const Case cases[] = {
        {"one_signer", 1,
         [](QWidget* d) {
             EXPECT_EQ(SignerBox(d, 1).user->text(), "jdoe");   // the session's user
             // With the name filled in, the focus starts on the password, so one signer needs no
             // more than the password and two Returns. The meaning is left alone and comes out as
             // Reviewed, the first in the policy.
             EXPECT_EQ(d->focusWidget(), SignerBox(d, 1).password);
             SignWith(d, 1, "jdoe-pw");
             ExpectSigned(d, 1, "Jane Doe");
             Press(d->focusWidget(), Qt::Key_Return);   // OK
         },
         true, {"Jane Doe"}, {"Reviewed"}, {{"Electronic signature", "jdoe (Jane Doe): Reviewed"}}},
        {"two_signers", 2,
         [](QWidget* d) {
             SignWith(d, 1, "jdoe-pw");
             ExpectSigned(d, 1, "Jane Doe");
             // Signing the first box moves the focus on to the next box that still needs a signer.
             EXPECT_EQ(d->focusWidget(), SignerBox(d, 2).user);
             const Box b = SignerBox(d, 2);
             Type(b.user, "rroe");
             Press(b.user, Qt::Key_Return);
             // No Return here, because in the password field it would sign at once with the
             // meaning Reviewed. The meaning is changed first, and Return in that field signs.
             Type(b.password, "rroe-pw");
             b.meaning->setFocus();
             Press(b.meaning, Qt::Key_Down);   // Approved
             Press(b.meaning, Qt::Key_Return);
             ExpectSigned(d, 2, "Rick Roe");
             // OK is checked once both boxes are signed, just before Return accepts the dialog.
             EXPECT_TRUE(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
             Press(d->focusWidget(), Qt::Key_Return);
         },
         true, {"Jane Doe", "Rick Roe"}, {"Reviewed", "Approved"},
         {{"Electronic signature", "jdoe (Jane Doe): Reviewed"}, {"Electronic signature", "rroe (Rick Roe): Approved"}}},
        {"wrong_password_then_right", 1,
         [wrong](QWidget* d) {
             // Differs from the right password in letter case alone, so it also shows that case
             // counts.
             SignWith(d, 1, "jdoe-PW");
             EXPECT_TRUE(Message(d).contains(wrong)) << Message(d).toStdString();
             // One failure leaves two, so three attempts are given in all.
             EXPECT_TRUE(Message(d).contains("2 attempts left")) << Message(d).toStdString();
             EXPECT_FALSE(SignerBox(d, 1).signedBy->isVisible());
             SignWith(d, 1, "jdoe-pw");
             ExpectSigned(d, 1, "Jane Doe");
             Press(d->focusWidget(), Qt::Key_Return);
         },
         true, {"Jane Doe"}, {"Reviewed"},
         {{"Authorization refused", "jdoe: " + wrong}, {"Electronic signature", "jdoe (Jane Doe): Reviewed"}}},
        {"same_person_twice", 2,
         [](QWidget* d) {
             SignWith(d, 1, "jdoe-pw");
             // The password is right, so the refusal comes from the repeated person. The dialog
             // stays open, and the same box then takes another signer.
             SecondSigner(d, "jdoe", "jdoe-pw");
             EXPECT_EQ(Message(d), "Each signature needs another signer.");
             EXPECT_FALSE(SignerBox(d, 2).signedBy->isVisible());
             SecondSigner(d, "rroe", "rroe-pw");
             ExpectSigned(d, 2, "Rick Roe");
             Press(d->focusWidget(), Qt::Key_Return);
         },
         true, {"Jane Doe", "Rick Roe"}, {"Reviewed", "Reviewed"},
         {{"Electronic signature", "jdoe (Jane Doe): Reviewed"},
          {"Authorization refused", "jdoe: Each signature needs another signer."},
          {"Electronic signature", "rroe (Rick Roe): Reviewed"}}},
        {"cancel", 2, [](QWidget* d) { Press(SignerBox(d, 1).password, Qt::Key_Escape); }, false, {}, {},
         {{"Authorization refused", "The signature was cancelled."}}},
    };
    // Declared before the scoped object that installs it, so it is destroyed after that object has
    // ended its use.
    SignatureOnScreen screen(prompts);
    platform::ScopedPrompts onScreen(screen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Policy(c.signers);
        // Every case prints to the same path. A file left by an earlier case would make the
        // cancelled one seem to have printed.
        QFile::remove(Pdf());
        // The count serves as the last sequence number, so the query below picks this case's
        // events by seq greater than it. This holds as long as seq runs from 1 without gaps.
        const int before = Count("events");
        // The keys are set up before the command, because the command opens the dialog and waits
        // for its answer.
        OnNextModal(c.keys);
        doc->OnCommand(ID_PRINT_SAMPLE_REPORTS);
        // The reports are written by jobs, so the file and the lists are examined after these have
        // finished.
        ASSERT_TRUE(WaitForReportJobs(120000));
        QList<QStringList> events;
        for (const QStringList& e : Audit(QStringLiteral("SELECT event, extra1, extra2 FROM events WHERE seq > %1 AND "
                                                         "event IN ('Electronic signature', 'Authorization refused') "
                                                         "ORDER BY seq").arg(before))) {
            EXPECT_EQ(e[1], "Authorize Print Reports");
            // Drops the middle column, just checked to be the same for each event, to match the
            // pairs in the case table.
            events << QStringList{e[0], e[2]};
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(QFile::exists(Pdf()), c.allowed);
        if (!c.allowed)
            continue;
        // The signed copy's block: each signer's printed name, date and time, meaning.
        const QStringList names = theApp.m_pSecurity->GetSignatureList(2);
        // The lists run in parallel, one entry per signer in signing order: 2 holds names, 3
        // meanings and 4 times.
        const QStringList times = theApp.m_pSecurity->GetSignatureList(4);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(theApp.m_pSecurity->GetSignatureList(3), c.meanings);
        const QString text = PdfText(Pdf());
        ASSERT_TRUE(text.contains("Signatures")) << text.toStdString();
        const QStringList lines = text.split('\n');
        // All three values with the same index must stand on one line. Finding them anywhere in
        // the text would not notice a meaning printed beside the wrong signer.
        for (int k = 0; k < names.size(); ++k) {
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.contains(names[k]) && l.contains(times[k]) && l.contains(c.meanings[k]);
            });
            EXPECT_NE(line, lines.end()) << names[k].toStdString() << " " << times[k].toStdString() << " in\n"
                                         << text.toStdString();
        }
    }
}

} // namespace
