/*
 * Turns a line-based text template into the content of a report document. Loading checks every
 * directive, column and field name and keeps the accepted lines in order; filling then walks these
 * lines, replaces the {FIELD} marks with the report's values and adds titles, texts, tables,
 * signatures and plots to the document. Tables rest on one fixed list of columns, each with a
 * function that gives the cell of a sample's component. Because parsing refuses unknown names,
 * filling looks up columns without checking again. A sample report gets one table with a row per
 * component, a summary one table per component with a row per sample.
 */
#include "suite/tivrak/ReportTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <functional>

#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/ResultDecimals.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/tivrak/ReportData.h"

namespace {

// What a column's numbers are counted in.
enum class Unit { kNone, kMinutes, kAreaTime, kCounts, kResponse, kAmount };

// One column a template's table may name. The numeric flag is handed on to the document's table
// and also decides whether a peak that was not found reads "NF" in this column.
struct CColumn {
    const char* key;
    const char* header;
    bool numeric;
    // The cell of a sample's component (index into its components, -1 when absent).
    std::function<QString(const CReportSample&, int)> cell;
    Unit unit = Unit::kNone;
};

// Empty for an absent component (i below 0) or a peak not found. The order of the two tests
// matters, as a negative index must not reach the vectors. The getter is a CPeak member, such as
// &CPeak::Area.
QString PeakValue(const CReportSample& s, int i, double (CPeak::*get)() const, int nDecimals) {
    if (i < 0 || !s.found[size_t(i)])
        return QString();
    return FormatReportNumber((s.peaks[size_t(i)].*get)(), nDecimals);
}

// A value an internal standard has none of (the results grid shows "NA" there).
QString TargetValue(const CReportSample& s, int i, double (CPeak::*get)() const, int nDecimals) {
    // An index beyond the list counts as a target, so a sample that never filled internalStandard
    // still shows its values.
    if (i >= 0 && size_t(i) < s.internalStandard.size() && s.internalStandard[size_t(i)])
        return QString();
    return PeakValue(s, i, get, nDecimals);
}

using namespace resultdecimals;

// Built once and kept until the program ends, so the pointers FindColumn returns stay valid. The
// order here is the order in which ColumnKeys and the "unknown column" message list the keys.
const QList<CColumn>& Columns() {
    static const QList<CColumn> columns = {
        {"component", "Component", false, [](const CReportSample& s, int i) { return s.components.value(i); }},
        {"sample", "Sample", false, [](const CReportSample& s, int) { return s.row.SampleName(); }},
        {"sampleid", "Sample ID", false, [](const CReportSample& s, int) { return s.row.SampleId(); }},
        {"rawfile", "Raw File", false, [](const CReportSample& s, int) { return s.row.RawFile(); }},
        {"type", "Type", false, [](const CReportSample& s, int) { return SampleTypeText(s.row.SampleType()); }},
        {"level", "Level", false, [](const CReportSample& s, int) { return s.row.CalLevel(); }},
        {"rt", "RT", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::ApexRT, kRetentionTime); },
         Unit::kMinutes},
        {"area", "Area", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::Area, kResponse); },
         Unit::kAreaTime},
        {"height", "Height", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::Height, kResponse); },
         Unit::kCounts},
        {"response", "Response", true,
         [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::Response, kResponse); }, Unit::kResponse},
        {"ratio", "Response Ratio", true, [](const CReportSample& s, int i) {
             // Tested before TargetValue, which leaves out the internal standards themselves; a
             // ratio is shown only where neither rule applies and the peak was found.
             if (i >= 0 && size_t(i) < s.noResponseRatio.size() && s.noResponseRatio[size_t(i)])
                 return QString();
             return TargetValue(s, i, &CPeak::ResponseRatio, kRatio);
         }},
        {"amount", "Calculated Amount", true,
         [](const CReportSample& s, int i) { return TargetValue(s, i, &CPeak::Amount, kAmount); }, Unit::kAmount},
        {"sn", "S/N", true,
         [](const CReportSample& s, int i) {
             return i < 0 || !s.found[size_t(i)] ? QString() : SignalToNoiseText(s.peaks[size_t(i)].SignalToNoise());
         }},
    };
    return columns;
}

