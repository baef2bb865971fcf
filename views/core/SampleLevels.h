#pragma once
// The sample level dialog's decisions ("Select Level", dialog 10631): which levels it
// lists for a row (the bracket's calibration levels for a standard, its QC levels for a
// QC), which one it highlights first, the amount each component's method gives the
// highlighted level, and on OK the level written into the row with its "Change Level"
// record. The dialog runs through the prompt service; its window (views/) can only be
// left with OK.
//
// Request "10631":  in  levels (list), selected (int), amounts (map: level -> list of
//                       [component, "amount units"] pairs, by component name)
//                   out level (text of the chosen level)

#include <QString>
#include <QStringList>
#include <QVariantMap>

class CSeqRow;
class CTalloFile;
class QObject;

class CSampleLevelsDlg {
public:
    static constexpr const char* kDialogId = "10631";

    // pRow must not be null; the bracket is the document's bracket in use.
    CSampleLevelsDlg(CSeqRow* pRow, QObject* pParent);
    // IDOK when a level was written into the row; IDCANCEL when the bracket has no level
    // of the row's kind (nothing is shown then).
    int DoModal();

    QStringList Levels() const;
    // The amounts list of one level: "component" and "%.3f units" per component that is
    // no internal standard and has a level of that exact name, by component name.
    QList<QStringList> ComponentAmounts(const QString& strLevel) const;

    CSeqRow* m_pRow;
    CTalloFile* m_pTalloFile = nullptr;
    bool m_bCalLevels = false;
    QString m_strLevel;
    int m_nSampleType = 0;
    QString m_strInitialLevel;

private:
    void LogLevelChange(const QString& strNew);
};
