#pragma once
// The signature dialog of the security client (prompt service id "Authorize",
// suite/sekvar/SecurityCheck.h). One box per signer: user name (the session's user
// proposed for the first), password (masked; emptied as soon as it has been checked),
// meaning (one of the rule's meanings) and a Sign button. Each signer is checked at once
// through the client's verifier; a signer who signed is shown with the printed name,
// the meaning and the time, and the next signer's box opens. OK goes on once every
// signer has signed; Cancel stops at any time. Return signs the box being filled in
// (or moves from the user name to the password) and, once all have signed, is OK.

#include <QDialog>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "suite/sekvar/SecurityCheck.h"

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sekvar {

class CSignatureDialog : public QDialog {
public:
    // `in` as the client's request describes it.
    explicit CSignatureDialog(const QVariantMap& in, QWidget* parent = nullptr);

    // The entries of the signer asked, for a request that came without a verifier.
    QVariantMap Entries() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct SignerBox {
        QGroupBox* box = nullptr;
        QLineEdit* user = nullptr;
        QLineEdit* password = nullptr;
        QComboBox* meaning = nullptr;
        QPushButton* sign = nullptr;
        QLabel* signedBy = nullptr;
    };

    void Sign(int index);
    void ShowSigned(int index, const QVariantMap& signature);
    void Open(int index);
    void Finish(bool allSigned);
    void SetMessage(const QString& text, bool problem);

    std::vector<SignerBox> m_boxes;
    QLabel* m_message = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    SignatureVerifier m_verifier;
    bool m_hasVerifier = false;
    int m_current = 0;        // 0-based index of the box being filled in
    bool m_finished = false;  // every signer signed, or the client refused
    QVariantMap m_entries;    // without a verifier: what the signer asked typed
};

// Registers the dialog with the prompt service of the GUI.
void RegisterSignatureDialog();

} // namespace sekvar
