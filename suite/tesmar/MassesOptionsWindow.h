#pragma once
// The window of the suite's mass tolerance dialog (suite/tesmar/core/MassesOptions.h):
// tolerance, its unit and the mass precision.
#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace tesmar {

class CMassesOptionsWindow : public QDialog {
public:
    CMassesOptionsWindow(double dTolerance, int nUnit, int nPrecision, QWidget* pParent = nullptr);
    double Tolerance() const;
    int Unit() const;
    int Precision() const;

private:
    QDoubleSpinBox* m_pTolerance;
    QComboBox* m_pUnit;
    QSpinBox* m_pPrecision;
};

// Registers "CMassesOptions" with the prompt service.
void RegisterMassesOptionsDialog();

} // namespace tesmar