// The unit of a column for the components a table shows (each a sample's component by
// index): empty when there is none or the components do not share one.
QString UnitOf(const CColumn& c, const QList<QPair<const CReportSample*, int>>& cells) {
    // Gives the unit all present components agree on. Amounts in "ng" and "ng" give "ng"; "ng" and
    // "ug" give an empty text, and so does a table in which every component is absent.
    const auto shared = [&](const std::function<QString(const CReportSample&, int)>& unitOf) {
        QString unit;
        bool any = false;
        for (const auto& [s, i] : cells) {
            if (i < 0)
                continue;
            const QString u = unitOf(*s, i);
            // The flag, not an empty unit, marks the first component: an empty unit followed by
            // "ng" counts as a disagreement too.
            if (any && u != unit)
                return QString();
            unit = u;
            any = true;
        }
        return unit;
    };
    switch (c.unit) {
    case Unit::kNone: return QString();
    case Unit::kMinutes: return QStringLiteral("min");
    case Unit::kAreaTime: return QStringLiteral("counts x s");
    case Unit::kCounts: return QStringLiteral("counts");
    case Unit::kResponse:
        return shared([](const CReportSample& s, int i) {
            // at() throws on an index outside the list, so heightResponse must have an entry for
            // every component of the sample.
            return s.heightResponse.at(size_t(i)) ? QStringLiteral("counts") : QStringLiteral("counts x s");
        });
    case Unit::kAmount:
        return shared([](const CReportSample& s, int i) { return s.units.value(i); });
    }
    return QString();
}

// A title with its unit: "RT (min)".
QString TitleWithUnit(const CColumn& c, const QString& unit) {
    const QString title = QString::fromLatin1(c.header);
    return unit.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, unit);
}

// Ignores case and returns null for an unknown key, which is how Parse recognises a wrong column.
const CColumn* FindColumn(const QString& key) {
    for (const CColumn& c : Columns())
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Only Latin letters count as a name. "{}" or "{RAW_FILE}" does not match and stays in the text as
// written.
const QRegularExpression& FieldPattern() {
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z]+)\\}"));
    return re;
}

// Copies the text between the marks and puts the values in their place: "Level {level}!" gives
// "Level ", the value of LEVEL, then "!". The search runs over the template's text and not over
// the result, so braces inside a value are not expanded again. A field without a value becomes
// empty.
QString Expand(const QString& text, const QMap<QString, QString>& fields) {
    QString out;
    qsizetype last = 0;
    for (auto it = FieldPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += fields.value(m.captured(1).toUpper());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

} // namespace

// These are the keys CReportData::Read fills in, in upper case. A new field has to be added in
// both places: missing here, Parse refuses it; missing there, it expands to nothing. BRACKET is
// filled only for a summary, yet accepted in every template.
QStringList CReportTemplate::FieldNames() {
    return {QStringLiteral("SAMPLENAME"), QStringLiteral("SAMPLEID"), QStringLiteral("RAWFILE"),
            QStringLiteral("RAWFILEPATH"), QStringLiteral("SAMPLETYPE"), QStringLiteral("LEVEL"),
            QStringLiteral("COMMENT"), QStringLiteral("METHOD"), QStringLiteral("CREATEDBY"),
            QStringLiteral("CREATEDBYNAME"), QStringLiteral("CREATED"), QStringLiteral("REPORTFILE"),
            QStringLiteral("SIGNED"), QStringLiteral("NSAMPLES"), QStringLiteral("COMPONENTS"),
            QStringLiteral("BRACKET")};
}

QStringList CReportTemplate::ColumnKeys() {
    QStringList keys;
    for (const CColumn& c : Columns())
        keys << QString::fromLatin1(c.key);
    return keys;
}

// A file that cannot be opened or decoded leaves the lines of an earlier load in place, since only
// Parse clears them.
bool CReportTemplate::Load(const QString& strPath, QString* error) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot read the template: %2").arg(strPath, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Asked only after the text has been assigned, because the decoding happens in that
    // conversion.
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("%1: the template is not UTF-8 text").arg(strPath);
        return false;
    }
    return Parse(text, strPath, error);
}

