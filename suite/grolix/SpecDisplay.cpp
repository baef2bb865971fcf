/*
 * Holds the choice of a spectrum and reads it only when someone asks for it. The setters record
 * the data object, filter, time or scan and mark the display dirty; the getters go through Read,
 * which fetches once and keeps the result until the next setter. The data object is not owned and
 * must outlive its use here.
 */
#include "suite/grolix/SpecDisplay.h"

#include "suite/dorvex/raw/DataObj.h"

#include <algorithm>

SpecDisplayOptions DefaultSpecDisplayOptions()
{
    SpecDisplayOptions o;
    o.m_nLabelMass = 1;
    o.m_nLabelDecimals = 2;
    o.m_dMaxY = 100.0;
    o.m_strXAxisName = QStringLiteral("m/z");
    o.m_strYAxisName = QStringLiteral("Intensity");
    o.m_nXNamed = o.m_nYNamed = 1;
    return o;
}

// The normalization mode lives in the base class, so it is fetched over whatever the stored
// options hold.
void CspecDisplay::GetDisplayOptions(SpecDisplayOptions& out) const
{
    out = m_look;
    out.m_nNormalMode = GetNormMode();
}

void CspecDisplay::SetDisplayOptions(const SpecDisplayOptions& in)
{
    m_look = in;
    SetNormMode(in.m_nNormalMode);
}

void CspecDisplay::SetDataObj(const CDataObj* data)
{
    m_pData = data;
    m_bDirty = true;
}

void CspecDisplay::SetFilter(const CFilter& filter)
{
    m_filter = filter;
    m_bDirty = true;
}

void CspecDisplay::SetTimeRange(double t1, double t2)
{
    m_t1 = t1;
    m_t2 = t2;
    m_bByTime = true;
    m_bDirty = true;
}

void CspecDisplay::SetScanRange(int first, int)
{
    m_nScanFirst = first;
    m_bByTime = false;
    m_bDirty = true;
}

// The flag is cleared before anything can fail, so a failed read leaves an empty spectrum and is
// not tried again until a setter runs. The revision counts such reads too.
void CspecDisplay::Read() const
{
    if (!m_bDirty)
        return;
    m_bDirty = false;
    ++m_nRevision;
    m_x.clear();
    m_y.clear();
    m_nScan = 0;
    m_dLow = m_dHigh = 0.0;
    if (!m_pData || !m_pData->HasData())
        return;
    const CRawfile* raw = m_pData->Rawfile();
    const int det = m_pData->DetectorType();
    int scan = m_nScanFirst;
    // The filter matters only here: a range from 2.0 to 3.0 looks for the filter's scan nearest
    // 2.5.
    if (m_bByTime)
        scan = raw->ScanAtTime(0.5 * (m_t1 + m_t2), m_filter, CRawfile::kNearestScan, det);
    if (scan <= 0 || !raw->GetSpectrum(scan, m_x, m_y, det)) {
        m_x.clear();
        m_y.clear();
        return;
    }
    m_nScan = scan;
    // Without stored limits the first and last mass serve instead.
    if (!raw->GetMassLimits(scan, m_dLow, m_dHigh, det) && !m_x.empty()) {
        m_dLow = m_x.front();
        m_dHigh = m_x.back();
    }
}

void CspecDisplay::GetXLimits(double& lo, double& hi) const
{
    Read();
    lo = m_dLow;
    hi = m_dHigh;
}

const std::vector<double>& CspecDisplay::Masses() const
{
    Read();
    return m_x;
}

const std::vector<double>& CspecDisplay::Intensities() const
{
    Read();
    return m_y;
}

bool CspecDisplay::DataExtremes(double& minY, double& maxY) const
{
    Read();
    if (m_y.empty())
        return false;
    const auto [a, b] = std::minmax_element(m_y.begin(), m_y.end());
    minY = *a;
    maxY = *b;
    return true;
}

bool CspecDisplay::MaximumIn(double x0, double x1, double& maxY) const
{
    Read();
    auto a = std::lower_bound(m_x.begin(), m_x.end(), x0);
    auto b = std::upper_bound(m_x.begin(), m_x.end(), x1);
    // True when no mass lies in the window or its ends are reversed. Masses must be ascending:
    // with 100, 200, 300 and a window from 150 to 300, the last two are searched.
    if (a >= b)
        return false;
    maxY = *std::max_element(m_y.begin() + (a - m_x.begin()), m_y.begin() + (b - m_x.begin()));
    return true;
}
