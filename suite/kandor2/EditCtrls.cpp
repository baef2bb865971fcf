/*
 * Implements line edits that format a value, parse what was typed and refuse entries outside their
 * limits. Each kind supplies Problem(), which returns the refusal text, and the shared CheckValue
 * decides whether it applies and reports it. The DDX_Text functions connect the edits to an
 * exchange: loading formats the field into the edit, while both saving passes run the check and
 * only the storing pass writes the field. Setting a value does not check it, so an edit can show
 * one outside its limits until it is saved.
 */
#include "suite/kandor2/EditCtrls.h"

#include <cmath>

#include "platform/PromptService.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/kandor2/DataExchange.h"

namespace {

constexpr unsigned kNumberFlags = OV_FMT_TRIM | OV_FMT_FIXED;   // 0x10002

// Values and the limits quoted in messages both pass through here, so a user reads them in the
// same form.
QString Number(double dValue, int nWidth, int nDecimals) {
    QString text;
    OV_STRING_FORMAT_NumberToString(dValue, text, nWidth, nDecimals, kNumberFlags, 0);
    return text;
}

// Infinities and NaN are refused like text that is no number. value is written only on success, so
// callers keep their own default on failure.
bool ParseNumber(const QString& text, double& value) {
    bool ok = false;
    const double v = OV_STRING_FORMAT_StringToNumber(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace

// --- base -------------------------------------------------------------------------

CKW_EditCtrl::CKW_EditCtrl(QWidget* pParent) : QLineEdit(pParent) {}

bool CKW_EditCtrl::CheckValue(bool bReport) {
    // An entry the user cannot change must not block saving, so it passes without calling
    // Problem().
    if (isReadOnly() || !isEnabled())
        return true;
    const QString problem = Problem();
    if (problem.isEmpty())
        return true;
    if (bReport)
        Report(problem);
    return false;
}

void CKW_EditCtrl::Report(const QString& strMessage) {
    // The message comes before the focus and the selection, so the next key typed afterwards
    // replaces the refused entry.
    platform::MessageBox(strMessage, QString(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

// --- double -----------------------------------------------------------------------

CKW_DoubleEditCtrl::CKW_DoubleEditCtrl(QWidget* pParent) : CKW_EditCtrl(pParent) {}

// The width and decimals must be set before SetValue, which formats with them. The last two
// arguments are ignored.
void CKW_DoubleEditCtrl::Initialize(double dValue, double dMin, double dMax, int nWidth, int nDecimals, int, int) {
    m_dMin = dMin;
    m_dMax = dMax;
    m_nWidth = nWidth;
    m_nDecimals = nDecimals;
    SetValue(dValue);
}

QString CKW_DoubleEditCtrl::FormatValue(double dValue) const {
    return Number(dValue, m_nWidth, m_nDecimals);
}

void CKW_DoubleEditCtrl::SetValue(double dValue) {
    SetWindowTextIfChanged(this, FormatValue(dValue));
}

double CKW_DoubleEditCtrl::GetValue() const {
    double v = 0.0;
    // 0.0 stands for both a typed zero and unreadable text; only Problem() tells them apart.
    return ParseNumber(text(), v) ? v : 0.0;
}

QString CKW_DoubleEditCtrl::Problem() const {
    double v = 0.0;
    // Both limits are allowed values: with 0.5 to 10, an entry of 0.5 passes and 10.1 is refused.
    if (ParseNumber(text(), v) && v >= m_dMin && v <= m_dMax)
        return QString();
    return tr("Please enter a value between %1 and %2.").arg(FormatValue(m_dMin), FormatValue(m_dMax));
}

// --- int --------------------------------------------------------------------------

CKW_IntEditCtrl::CKW_IntEditCtrl(QWidget* pParent) : CKW_EditCtrl(pParent) {}

void CKW_IntEditCtrl::Initialize(int nValue, int nMin, int nMax, int nWidth, int, int) {
    m_nMin = nMin;
    m_nMax = nMax;
    // At least 11 characters are allowed, the length of -2147483648, so any int fits: a width of 5
    // gives 11 and a width of 20 gives 20. Zero or less leaves the length as it is.
    if (nWidth > 0)
        setMaxLength(qMax(nWidth, 11));
    SetValue(nValue);
}

void CKW_IntEditCtrl::SetValue(int nValue) {
    SetWindowTextIfChanged(this, QString::number(nValue));
}

int CKW_IntEditCtrl::GetValue() const {
    bool ok = false;
    // toInt also fails on overflow, so 3000000000 reads as 0 here and is refused by Problem().
    const int v = text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString CKW_IntEditCtrl::Problem() const {
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    if (ok && v >= m_nMin && v <= m_nMax)
        return QString();
    return tr("Please enter a whole number between %1 and %2.").arg(m_nMin).arg(m_nMax);
}

// --- string -----------------------------------------------------------------------

CKW_StringEditCtrl::CKW_StringEditCtrl(QWidget* pParent) : CKW_EditCtrl(pParent) {}

void CKW_StringEditCtrl::Initialize(const QString& strText, int nMaxChars, int, int) {
    // Set before the text, which QLineEdit cuts to this length: with a limit of 3, abcdef is shown
    // as abc. Zero or less sets 32767, QLineEdit's own default.
    setMaxLength(nMaxChars > 0 ? nMaxChars : 32767);
    SetValue(strText);
}

void CKW_StringEditCtrl::SetValue(const QString& strText) {
    SetWindowTextIfChanged(this, strText);
}

// --- ranges -----------------------------------------------------------------------

CKW_DoubleRangeEditCtrl::CKW_DoubleRangeEditCtrl(QWidget* pParent) : CKW_EditCtrl(pParent) {}

// The width is ignored, as are the unnamed arguments at the end. The decimals must be set before
// SetRanges, which formats with them.
void CKW_DoubleRangeEditCtrl::Initialize(const OV_RngStruct<double>& ranges, double dMin, double dMax, int, int nDecimals,
                                         int nMaxRanges, int nAllowSingle, int, int, int, int, int, int) {
    m_dMin = dMin;
    m_dMax = dMax;
    m_nDecimals = nDecimals;
    m_nMaxRanges = nMaxRanges;
    m_bAllowSingle = nAllowSingle != 0;
    SetRanges(ranges);
}

QString CKW_DoubleRangeEditCtrl::FormatRanges(const OV_RngStruct<double>& ranges) const {
    return FormatMassRangeList(nullptr, ranges, m_nDecimals);
}

void CKW_DoubleRangeEditCtrl::SetRanges(const OV_RngStruct<double>& ranges) {
    SetWindowTextIfChanged(this, FormatRanges(ranges));
}

// Builds the list in a local copy and assigns it only at the end, so a malformed part leaves
// ranges unchanged. It checks the form only: limits, order and count are left to Problem(). For
// example, "100-200; 300" splits into two parts and gives (100, 200) and (300, 300).
bool CKW_DoubleRangeEditCtrl::ParseRanges(const QString& text, OV_RngStruct<double>& ranges) {
    OV_RngStruct<double> parsed;
    // The caller's flag is carried over, as the assignment at the end would otherwise replace it.
    parsed.Flag(ranges.Flag());
    QString all = text.trimmed();
    // An empty text and NA in either case are a valid empty list, not an error.
    if (all.isEmpty() || all.compare(QLatin1String("NA"), Qt::CaseInsensitive) == 0) {
        ranges = parsed;
        return true;
    }
    all.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString& part : all.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        // Two separators in a row or one at the end leave an empty part, which makes the whole
        // text invalid.
        if (item.isEmpty())
            return false;
        // The dash between two values, not a sign in front of the first.
        const qsizetype dash = item.indexOf(QLatin1Char('-'), 1);
        // With the search starting at the second character, "-5-10" splits into -5 and 10, while
        // "-5" has no dash left to find and is a single value.
        double low = 0.0;
        double high = 0.0;
        if (dash < 0) {
            if (!ParseNumber(item, low))
                return false;
            high = low;
        } else if (!ParseNumber(item.left(dash), low) || !ParseNumber(item.mid(dash + 1), high)) {
            return false;
        }
        parsed.Append(low, high);
    }
    ranges = parsed;
    return true;
}

bool CKW_DoubleRangeEditCtrl::GetRanges(OV_RngStruct<double>& ranges) const {
    return ParseRanges(text(), ranges);
}

QString CKW_DoubleRangeEditCtrl::Problem() const {
    OV_RngStruct<double> ranges;
    const QString limits = tr("Please enter ranges as low-high, separated by commas, with values between %1 and %2.")
                               .arg(FormatDoubleTrimmed(m_dMin, m_nDecimals), FormatDoubleTrimmed(m_dMax, m_nDecimals));
    // The form is tested first because the later tests need the parsed list. With limits 50 to
    // 2000, "200-100" parses and lies inside them, but is refused for its order.
    if (!ParseRanges(text(), ranges))
        return limits;
    if (m_nMaxRanges > 0 && ranges.Count() > m_nMaxRanges)
        return tr("At most %1 ranges can be entered.").arg(m_nMaxRanges);
    for (int i = 0; i < ranges.Count(); ++i) {
        const OV_Pair<double> r = ranges[i];
        if (r.first < m_dMin || r.first > m_dMax || r.second < m_dMin || r.second > m_dMax)
            return limits;
        if (r.first > r.second)
            return tr("The low value of a range must not be above its high value.");
        // After parsing, "100" and "100-100" are the same pair, so both are refused when single
        // values are not allowed.
        if (!m_bAllowSingle && r.first == r.second)
            return tr("Please enter each range as low-high.");
    }
    return QString();
}

// --- exchange ---------------------------------------------------------------------

namespace {

// Saving: the control's check; a refusal fails the exchange at the control.
bool Checked(CDataExchange* pDX, CKW_EditCtrl* pEdit) {
    // Runs in the checking pass and again in the storing pass, which is why callers test it before
    // Storing().
    if (pEdit->CheckValue(true))
        return true;
    pDX->Fail(pEdit);
    return false;
}

} // namespace

void DDX_Text(CDataExchange* pDX, CKW_DoubleEditCtrl* pEdit, double& value) {
    if (pDX->Failed())
        return;
    if (pDX->Loading()) {
        pEdit->SetValue(value);
    } else if (Checked(pDX, pEdit) && pDX->Storing() && !pEdit->isReadOnly()) {
        // A text the user left as it was shown keeps the value behind it (not rounded to
        // the shown decimals); a new entry is stored and shown in the control's format.
        if (pEdit->text() != pEdit->FormatValue(value)) {
            // The typed precision is stored even if the edit then shows less. With two decimals, a
            // typed 1.23456 is kept and shown as 1.23, and the next save finds the text unchanged
            // and leaves the value alone.
            value = pEdit->GetValue();
            pEdit->SetValue(value);
        }
    }
}

void DDX_Text(CDataExchange* pDX, CKW_IntEditCtrl* pEdit, int& value) {
    if (pDX->Failed())
        return;
    if (pDX->Loading()) {
        pEdit->SetValue(value);
    } else if (Checked(pDX, pEdit) && pDX->Storing() && !pEdit->isReadOnly()) {
        // An int is shown without rounding, so no comparison with the old text is needed; " 007 "
        // is stored as 7 and shown again as 7.
        value = pEdit->GetValue();
        pEdit->SetValue(value);
    }
}

void DDX_Text(CDataExchange* pDX, CKW_StringEditCtrl* pEdit, QString& value) {
    if (pDX->Failed())
        return;
    if (pDX->Loading())
        pEdit->SetValue(value);
    else if (Checked(pDX, pEdit) && pDX->Storing() && !pEdit->isReadOnly())
        value = pEdit->GetValue();
}

void DDX_Text(CDataExchange* pDX, CKW_DoubleRangeEditCtrl* pEdit, OV_RngStruct<double>& value) {
    if (pDX->Failed())
        return;
    if (pDX->Loading()) {
        pEdit->SetRanges(value);
    } else if (Checked(pDX, pEdit) && pDX->Storing() && !pEdit->isReadOnly()) {
        if (pEdit->text() != pEdit->FormatRanges(value)) {
            // Parsing starts from the stored list, so its flag survives the new entry.
            pEdit->GetRanges(value);
            pEdit->SetRanges(value);
        }
    }
}
