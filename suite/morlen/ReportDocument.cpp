/*
 * Builds the list of blocks that the renderer later works through in order. Each Add method fills
 * the fields its kind uses and appends the block at the end, so the order of the calls is the
 * order in the report.
 */
#include "suite/morlen/ReportDocument.h"

#include "suite/morlen/ListFields.h"

#include "suite/dorvex/Enums.h"

QString SampleTypeText(int nType) {
    switch (nType) {
    case kSampleUnknown: return QStringLiteral("Unknown");
    case kSampleBlank: return QStringLiteral("Blank");
    case kSampleQC: return QStringLiteral("QC");
    default: return IsStandardSampleType(nType) ? QStringLiteral("Std") : QStringLiteral("Other");
    }
}

void CReportDocument::AddTitle(const QString& text) {
    CReportBlock b;
    b.kind = CReportBlock::kTitle;
    b.strText = text;
    m_blocks << b;
}

void CReportDocument::AddText(const QString& text) {
    CReportBlock b;
    b.kind = CReportBlock::kText;
    b.strText = text;
    m_blocks << b;
}

void CReportDocument::AddTable(const QString& caption, const QStringList& header, const QList<QStringList>& rows,
                               const QList<bool>& numeric) {
    CReportBlock b;
    b.kind = CReportBlock::kTable;
    b.strText = caption;
    b.header = header;
    b.rows = rows;
    b.numeric = numeric;
    m_blocks << b;
}

// The rows get no numeric flags, so the renderer treats the columns as text.
void CReportDocument::AddSignatures(const QStringList& signatureLines) {
    CReportBlock b;
    b.kind = CReportBlock::kSignatures;
    b.strText = QStringLiteral("Signatures");
    b.header = {QStringLiteral("User"), QStringLiteral("Name"), QStringLiteral("Signed"), QStringLiteral("Meaning")};
    for (const QString& line : signatureLines) {
        QStringList fields = morlen::SplitListFields(line);
        // Every row is brought to the header's four columns: a line with two fields gets two empty
        // cells, and fields after the fourth are dropped.
        while (fields.size() < 4)
            fields << QString();
        b.rows << fields.mid(0, 4);
    }
    m_blocks << b;
}

void CReportDocument::AddImage(const QString& caption, const QImage& image) {
    CReportBlock b;
    b.kind = CReportBlock::kImage;
    b.strText = caption;
    b.image = image;
    m_blocks << b;
}

void CReportDocument::AddPageBreak() {
    CReportBlock b;
    b.kind = CReportBlock::kPageBreak;
    m_blocks << b;
}
