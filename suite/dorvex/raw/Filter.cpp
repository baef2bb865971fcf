#include "suite/dorvex/raw/Filter.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdint>

namespace {

using FilterWord = CFilter::Word;

bool ParseNumber(const QString& s, double& v)
{
    bool ok = false;
    v = s.toDouble(&ok);
    return ok && std::isfinite(v);
}

std::vector<FilterWord> Words(const QString& text)
{
    std::vector<FilterWord> out;
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        FilterWord w;
        if (p.size() >= 2 && p.startsWith(QLatin1Char('[')) && p.endsWith(QLatin1Char(']'))) {
            const QString inner = p.mid(1, p.size() - 2);
            const int dash = inner.indexOf(QLatin1Char('-'), 1);
            double a = 0, b = 0;
            if (dash > 0 && ParseNumber(inner.left(dash), a) && ParseNumber(inner.mid(dash + 1), b)) {
                w.isRange = true;
                w.a = a;
                w.b = b;
                out.push_back(w);
                continue;
            }
        }
        double v = 0;
        QString num = p;
        // "445.12@cid35.00" style words: compare the leading number only when the word
        // is a pure number; anything else compares as text.
        if (ParseNumber(num, v)) {
            w.isNumber = true;
            w.a = v;
        } else {
            w.text = p.toUpper();
        }
        out.push_back(w);
    }
    return out;
}

QString FormatNumber(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

}  // namespace

CFilter::CFilter(const QString& text, int massPrecision)
{
    SetText(text);
    FilterMassPrecision(massPrecision);
}

CFilter& CFilter::operator=(const QString& text)
{
    SetText(text);
    return *this;
}

void CFilter::SetText(const QString& text)
{
    m_text = text.trimmed();
    m_words = std::make_shared<const std::vector<Word>>(Words(m_text));
}

void CFilter::FilterMassPrecision(int decimals)
{
    m_precision = decimals < 0 ? 0 : (decimals > 8 ? 8 : decimals);
}

QStringList CFilter::Tokens(const QString& text, int decimals)
{
    QStringList out;
    for (const FilterWord& w : Words(text)) {
        if (w.isRange) {
            if (decimals >= 0)
                out << QLatin1Char('[') + FormatNumber(w.a, decimals) + QLatin1Char('-') +
                           FormatNumber(w.b, decimals) + QLatin1Char(']');
            else
                out << QLatin1Char('[') + QString::number(w.a, 'g', 17) + QLatin1Char('-') +
                           QString::number(w.b, 'g', 17) + QLatin1Char(']');
        } else if (w.isNumber) {
            out << (decimals >= 0 ? FormatNumber(w.a, decimals) : QString::number(w.a, 'g', 17));
        } else {
            out << w.text;
        }
    }
    return out;
}

QString CFilter::GetFilterString(int, int, int form) const
{
    if (form != 2)
        return m_text;
    // Rewrite numbers with the mass precision; keep the words' case as stored.
    QStringList out;
    const QStringList parts = m_text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        const std::vector<FilterWord> w = Words(p);
        if (w.size() == 1 && w[0].isRange)
            out << QLatin1Char('[') + FormatNumber(w[0].a, m_precision) + QLatin1Char('-') +
                       FormatNumber(w[0].b, m_precision) + QLatin1Char(']');
        else if (w.size() == 1 && w[0].isNumber)
            out << FormatNumber(w[0].a, m_precision);
        else
            out << p;
    }
    return out.join(QLatin1Char(' '));
}

bool CFilter::Matches(const CFilter& scanFilter) const
{
    if (IsEmpty())
        return true;
    static const std::vector<Word> kNone;
    const std::vector<Word>& want = *m_words;
    const std::vector<Word>& have = scanFilter.m_words ? *scanFilter.m_words : kNone;
    const double tol = 0.5 * std::pow(10.0, -m_precision) + 1e-9;
    // Each word of the scan's filter is used once (a bit per word; longer filters than
    // 64 words keep a list).
    uint64_t usedBits = 0;
    std::vector<bool> usedMore(have.size() > 64 ? have.size() : 0, false);
    auto used = [&](size_t i) { return i < 64 ? ((usedBits >> i) & 1u) != 0 : bool(usedMore[i]); };
    auto use = [&](size_t i) {
        if (i < 64)
            usedBits |= uint64_t(1) << i;
        else
            usedMore[i] = true;
    };
    for (const Word& w : want) {
        bool found = false;
        for (size_t i = 0; i < have.size() && !found; ++i) {
            if (used(i))
                continue;
            const Word& h = have[i];
            if (w.isRange) {
                found = h.isRange && std::fabs(h.a - w.a) <= tol && std::fabs(h.b - w.b) <= tol;
            } else if (w.isNumber) {
                found = h.isNumber && std::fabs(h.a - w.a) <= tol;
            } else {
                found = !h.isNumber && !h.isRange && h.text == w.text;
            }
            if (found)
                use(i);
        }
        if (!found)
            return false;
    }
    return true;
}

bool CFilter::Matches(const QString& scanFilterText) const
{
    if (IsEmpty())
        return true;
    return Matches(CFilter(scanFilterText));
}

double CFilter::PrecursorMz() const
{
    static const std::vector<Word> kNone;
    const std::vector<Word>& w = m_words ? *m_words : kNone;
    int level = 1;
    static const QRegularExpression re(QStringLiteral("^MS(\\d+)$"));
    for (const FilterWord& x : w) {
        const QRegularExpressionMatch m = re.match(x.text);
        if (m.hasMatch())
            level = m.captured(1).toInt();
    }
    if (level < 2)
        return 0.0;
    for (const FilterWord& x : w) {
        if (x.isRange)
            break;
        if (x.isNumber)
            return x.a;
    }
    return 0.0;
}

bool CFilter::operator==(const CFilter& other) const
{
    return m_precision == other.m_precision && Tokens(m_text) == Tokens(other.m_text);
}
