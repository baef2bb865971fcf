#pragma once
// What every display of a display set shares: the shown X range within the data's
// limits and the intensity scale.
//
// Zoom steps: X zooms in and out by a factor of 2 about the centre; Y zooms by a factor
// of 2 from its low end. Every step is clamped to the limits (X to the data's limits,
// Y to the full scale) and answers true only when the shown range moved.
//
// Intensity scale: the full scale runs from the lower of 0 and the data's minimum to
// the data's maximum plus 5 % headroom; its span (high - low) is what percentages refer
// to: a value v is v / span * 100 %. Normalization mode 0 (normal) shows the percentage
// range of the full scale (0 to 100 % shows all of it); mode 2 (auto range) fits the
// scale to the data in the shown X range. A fixed intensity range (a Y zoom) holds over
// both modes until ResetVertical.

class Cdisplay {
public:
    virtual ~Cdisplay() = default;

    // 0 spectrum, 1 chromatogram.
    virtual int DisplayType() const = 0;

    // X limits of the data (0, 0 without data).
    virtual void GetXLimits(double& lo, double& hi) const = 0;
    // Full intensity scale of the data (0, 1 without data).
    void GetFullScale(double& lo, double& hi) const;
    double FullSpan() const;

    // Shown X range: the limits until a range is set.
    void GetXRange(double& lo, double& hi) const;
    // Sets the shown X range, ordered and clamped into the limits; a range narrower than
    // the smallest width is widened about its centre. True when the shown range moved.
    bool SetXRange(double lo, double hi);
    bool RangeZoom();
    bool RangeExpand();
    bool RangeFull();

    // Shown intensity range in data units.
    void GetShownY(double& lo, double& hi) const;
    bool ExpandVertical();
    bool ContractVertical();
    bool ResetVertical();
    // Shown intensity range in percent of the full-scale span.
    void GetIntensityRange(double& lo, double& hi) const;
    // Fixes the shown intensity range (data units).
    void SetIntensityRange(double lo, double hi);
    bool IsYFixed() const { return m_bYFixed; }

    int GetNormMode() const { return m_nNormMode; }
    void SetNormMode(int mode) { m_nNormMode = mode == 2 ? 2 : 0; }
    void GetPercentRange(double& lo, double& hi) const { lo = m_dPct0; hi = m_dPct1; }
    void SetPercentRange(double lo, double hi);
    bool IsPercent0To100() const { return m_dPct0 == 0.0 && m_dPct1 == 100.0; }

protected:
    // Data extremes (false without data).
    virtual bool DataExtremes(double& minY, double& maxY) const = 0;
    // Largest value in an X range (false when the range holds no data).
    virtual bool MaximumIn(double x0, double x1, double& maxY) const = 0;
    // Smallest X width a zoom may reach.
    virtual double MinXWidth() const;

private:
    bool ScaleXAboutCentre(double factor);
    static bool Moved(double a0, double a1, double b0, double b1);

    bool m_bXSet = false;
    double m_x0 = 0.0, m_x1 = 0.0;
    bool m_bYFixed = false;
    double m_y0 = 0.0, m_y1 = 0.0;
    int m_nNormMode = 0;
    double m_dPct0 = 0.0, m_dPct1 = 100.0;
};
