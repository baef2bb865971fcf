#pragma once
// The five pages of the calibration settings sheet, on the component settings page base:
// Type (10503), Curve (10504), Levels (10505), Isotope% (10506) and Flags (10507). Each
// edits the sheet's working copy; the audited ones write their records for all files
// (rows "NA", file "All files").

#include "settings/CompPage.h"
#include "settings/SettingsGrids.h"

#include <QList>
#include <QString>
#include <QStringList>

class CKW_DoubleEditCtrl;
class CKW_StringEditCtrl;
class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The working copy of the calibration sheet that holds a page, or nullptr.
CComponentIO* CalSheetWorkCopy(const CCompPage* pPage);

// The history record of a calibration page: rows "NA", file "All files".
void LogCalChange(QString& strOld, const QString& strNew, const QString& strItem, const QString& strAction,
                  const CComponentIO* pComponent);

// What every calibration page does alike: its apply (a modified page applies the sheet;
// an unmodified one answers false).
class CCalCompPage : public CCompPage {
    Q_OBJECT
public:
    using CCompPage::CCompPage;
    bool OnApply() override;
};

class CCalCompPage1 : public CCalCompPage {
    Q_OBJECT
public:
    enum : unsigned { IDD = 10503 };
    CCalCompPage1();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    void LogChanges() override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void EnableIstdControls();
    void ShowIstdAmountControls(bool bIstd);
    void FillIstdCombo();

    bool m_bIstdCalibration = false;
    QString m_strIstdReference;
    int m_nComponentType = -1;
    double m_dIstdAmount = 0.0;
    QString m_strIstdUnits;
    CKW_StringEditCtrl* m_editIstdUnits = nullptr;
    CKW_DoubleEditCtrl* m_editIstdAmount = nullptr;
    QString m_strOldIstdReference, m_strOldIstdAmount, m_strOldIstdUnits;

private:
    void SelectReference(const QString& strReference);
    QComboBox* m_pCombo = nullptr;
    QList<QAbstractButton*> m_typeGroup;
};

class CCalCompPage2 : public CCalCompPage {
    Q_OBJECT
public:
    enum : unsigned { IDD = 10504 };
    CCalCompPage2();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LogChanges() override;
    int GetCheckedRadio(int nFirstId, int nLastId) const override { return CCompPage::GetCheckedRadio(nFirstId, nLastId); }
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void EnableControlRange(int nFirstId, int nLastId, bool bEnable);
    void OnCurveSettingChanged();

    CKW_StringEditCtrl* m_editCalibrationUnits = nullptr;
    QString m_strOldCurve, m_strOldOrigin, m_strOldWeighting, m_strOldResponse, m_strOldUnits;

private:
    void ApplyEnableRules(int nCurve, int nOriginId);
    QString OriginText() const;
    QString WeightingText() const;
    QString ResponseText() const;
    QComboBox* m_pCurve = nullptr;
    QList<QAbstractButton*> m_origin, m_weighting, m_response;
};

class CCalCompPage3 : public CCalCompPage {
    Q_OBJECT
public:
    enum : unsigned { IDD = 10505 };
    CCalCompPage3();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void LogChanges() override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void SetupLevelGrids();
    void ShowControls(const QList<unsigned>& ids, bool bShow);
    void ShowForComponentType();

    CLevelGrid m_gridCalLevels;
    CLevelGrid m_gridQCLevels;
    bool m_bGridsCreated = false;

private:
    void Connect(CLevelGrid& grid);
    // One text per level: "name:amount" (calibration), "name:amount:%diff" (QC).
    QStringList LevelTexts(bool bQC) const;
    QStringList m_oldCal, m_oldQC;
    QLineEdit* m_pUnits = nullptr;
};

class CCalCompPage4 : public CCalCompPage {
    Q_OBJECT
public:
    enum : unsigned { IDD = 10506 };
    CCalCompPage4();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    void LogChanges() override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    CKW_DoubleEditCtrl* m_editIstdInTarget = nullptr;
    CKW_DoubleEditCtrl* m_editTargetInIstd = nullptr;
    double m_dIstdInTarget = 0.0;
    double m_dTargetInIstd = 0.0;
    QString m_strOldIstdInTarget, m_strOldTargetInIstd;
};

class CCalCompPage5 : public CCalCompPage {
    Q_OBJECT
public:
    enum : unsigned { IDD = 10507 };
    CCalCompPage5();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    void LogChanges() override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void InitLimitEdits();
    // The linked-limit rule on the four edits. On a load the stored values are raised by
    // the rule, not refused for lying below the limit under them.
    void AdjustLimits(bool bLoading = false);
    void OnKillFocusLimit();

    CKW_DoubleEditCtrl* m_editRSquared = nullptr;
    CKW_DoubleEditCtrl* m_editDetectionLimit = nullptr;
    CKW_DoubleEditCtrl* m_editQuantitationLimit = nullptr;
    CKW_DoubleEditCtrl* m_editLinearityLimit = nullptr;
    CKW_DoubleEditCtrl* m_editCarryOverLimit = nullptr;
    bool m_bAdjusting = false;
    // Set while the window's first of its two loads runs: the second tells the notice.
    bool m_bQuietLoad = false;
    QString m_strOldRSquared, m_strOldDetectionLimit, m_strOldQuantitationLimit, m_strOldLinearityLimit,
        m_strOldCarryOverLimit;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
};
