#pragma once
// The spectrum display of a display set: the spectrum of one scan of a raw file, picked
// by a time (the scan nearest it among the filter's scans) or by a scan number.

#include "suite/dorvex/raw/Filter.h"
#include "suite/grolix/Display.h"
#include "suite/grolix/DisplayOptions.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class CDataObj;

// The library's own options: masses labelled with two decimals, black on white.
SpecDisplayOptions DefaultSpecDisplayOptions();

class CspecDisplay : public Cdisplay {
public:
    int DisplayType() const override { return 0; }

    void SetDataObj(const CDataObj* data);
    const CDataObj* DataObj() const { return m_pData; }
    void SetFilter(const CFilter& filter);
    const CFilter& Filter() const { return m_filter; }
    // The spectrum at a time; (t, t) picks the scan nearest t. A range picks the scan
    // nearest its centre.
    void SetTimeRange(double t1, double t2);
    void GetTimeRange(double& t1, double& t2) const { t1 = m_t1; t2 = m_t2; }
    // The spectrum of a scan (the first of the range is shown).
    void SetScanRange(int first, int last);
    // The scan shown (0: none).
    int Scan() const
    {
        Read();
        return m_nScan;
    }
    void SetDisplayDecimal(int decimals) { m_look.m_nLabelDecimals = decimals; }
    int DisplayDecimal() const { return m_look.m_nLabelDecimals; }
    // How many of the largest peaks are labelled.
    void SetLabelCount(int n) { m_nLabelCount = n; }
    int LabelCount() const { return m_nLabelCount; }

    void GetMassRange(double& lo, double& hi) const { GetXRange(lo, hi); }
    void GetMassLimits(double& lo, double& hi) const { GetXLimits(lo, hi); }
    void GetXLimits(double& lo, double& hi) const override;

    // Counts the spectra read: a new one is another count, even where its points came
    // into the same storage as the last one's.
    quint64 DataRevision() const
    {
        Read();
        return m_nRevision;
    }
    const std::vector<double>& Masses() const;
    const std::vector<double>& Intensities() const;

    SpecDisplayOptions& Look() { return m_look; }
    const SpecDisplayOptions& Look() const { return m_look; }
    void GetDisplayOptions(SpecDisplayOptions& out) const;
    void SetDisplayOptions(const SpecDisplayOptions& in);

protected:
    bool DataExtremes(double& minY, double& maxY) const override;
    bool MaximumIn(double x0, double x1, double& maxY) const override;

private:
    void Read() const;

    const CDataObj* m_pData = nullptr;
    CFilter m_filter;
    double m_t1 = -1.0, m_t2 = -1.0;
    int m_nScanFirst = 0;
    bool m_bByTime = false;
    SpecDisplayOptions m_look = DefaultSpecDisplayOptions();
    int m_nLabelCount = 5;
    mutable bool m_bDirty = true;
    mutable int m_nScan = 0;
    mutable quint64 m_nRevision = 0;
    mutable double m_dLow = 0.0, m_dHigh = 0.0;
    mutable std::vector<double> m_x, m_y;
};
