#include "suite/dorvex/fit/CurveFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvex::fit {

namespace {

using LD = long double;

bool IsPolynomial(CurveType t)
{
    return t == CurveType::Linear || t == CurveType::Quadratic || t == CurveType::LinearLogLog
        || t == CurveType::QuadraticLogLog;
}

bool IsLog(CurveType t) { return t == CurveType::LinearLogLog || t == CurveType::QuadraticLogLog; }

bool IsInterpolating(CurveType t)
{
    return t == CurveType::PointToPoint || t == CurveType::CubicSpline
        || t == CurveType::LocallyWeighted;
}

int Degree(CurveType t)
{
    return (t == CurveType::Quadratic || t == CurveType::QuadraticLogLog) ? 2 : 1;
}

struct UsedPoint {
    double x, y, w;
};

// Sum of squares helpers for R^2 over (y, yhat, w).
double RSquared(const std::vector<UsedPoint>& pts, const std::vector<LD>& yhat, bool centred)
{
    LD sw = 0, swy = 0;
    for (const auto& p : pts) {
        sw += p.w;
        swy += LD(p.w) * p.y;
    }
    const LD mean = (centred && sw > 0) ? swy / sw : 0.0L;
    LD ssres = 0, sstot = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const LD r = LD(pts[i].y) - yhat[i];
        const LD d = LD(pts[i].y) - mean;
        ssres += LD(pts[i].w) * r * r;
        sstot += LD(pts[i].w) * d * d;
    }
    if (!(sstot > 0))
        return ssres > 0 ? 0.0 : 1.0;
    return double(1.0L - ssres / sstot);
}

// Signed term of an equation: " + 1.5" or " - 1.5".
QString SignedTerm(double v)
{
    return (v < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) + EquationNumber(std::fabs(v));
}

QString BuildEquation(const FitResult& r, Origin origin)
{
    const bool noIntercept = origin == Origin::Force && !IsLog(r.spec.type);
    QString e;
    switch (r.spec.type) {
    case CurveType::Linear:
        e = QStringLiteral("y = ") + EquationNumber(r.coef[1]) + QStringLiteral("x");
        if (!noIntercept)
            e += SignedTerm(r.coef[0]);
        break;
    case CurveType::Quadratic:
        e = QStringLiteral("y = ") + EquationNumber(r.coef[2]) + QStringLiteral("x^2")
            + SignedTerm(r.coef[1]) + QStringLiteral("x");
        if (!noIntercept)
            e += SignedTerm(r.coef[0]);
        break;
    case CurveType::LinearLogLog:
        e = QStringLiteral("log(y) = ") + EquationNumber(r.coef[1]) + QStringLiteral("log(x)")
            + SignedTerm(r.coef[0]);
        break;
    case CurveType::QuadraticLogLog:
        e = QStringLiteral("log(y) = ") + EquationNumber(r.coef[2]) + QStringLiteral("log(x)^2")
            + SignedTerm(r.coef[1]) + QStringLiteral("log(x)") + SignedTerm(r.coef[0]);
        break;
    case CurveType::AverageRF:
        // The spread of one response factor is no statistic: NA.
        e = QStringLiteral("y = ") + EquationNumber(r.coef[1]) + QStringLiteral("x  RF %RSD = ")
            + (r.used >= 2 ? QString::number(r.coef[2], 'f', 1) : QStringLiteral("NA"));
        break;
    case CurveType::PointToPoint:
        e = QStringLiteral("Point-to-point");
        break;
    case CurveType::CubicSpline:
        e = QStringLiteral("Cubic spline");
        break;
    case CurveType::LocallyWeighted:
        e = QStringLiteral("Locally weighted");
        break;
    }
    // A fit that explains nothing reads 0, not the "-0.000000" of a rounding residue below it.
    const double rSquared = std::fabs(r.rSquared) < 5e-7 ? 0.0 : r.rSquared;
    e += QStringLiteral("  R^2 = ") + QString::number(rSquared, 'f', 6);
    return e;
}

