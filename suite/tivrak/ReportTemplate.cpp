#include "suite/tivrak/ReportTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <functional>

#include "suite/dorvex/ResultDecimals.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/tivrak/ReportData.h"

namespace {

struct CColumn {
    const char* key;
    const char* header;
    bool numeric;
    // The cell of a sample's component (index into its components, -1 when absent).
    std::function<QString(const CReportSample&, int)> cell;
};

QString PeakValue(const CReportSample& s, int i, double (CPeak::*get)() const, int nDecimals) {
    if (i < 0 || !s.found[size_t(i)])
        return QString();
    return FormatReportNumber((s.peaks[size_t(i)].*get)(), nDecimals);
}

// A value an internal standard has none of (the results grid shows "NA" there).
QString TargetValue(const CReportSample& s, int i, double (CPeak::*get)() const, int nDecimals) {
    if (i >= 0 && size_t(i) < s.internalStandard.size() && s.internalStandard[size_t(i)])
        return QString();
    return PeakValue(s, i, get, nDecimals);
}

using namespace resultdecimals;

const QList<CColumn>& Columns() {
    static const QList<CColumn> columns = {
        {"component", "Component", false, [](const CReportSample& s, int i) { return s.components.value(i); }},
        {"sample", "Sample", false, [](const CReportSample& s, int) { return s.row.SampleName(); }},
        {"sampleid", "Sample ID", false, [](const CReportSample& s, int) { return s.row.SampleId(); }},
        {"rawfile", "Raw File", false, [](const CReportSample& s, int) { return s.row.RawFile(); }},
        {"type", "Type", false, [](const CReportSample& s, int) { return SampleTypeText(s.row.SampleType()); }},
        {"level", "Level", false, [](const CReportSample& s, int) { return s.row.CalLevel(); }},
        {"rt", "RT", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::ApexRT, kRetentionTime); }},
        {"area", "Area", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::Area, kResponse); }},
        {"height", "Height", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::Height, kResponse); }},
        {"response", "Response", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::Response, kResponse); }},
        {"ratio", "Response Ratio", true, [](const CReportSample& s, int i) { return TargetValue(s, i, &CPeak::ResponseRatio, kRatio); }},
        {"amount", "Calculated Amount", true, [](const CReportSample& s, int i) { return TargetValue(s, i, &CPeak::Amount, kAmount); }},
        {"sn", "S/N", true, [](const CReportSample& s, int i) { return PeakValue(s, i, &CPeak::SignalToNoise, 1); }},
    };
    return columns;
}

const CColumn* FindColumn(const QString& key) {
    for (const CColumn& c : Columns())
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QRegularExpression& FieldPattern() {
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z]+)\\}"));
    return re;
}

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

QStringList CReportTemplate::FieldNames() {
    return {QStringLiteral("SAMPLENAME"), QStringLiteral("SAMPLEID"), QStringLiteral("RAWFILE"),
            QStringLiteral("RAWFILEPATH"), QStringLiteral("SAMPLETYPE"), QStringLiteral("LEVEL"),
            QStringLiteral("COMMENT"), QStringLiteral("METHOD"), QStringLiteral("CREATEDBY"),
            QStringLiteral("CREATEDBYNAME"), QStringLiteral("CREATED"), QStringLiteral("REPORTFILE"),
            QStringLiteral("SIGNED"), QStringLiteral("NSAMPLES"), QStringLiteral("COMPONENTS")};
}

QStringList CReportTemplate::ColumnKeys() {
    QStringList keys;
    for (const CColumn& c : Columns())
        keys << QString::fromLatin1(c.key);
    return keys;
}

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
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("%1: the template is not UTF-8 text").arg(strPath);
        return false;
    }
    return Parse(text, strPath, error);
}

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
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const auto fail = [&](const QString& what) {
            if (error)
                *error = QStringLiteral("%1:%2: %3").arg(strName).arg(i + 1).arg(what);
            m_lines.clear();
            return false;
        };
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
            t.strText.clear();
            for (const QString& c : rest.split(u',', Qt::SkipEmptyParts)) {
                const QString key = c.trimmed();
                if (!FindColumn(key))
                    return fail(QStringLiteral("unknown column \"%1\" (known: %2)").arg(key, ColumnKeys().join(QStringLiteral(", "))));
                t.columns << key.toLower();
            }
            if (t.columns.isEmpty())
                return fail(QStringLiteral("a table needs at least one column"));
        } else if (word == u"signatures" || word == u"pagebreak") {
            if (!rest.isEmpty())
                return fail(QStringLiteral("\"%1\" takes nothing after it").arg(word));
            t.kind = word == u"signatures" ? CTemplateLine::kSignatures : CTemplateLine::kPageBreak;
        } else
            return fail(QStringLiteral("unknown directive \"%1\"").arg(word));
        for (auto it = FieldPattern().globalMatch(t.strText); it.hasNext();) {
            const QString field = it.next().captured(1).toUpper();
            if (!fieldNames.contains(field))
                return fail(QStringLiteral("unknown field {%1}").arg(field));
        }
        m_lines << t;
    }
    return true;
}

void CReportTemplate::Fill(const CReportData& data, CReportDocument& doc) const {
    doc.m_strTitle = QFileInfo(m_strPath).completeBaseName();
    doc.m_strFootLine = QStringLiteral("Created by %1 (%2) on %3")
                            .arg(data.fields.value(QStringLiteral("CREATEDBY")),
                                 data.fields.value(QStringLiteral("CREATEDBYNAME")),
                                 data.fields.value(QStringLiteral("CREATED")));
    for (const CTemplateLine& t : m_lines) {
        const QString text = Expand(t.strText, data.fields);
        switch (t.kind) {
        case CTemplateLine::kPage: doc.m_strHeading = text; break;
        case CTemplateLine::kTitle: doc.AddTitle(text); break;
        case CTemplateLine::kText: doc.AddText(text); break;
        case CTemplateLine::kSignatures:
            if (!data.list.signatures.isEmpty())
                doc.AddSignatures(data.list.signatures);
            break;
        case CTemplateLine::kPageBreak: doc.AddPageBreak(); break;
        case CTemplateLine::kTable: {
            QStringList header;
            QList<bool> numeric;
            QList<const CColumn*> cols;
            for (const QString& key : t.columns) {
                cols << FindColumn(key);
                header << QString::fromLatin1(cols.last()->header);
                numeric << cols.last()->numeric;
            }
            if (!data.bSummary) {
                // A row per component of the sample.
                QList<QStringList> rows;
                const CReportSample& s = data.samples.front();
                for (int i = 0; i < s.components.size(); ++i) {
                    QStringList row;
                    for (const CColumn* c : cols)
                        row << c->cell(s, i);
                    rows << row;
                }
                doc.AddTable(QString(), header, rows, numeric);
            } else {
                // A table per component, a row per sample.
                for (const QString& component : data.components) {
                    QList<QStringList> rows;
                    for (const CReportSample& s : data.samples) {
                        const int i = int(s.components.indexOf(component));
                        QStringList row;
                        for (const CColumn* c : cols)
                            row << (c->key == std::string_view("component") ? component : c->cell(s, i));
                        rows << row;
                    }
                    doc.AddTable(component, header, rows, numeric);
                }
            }
            break;
        }
        }
    }
}
