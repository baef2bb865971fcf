#pragma once
// A report template (".mrt"): UTF-8 text, one directive a line; blank lines and lines
// starting with "#" are ignored.
//
//   page <text>          the running heading of every page
//   title <text>         a title
//   text <text>          a paragraph
//   table <col>, <col>   the result table: sample reports a row per component;
//                        summary reports a table per component, a row per sample;
//                        the columns' titles carry their units (RT in min, areas in
//                        counts x s, amounts in the component's units)
//   chromatogram         the chromatogram of each component with its integrated peak
//                        and baseline, as the chromatogram pane draws it: sample
//                        reports one per component, summary reports one per component
//                        and sample
//   curve                the calibration curve of each component (a sample report
//                        marks the sample's amount on it)
//   signatures           the signers of the report (nothing when unsigned)
//   pagebreak            a new page
//
// Texts may hold {FIELD} placeholders (FieldNames lists them). Errors name the file
// and the line.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CReportDocument;
class CSeqRow;
struct CReportData;

// A plot a template asks for: the chromatogram of a component in a sample, or a
// component's calibration curve (with the sample's amount when a sample is named).
struct CTemplatePlot {
    enum Kind { kChromatogram, kCurve };
    Kind kind = kChromatogram;
    QString strComponent;
    const CSeqRow* pRow = nullptr;   // the sample's row as its result file holds it
};
// Draws a plot at print resolution; a null image when there is nothing to draw (no
// trace, no curve).
using CTemplatePlotSource = std::function<QImage(const CTemplatePlot&)>;

struct CTemplateLine {
    enum Kind { kPage, kTitle, kText, kTable, kSignatures, kPageBreak, kChromatogram, kCurve };
    Kind kind = kText;
    QString strText;
    QStringList columns;   // table column keys
    int nLine = 0;
};

class CReportTemplate {
public:
    // Reads and checks the template; false with *error ("<file>:<line>: ...").
    bool Load(const QString& strPath, QString* error);
    bool Parse(const QString& strText, const QString& strName, QString* error);

    // The report for the data: a sample report (one sample) or a summary. The plots
    // come from the source; without one the plot directives add nothing.
    void Fill(const CReportData& data, CReportDocument& doc, const CTemplatePlotSource& plots = {}) const;

    QString Path() const { return m_strPath; }
    const QList<CTemplateLine>& Lines() const { return m_lines; }

    static QStringList FieldNames();
    static QStringList ColumnKeys();

private:
    // The plots of a chromatogram or curve line.
    void AddPlots(int nKind, const CReportData& data, CReportDocument& doc, const CTemplatePlotSource& plots) const;

    QString m_strPath;
    QList<CTemplateLine> m_lines;
};
