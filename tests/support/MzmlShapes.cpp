#include "tests/support/MzmlShapes.h"

#include <algorithm>

namespace mzmlshapes {

MzmlWriter SpectraThenChromatograms(qint64 bytes)
{
    MzmlWriter w;
    MzmlWriterOptions& o = w.options;
    o.numScans = kShapeSpectra;
    o.gridPoints = 40;
    o.noiseLevel = 100.0;
    o.zlib = false;           // the text's size follows the number of points
    o.indexed = false;
    o.writeTic = false;
    // 16 bytes of base64 per chromatogram point (64-bit time, 32-bit intensity) and
    // about 72 KB of everything else.
    o.srmPoints = int(std::max<qint64>(10, (bytes - 72000) / (16 * kShapeChromatograms)));
    w.AddAnalyte({QStringLiteral("a"), {250.0}, {}, 5.0, 1e5, 0.2, 0.0});
    for (int i = 0; i < kShapeChromatograms; ++i)
        w.AddSrm({400.0 + i, 150.0 + 2 * i, {1.0 + 0.3 * i, 1e4 * (1 + i), 0.1, 0.0}});
    return w;
}

MzmlWriter ManySmallItems()
{
    MzmlWriter w;
    MzmlWriterOptions& o = w.options;
    o.numScans = 520;
    o.zlib = false;
    o.indexed = false;
    o.writeTic = false;
    o.srmPoints = 5;
    w.AddAnalyte({QStringLiteral("a"), {250.0}, {}, 5.0, 1e5, 0.5, 0.0});
    // The second batch of 512 items: the last 8 spectra and 504 chromatograms.
    for (int i = 0; i < 520; ++i)
        w.AddSrm({300.0 + i, 100.0 + i % 50, {1.0 + 0.01 * i, 1e3, 0.1, 0.0}});
    return w;
}

}  // namespace mzmlshapes
