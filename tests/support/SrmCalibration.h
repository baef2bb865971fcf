#pragma once
// A calibrated batch of the shared real SRM data, made by the batch tool as a lab would
// make one, and the arithmetic a reviewer does by hand to check it.
//
// The two runs are listed several times (each time under a link of its own name) as
// standards of four levels with different dilutions, unknowns, a QC and a blank, in two
// brackets that share their middle standards. Every heavy transition is the internal
// standard of its compound's light ones; the targets take in turn the curve settings of
// kCurves, and every kCurves.size()-th a fixed calibration instead of levels.
//
// The reviewer's side: responses from the areas of the batch tool's results CSV (a
// light area over its heavy area), a least-squares fit of its own (normal equations,
// weights as the settings page's tooltips say) and the amount read off it, times the
// sample's dilution. Header only; the test links mv_makebatch.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "tests/support/SrmBatch.h"
#include "tools/makebatch/MakeBatch.h"

namespace testsupport {

struct CalSample {
    const char* name;
    const char* type;
    const char* level;
    int run;  // 2: Sacc2, 3: Sacc3
    double dilution;
};

// Brackets: rows 0-8 (the first standards to the middle ones) and 7-14.
inline const std::vector<CalSample>& CalSamples()
{
    static const std::vector<CalSample> samples = {
        {"Cal A", "Std Clear", "L1", 2, 1},        {"Cal B", "Std Update", "L2", 3, 1},
        {"Cal C", "Std Update", "L3", 2, 2},       {"Cal D", "Std Bracket", "L4", 3, 1},
        {"Unk 1", "Unknown", "", 3, 1},            {"Unk 2", "Unknown", "", 2, 4},
        {"QC 1", "QC", "Q1", 3, 1},                {"Mid L2", "Std Bracket", "L2", 3, 1},
        {"Mid L4", "Std Bracket Open", "L4", 2, 1}, {"Unk 3", "Unknown", "", 2, 1},
        {"Unk 4", "Unknown", "", 3, 2.5},          {"Blank 1", "Blank", "", 2, 1},
        {"End L1", "Std Bracket Close", "L1", 3, 1}, {"End L3", "Std Bracket Close", "L3", 2, 0.5},
        {"Unk 5", "Unknown", "", 3, 1},
    };
    return samples;
}

inline double CalLevelAmount(const QString& level)
{
    static const QMap<QString, double> amounts{{"L1", 1}, {"L2", 5}, {"L3", 20}, {"L4", 50}};
    return amounts.value(level, 0.0);
}
constexpr double kQcAmount = 10;
constexpr double kFixedSlope = 0.05, kFixedIntercept = 0.001;

struct CurveCase {
    const char* curve;
    const char* origin;
    const char* weighting;
};
// Empty curve: a fixed calibration.
inline const std::vector<CurveCase>& CalCurves()
{
    static const std::vector<CurveCase> curves = {
        {"Linear", "Ignore", "Equal"},       {"Linear", "Force", "Equal"},     {"Linear", "Include", "Equal"},
        {"Linear", "Ignore", "1/X"},         {"Linear", "Ignore", "1/X^2"},    {"Linear", "Ignore", "1/Y"},
        {"Linear", "Ignore", "1/Y^2"},       {"Linear", "Force", "1/X"},       {"Quadratic", "Ignore", "Equal"},
        {"Quadratic", "Force", "1/X"},       {"Quadratic", "Include", "Equal"}, {"Quadratic", "Ignore", "1/Y^2"},
        {"Average RF", "Ignore", "Equal"},   {"Point-to-Point", "Ignore", "Equal"},
        {"Point-to-Point", "Force", "Equal"}, {"", "", ""},
    };
    return curves;
}

// One line of the batch tool's results CSV.
struct CalFinding {
    bool found = false;
    double area = 0.0;
};

struct CalBatch {
    QString folder;    // where the links, the CSV files and the batch (batch/) are
    QString sequence;  // Batch.SLD, empty when the data is absent or the tool failed
    QString error;
    std::map<std::pair<QString, QString>, CalFinding> findings;  // (sample, component)
    QMap<QString, QString> istdOf;                               // target -> its heavy
    QMap<QString, CurveCase> curveOf;                            // target -> its settings
    QMap<QString, double> istdAmount;                            // heavy -> its amount
    QStringList components;
};

// Makes the batch in the folder: links to the two runs, the two CSV files, the batch.
inline CalBatch MakeCalBatch(const QString& folder)
{
    CalBatch out;
    out.folder = folder;
    const QString srm = QStringLiteral(MV_SHARED_DATA_DIR "/srm");
    QFile list(srm + QStringLiteral("/components.csv"));
    if (!list.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("no shared SRM data at ") + srm;
        return out;
    }
    const QStringList lines = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QDir(folder).mkpath(QStringLiteral("raw"));
    QString samples = QStringLiteral("order,name,type,level,raw,folder,dilution\n");
    int order = 0;
    for (const CalSample& s : CalSamples()) {
        ++order;
        const QString link = QStringLiteral("s%1.mzML").arg(order, 2, 10, QLatin1Char('0'));
        QFile::link(srm + QStringLiteral("/170808_Jonathan_yeast_Sacc%1_1x.mzML").arg(s.run),
                    folder + QStringLiteral("/raw/") + link);
        samples += QStringLiteral("%1,%2,%3,%4,%5,raw,%6\n")
                       .arg(order)
                       .arg(QString::fromUtf8(s.name), QString::fromUtf8(s.type), QString::fromUtf8(s.level), link)
                       .arg(s.dilution);
    }
    QMap<QString, QString> heavyOf;  // compound -> its first heavy transition
    for (const QString& line : lines.mid(1)) {
        const QString name = line.section(u',', 0, 0);
        if (name.endsWith(u".Heavy") && !heavyOf.contains(name.section(u'.', 0, 0)))
            heavyOf[name.section(u'.', 0, 0)] = name;
    }
    QStringList components{lines[0] + QStringLiteral(",origin,weighting,amount,cal:L1,cal:L2,cal:L3,cal:L4,qc:Q1,slope,intercept")};
    const int curveColumn = int(lines[0].split(u',').indexOf(QStringLiteral("curve")));
    int k = 0;
    for (const QString& line : lines.mid(1)) {
        QStringList f = line.split(u',');
        const QString name = f[0];
        out.components << name;
        if (name.endsWith(u".Heavy")) {
            const double amount = std::array<double, 3>{10, 20, 5}[size_t(out.istdAmount.size() % 3)];
            out.istdAmount[name] = amount;
            f[1] = QStringLiteral("ISTD");
            f[curveColumn] = QString();
            f << QString() << QString() << QString::number(amount) << QString() << QString() << QString() << QString()
              << QString() << QString() << QString();
        } else {
            const QString istd = heavyOf.value(name.section(u'.', 0, 0));
            f[2] = istd;
            if (!istd.isEmpty())
                out.istdOf[name] = istd;
            const CurveCase c = CalCurves()[size_t(k++) % CalCurves().size()];
            out.curveOf[name] = c;
            if (!*c.curve) {
                f[curveColumn] = QStringLiteral("Linear");
                f << QString() << QString() << QString() << QString() << QString() << QString() << QString() << QString()
                  << QString::number(kFixedSlope) << QString::number(kFixedIntercept);
            } else {
                f[curveColumn] = QString::fromUtf8(c.curve);
                f << QString::fromUtf8(c.origin) << QString::fromUtf8(c.weighting) << QString() << QStringLiteral("1")
                  << QStringLiteral("5") << QStringLiteral("20") << QStringLiteral("50") << QString::number(kQcAmount)
                  << QString() << QString();
            }
        }
        components << f.join(u',');
    }
    const auto write = [](const QString& path, const QString& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
    };
    makebatch::Request request;
    request.samplesCsv = folder + QStringLiteral("/samples.csv");
    request.componentsCsv = folder + QStringLiteral("/components.csv");
    request.outFolder = folder + QStringLiteral("/batch");
    request.resultsCsv = folder + QStringLiteral("/results.csv");
    if (!write(request.samplesCsv, samples) || !write(request.componentsCsv, components.join(u'\n') + u'\n')) {
        out.error = QStringLiteral("cannot write the batch tool's files in ") + folder;
        return out;
    }
    const makebatch::Result made = makebatch::MakeBatch(request);
    if (!made.ok) {
        out.error = made.error;
        return out;
    }
    QFile results(request.resultsCsv);
    if (!results.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("no results CSV");
        return out;
    }
    for (const QString& line : QString::fromUtf8(results.readAll()).split(u'\n', Qt::SkipEmptyParts).mid(1)) {
        const QStringList f = line.split(u',');
        out.findings[{f[0], f[1]}] = CalFinding{f[2] == u"1", f[6].toDouble()};
    }
    out.sequence = made.sequencePath;
    return out;
}

// The batch of this test process, made on first use in a folder of its own.
inline const CalBatch& SharedCalBatch()
{
    static QTemporaryDir folder;
    static const CalBatch batch = MakeCalBatch(folder.path());
    return batch;
}

// Opens the batch as File Open does. Fixed calibrations have no levels: the standards
// and the QC get no row for them, which the open tells once for each kind.
inline bool OpenCalBatch(CMerovanDoc& doc, const CalBatch& batch, platform::ScriptedPrompts& prompts)
{
    prompts.ExpectMessage(platform::IDOK, "Standards does not have a matching level");
    prompts.ExpectMessage(platform::IDOK, "QCs does not have a matching level");
    return OpenSrmBatch(doc, batch.sequence, prompts);
}

// ---------------------------------------------------------------------------------
// The reviewer's fit.

struct HandPoint {
    double x, y;
};

struct HandCurve {
    QString curve, origin, weighting;
    bool fitted = false;
    std::array<double, 3> coef{0, 0, 0};  // y = c0 + c1 x + c2 x^2
    std::vector<HandPoint> knots;         // point-to-point
    double minX = 0, maxX = 0;

