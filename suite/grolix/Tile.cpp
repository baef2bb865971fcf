/*
 * Lays out and paints the text heading above a plot grid, and keeps the axis texts of a report. A
 * text block collects pieces at fractional columns and rows; its layout settles where each one
 * goes and how much of it fits, and its drawing uses that result. The tile splits a client
 * rectangle between heading and grid, so SetClient has to run before Draw, which paints into the
 * rectangles stored there.
 */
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

// The sign of the height is dropped and the result is at least one pixel: a height of -10 gives 13
// pixels (10 * 4 / 3, rounded). An empty face name gets the same family as Arial.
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

// Layout divides by the column count, so a count of zero or less is replaced by 90.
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

// After a piece at column 60.1 and row 1.1, a text appended with row 0 lands at column 60.1, row
// 2.1. In an empty block it goes to column 0 at the given row.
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

// Each piece takes one full row from where it starts: one at row 1.1 needs 2.1 rows, which a
// minimum of 2.2 still covers.
double CtextBlock::Rows() const
{
    double rows = m_dMinRows;
    for (const Piece& p : m_pieces)
        rows = std::max(rows, p.row + 1.0);
    return rows;
}

// Rounded up to whole pixels, plus three when a line is drawn below: 2.2 rows at a spacing of 16
// take 36 pixels, or 39 with the line.
int CtextBlock::HeightFor(const QFont& font) const
{
    return int(std::ceil(Rows() * QFontMetrics(font).lineSpacing())) + (m_nUnderline ? 3 : 0);
}

namespace {

constexpr int kPieceGap = 8;   // pixels between two pieces of a row

QFont PieceFont(const QFont& base, unsigned attr)
{
    QFont f = base;
    if (attr & 0x1)
        f.setBold(true);
    if (attr & 0x2)
        f.setItalic(true);
    return f;
}

} // namespace

// The result is indexed like m_pieces, not in sorted order, because Draw pairs the two by index.
// Rows are compared exactly, so pieces at rows 0.1 and 0.2 count as different rows and do not push
// each other aside.
std::vector<CtextBlock::Placed> CtextBlock::Layout(const QRect& rect) const
{
    std::vector<Placed> placed(m_pieces.size());
    const QFont base = m_font.ToQFont();
    const double colWidth = rect.width() / m_dColumns;
    // The pieces of each row, left to right.
    std::vector<size_t> order(m_pieces.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort keeps pieces at the same row and column in the order they were added.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return m_pieces[a].row != m_pieces[b].row ? m_pieces[a].row < m_pieces[b].row
                                                  : m_pieces[a].column < m_pieces[b].column;
    });
    for (size_t from = 0; from < order.size();) {
        size_t to = from;
        while (to < order.size() && m_pieces[order[to]].row == m_pieces[order[from]].row)
            ++to;
        const size_t n = to - from;
        // Natural widths and the columns' places.
        std::vector<int> want(n), at(n), width(n);
        for (size_t k = 0; k < n; ++k) {
            const Piece& p = m_pieces[order[from + k]];
            // Whole pixels up: the text's advance has a fraction, and a box cut to the
            // advance rounded down would elide the text it was measured for.
            want[k] = int(std::ceil(QFontMetricsF(PieceFont(base, p.attr)).horizontalAdvance(p.text)));
            at[k] = rect.left() + int(std::lround(p.column * colWidth));
        }
        // Each piece whole, at its column or pushed right past the one before it; then
        // pulled back left where the row's end would cut it.
        int total = 0;
        for (size_t k = 0; k < n; ++k)
            total += want[k] + (k ? kPieceGap : 0);
        if (total <= rect.width()) {
            // In a row 300 wide, pieces of widths 100, 80 and 90 at 0, 60 and 250 are first pushed
            // to 0, 108 and 250; the pass from the right then pulls the last back to 210, where it
            // ends at the edge. As the total fits, this second pass cannot force a piece out past
            // the left edge.
            for (size_t k = 1; k < n; ++k)
                at[k] = std::max(at[k], at[k - 1] + want[k - 1] + kPieceGap);
            for (size_t k = n; k-- > 0;) {
                const int limit = k + 1 < n ? at[k + 1] - kPieceGap : rect.right() + 1;
                at[k] = std::min(at[k], limit - want[k]);
            }
            // Each box reaches to the gap before its neighbour, so it is at least as wide as its
            // text and nothing is cut.
            for (size_t k = 0; k < n; ++k)
                width[k] = k + 1 < n ? at[k + 1] - kPieceGap - at[k] : rect.right() + 1 - at[k];
        } else {
            // Too little room for all: the pieces give way in turn, cut, until the row
            // holds them: the last of three or more (the sample text) first, then the
            // first (the file's name, cut in the middle), then the others from the right;
            // the date (the middle piece) keeps its text longest.
            for (size_t k = 0; k < n; ++k)
                width[k] = want[k];
            // Indices in the order they are cut: 2, 0, 1 for three pieces, 3, 0, 2, 1 for four,
            // and 0, 1 for two.
            std::vector<size_t> giveWay;
            if (n >= 3)
                giveWay.push_back(n - 1);
            giveWay.push_back(0);
            for (size_t k = n >= 3 ? n - 1 : n; k-- > 1;)
                giveWay.push_back(k);
            int over = total - rect.width();
            for (size_t k : giveWay) {
                if (over <= 0)
                    break;
                // The first piece keeps up to a quarter of the row, the others may vanish. In a
                // row of 200 with widths 150, 60 and 80, the excess is 106 with the two gaps. The
                // last piece goes entirely, which with its gap leaves 18, and the first shrinks to
                // 132; then 132 + 8 + 60 fills the row exactly.
                const int keep = std::min(want[k], k == 0 ? rect.width() / 4 : 0);
                const int cut = std::min(over, width[k] - keep);
                width[k] -= cut;
                over -= cut;
                // A piece cut to nothing leaves no gap before it either.
                if (k > 0 && width[k] == 0)
                    over -= kPieceGap;
            }
            // A crowded row ignores the columns and packs the pieces from the left edge.
            at[0] = rect.left();
            for (size_t k = 1; k < n; ++k)
                at[k] = at[k - 1] + width[k - 1] + (width[k] > 0 ? kPieceGap : 0);
        }
        for (size_t k = 0; k < n; ++k) {
            Placed& pl = placed[order[from + k]];
            pl.x = at[k];
            pl.width = std::max(0, width[k]);
            pl.elide = k == 0 && n > 1 ? Qt::ElideMiddle : Qt::ElideRight;
        }
        from = to;
    }
    return placed;
}