// Knots from points: distinct amounts ascending, mean response at each.
void MakeKnots(std::vector<UsedPoint> pts, std::vector<double>& kx, std::vector<double>& ky)
{
    std::stable_sort(pts.begin(), pts.end(),
                     [](const UsedPoint& a, const UsedPoint& b) { return a.x < b.x; });
    kx.clear();
    ky.clear();
    size_t i = 0;
    while (i < pts.size()) {
        size_t j = i;
        LD sum = 0;
        while (j < pts.size() && pts[j].x == pts[i].x) {
            sum += pts[j].y;
            ++j;
        }
        kx.push_back(pts[i].x);
        ky.push_back(double(sum / LD(j - i)));
        i = j;
    }
}

// Natural cubic spline second derivatives (tridiagonal solve).
void SplineSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y,
                             std::vector<double>& m)
{
    const size_t n = x.size();
    m.assign(n, 0.0);
    if (n < 3)
        return;
    std::vector<double> u(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * m[i - 1] + 2.0;
        m[i] = (sig - 1.0) / p;
        const double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    m[n - 1] = 0.0;
    for (size_t k = n - 1; k-- > 0;)
        m[k] = m[k] * m[k + 1] + u[k];
    m[0] = 0.0;
}

// Local linear smoothing with tricube weights at each point (the classic algorithm with
// no robustness iterations and every point evaluated). x must be ascending.
void LocalLinearSmooth(const std::vector<double>& x, const std::vector<double>& y, double f,
                       std::vector<double>& ys)
{
    const int n = int(x.size());
    ys.assign(size_t(n), 0.0);
    if (n < 2) {
        if (n == 1)
            ys[0] = y[0];
        return;
    }
    int ns = std::max(std::min(int(f * n + 1e-7), n), 2);
    std::vector<double> w(size_t(n), 0.0);
    const double range = x[size_t(n - 1)] - x[0];
    int nleft = 0, nright = ns - 1;
    int i = 0, last = -1;
    while (true) {
        if (nright < n - 1) {
            const double d1 = x[size_t(i)] - x[size_t(nleft)];
            const double d2 = x[size_t(nright + 1)] - x[size_t(i)];
            if (d1 > d2) {
                ++nleft;
                ++nright;
                continue;
            }
        }
        // Fit at x[i].
        const double xs = x[size_t(i)];
        const double h = std::max(xs - x[size_t(nleft)], x[size_t(nright)] - xs);
        const double h9 = 0.999 * h, h1 = 0.001 * h;
        double a = 0.0;
        int j = nleft;
        while (j < n) {
            w[size_t(j)] = 0.0;
            const double r = std::fabs(x[size_t(j)] - xs);
            if (r <= h9) {
                if (r <= h1) {
                    w[size_t(j)] = 1.0;
                } else {
                    const double q = r / h;
                    const double t = 1.0 - q * q * q;
                    w[size_t(j)] = t * t * t;
                }
                a += w[size_t(j)];
            } else if (x[size_t(j)] > xs) {
                break;
            }
            ++j;
        }
        const int nrt = j - 1;
        if (a <= 0.0) {
            ys[size_t(i)] = y[size_t(i)];
        } else {
            for (j = nleft; j <= nrt; ++j)
                w[size_t(j)] /= a;
            if (h > 0.0) {
                a = 0.0;
                for (j = nleft; j <= nrt; ++j)
                    a += w[size_t(j)] * x[size_t(j)];
                double b = xs - a;
                double c = 0.0;
                for (j = nleft; j <= nrt; ++j)
                    c += w[size_t(j)] * (x[size_t(j)] - a) * (x[size_t(j)] - a);
                if (std::sqrt(c) > 0.001 * range) {
                    b /= c;
                    for (j = nleft; j <= nrt; ++j)
                        w[size_t(j)] *= (b * (x[size_t(j)] - a) + 1.0);
                }
            }
            double s = 0.0;
            for (j = nleft; j <= nrt; ++j)
                s += w[size_t(j)] * y[size_t(j)];
            ys[size_t(i)] = s;
        }
        // Ties take the same value.
        last = i;
        ++i;
        while (i < n && x[size_t(i)] == x[size_t(last)]) {
            ys[size_t(i)] = ys[size_t(last)];
            last = i;
            ++i;
        }
        if (i >= n)
            break;
    }
}

// Slope used beyond the first (low) or last knot: the end segment's, or the natural
// spline's end derivative.
double EndSlope(const FitResult& r, bool low)
{
    const auto& kx = r.knotX;
    const auto& ky = r.knotY;
    const size_t n = kx.size();
    const size_t a = low ? 0 : n - 2, b = a + 1;
    const double h = kx[b] - kx[a];
    double slope = (ky[b] - ky[a]) / h;
    if (r.spec.type == CurveType::CubicSpline && r.knotM.size() == n) {
        if (low)
            slope -= h * (2.0 * r.knotM[a] + r.knotM[b]) / 6.0;
        else
            slope += h * (r.knotM[a] + 2.0 * r.knotM[b]) / 6.0;
    }
    return slope;
}

// Evaluates the interpolating curve at x (linear extrapolation beyond the ends).
double InterpEval(const FitResult& r, double x)
{
    const auto& kx = r.knotX;
    const auto& ky = r.knotY;
    const size_t n = kx.size();
    if (n == 0)
        return 0.0;
    if (n == 1)
        return ky[0];
    const bool spline = r.spec.type == CurveType::CubicSpline && r.knotM.size() == n;
    if (x <= kx[0] || x >= kx[n - 1]) {
        const bool low = x <= kx[0];
        const double slope = EndSlope(r, low);
        const double x0 = low ? kx[0] : kx[n - 1];
        const double y0 = low ? ky[0] : ky[n - 1];
        return y0 + slope * (x - x0);
    }
    const size_t hi = size_t(std::upper_bound(kx.begin(), kx.end(), x) - kx.begin());
    const size_t b = std::min(hi, n - 1), a = b - 1;
    const double h = kx[b] - kx[a];
    const double A = (kx[b] - x) / h, B = (x - kx[a]) / h;
    double v = A * ky[a] + B * ky[b];
    if (spline)
        v += ((A * A * A - A) * r.knotM[a] + (B * B * B - B) * r.knotM[b]) * h * h / 6.0;
    return v;
}

// Polynomial root on the branch holding the calibration range [lo, hi] (in the fitted
// variable): c2 t^2 + c1 t + c0 = target.
bool QuadraticRoot(double c0, double c1, double c2, double target, double lo, double hi,
                   double& t)
{
    // A curve whose change over the calibrated range is lost in rounding is flat.
    const double range = std::fabs(hi - lo);
    const double span = std::max(std::fabs(lo), std::fabs(hi));
    const double change = std::fabs(c1) * range + std::fabs(c2) * range * 2.0 * span;
    const double size = std::fabs(c0) + std::fabs(c1) * span + std::fabs(c2) * span * span;
    if (range > 0 && !(change > 1e-12 * size))
        return false;
    if (c2 == 0.0) {
        if (c1 == 0.0)
            return false;
        t = (target - c0) / c1;
        return std::isfinite(t);
    }
    const LD a = c2, b = c1, c = LD(c0) - target;
    const LD disc = b * b - 4.0L * a * c;
    if (disc < 0)
        return false;
    const LD sq = std::sqrt(disc);
    const LD q = -0.5L * (b + (b >= 0 ? sq : -sq));
    LD r1 = 0, r2 = 0;
    if (q != 0) {
        r1 = q / a;
        r2 = c / q;
    } else {
        r1 = r2 = -b / (2.0L * a);
    }
    const LD vertex = -b / (2.0L * a);
    const LD mid = 0.5L * (LD(lo) + LD(hi));
    const LD big = std::max(r1, r2), small = std::min(r1, r2);
    const LD root = (mid >= vertex) ? big : small;
    t = double(root);
    return std::isfinite(t);
}

// Inverse of an interpolating curve.
bool InterpInverse(const FitResult& r, double y, double& x)
{
    const auto& kx = r.knotX;
    const auto& ky = r.knotY;
    const size_t n = kx.size();
    if (n < 2)
        return false;
    const bool spline = r.spec.type == CurveType::CubicSpline && r.knotM.size() == n;
    for (size_t a = 0; a + 1 < n; ++a) {
        const double ya = ky[a], yb = ky[a + 1];
        if (y < std::min(ya, yb) || y > std::max(ya, yb))
            continue;
        if (y == ya || ya == yb) {
            x = kx[a];
            return true;
        }
        if (y == yb) {
            x = kx[a + 1];
            return true;
        }
        if (!spline) {
            x = kx[a] + (y - ya) * (kx[a + 1] - kx[a]) / (yb - ya);
            return true;
        }
        // Bisection on the bracketed segment.
        double lo = kx[a], hi = kx[a + 1];
        double flo = ya - y;
        for (int it = 0; it < 200 && hi - lo > 0; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi)
                break;
            const double fm = InterpEval(r, mid) - y;
            if (fm == 0.0) {
                lo = hi = mid;
                break;
            }
            if ((fm < 0) == (flo < 0)) {
                lo = mid;
                flo = fm;
            } else {
                hi = mid;
            }
        }
        x = 0.5 * (lo + hi);
        return true;
    }
    // Extrapolation beyond the first or last knot.
    const double slopeLow = EndSlope(r, true);
    if (slopeLow != 0.0) {
        const double xc = kx[0] + (y - ky[0]) / slopeLow;
        if (xc < kx[0] && std::isfinite(xc)) {
            x = xc;
            return true;
        }
    }
    const double slopeHigh = EndSlope(r, false);
    if (slopeHigh != 0.0) {
        const double xc = kx[n - 1] + (y - ky[n - 1]) / slopeHigh;
        if (xc > kx[n - 1] && std::isfinite(xc)) {
            x = xc;
            return true;
        }
    }
    return false;
}

