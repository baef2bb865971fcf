#pragma once
// A report template (".mrt"): UTF-8 text, one directive a line; blank lines and lines
// starting with "#" are ignored.
//
//   page <text>          the running heading of every page
//   title <text>         a title
//   text <text>          a paragraph
//   table <col>, <col>   the result table: sample reports a row per component;
//                        summary reports a table per component, a row per sample
//   signatures           the signers of the report (nothing when unsigned)
//   pagebreak            a new page
//
// Texts may hold {FIELD} placeholders (FieldNames lists them). Errors name the file
// and the line.

#include <QList>
#include <QString>
#include <QStringList>

class CReportDocument;
struct CReportData;

struct CTemplateLine {
    enum Kind { kPage, kTitle, kText, kTable, kSignatures, kPageBreak };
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

    // The report for the data: a sample report (one sample) or a summary.
    void Fill(const CReportData& data, CReportDocument& doc) const;

    QString Path() const { return m_strPath; }
    const QList<CTemplateLine>& Lines() const { return m_lines; }

    static QStringList FieldNames();
    static QStringList ColumnKeys();

private:
    QString m_strPath;
    QList<CTemplateLine> m_lines;
};
