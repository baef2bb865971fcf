#pragma once
// Scan filter: the text that names a kind of scan (MS level, polarity, scan mode,
// precursor, mass range). A raw file reports the filter of each scan; a component's
// settings keep one filter to select the scans a trace is built from.
//
// Text form written by this library for scans without a stored filter text:
//   "MS1 + Full [100.00-1000.00]"            full scan, positive polarity
//   "MS2 - Full 445.12 [50.00-500.00]"       product scan of precursor 445.12, negative
//   "MS1 + SIM [499.50-500.50]"              selected ion monitoring
//   "MS2 + SRM 445.12 [300.10-300.10]"       one reaction (precursor, product range)
//   "UV [200.00-400.00]"                     absorbance spectra
// Polarity is left out when the file does not say. Filter texts stored in the file
// are kept as they are.
//
// Matching (Matches): an empty filter selects every scan. Otherwise every word of the
// filter must occur in the scan's filter (case-insensitive, any order); numbers and
// bracketed mass ranges compare equal when they agree to within half a unit of the
// last decimal of the filter's mass precision.
//
// A filter parses its text once, when the text is set: matching two filters compares
// their words without reading either text again (a batch matches every component's
// filter against every stored chromatogram's).

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CFilter {
public:
    CFilter() = default;
    explicit CFilter(const QString& text, int massPrecision = 2);
    CFilter(const CFilter&) = default;
    CFilter& operator=(const CFilter&) = default;
    CFilter& operator=(const QString& text);   // replaces the text, keeps the precision

    // A word of a filter: upper-cased text, or a number, or a bracketed range of two.
    struct Word {
        QString text;
        bool isNumber = false;
        bool isRange = false;
        double a = 0.0, b = 0.0;
    };

    // The filter as text. Arguments: scan range (-1, -1 = the filter itself) and the
    // text form (2 = numbers written with FilterMassPrecision decimals; any other
    // value gives the text as stored). The program passes (-1, -1, 2).
    QString GetFilterString(int firstScan = -1, int lastScan = -1, int form = 2) const;

    // Decimals used for the masses of the text (0..8; 2 by default).
    int FilterMassPrecision() const { return m_precision; }
    void FilterMassPrecision(int decimals);

    const QString& Text() const { return m_text; }   // as stored
    void SetText(const QString& text);
    bool IsEmpty() const { return !m_words || m_words->empty(); }

    // True when a scan whose filter is `scanFilter` is selected by this filter.
    bool Matches(const CFilter& scanFilter) const;
    bool Matches(const QString& scanFilterText) const;

    // Precursor m/z named by the filter (the first number before the bracketed range
    // for MS2 and higher), or 0.0.
    double PrecursorMz() const;

    bool operator==(const CFilter& other) const;   // same normalised text and precision
    bool operator!=(const CFilter& other) const { return !(*this == other); }

    // Words of a filter text, upper-cased, with numbers rewritten to `decimals`
    // decimals when decimals >= 0.
    static QStringList Tokens(const QString& text, int decimals = -1);

private:
    // The words of m_text, shared by copies (they never change once parsed).
    std::shared_ptr<const std::vector<Word>> m_words;
    QString m_text;
    int m_precision = 2;
};
