#pragma once
// Writes synthetic mzML raw files with known content, for tests, demos and benchmarks.
//
//   MzmlWriter w;
//   w.options.numScans = 300;
//   w.AddAnalyte({"caffeine", {195.088, 196.091}, {1.0, 0.1}, 2.5, 1e6, 0.05});
//   w.Write(dir + "/S1.mzML");
//
// Every MS1 scan i (0-based) is at time rtStart + i * (rtEnd - rtStart) / (numScans - 1)
// minutes. It holds one point per analyte ion whose intensity is
//   height * relative[k] * PeakShape(peak, t)
// when that value is at least options.minIntensity, plus options.gridPoints noise points
// (m/z uniform in [mzLow, mzHigh], intensity floor(baseline + drift * t + noise)) when noise or
// baseline is on. ExpectedIntensity gives what a point holds (before float rounding).
// Output is deterministic for a seed.

#include <QDateTime>
#include <QTimeZone>
#include <QString>

#include <vector>

struct MzmlPeak {
    double rt = 1.0;       // apex time of the Gaussian part, minutes
    double height = 1e5;   // apex height of the Gaussian (tau == 0)
    double sigma = 0.05;   // minutes
    double tau = 0.0;      // exponential tail, minutes; 0 = Gaussian
};

struct MzmlAnalyte {
    QString name;
    std::vector<double> mz;          // ions
    std::vector<double> relative;    // per ion; missing entries count as 1.0
    double rt = 1.0;
    double height = 1e5;
    double sigma = 0.05;
    double tau = 0.0;
    MzmlPeak Peak() const { return {rt, height, sigma, tau}; }
};

// A UV band: absorbance at wavelength w and time t is
//   height * exp(-0.5 ((w - lambdaMax) / bandWidth)^2) * PeakShape(peak, t)
struct MzmlUvAnalyte {
    double lambdaMax = 254.0;   // nm
    double bandWidth = 20.0;    // nm
    MzmlPeak peak;
};

struct MzmlSrmTransition {
    double precursor = 0.0;
    double product = 0.0;
    MzmlPeak peak;
};

struct MzmlWriterOptions {
    // Run and scans.
    double rtStart = 0.0;            // minutes
    double rtEnd = 10.0;
    int numScans = 600;              // MS1 scans (0 = none, e.g. an SRM-only file)
    double mzLow = 100.0;
    double mzHigh = 1000.0;
    bool positive = true;
    double minIntensity = 1e-3;      // analyte points below this are left out
    // Noise and baseline (noise points only exist when noiseLevel > 0 or baseline != 0
    // or drift != 0).
    int gridPoints = 0;              // noise points per scan
    double noiseLevel = 0.0;         // uniform noise amplitude [0, noiseLevel)
    double baseline = 0.0;           // constant part
    double drift = 0.0;              // per minute
    unsigned seed = 1;
    // Encoding.
    bool zlib = true;
    bool mz64 = true;                // m/z (and wavelength) array as 64-bit
    bool intensity64 = false;        // intensity arrays as 64-bit
    bool indexed = true;             // indexedmzML wrapper with offsets
    bool gzip = false;               // whole file gzip-compressed
    bool writeFilterString = true;   // filter-string cvParam on each MS scan
    bool timeInSeconds = false;      // scan start time unit (minutes otherwise)
    bool writeTic = true;            // stored TIC chromatogram
    // UV channel.
    bool uvSpectra = false;          // PDA spectra, one per MS scan time
    bool uvChromatogram = false;     // one absorption chromatogram at uvWavelength
    double uvWavelength = 254.0;
    double uvLow = 200.0, uvHigh = 400.0, uvStep = 2.0;   // PDA wavelengths, nm
    // SRM chromatograms (stored chromatograms, one per transition).
    int srmPoints = 0;               // points per SRM chromatogram over the run (0 = none)
    // Texts.
    QString sampleName = "Sample";
    QString sampleComment;
    QString sampleId = "S1";
    QString runId = "run1";
    QDateTime startTimeStamp = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0), Qt::UTC);
};

class MzmlWriter {
public:
    MzmlWriterOptions options;

    void AddAnalyte(const MzmlAnalyte& a) { m_analytes.push_back(a); }
    void AddUvAnalyte(const MzmlUvAnalyte& a) { m_uv.push_back(a); }
    void AddSrm(const MzmlSrmTransition& t) { m_srm.push_back(t); }
    const std::vector<MzmlAnalyte>& Analytes() const { return m_analytes; }

    // Writes the file atomically; false with *error on failure.
    bool Write(const QString& path, QString* error = nullptr) const;

    // Time of MS scan i (0-based), minutes.
    double ScanTime(int i) const;
    // Value of the peak shape (1.0 at the apex of a Gaussian) at t minutes.
    static double PeakShape(const MzmlPeak& p, double t);
    // Intensity of analyte a's ion k at time t (before rounding to the array type).
    double ExpectedIntensity(int analyte, int ion, double t) const;
    // Absorbance of the UV channel at wavelength w and time t.
    double ExpectedAbsorbance(double wavelength, double t) const;
    // SRM transition i's intensity at t.
    double ExpectedSrm(int transition, double t) const;
    // Time of point i of the SRM chromatograms.
    double SrmTime(int i) const;

private:
    std::vector<MzmlAnalyte> m_analytes;
    std::vector<MzmlUvAnalyte> m_uv;
    std::vector<MzmlSrmTransition> m_srm;
};