int CountDistinct(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return int(std::unique(v.begin(), v.end()) - v.begin());
}

}  // namespace

CurveType CurveTypeFromInt(int v)
{
    return (v >= 0 && v <= 7) ? CurveType(v) : CurveType::Linear;
}

Origin OriginFromInt(int v) { return (v >= 0 && v <= 2) ? Origin(v) : Origin::Ignore; }

Weighting WeightingFromInt(int v) { return (v >= 0 && v <= 5) ? Weighting(v) : Weighting::Equal; }

bool OriginAllowed(CurveType type, Origin origin)
{
    if (origin == Origin::Ignore)
        return true;
    switch (type) {
    case CurveType::Linear:
    case CurveType::Quadratic:
        return true;
    case CurveType::PointToPoint:
    case CurveType::CubicSpline:
        return origin == Origin::Force;
    default:
        return false;
    }
}

bool WeightingAllowed(CurveType type, Origin origin, Weighting weighting)
{
    if (weighting == Weighting::Equal)
        return true;
    return (type == CurveType::Linear || type == CurveType::Quadratic) && origin != Origin::Include;
}

QString EquationNumber(double v)
{
    if (v == 0.0)
        return QStringLiteral("0");
    return QString::number(v, 'g', 6);
}

bool LeastSquares(const double* design, const double* y, const double* w, int n, int p,
                  double* coef)
{
    if (n <= 0 || p <= 0 || p > 3 || n < p)
        return false;
    // Householder QR of sqrt(W) A, applied to sqrt(W) y, in extended precision.
    std::vector<LD> a(size_t(n) * size_t(p));
    std::vector<LD> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const LD sw = w ? std::sqrt(LD(w[i])) : 1.0L;
        for (int j = 0; j < p; ++j)
            a[size_t(i) * size_t(p) + size_t(j)] = sw * LD(design[size_t(i) * size_t(p) + size_t(j)]);
        b[size_t(i)] = sw * LD(y[i]);
    }
    auto A = [&](int i, int j) -> LD& { return a[size_t(i) * size_t(p) + size_t(j)]; };
    LD colMax = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j)
            colMax = std::max(colMax, std::fabs(A(i, j)));
    if (!(colMax > 0))
        return false;
    std::array<LD, 3> diag{};
    for (int k = 0; k < p; ++k) {
        LD norm = 0;
        for (int i = k; i < n; ++i)
            norm += A(i, k) * A(i, k);
        norm = std::sqrt(norm);
        if (!(norm > colMax * 1e-15L))
            return false;
        const LD alpha = A(k, k) > 0 ? -norm : norm;
        // v = x - alpha e1, stored in column k.
        A(k, k) -= alpha;
        LD vnorm2 = 0;
        for (int i = k; i < n; ++i)
            vnorm2 += A(i, k) * A(i, k);
        if (vnorm2 > 0) {
            for (int j = k + 1; j < p; ++j) {
                LD s = 0;
                for (int i = k; i < n; ++i)
                    s += A(i, k) * A(i, j);
                s = 2.0L * s / vnorm2;
                for (int i = k; i < n; ++i)
                    A(i, j) -= s * A(i, k);
            }
            LD s = 0;
            for (int i = k; i < n; ++i)
                s += A(i, k) * b[size_t(i)];
            s = 2.0L * s / vnorm2;
            for (int i = k; i < n; ++i)
                b[size_t(i)] -= s * A(i, k);
        }
        diag[size_t(k)] = alpha;
    }
    std::array<LD, 3> x{};
    for (int k = p - 1; k >= 0; --k) {
        LD s = b[size_t(k)];
        for (int j = k + 1; j < p; ++j)
            s -= A(k, j) * x[size_t(j)];
        x[size_t(k)] = s / diag[size_t(k)];
    }
    for (int k = 0; k < p; ++k) {
        coef[k] = double(x[size_t(k)]);
        if (!std::isfinite(coef[k]))
            return false;
    }
    return true;
}

