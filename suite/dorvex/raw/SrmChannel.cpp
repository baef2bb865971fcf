#include "suite/dorvex/raw/SrmChannel.h"

#include "suite/dorvex/raw/Filter.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mvraw {

namespace {

// Distance of v from low..high (0 inside).
double Outside(double v, double low, double high)
{
    return v < low ? low - v : (v > high ? v - high : 0.0);
}

double HalfLastDecimal(const QString& number)
{
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    const qsizetype decimals = dot < 0 ? 0 : number.size() - dot - 1;
    return 0.5 * std::pow(10.0, -double(decimals));
}

}  // namespace

int NearestSrmChannel(const std::vector<SrmChannel>& channels, const SrmWanted& w)
{
    // A hair of slack so that a channel exactly at the tolerance, written in decimals a
    // double cannot hold, still counts.
    constexpr double kSlack = 1e-9;
    int best = -1;
    double bestDistance = 0.0;
    for (size_t i = 0; i < channels.size(); ++i) {
        const SrmChannel& c = channels[i];
        const double dq1 = std::fabs(c.precursorMz - w.precursorMz);
        if (!(dq1 <= w.precursorTolerance + kSlack))
            continue;
        const double dq3 = w.hasProduct ? Outside(c.productMz, w.productLow, w.productHigh) : 0.0;
        if (!(dq3 <= w.productTolerance + kSlack))
            continue;
        const double d = dq1 + dq3;
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

bool SrmPrecursorOf(const CFilter& filter, double& precursorMz, double* spelling)
{
    precursorMz = 0.0;
    const QStringList words = filter.Text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int level = 0;
    qsizetype srm = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w.compare(QLatin1String("SRM"), Qt::CaseInsensitive) == 0 && srm < 0)
            srm = i;
        else if (w.size() > 2 && w.startsWith(QLatin1String("MS"), Qt::CaseInsensitive))
            level = std::max(level, w.mid(2).toInt());
    }
    // The precursor is the first plain number after "SRM" (or, in an MSn filter, the
    // first before the bracketed range).
    const qsizetype from = srm >= 0 ? srm + 1 : (level >= 2 ? 0 : words.size());
    for (qsizetype i = from; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w.startsWith(QLatin1Char('[')))
            break;
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (ok && std::isfinite(v) && v > 0) {
            precursorMz = v;
            if (spelling)
                *spelling = HalfLastDecimal(w);
            return true;
        }
    }
    return false;
}

}  // namespace mvraw
