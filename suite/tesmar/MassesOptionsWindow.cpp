/*
 * Shows three mass settings in a modal form and answers the prompt request for them. The
 * registered handler presets the controls from the request and, after OK, writes the same three
 * keys to its output. The controls limit what can be entered, using the same constants that
 * CMassesOptions::DoModal checks the answer against.
 */
#include "suite/tesmar/MassesOptionsWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/gui/QtPrompts.h"
#include "suite/tesmar/core/MassesOptions.h"

namespace tesmar {

CMassesOptionsWindow::CMassesOptionsWindow(double dTolerance, int nUnit, int nPrecision, QWidget* pParent)
    : QDialog(pParent) {
    setObjectName(QStringLiteral("CMassesOptions"));
    setWindowTitle(tr("Masses"));
    m_pTolerance = new QDoubleSpinBox(this);
    m_pTolerance->setObjectName(QStringLiteral("tolerance"));
    // The spin box rounds to this precision, so a preset of 12.34 is shown and returned as 12.3.
    m_pTolerance->setDecimals(1);
    // The range has to come before the value: a preset of 500 would otherwise be cut to the spin
    // box's default maximum of about 100.
    m_pTolerance->setRange(0.0, kMaxMassTolerance);
    m_pTolerance->setValue(dTolerance);
    m_pUnit = new QComboBox(this);
    m_pUnit->setObjectName(QStringLiteral("unit"));
    // The order is the unit's code: Unit() returns the index, so MMU must stay at 0 and PPM at 1.
    m_pUnit->addItems({QStringLiteral("MMU"), QStringLiteral("PPM")});
    // A preset other than 1 selects MMU.
    m_pUnit->setCurrentIndex(nUnit == 1 ? 1 : 0);
    m_pPrecision = new QSpinBox(this);
    m_pPrecision->setObjectName(QStringLiteral("precision"));
    m_pPrecision->setRange(kMinMassPrecision, kMaxMassPrecision);
    // A preset outside the range is moved to the nearest limit, so 12 is shown as 10.
    m_pPrecision->setValue(nPrecision);

    auto* pForm = new QFormLayout;
    pForm->addRow(tr("Mass &tolerance:"), m_pTolerance);
    pForm->addRow(tr("&Units:"), m_pUnit);
    pForm->addRow(tr("Mass &precision (decimals):"), m_pPrecision);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pButtons);
}

double CMassesOptionsWindow::Tolerance() const { return m_pTolerance->value(); }
int CMassesOptionsWindow::Unit() const { return m_pUnit->currentIndex(); }
int CMassesOptionsWindow::Precision() const { return m_pPrecision->value(); }

void RegisterMassesOptionsDialog() {
    platform::RegisterDialog(QString::fromLatin1(kDlgMassesOptions), [](platform::DialogRequest& r, QWidget* parent) {
        CMassesOptionsWindow dlg(r.in.value("tolerance").toDouble(), r.in.value("unit").toInt(),
                                 r.in.value("precision").toInt(), parent);
        if (dlg.exec() != QDialog::Accepted)
            return int(platform::IDCANCEL);
        r.out.insert("tolerance", dlg.Tolerance());
        r.out.insert("unit", dlg.Unit());
        r.out.insert("precision", dlg.Precision());
        return int(platform::IDOK);
    });
}

} // namespace tesmar