    // The amount of a response; nullopt where the curve gives none or is ambiguous (a
    // flat curve or segment, the vertex of a parabola), which the check leaves out.
    std::optional<double> Amount(double y) const
    {
        if (!fitted)
            return std::nullopt;
        const double c0 = coef[0], c1 = coef[1], c2 = coef[2];
        if (curve == u"Point-to-Point") {
            for (size_t i = 0; i + 1 < knots.size(); ++i) {
                const HandPoint a = knots[i], b = knots[i + 1];
                if (a.y == b.y && a.y == y)
                    return std::nullopt;
                if ((a.y <= y && y <= b.y) || (b.y <= y && y <= a.y))
                    return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            }
            return std::nullopt;  // beyond the knots: extrapolated, left out
        }
        if (std::fabs(c1) * maxX + std::fabs(c2) * maxX * maxX <= 1e-9 * std::fabs(c0))
            return std::nullopt;  // flat: every standard gave the same response
        if (curve != u"Quadratic" || c2 == 0) {
            if (!(std::fabs(c1) > 1e-9 * std::fabs(c0)))
                return std::nullopt;
            return (y - c0) / c1;
        }
        const double d = c1 * c1 - 4 * c2 * (c0 - y);
        if (d < 0)
            return std::nullopt;
        const double vertex = -c1 / (2 * c2), mid = 0.5 * (minX + maxX);
        if (std::fabs(mid - vertex) < 1e-9 * std::max(1.0, std::fabs(vertex)))
            return std::nullopt;
        const double side = mid > vertex ? 1.0 : -1.0;
        return vertex + side * std::sqrt(d) / (2 * std::fabs(c2));
    }
};

// Weighted least squares by the normal equations (the reviewer's road, not the
// program's QR): columns 1, x, x^2 from `first` to `degree`.
inline bool NormalEquations(const std::vector<std::array<double, 3>>& xyw, int first, int degree, std::array<double, 3>& coef)
{
    const int n = degree - first + 1;
    long double a[3][4] = {};
    for (const auto& p : xyw)
        for (int i = 0; i < n; ++i) {
            const long double vi = std::pow((long double)p[0], first + i);
            a[i][n] += p[2] * vi * p[1];
            for (int j = 0; j < n; ++j)
                a[i][j] += p[2] * vi * std::pow((long double)p[0], first + j);
        }
    for (int i = 0; i < n; ++i) {
        int pivot = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i]))
                pivot = r;
        for (int c = 0; c <= n; ++c)
            std::swap(a[i][c], a[pivot][c]);
        if (a[i][i] == 0)
            return false;
        for (int r = 0; r < n; ++r)
            if (r != i) {
                const long double f = a[r][i] / a[i][i];
                for (int c = i; c <= n; ++c)
                    a[r][c] -= f * a[i][c];
            }
    }
    coef = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        coef[size_t(first + i)] = double(a[i][n] / a[i][i]);
    return true;
}

