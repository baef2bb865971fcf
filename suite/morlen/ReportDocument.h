#pragma once
// A report as the report library builds it before it is written: a running page
// heading, then blocks in order (titles, texts, tables, signature blocks, pictures and
// page breaks), and a foot line (who created it). One page renderer draws it on any
// paint device (PDF, printer, page images); plain writers give text, HTML and RTF.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

struct CReportBlock {
    enum Kind { kTitle, kText, kTable, kSignatures, kPageBreak, kImage };
    Kind kind = kText;
    QString strText;                 // title, text or the caption of a table / picture
    QStringList header;              // table columns
    QList<QStringList> rows;         // table cells, one list per row
    QList<bool> numeric;             // per column: right-aligned number
    QImage image;                    // a plot, at print resolution
};

// The sample type as reports show it: Unknown, Blank, QC, Std (the standard kinds), Other.
QString SampleTypeText(int nType);

class CReportDocument {
public:
    QString m_strTitle;              // the document's title (PDF metadata)
    QString m_strHeading;            // running heading of every page
    QString m_strFootLine;           // foot of every page, beside the page number
    QString m_strCreator = QStringLiteral("Merovan");
    QList<CReportBlock> m_blocks;

    void AddTitle(const QString& text);
    void AddText(const QString& text);
    void AddTable(const QString& caption, const QStringList& header, const QList<QStringList>& rows,
                  const QList<bool>& numeric = {});
    // One row per signer: user; full name; time; meaning.
    void AddSignatures(const QStringList& signatureLines);
    void AddImage(const QString& caption, const QImage& image);
    void AddPageBreak();
    bool IsEmpty() const { return m_blocks.isEmpty(); }
};