FitResult Fit(const std::vector<CalPoint>& points, const CurveSpec& specIn)
{
    FitResult r;
    r.spec = specIn;
    CurveSpec& spec = r.spec;
    if (!OriginAllowed(spec.type, spec.origin))
        spec.origin = Origin::Ignore;
    if (!WeightingAllowed(spec.type, spec.origin, spec.weighting))
        spec.weighting = Weighting::Equal;

    // Collect the usable points with their weights (in the fitted space).
    std::vector<UsedPoint> pts;
    pts.reserve(points.size() + 1);
    for (const CalPoint& p : points) {
        if (p.excluded)
            continue;
        bool ok = std::isfinite(p.x) && std::isfinite(p.y);
        double x = p.x, y = p.y, w = 1.0;
        if (ok && IsLog(spec.type)) {
            ok = x > 0 && y > 0;
            if (ok) {
                x = std::log10(x);
                y = std::log10(y);
            }
        }
        if (ok && spec.type == CurveType::AverageRF)
            ok = x != 0.0;
        if (ok) {
            switch (spec.weighting) {
            case Weighting::Equal:
                break;
            case Weighting::InvX:
                ok = x != 0.0;
                w = ok ? 1.0 / std::fabs(x) : 0.0;
                break;
            case Weighting::InvX2:
                ok = x != 0.0;
                w = ok ? 1.0 / (x * x) : 0.0;
                break;
            case Weighting::InvY:
                ok = y != 0.0;
                w = ok ? 1.0 / std::fabs(y) : 0.0;
                break;
            case Weighting::InvY2:
                ok = y != 0.0;
                w = ok ? 1.0 / (y * y) : 0.0;
                break;
            case Weighting::InvS2: {
                double s = p.s;
                if (!(s > 0)) {
                    // Standard deviation of the replicates at this amount.
                    LD sum = 0, sum2 = 0;
                    int m = 0;
                    for (const CalPoint& q : points) {
                        if (q.excluded || q.x != p.x || !std::isfinite(q.y))
                            continue;
                        sum += q.y;
                        ++m;
                    }
                    if (m >= 2) {
                        const LD mean = sum / m;
                        for (const CalPoint& q : points) {
                            if (q.excluded || q.x != p.x || !std::isfinite(q.y))
                                continue;
                            sum2 += (q.y - mean) * (q.y - mean);
                        }
                        s = double(std::sqrt(sum2 / (m - 1)));
                    }
                }
                ok = s > 0 && std::isfinite(s);
                w = ok ? 1.0 / (s * s) : 0.0;
                break;
            }
            }
            ok = ok && std::isfinite(w) && w > 0;
        }
        if (!ok) {
            ++r.skipped;
            continue;
        }
        pts.push_back({x, y, w});
    }
    if (spec.origin == Origin::Include && IsPolynomial(spec.type) && !IsLog(spec.type))
        pts.push_back({0.0, 0.0, 1.0});
    r.used = int(pts.size());
    if (pts.empty()) {
        r.status = r.skipped > 0 ? FitStatus::InvalidInput : FitStatus::NotEnoughPoints;
        return r;
    }
    {
        double mn = pts[0].x, mx = pts[0].x;
        for (const auto& p : pts) {
            mn = std::min(mn, p.x);
            mx = std::max(mx, p.x);
        }
        // minX / maxX are kept in amount units.
        r.minX = IsLog(spec.type) ? std::pow(10.0, mn) : mn;
        r.maxX = IsLog(spec.type) ? std::pow(10.0, mx) : mx;
    }
    std::vector<double> xs;
    xs.reserve(pts.size());
    for (const auto& p : pts)
        xs.push_back(p.x);
    const int distinct = CountDistinct(xs);

    if (IsPolynomial(spec.type)) {
        const int deg = Degree(spec.type);
        const bool force = spec.origin == Origin::Force && !IsLog(spec.type);
        const int p = force ? deg : deg + 1;
        if (int(pts.size()) < p) {
            r.status = FitStatus::NotEnoughPoints;
            return r;
        }
        // Distinct non-zero amounts needed when forced; distinct amounts otherwise.
        int need = p;
        int have = distinct;
        if (force) {
            std::vector<double> nz;
            for (double x : xs)
                if (x != 0.0)
                    nz.push_back(x);
            have = CountDistinct(nz);
        }
        if (have < need) {
            r.status = FitStatus::Singular;
            return r;
        }
        // Centre (unless forced) and scale the amounts for conditioning.
        LD m = 0;
        if (!force) {
            LD sw = 0;
            for (const auto& q : pts) {
                m += LD(q.w) * q.x;
                sw += q.w;
            }
            m /= sw;
        }
        LD sc = 0;
        for (const auto& q : pts)
            sc = std::max(sc, std::fabs(LD(q.x) - m));
        if (!(sc > 0))
            sc = 1;
        const size_t n = pts.size();
        std::vector<double> design(n * size_t(p)), yv(n), wv(n);
        for (size_t i = 0; i < n; ++i) {
            const double t = double((LD(pts[i].x) - m) / sc);
            size_t c = i * size_t(p);
            if (!force)
                design[c++] = 1.0;
            design[c++] = t;
            if (deg == 2)
                design[c++] = t * t;
            yv[i] = pts[i].y;
            wv[i] = pts[i].w;
        }
        double beta[3] = {0, 0, 0};
        if (!LeastSquares(design.data(), yv.data(), wv.data(), int(n), p, beta)) {
            r.status = FitStatus::Singular;
            return r;
        }
        // Coefficients in the centred variable t.
        LD a0 = force ? 0.0L : beta[0];
        LD a1 = force ? beta[0] : beta[1];
        LD a2 = deg == 2 ? (force ? beta[1] : beta[2]) : 0.0L;
        // Back to x: t = (x - m)/sc.
        const LD b2 = a2 / (sc * sc);
        const LD b1 = a1 / sc - 2.0L * a2 * m / (sc * sc);
        const LD b0 = a0 - a1 * m / sc + a2 * m * m / (sc * sc);
        r.coef = {double(b0), double(b1), double(b2)};
        std::vector<LD> yhat(n);
        for (size_t i = 0; i < n; ++i) {
            const LD t = (LD(pts[i].x) - m) / sc;
            yhat[i] = a0 + a1 * t + a2 * t * t;
        }
        r.rSquared = RSquared(pts, yhat, !force);
        r.status = FitStatus::Ok;
    } else if (spec.type == CurveType::AverageRF) {
        LD sum = 0;
        for (const auto& q : pts)
            sum += LD(q.y) / q.x;
        const LD rf = sum / LD(pts.size());
        LD ss = 0;
        for (const auto& q : pts) {
            const LD d = LD(q.y) / q.x - rf;
            ss += d * d;
        }
        const double rsd = (pts.size() >= 2 && rf != 0)
            ? double(std::sqrt(ss / LD(pts.size() - 1)) / std::fabs(rf) * 100.0L)
            : 0.0;
        r.coef = {0.0, double(rf), rsd};
        std::vector<LD> yhat(pts.size());
        for (size_t i = 0; i < pts.size(); ++i)
            yhat[i] = rf * pts[i].x;
        for (auto& q : pts)
            q.w = 1.0;
        r.rSquared = RSquared(pts, yhat, true);
        r.status = rf != 0 && std::isfinite(double(rf)) ? FitStatus::Ok : FitStatus::Singular;
    } else if (IsInterpolating(spec.type)) {
        for (auto& q : pts)
            q.w = 1.0;
        if (spec.type == CurveType::LocallyWeighted) {
            std::vector<UsedPoint> sorted = pts;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const UsedPoint& a, const UsedPoint& b) { return a.x < b.x; });
            std::vector<double> sx, sy, sm;
            for (const auto& q : sorted) {
                sx.push_back(q.x);
                sy.push_back(q.y);
            }
            LocalLinearSmooth(sx, sy, 2.0 / 3.0, sm);
            r.knotX.clear();
            r.knotY.clear();
            for (size_t i = 0; i < sx.size(); ++i) {
                if (i > 0 && sx[i] == sx[i - 1])
                    continue;
                r.knotX.push_back(sx[i]);
                r.knotY.push_back(sm[i]);
            }
        } else {
            MakeKnots(pts, r.knotX, r.knotY);
            if (spec.origin == Origin::Force && r.knotX.front() > 0.0) {
                r.knotX.insert(r.knotX.begin(), 0.0);
                r.knotY.insert(r.knotY.begin(), 0.0);
            }
        }
        if (r.knotX.size() < 2) {
            r.status = distinct < 2 && pts.size() >= 2 ? FitStatus::Singular
                                                        : FitStatus::NotEnoughPoints;
            r.knotX.clear();
            r.knotY.clear();
            return r;
        }
        if (spec.type == CurveType::CubicSpline)
            SplineSecondDerivatives(r.knotX, r.knotY, r.knotM);
        r.status = FitStatus::Ok;
        std::vector<LD> yhat(pts.size());
        for (size_t i = 0; i < pts.size(); ++i)
            yhat[i] = InterpEval(r, pts[i].x);
        r.rSquared = RSquared(pts, yhat, true);
    }
    if (r.status == FitStatus::Ok)
        r.equation = BuildEquation(r, spec.origin);
    return r;
}