// The rectangles answered follow the order of the pieces and are as wide as the text shown after
// cutting, not as the box it was given. The line height comes from the block's base font for bold
// and italic pieces too, which keeps the rows even.
std::vector<QRect> CtextBlock::Draw(QPainter& painter, const QRect& rect) const
{
    std::vector<QRect> drawn;
    const QFont base = m_font.ToQFont();
    const int line = QFontMetrics(base).lineSpacing();
    const std::vector<Placed> placed = Layout(rect);
    painter.save();
    painter.setPen(Qt::black);
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        const QFont f = PieceFont(base, p.attr);
        painter.setFont(f);
        const int y = rect.top() + int(std::lround(p.row * line));
        const QRect box(placed[i].x, y, placed[i].width, line);
        const QString shown = QFontMetrics(f).elidedText(p.text, placed[i].elide, box.width());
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

// The heading block is only pointed to, not owned, so it must outlive the tile.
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
        // The needed height wins over the least share: 39 against 33 gives 39. The limit of half
        // the inner height then leaves room for the grid in a low window.
        head = std::max(need, lo);
        head = std::min(head, std::max(hi, need));
        head = std::min(head, inner.height() / 2);
    }
    m_heading = QRect(inner.left(), inner.top(), inner.width(), head);
    m_grid = QRect(inner.left(), inner.top() + head, inner.width(), std::max(1, inner.height() - head));
    // The widget is moved only when its place changes, so repeated calls with the same rectangle
    // cause no further resizing.
    if (m_pGrid && m_pGrid->Widget() && m_pGrid->Widget()->geometry() != m_grid)
        m_pGrid->SetGeometry(m_grid);
}

// Without an update rectangle the heading is painted in any case.
void Ctile::Draw(QPainter& painter, const QRect* update, bool withGrid) const
{
    if (m_pHeading && (!update || update->intersects(m_heading)))
        m_pHeading->Draw(painter, m_heading);
    if (withGrid && m_pGrid && m_pGrid->Widget()) {
        m_pGrid->Draw();
        // With DrawChildren alone, render leaves out the widget's own window background, so what
        // is already painted there is not filled over.
        m_pGrid->Widget()->render(&painter, m_grid.topLeft(), QRegion(), QWidget::DrawChildren);
    }
}

void CgraphReport::SetYAxisName(int axis, const QString& name)
{
    if (axis < 0)
        return;
    // Naming axis 2 first makes room for three names and leaves 0 and 1 empty, which YAxisName
    // also answers for an axis out of range.
    if (int(m_yNames.size()) <= axis)
        m_yNames.resize(size_t(axis + 1));
    m_yNames[size_t(axis)] = name;
}

QString CgraphReport::YAxisName(int axis) const
{
    return axis >= 0 && axis < int(m_yNames.size()) ? m_yNames[size_t(axis)] : QString();
}

// Every detector number but 3 gets the mass label. The call replaces a text set earlier through
// SetXLabelString.
void CspecReport::SetLabelStrings(int detector, int, int)
{
    m_xLabel = detector == 3 ? QStringLiteral("Wavelength (nm)") : QStringLiteral("m/z");
}
