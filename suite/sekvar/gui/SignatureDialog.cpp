/*
 * Builds one box per signer and walks through them in order, with m_current naming the only box
 * that Sign accepts. With a verifier, Sign checks the entries at once and then either shows the
 * signature and opens the next box, asks again, or calls Finish. Without one, it stores the
 * entries and closes the dialog, leaving the check to the caller. Finish sets m_finished, which
 * blocks further signing and changes what Return does. RegisterSignatureDialog connects all this
 * to the prompt service and copies the entries to the request's output.
 */
#include "suite/sekvar/gui/SignatureDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/gui/QtPrompts.h"
#include "suite/sekvar/Signing.h"

namespace sekvar {

namespace {

QString SignedText(const QVariantMap& s)
{
    // The four texts go into one arg() call, which replaces all markers in a single pass. With
    // chained calls, a "%2" inside a name would be taken for a marker.
    return QObject::tr("Signed by %1 (%2)\nMeaning: %3\nDate and time: %4")
        .arg(s.value(QStringLiteral("name")).toString(), s.value(QStringLiteral("user")).toString(),
             s.value(QStringLiteral("meaning")).toString(), s.value(QStringLiteral("time")).toString());
}

} // namespace

CSignatureDialog::CSignatureDialog(const QVariantMap& in, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SignatureDialog"));
    const QString authorization = in.value(QStringLiteral("authorization")).toString();
    setWindowTitle(authorization.isEmpty() ? tr("Electronic signature") : authorization);
    // A request without "verify" gives an invalid QVariant, which cannot convert, so m_hasVerifier
    // becomes false.
    m_hasVerifier = in.value(QStringLiteral("verify")).canConvert<SignatureVerifier>();
    if (m_hasVerifier)
        m_verifier = in.value(QStringLiteral("verify")).value<SignatureVerifier>();
    // A verifier with an empty check counts as none, so Sign never calls an empty function.
    m_hasVerifier = m_hasVerifier && static_cast<bool>(m_verifier.check);

    // A missing count reads as 0 and is raised to 1. There is then at least one box, and the upper
    // bound of the clamp below cannot fall under its lower bound.
    const int signers = std::max(1, in.value(QStringLiteral("signers")).toInt());
    const QVariantList given = in.value(QStringLiteral("signed")).toList();
    const QStringList meanings = in.value(QStringLiteral("meanings")).toStringList();
    // The request counts signers from 1, the boxes from 0. Signer 5 of 2 gives 4, which is clamped
    // to 1, the last box.
    m_current = std::clamp(in.value(QStringLiteral("signer"), 1).toInt() - 1, 0, signers - 1);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(signers == 1 ? tr("This operation needs an electronic signature.")
                                            : tr("This operation needs %1 electronic signatures.").arg(signers),
                               this);
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);
    const QString detail = in.value(QStringLiteral("detail")).toString();
    if (!detail.isEmpty()) {
        auto* label = new QLabel(detail, this);
        label->setObjectName(QStringLiteral("detail"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    for (int k = 0; k < signers; ++k) {
        SignerBox b;
        b.box = new QGroupBox(tr("Signature %1 of %2").arg(k + 1).arg(signers), this);
        b.box->setObjectName(QStringLiteral("signer%1").arg(k + 1));
        auto* form = new QFormLayout(b.box);
        b.user = new QLineEdit(b.box);
        b.user->setObjectName(QStringLiteral("user"));
        b.password = new QLineEdit(b.box);
        b.password->setObjectName(QStringLiteral("password"));
        b.password->setEchoMode(QLineEdit::Password);
        b.meaning = new QComboBox(b.box);
        b.meaning->setObjectName(QStringLiteral("meaning"));
        b.meaning->addItems(meanings);
        // Without meanings in the rule the signer states one.
        b.meaning->setEditable(meanings.isEmpty());
        b.sign = new QPushButton(tr("&Sign"), b.box);
        b.sign->setObjectName(QStringLiteral("sign"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
        // click one. keyPressEvent decides what Return does, so this is turned off here and for OK
        // and Cancel below.
        b.sign->setAutoDefault(false);
        b.signedBy = new QLabel(b.box);
        b.signedBy->setObjectName(QStringLiteral("signedBy"));
        b.signedBy->setVisible(false);
        form->addRow(tr("&User name:"), b.user);
        form->addRow(tr("&Password:"), b.password);
        form->addRow(tr("&Meaning:"), b.meaning);
        form->addRow(QString(), b.sign);
        form->addRow(b.signedBy);
        // k is captured by value: each button needs the index of its own box after the loop has
        // ended.
        connect(b.sign, &QPushButton::clicked, this, [this, k] { Sign(k); });
        layout->addWidget(b.box);
        m_boxes.push_back(b);
        // Each box starts disabled; ShowSigned and Open enable the ones in use.
        b.box->setEnabled(false);
    }
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    for (QAbstractButton* button : m_buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    // OK stays disabled until Finish(true). Without a verifier, Sign accepts the dialog itself.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    // Bounded by both counts: extra signatures have no box, and boxes without a signature stay as
    // built.
    for (int k = 0; k < signers && k < given.size(); ++k)
        ShowSigned(k, given.at(k).toMap());
    Open(m_current);
    // The proposed user goes into the box being asked, which need not be the first. Open has put
    // the focus on the user name, so it moves on to the password when a name is already there.
    m_boxes[static_cast<size_t>(m_current)].user->setText(in.value(QStringLiteral("user")).toString());
    if (!m_boxes[static_cast<size_t>(m_current)].user->text().isEmpty())
        m_boxes[static_cast<size_t>(m_current)].password->setFocus();
    const QString reason = in.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty())
        SetMessage(reason, true);
}

// Empty unless the request came without a verifier and the signer pressed Sign; after Cancel there
// is nothing in it.
QVariantMap CSignatureDialog::Entries() const
{
    return m_entries;
}

void CSignatureDialog::SetMessage(const QString& text, bool problem)
{
    m_message->setText(text);
    m_message->setStyleSheet(problem ? QStringLiteral("color: #b00020;") : QString());
}

// index must be below the number of boxes; it is not checked here. Earlier boxes need no closing,
// since Sign ignores any index but m_current.
void CSignatureDialog::Open(int index)
{
    m_current = index;
    SignerBox& b = m_boxes[static_cast<size_t>(index)];
    b.box->setEnabled(true);
    b.user->setFocus();
}

void CSignatureDialog::ShowSigned(int index, const QVariantMap& signature)
{
    SignerBox& b = m_boxes[static_cast<size_t>(index)];
    b.user->setText(signature.value(QStringLiteral("user")).toString());
    b.password->clear();
    // In a fixed list this selects only a meaning that is listed. The signedBy text shows the
    // signature's own meaning in either case.
    b.meaning->setCurrentText(signature.value(QStringLiteral("meaning")).toString());
    // The box shows who signed in place of the fields.
    if (auto* form = qobject_cast<QFormLayout*>(b.box->layout()))
        for (QWidget* w : {static_cast<QWidget*>(b.user), static_cast<QWidget*>(b.password),
                           static_cast<QWidget*>(b.meaning), static_cast<QWidget*>(b.sign)})
            form->setRowVisible(w, false);
    b.signedBy->setText(SignedText(signature));
    b.signedBy->setVisible(true);
    // A box signed before the dialog opened was built disabled, which would grey out its text.
    b.box->setEnabled(true);
}

// The fields are locked one by one rather than by disabling the boxes, so the signedBy texts stay
// readable. After a refusal OK remains disabled and Cancel, renamed, is the way out.
void CSignatureDialog::Finish(bool allSigned)
{
    m_finished = true;
    for (SignerBox& b : m_boxes) {
        b.user->setEnabled(false);
        b.password->setEnabled(false);
        b.meaning->setEnabled(false);
        b.sign->setEnabled(false);
    }
    QPushButton* ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(allSigned);
    if (allSigned) {
        ok->setFocus();
    } else {
        m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Close"));
        m_buttons->button(QDialogButtonBox::Cancel)->setFocus();
    }
}

void CSignatureDialog::Sign(int index)
{
    if (m_finished || index != m_current)
        return;
    SignerBox& b = m_boxes[static_cast<size_t>(index)];
    // Missing entries are caught here because the collector would count an empty user name as a
    // failed check and use up an attempt.
    if (b.user->text().trimmed().isEmpty()) {
        SetMessage(tr("Enter the user name."), true);
        b.user->setFocus();
        return;
    }
    if (b.password->text().isEmpty()) {
        SetMessage(tr("Enter the password."), true);
        b.password->setFocus();
        return;
    }
    if (b.meaning->currentText().trimmed().isEmpty()) {
        SetMessage(tr("Choose the meaning of the signature."), true);
        b.meaning->setFocus();
        return;
    }
    QVariantMap entries{{QStringLiteral("user"), b.user->text()},
                        {QStringLiteral("password"), b.password->text()},
                        {QStringLiteral("meaning"), b.meaning->currentText()}};
    // The password leaves the field at once, whatever the check says.
    b.password->clear();
    // The caller gets the entries as typed, password included, and the dialog closes after this
    // one signer.
    if (!m_hasVerifier) {
        m_entries = entries;
        accept();
        return;
    }
    const QVariantMap answer = m_verifier.check(entries);
    // take() removes the password from the map, so the map no longer holds it when the local copy
    // is wiped.
    QString typed = entries.take(QStringLiteral("password")).toString();
    WipeString(typed);
    if (answer.value(QStringLiteral("ok")).toBool()) {
        ShowSigned(index, answer);
        // Being the last box also ends the signing, so Open(index + 1) cannot run past the boxes
        // even if the answer lacks "final".
        if (answer.value(QStringLiteral("final")).toBool() || index + 1 >= static_cast<int>(m_boxes.size())) {
            SetMessage(tr("Every signature is given. Press OK to go on."), false);
            Finish(true);
        } else {
            SetMessage(QString(), false);
            Open(index + 1);
        }
        return;
    }
    QString text = answer.value(QStringLiteral("reason")).toString();
    if (answer.value(QStringLiteral("final")).toBool()) {
        SetMessage(text + QLatin1Char(' ') + tr("The operation is refused."), true);
        Finish(false);
        return;
    }
    // Only wrong credentials cost an attempt, so the count is shown for that reason alone. With 3
    // attempts, the first failure shows 2 left and the second "One attempt left."; the third is
    // final and was handled above.
    const int left = answer.value(QStringLiteral("attemptsLeft")).toInt();
    if (left > 0 && text == SignatureCollector::kWrongCredentials)
        text += QLatin1Char(' ') + (left == 1 ? tr("One attempt left.") : tr("%1 attempts left.").arg(left));
    SetMessage(text, true);
    // Only the password was emptied; the user name and the meaning stay for the next try.
    b.password->setFocus();
}

void CSignatureDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Once all have signed, Return accepts. After a refusal OK is disabled, so Return is taken
        // and does nothing.
        if (m_finished) {
            if (m_buttons->button(QDialogButtonBox::Ok)->isEnabled())
                accept();
            return;
        }
        SignerBox& b = m_boxes[static_cast<size_t>(m_current)];
        // Return in the user name moves on only while the password is empty; with both filled in,
        // it signs.
        if (focusWidget() == b.user && b.password->text().isEmpty()) {
            b.password->setFocus();
            return;
        }
        Sign(m_current);
        return;
    }
    QDialog::keyPressEvent(event);
}

void RegisterSignatureDialog()
{
    platform::RegisterDialog(QString::fromLatin1(kAuthorizeDialogId), [](platform::DialogRequest& r, QWidget* parent) {
        CSignatureDialog dlg(r.in, parent);
        const int result = dlg.exec();
        const QVariantMap entries = dlg.Entries();
        // Entries are set only just before accept(), so a cancelled dialog adds nothing to the
        // output.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            r.out.insert(it.key(), it.value());
        return result == QDialog::Accepted ? int(platform::IDOK) : int(platform::IDCANCEL);
    });
}

} // namespace sekvar
