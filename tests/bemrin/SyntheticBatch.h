#pragma once
// A synthetic batch for the engine's batch tests and benchmark: `samples` rows (16
// standards on 8 levels, 8 QCs, the rest unknowns) x `components` components (the first
// two internal standards, each target referring to one of them) with decoded traces of
// `points` points held in memory and handed to the engine through a trace provider.
// The time axis is one array shared by every trace.

#include "Synthetic.h"
#include "suite/bemrin/Bemrin.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

#include <QHash>

#include <memory>
#include <vector>

namespace synth {

struct Batch {
    int samples, components, points;
    CTalloFile file;
    std::vector<double> time;
    std::vector<std::vector<double>> values;  // [row * components + component]
    QHash<QString, int> index;

    Batch(int samples_ = 96, int components_ = 20, int points_ = 3000)
        : samples(samples_), components(components_), points(points_)
    {
        file.GetOptions().CalibrationMode(kInternalStandardCalibration);
        const double dt = 0.002;
        const double span = dt * points;
        for (int c = 0; c < components; ++c) {
            CComponentIO m;
            const bool istd = c < 2;
            m.ComponentName(QStringLiteral("C%1").arg(c));
            m.ComponentType(istd ? kComponentISTD : kComponentTarget);
            m.ExpectedRT(RT(c, span));
            m.RTWindow(12);
            m.SmoothingPoints(3);
            m.PeakDetectionAlgorithm(kAlgorithmSorvane);
            m.SorvaneSNThreshold(10);
            m.SorvanePeakSNCutoffRecip(1e-4);
            if (istd) {
                m.ISTDAmount(10);
                m.curve_index(kCurveAverageRF);
                m.AddCalLevel(CLevel(QStringLiteral("ISTD"), 10));
            } else {
                m.ISTDReference(QStringLiteral("C%1").arg(c % 2));
                m.curve_index(kCurveLinear);
                m.weighting_index(kWeightInvX);
                for (int l = 1; l <= 8; ++l)
                    m.AddCalLevel(CLevel(QStringLiteral("L%1").arg(l), l * 2.0));
                m.AddQCLevel(CLevel(QStringLiteral("Q1"), 5.0));
            }
            file.AddOrReplaceComponent(&m);
            index.insert(m.ComponentName(), c);
        }
        values.resize(size_t(samples) * size_t(components));
        for (int r = 0; r < samples; ++r) {
            CSeqRow row;
            row.RowNumber(r);
            const bool std_ = r < 16, qc = r >= 16 && r < 24;
            row.SampleType(std_ ? kSampleStdBracket : qc ? kSampleQC : kSampleUnknown);
            row.CalLevel(std_ ? QStringLiteral("L%1").arg(r % 8 + 1) : qc ? QStringLiteral("Q1") : QString());
            row.RawFile(QStringLiteral("S%1").arg(r));
            file.AddSeqRow(row);
            const double amount = std_ ? (r % 8 + 1) * 2.0 : qc ? 5.0 : 1.0 + (r % 13);
            POSITION pos = file.GetStartComponentPos();
            for (int c = 0; c < components; ++c) {
                CTalloComponent* tc = file.GetNextComponent(pos);
                CTalloResultsRow* rr = tc->CreatePeak(nullptr, row.SampleType(), r);
                rr->LevelName(row.CalLevel());
                const double h = c < 2 ? 5e4 : 3e3 * amount;
                const Shape s{Shape::Gauss, h, RT(c, span), 0.02, 0};
                Trace tr = Make({s}, points, 0.0, dt, 100.0, 20.0, 5.0, unsigned(r * 131 + c));
                if (time.empty())
                    time = std::move(tr.t);
                values[size_t(r) * size_t(components) + size_t(c)] = std::move(tr.y);
            }
        }
    }

    // Retention time of component c: spread over the trace, clear of its ends.
    double RT(int c, double span) const { return span * (0.05 + 0.9 * (c + 0.5) / components); }

    // Bytes of the decoded traces (the shared time axis counted once).
    size_t DecodedBytes() const
    {
        return (time.size() + values.size() * size_t(points)) * sizeof(double);
    }

    // Callable from several threads at once: it only reads.
    bemrin::TraceProvider Provider() const
    {
        return [this](const CSeqRow* row, const CComponentIO& s, bemrin::TraceBuffer& out, QString*) {
            if (!row)
                return false;
            const auto it = index.find(s.ComponentName());
            if (it == index.end())
                return false;
            const std::vector<double>& y = values[size_t(row->RowNumber()) * size_t(components) + size_t(it.value())];
            out.SetView(time.data(), y.data(), time.size());
            return true;
        };
    }
};

}  // namespace synth
