#include "suite/grolix/Tile.h"

#include "suite/grolix/Grid.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cmath>

CfontAttributes::CfontAttributes(int h, int w, int esc, int orient, int wt, int it, int ul, int so, int cs, int op,
                                 int cp, int q, int pf, const QString& faceName, int ex)
    : height(h), width(w), escapement(esc), orientation(orient), weight(wt), italic(it), underline(ul),
      strikeOut(so), charSet(cs), outPrecision(op), clipPrecision(cp), quality(q), pitchAndFamily(pf),
      face(faceName), extra(ex)
{
}

QFont CfontAttributes::ToQFont() const
{
    QString family = face;
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 || family.isEmpty())
        family = QStringLiteral("Liberation Sans");
    QFont f(family);
    // Heights are in points at 96 dots per inch.
    f.setPixelSize(std::max(1, int(std::lround(std::abs(height) * 4.0 / 3.0))));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setItalic(italic != 0);
    f.setUnderline(underline != 0);
    f.setStrikeOut(strikeOut != 0);
    return f;
}

CtextBlock::CtextBlock(double columns, double minRows, const CfontAttributes& font)
    : m_dColumns(columns > 0 ? columns : 90.0), m_dMinRows(minRows), m_font(font)
{
}

void CtextBlock::ClearMessages()
{
    m_pieces.clear();
    m_nUnderline = 0;
}

void CtextBlock::Add(const QString& text, double column, double row, unsigned attr, bool)
{
    m_pieces.push_back({text, column, row, attr});
}

void CtextBlock::Append(const QString& text, double row, unsigned attr)
{
    double column = 0.0;
    double next = row;
    if (!m_pieces.empty()) {
        column = m_pieces.back().column;
        next = std::max(row, m_pieces.back().row + 1.0);
    }
    m_pieces.push_back({text, column, next, attr});
}

double CtextBlock::Rows() const
{
    double rows = m_dMinRows;
    for (const Piece& p : m_pieces)
        rows = std::max(rows, p.row + 1.0);
    return rows;
}

int CtextBlock::HeightFor(const QFont& font) const
{
    return int(std::ceil(Rows() * QFontMetrics(font).lineSpacing())) + (m_nUnderline ? 3 : 0);
}

std::vector<QRect> CtextBlock::Draw(QPainter& painter, const QRect& rect) const
{
    std::vector<QRect> drawn;
    const QFont base = m_font.ToQFont();
    const int line = QFontMetrics(base).lineSpacing();
    const double colWidth = rect.width() / m_dColumns;
    painter.save();
    painter.setPen(Qt::black);
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        QFont f = base;
        if (p.attr & 0x1)
            f.setBold(true);
        if (p.attr & 0x2)
            f.setItalic(true);
        painter.setFont(f);
        const int x = rect.left() + int(std::lround(p.column * colWidth));
        const int y = rect.top() + int(std::lround(p.row * line));
        // A piece ends where the next piece on its row begins (or at the block's edge).
        int right = rect.right();
        for (const Piece& q : m_pieces)
            if (&q != &p && q.row == p.row && q.column > p.column)
                right = std::min(right, rect.left() + int(std::lround(q.column * colWidth)) - 4);
        const QRect box(x, y, std::max(0, right - x), line);
        const QString shown = QFontMetrics(f).elidedText(p.text, Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        drawn.push_back(QRect(box.topLeft(), QSize(QFontMetrics(f).horizontalAdvance(shown), line)));
    }
    if (m_nUnderline) {
        const int y = rect.top() + int(std::ceil(Rows() * line)) + 1;
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(rect.left(), y, rect.right(), y);
        if (m_nUnderline >= 2)
            painter.drawLine(rect.left(), y + 2, rect.right(), y + 2);
    }
    painter.restore();
    return drawn;
}

Ctile::Ctile(double columns, double rows, int marginX, int marginY, double minHeading, double maxHeading,
             const CfontAttributes& font, CtextBlock* heading, const QRect*, CtextBlock* second)
    : m_dColumns(columns), m_dRows(rows), m_nMarginX(marginX), m_nMarginY(marginY), m_dMinHeading(minHeading),
      m_dMaxHeading(maxHeading), m_font(font), m_pHeading(heading), m_pSecond(second)
{
}

void Ctile::SetClient(const QRect& client, Cgrid* grid)
{
    m_client = client;
    m_pGrid = grid;
    const QRect inner = client.adjusted(m_nMarginX, m_nMarginY / 2, -m_nMarginX, -m_nMarginY / 2);
    int head = 0;
    if (m_pHeading) {
        const int need = m_pHeading->HeightFor(m_pHeading->Font().ToQFont());
        // The heading takes what its lines need, within its share of the height.
        const int lo = int(m_dMinHeading * inner.height());
        const int hi = std::max(lo, int(m_dMaxHeading * inner.height()));
        head = std::max(need, lo);
        head = std::min(head, std::max(hi, need));
        head = std::min(head, inner.height() / 2);
    }
    m_heading = QRect(inner.left(), inner.top(), inner.width(), head);
    m_grid = QRect(inner.left(), inner.top() + head, inner.width(), std::max(1, inner.height() - head));
    if (m_pGrid && m_pGrid->Widget() && m_pGrid->Widget()->geometry() != m_grid)
        m_pGrid->SetGeometry(m_grid);
}

void Ctile::Draw(QPainter& painter, const QRect* update, bool withGrid) const
{
    if (m_pHeading && (!update || update->intersects(m_heading)))
        m_pHeading->Draw(painter, m_heading);
    if (withGrid && m_pGrid && m_pGrid->Widget()) {
        m_pGrid->Draw();
        m_pGrid->Widget()->render(&painter, m_grid.topLeft(), QRegion(), QWidget::DrawChildren);
    }
}

void CgraphReport::SetYAxisName(int axis, const QString& name)
{
    if (axis < 0)
        return;
    if (int(m_yNames.size()) <= axis)
        m_yNames.resize(size_t(axis + 1));
    m_yNames[size_t(axis)] = name;
}

QString CgraphReport::YAxisName(int axis) const
{
    return axis >= 0 && axis < int(m_yNames.size()) ? m_yNames[size_t(axis)] : QString();
}

void CspecReport::SetLabelStrings(int detector, int, int)
{
    m_xLabel = detector == 3 ? QStringLiteral("Wavelength (nm)") : QStringLiteral("m/z");
}