// Takes one directive per line and stops at the first error, reported as name:line: message. The
// name is kept as the template's path, from which Fill makes the document title.
bool CReportTemplate::Parse(const QString& strText, const QString& strName, QString* error) {
    m_strPath = strName;
    m_lines.clear();
    const QStringList lines = strText.split(u'\n');
    const QStringList fieldNames = FieldNames();
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank lines and lines starting with # are skipped but still counted, so the numbers in
        // messages match the file.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // Drops the lines accepted so far, so a faulty template is left empty and not half loaded.
        // It returns false so that a caller can pass it straight on.
        const auto fail = [&](const QString& what) {
            if (error)
                *error = QStringLiteral("%1:%2: %3").arg(strName).arg(i + 1).arg(what);
            m_lines.clear();
            return false;
        };
        // Only a space ends the directive; a tab would become part of the word and make it
        // unknown. "Table RT, Area" gives the word "table" and the rest "RT, Area", whose case is
        // kept for titles and texts.
        const qsizetype blank = trimmed.indexOf(u' ');
        const QString word = (blank < 0 ? trimmed : trimmed.left(blank)).toLower();
        const QString rest = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
        CTemplateLine t;
        t.nLine = i + 1;
        t.strText = rest;
        if (word == u"page")
            t.kind = CTemplateLine::kPage;
        else if (word == u"title")
            t.kind = CTemplateLine::kTitle;
        else if (word == u"text")
            t.kind = CTemplateLine::kText;
        else if (word == u"table") {
            t.kind = CTemplateLine::kTable;
            // The columns go into their own list; with the text empty, the field check below and
            // Expand have nothing to do for a table.
            t.strText.clear();
            // "rt,,area" is two columns, as empty parts are skipped. In "rt, ,area" the middle
            // part holds a blank, is trimmed to an empty key and is refused as unknown.
            for (const QString& c : rest.split(u',', Qt::SkipEmptyParts)) {
                const QString key = c.trimmed();
                if (!FindColumn(key))
                    return fail(QStringLiteral("unknown column \"%1\" (known: %2)").arg(key, ColumnKeys().join(QStringLiteral(", "))));
                t.columns << key.toLower();
            }
            // Reached by a bare "table" or one followed only by commas.
            if (t.columns.isEmpty())
                return fail(QStringLiteral("a table needs at least one column"));
        } else if (word == u"signatures" || word == u"pagebreak" || word == u"chromatogram" || word == u"curve") {
            if (!rest.isEmpty())
                return fail(QStringLiteral("\"%1\" takes nothing after it").arg(word));
            t.kind = word == u"signatures"     ? CTemplateLine::kSignatures
                     : word == u"pagebreak"    ? CTemplateLine::kPageBreak
                     : word == u"chromatogram" ? CTemplateLine::kChromatogram
                                               : CTemplateLine::kCurve;
        } else
            return fail(QStringLiteral("unknown directive \"%1\"").arg(word));
        // Checked while loading, where the line can be named; in Expand a misspelt field would
        // silently become empty.
        for (auto it = FieldPattern().globalMatch(t.strText); it.hasNext();) {
            const QString field = it.next().captured(1).toUpper();
            if (!fieldNames.contains(field))
                return fail(QStringLiteral("unknown field {%1}").arg(field));
        }
        m_lines << t;
    }
    return true;
}

