#pragma once
// The validated edit controls. Each is initialised with its value and limits, shows the
// value in the program's number format (OV_STRING_FORMAT_NumberToString with flags
// 0x10002, so that the text equals the audit text of the same value), and checks an
// entry against its limits itself: CheckValue tells the user through the prompt
// service, puts the focus into the edit with its text selected, and answers false.
// A read-only control shows any value it is given, inside its limits or not, and never
// refuses.

#include <QLineEdit>
#include <QString>
#include <climits>

#include "suite/dorvex/MassRange.h"

class CDataExchange;

// The base: limits reporting and the exchange's failure path.
class CKW_EditCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit CKW_EditCtrl(QWidget* pParent = nullptr);

    // The entry's check (true for a read-only or disabled control); with bReport a
    // refusal is told to the user and the control takes the focus.
    bool CheckValue(bool bReport = true);
    // The refusal message of the current entry, or an empty text when it is valid.
    virtual QString Problem() const = 0;

protected:
    void Report(const QString& strMessage);
};

class CKW_DoubleEditCtrl : public CKW_EditCtrl {
    Q_OBJECT
public:
    explicit CKW_DoubleEditCtrl(QWidget* pParent = nullptr);

    // (value, minimum, maximum, width, decimals, 0, 0): the limits and the text form.
    void Initialize(double dValue, double dMin, double dMax, int nWidth, int nDecimals, int nFlags = 0, int nReserved = 0);
    void SetValue(double dValue);
    // The entry's value (0.0 when it is no number).
    double GetValue() const;
    // The text the control shows for a value.
    QString FormatValue(double dValue) const;
    QString Problem() const override;

    double Minimum() const { return m_dMin; }
    double Maximum() const { return m_dMax; }
    int Decimals() const { return m_nDecimals; }
    int Width() const { return m_nWidth; }

private:
    double m_dMin = -1e300;
    double m_dMax = 1e300;
    int m_nWidth = 0;
    int m_nDecimals = 2;
};

class CKW_IntEditCtrl : public CKW_EditCtrl {
    Q_OBJECT
public:
    explicit CKW_IntEditCtrl(QWidget* pParent = nullptr);

    // (value, minimum, maximum, width, 0, 0).
    void Initialize(int nValue, int nMin, int nMax, int nWidth = 0, int nFlags = 0, int nReserved = 0);
    void SetValue(int nValue);
    int GetValue() const;
    QString Problem() const override;

    int Minimum() const { return m_nMin; }
    int Maximum() const { return m_nMax; }

private:
    int m_nMin = INT_MIN;
    int m_nMax = INT_MAX;
};

class CKW_StringEditCtrl : public CKW_EditCtrl {
    Q_OBJECT
public:
    explicit CKW_StringEditCtrl(QWidget* pParent = nullptr);

    // (text, at most nMaxChars characters (0: no limit), 0, 0).
    void Initialize(const QString& strText, int nMaxChars = 0, int nFlags = 0, int nReserved = 0);
    void SetValue(const QString& strText);
    QString GetValue() const { return text(); }
    QString Problem() const override { return QString(); }
};

// A list of (low, high) pairs, written as FormatMassRangeList writes them ("low" for a
// single value, "low-high" otherwise, joined by the list separator; "NA" for none).
// Typing accepts ',' and ';' between ranges and blanks anywhere.
class CKW_DoubleRangeEditCtrl : public CKW_EditCtrl {
    Q_OBJECT
public:
    explicit CKW_DoubleRangeEditCtrl(QWidget* pParent = nullptr);

    // (ranges, minimum, maximum, width, decimals, most ranges (0: any), single values
    // allowed (non-zero), then six unused words).
    void Initialize(const OV_RngStruct<double>& ranges, double dMin, double dMax, int nWidth, int nDecimals,
                    int nMaxRanges, int nAllowSingle, int = 0, int = 0, int = 0, int = 0, int = 0, int = 0);
    void SetRanges(const OV_RngStruct<double>& ranges);
    // The text the control shows for a list.
    QString FormatRanges(const OV_RngStruct<double>& ranges) const;
    // The entry as ranges; false (and pRanges untouched) when it does not parse.
    bool GetRanges(OV_RngStruct<double>& ranges) const;
    QString Problem() const override;

    // Parses a range text: false on a malformed entry.
    static bool ParseRanges(const QString& text, OV_RngStruct<double>& ranges);

private:
    double m_dMin = -1e300;
    double m_dMax = 1e300;
    int m_nDecimals = 2;
    int m_nMaxRanges = 0;
    bool m_bAllowSingle = true;
};

// The exchanges of the validated edits: loading shows the value, saving checks the entry
// (the control reports a refusal, the exchange fails) and writes the value. A number or
// list whose text is still the one shown for the stored value keeps that value exactly;
// a new entry is shown again in the control's format once stored.
void DDX_Text(CDataExchange* pDX, CKW_DoubleEditCtrl* pEdit, double& value);
void DDX_Text(CDataExchange* pDX, CKW_IntEditCtrl* pEdit, int& value);
void DDX_Text(CDataExchange* pDX, CKW_StringEditCtrl* pEdit, QString& value);
void DDX_Text(CDataExchange* pDX, CKW_DoubleRangeEditCtrl* pEdit, OV_RngStruct<double>& value);