// The curve of a case through the included points (x amount, y response).
inline HandCurve FitByHand(const CurveCase& c, const std::vector<HandPoint>& points)
{
    HandCurve h;
    h.curve = QString::fromUtf8(c.curve);
    h.origin = QString::fromUtf8(c.origin);
    h.weighting = QString::fromUtf8(c.weighting);
    if (h.curve.isEmpty()) {
        h.curve = QStringLiteral("Linear");
        h.fitted = true;
        h.coef = {kFixedIntercept, kFixedSlope, 0};
        return h;
    }
    if (points.empty())
        return h;
    h.minX = h.maxX = points[0].x;
    for (const HandPoint& p : points) {
        h.minX = std::min(h.minX, p.x);
        h.maxX = std::max(h.maxX, p.x);
    }
    if (h.curve == u"Average RF") {
        double sum = 0;
        for (const HandPoint& p : points)
            sum += p.y / p.x;
        h.coef = {0, sum / double(points.size()), 0};
        h.fitted = true;
        return h;
    }
    if (h.curve == u"Point-to-Point") {
        std::map<double, std::vector<double>> levels;
        for (const HandPoint& p : points)
            levels[p.x].push_back(p.y);
        if (h.origin == u"Force")
            h.knots.push_back({0, 0});
        for (const auto& [x, ys] : levels) {
            double sum = 0;
            for (double y : ys)
                sum += y;
            h.knots.push_back({x, sum / double(ys.size())});
        }
        h.fitted = h.knots.size() >= 2;
        return h;
    }
    const int degree = h.curve == u"Quadratic" ? 2 : 1;
    const bool force = h.origin == u"Force", include = h.origin == u"Include";
    std::vector<std::array<double, 3>> xyw;
    std::vector<double> amounts;
    for (const HandPoint& p : points) {
        double w = 1;
        if (!include) {
            if (h.weighting == u"1/X")
                w = 1 / p.x;
            else if (h.weighting == u"1/X^2")
                w = 1 / (p.x * p.x);
            else if (h.weighting == u"1/Y")
                w = 1 / p.y;
            else if (h.weighting == u"1/Y^2")
                w = 1 / (p.y * p.y);
        }
        xyw.push_back({p.x, p.y, w});
        amounts.push_back(p.x);
    }
    if (include) {
        xyw.push_back({0, 0, 1});
        amounts.push_back(0);
    }
    std::sort(amounts.begin(), amounts.end());
    const int distinct = int(std::unique(amounts.begin(), amounts.end()) - amounts.begin());
    if (distinct < degree + (force ? 0 : 1))
        return h;
    h.fitted = NormalEquations(xyw, force ? 1 : 0, degree, h.coef);
    return h;
}

} // namespace testsupport

namespace testsupport {

// The reviewer's response of a sample's component: light over heavy area (a target
// without an internal standard: its own area); none where a peak is not found. Areas
// integrated since the batch was made take the batch tool's place.
inline std::optional<double> ReviewerResponse(const CalBatch& batch, const QString& sample, const QString& component,
                                              const std::map<std::pair<QString, QString>, double>& integrated = {})
{
    const auto area = [&](const QString& c) -> std::optional<double> {
        if (auto it = integrated.find({sample, c}); it != integrated.end())
            return it->second;
        const auto it = batch.findings.find({sample, c});
        if (it == batch.findings.end() || !it->second.found)
            return std::nullopt;
        return it->second.area;
    };
    const std::optional<double> a = area(component);
    if (!a || !batch.istdOf.contains(component))
        return a;
    const std::optional<double> is = area(batch.istdOf[component]);
    if (!is)
        return std::nullopt;
    return *a / *is;
}

} // namespace testsupport