// Adds to the document in the template's order. A sample report must hold at least one sample, as
// its tables and plots use the first one.
void CReportTemplate::Fill(const CReportData& data, CReportDocument& doc, const CTemplatePlotSource& plots) const {
    doc.m_strTitle = QFileInfo(m_strPath).completeBaseName();
    doc.m_strFootLine = QStringLiteral("Created by %1 (%2) on %3")
                            .arg(data.fields.value(QStringLiteral("CREATEDBY")),
                                 data.fields.value(QStringLiteral("CREATEDBYNAME")),
                                 data.fields.value(QStringLiteral("CREATED")));
    for (const CTemplateLine& t : m_lines) {
        const QString text = Expand(t.strText, data.fields);
        switch (t.kind) {
        // Set, not added: with several page lines the last one gives the heading.
        case CTemplateLine::kPage: doc.m_strHeading = text; break;
        case CTemplateLine::kTitle: doc.AddTitle(text); break;
        case CTemplateLine::kText: doc.AddText(text); break;
        case CTemplateLine::kSignatures:
            if (!data.list.signatures.isEmpty())
                doc.AddSignatures(data.list.signatures);
            break;
        case CTemplateLine::kPageBreak: doc.AddPageBreak(); break;
        case CTemplateLine::kChromatogram:
        case CTemplateLine::kCurve: AddPlots(t.kind, data, doc, plots); break;
        case CTemplateLine::kTable: {
            QList<const CColumn*> cols;
            QList<bool> numeric;
            for (const QString& key : t.columns) {
                // Not null, because Parse stored only keys that FindColumn knows.
                cols << FindColumn(key);
                numeric << cols.last()->numeric;
            }
            // The titles with the units of what the table shows; an amount whose unit the
            // rows do not share carries its own.
            const auto table = [&](const QString& caption, const QList<QPair<const CReportSample*, int>>& cells,
                                   const std::function<QString(const CColumn*, const CReportSample&, int)>& cellOf) {
                QStringList header;
                QList<bool> ownUnit;
                for (const CColumn* c : cols) {
                    // Decided for each table by itself, so in a summary the amount may have its
                    // unit in the title of one table and in the cells of another.
                    const QString unit = UnitOf(*c, cells);
                    header << TitleWithUnit(*c, unit);
                    // Also true when no component has a unit at all; the cells then add nothing,
                    // as they test their own unit again. With "ng" and "ug" in one table the title
                    // stays "Calculated Amount" and the cells read like "1.5 ng".
                    ownUnit << (c->unit == Unit::kAmount && unit.isEmpty());
                }
                QList<QStringList> rows;
                for (const auto& [s, i] : cells) {
                    QStringList row;
                    for (int k = 0; k < cols.size(); ++k) {
                        // A component whose peak was not found reads "NF" in every value
                        // column, as in the results grid.
                        const bool bNotFound = i >= 0 && !s->found[size_t(i)];
                        // An index of -1 is not "NF": a sample without the component shows empty
                        // value cells. Text columns such as the sample's name are filled in either
                        // case.
                        if (bNotFound && cols[k]->numeric) {
                            row << QStringLiteral("NF");
                            continue;
                        }
                        QString v = cellOf(cols[k], *s, i);
                        if (ownUnit[k] && !v.isEmpty() && i >= 0 && !s->units.value(i).isEmpty())
                            v += u' ' + s->units.value(i);
                        row << v;
                    }
                    rows << row;
                }
                doc.AddTable(caption, header, rows, numeric);
            };
            if (!data.bSummary) {
                // A row per component of the sample.
                const CReportSample& s = data.samples.front();
                QList<QPair<const CReportSample*, int>> cells;
                // The cells keep pointers into data.samples, which is not changed while the tables
                // are built.
                for (int i = 0; i < s.components.size(); ++i)
                    cells << qMakePair(&s, i);
                table(QString(), cells, [](const CColumn* c, const CReportSample& s, int i) { return c->cell(s, i); });
            } else {
                // A table per component, a row per sample.
                for (const QString& component : data.components) {
                    QList<QPair<const CReportSample*, int>> cells;
                    // indexOf gives -1 for a sample without the component. Its row is kept, so
                    // every table of a summary lists the same samples in the same order.
                    for (const CReportSample& s : data.samples)
                        cells << qMakePair(&s, int(s.components.indexOf(component)));
                    table(component, cells, [&component](const CColumn* c, const CReportSample& s, int i) {
                        // The name comes from the loop, since a sample with index -1 has none to
                        // give. The string_view makes this a comparison of the text; two char
                        // pointers would compare addresses.
                        return c->key == std::string_view("component") ? component : c->cell(s, i);
                    });
                }
            }
            break;
        }
        }
    }
    // A summary covers one bracket: every page's heading names it, also where the
    // template does not.
    const QString bracket = data.fields.value(QStringLiteral("BRACKET"));
    // After the loop, because a page line would overwrite the heading. A heading that already
    // holds the bracket, for instance through {BRACKET}, is left alone; "Summary" with the bracket
    // "B1" becomes "Summary  -  B1".
    if (data.bSummary && !bracket.isEmpty() && !doc.m_strHeading.contains(bracket))
        doc.m_strHeading = doc.m_strHeading.isEmpty() ? bracket : doc.m_strHeading + QStringLiteral("  -  ") + bracket;
}

// Asks the caller's plot function for one image at a time and adds those it delivers. An empty
// function means a report without plots. A kind other than kChromatogram is treated as a curve.
void CReportTemplate::AddPlots(int nKind, const CReportData& data, CReportDocument& doc,
                               const CTemplatePlotSource& plots) const {
    if (!plots)
        return;
    const bool bChromatogram = nKind == CTemplateLine::kChromatogram;
    const auto add = [&](const QString& component, const CReportSample* pSample) {
        CTemplatePlot plot;
        plot.kind = bChromatogram ? CTemplatePlot::kChromatogram : CTemplatePlot::kCurve;
        plot.strComponent = component;
        // Points into data and is null for a summary's curves, which belong to no single sample;
        // the plot function has to expect both.
        plot.pRow = pSample ? &pSample->row : nullptr;
        const QImage image = plots(plot);
        // Without an image its caption is left out as well.
        if (image.isNull())
            return;
        doc.AddImage(bChromatogram ? QStringLiteral("%1 in %2").arg(component, pSample ? pSample->row.RawFile() : QString())
                                   : QStringLiteral("Calibration curve of %1").arg(component),
                     image);
    };
    if (!data.bSummary) {
        const CReportSample& s = data.samples.front();
        // One plot per component in the result file's order, also for a component whose peak was
        // not found.
        for (const QString& component : s.components)
            add(component, &s);
        return;
    }
    for (const QString& component : data.components) {
        // In a summary the curve is drawn once per component, while chromatograms follow for each
        // sample that has it, grouped by component.
        if (!bChromatogram) {
            add(component, nullptr);
            continue;
        }
        for (const CReportSample& s : data.samples)
            if (s.components.contains(component))
                add(component, &s);
    }
}