double FitResult::Response(double amount) const
{
    if (!Fitted() || !std::isfinite(amount))
        return 0.0;
    double v = 0.0;
    switch (spec.type) {
    case CurveType::Linear:
    case CurveType::Quadratic:
        v = coef[0] + amount * (coef[1] + amount * coef[2]);
        break;
    case CurveType::LinearLogLog:
    case CurveType::QuadraticLogLog: {
        if (amount <= 0)
            return 0.0;
        const double L = std::log10(amount);
        const double e = coef[0] + L * (coef[1] + L * coef[2]);
        v = std::pow(10.0, std::clamp(e, -300.0, 300.0));
        break;
    }
    case CurveType::AverageRF:
        v = coef[1] * amount;
        break;
    case CurveType::PointToPoint:
    case CurveType::CubicSpline:
    case CurveType::LocallyWeighted:
        v = InterpEval(*this, amount);
        break;
    }
    return std::isfinite(v) ? v : 0.0;
}

double FitResult::Amount(double response, AmountStatus& st) const
{
    if (!Fitted()) {
        st = AmountStatus::NotFitted;
        return 0.0;
    }
    if (!std::isfinite(response)) {
        st = AmountStatus::InvalidInput;
        return 0.0;
    }
    double x = 0.0;
    bool ok = false;
    switch (spec.type) {
    case CurveType::Linear:
    case CurveType::Quadratic:
        ok = QuadraticRoot(coef[0], coef[1], coef[2], response, minX, maxX, x);
        break;
    case CurveType::LinearLogLog:
    case CurveType::QuadraticLogLog: {
        if (response <= 0)
            break;
        double L = 0.0;
        ok = QuadraticRoot(coef[0], coef[1], coef[2], std::log10(response), std::log10(minX),
                           std::log10(maxX), L);
        if (ok) {
            ok = L < 300.0 && L > -300.0;
            x = ok ? std::pow(10.0, L) : 0.0;
        }
        break;
    }
    case CurveType::AverageRF:
        ok = coef[1] != 0.0;
        if (ok)
            x = response / coef[1];
        break;
    case CurveType::PointToPoint:
    case CurveType::CubicSpline:
    case CurveType::LocallyWeighted:
        ok = InterpInverse(*this, response, x);
        break;
    }
    if (!ok || !std::isfinite(x)) {
        st = AmountStatus::OutOfRange;
        return 0.0;
    }
    st = AmountStatus::Ok;
    return x;
}

int FitResult::Fill(double* x, double* y, int n, double upper, double lower) const
{
    if (n <= 0 || !Fitted() || !x || !y)
        return 0;
    for (int i = 0; i < n; ++i) {
        const double a = n == 1 ? lower : lower + (upper - lower) * double(i) / double(n - 1);
        x[i] = a;
        y[i] = Response(a);
    }
    return n;
}

}  // namespace dorvex::fit
