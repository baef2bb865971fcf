#pragma once
// The frame a view draws: a heading of text placed on a character grid above the plot
// grid. Plain painting: each text sits at a column and row of the block's grid.

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

#include <vector>

class Cgrid;

// A font as the heading asks for it. Heights are character heights in pixels (negative:
// the character height without internal leading, as positive ones are the cell height).
struct CfontAttributes {
    int height = -10;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    QString face = QStringLiteral("Liberation Sans");
    int extra = 0;

    CfontAttributes() = default;
    CfontAttributes(int h, int w, int esc, int orient, int wt, int it, int ul, int so, int cs, int op, int cp,
                    int q, int pf, const QString& faceName, int ex);
    // "Arial" is drawn with its metric twin Liberation Sans.
    QFont ToQFont() const;
};

// Heading lines. Columns divide the block's width into `columns` equal parts; rows are
// the font's line spacing. Attribute word: bit 0 bold, bit 1 italic; the other bits are
// kept and not drawn. A piece starts at its column, or further right when the piece
// before it on its row needs the room: every piece of a row is drawn whole while the row
// has room for them all; when it has not, the last of three pieces (the sample or run
// text) gives way first, cut at its end, then the first (the file's name with the peak
// type, cut in the middle), then the others, so that the name and the date stay whole
// as long as the row allows.
class CtextBlock {
public:
    struct Piece {
        QString text;
        double column = 0.0;
        double row = 0.0;
        unsigned attr = 0;
    };

    CtextBlock(double columns = 90.0, double minRows = 2.2, const CfontAttributes& font = {});

    void ClearMessages();
    // A text at a column and row.
    void Add(const QString& text, double column, double row, unsigned attr, bool = false);
    // A text on the line below the last piece, at its column; `row` is the least row it
    // takes (the first appended piece of a list lands there when nothing lies below).
    void Append(const QString& text, double row, unsigned attr);
    // Draws a line under the block (style 0 none, 1 one line, 2 two lines).
    void UnderLine(int style) { m_nUnderline = style; }
    int Underline() const { return m_nUnderline; }

    const std::vector<Piece>& Pieces() const { return m_pieces; }
    // Rows the block takes (at least its minimum).
    double Rows() const;
    int HeightFor(const QFont& font) const;
    // Draws the pieces in a rectangle; answers the rectangle of each piece drawn.
    std::vector<QRect> Draw(QPainter& painter, const QRect& rect) const;
    const CfontAttributes& Font() const { return m_font; }

private:
    struct Placed {
        int x = 0;
        int width = 0;
        Qt::TextElideMode elide = Qt::ElideRight;
    };
    // Where each piece goes in the rectangle and how wide it may be.
    std::vector<Placed> Layout(const QRect& rect) const;

    double m_dColumns;
    double m_dMinRows;
    CfontAttributes m_font;
    std::vector<Piece> m_pieces;
    int m_nUnderline = 0;
};

// The heading block above the plot grid. The grid's widget is placed below the heading
// inside the client rectangle, with the margins.
class Ctile {
public:
    Ctile(double columns = 90.0, double rows = 25.0, int marginX = 10, int marginY = 10, double minHeading = 0.084,
          double maxHeading = 0.15, const CfontAttributes& font = {}, CtextBlock* heading = nullptr,
          const QRect* inner = nullptr, CtextBlock* second = nullptr);

    // Lays out the client rectangle: the heading on top, the grid below (its widget is
    // moved there; a grid without a widget parent is only measured).
    void SetClient(const QRect& client, Cgrid* grid);
    QRect HeadingRect() const { return m_heading; }
    QRect GridRect() const { return m_grid; }
    // Draws the heading (within the update rectangle when one is given). With
    // withGrid the grid is painted too (printing, images).
    void Draw(QPainter& painter, const QRect* update = nullptr, bool withGrid = false) const;

private:
    double m_dColumns, m_dRows;
    int m_nMarginX, m_nMarginY;
    double m_dMinHeading, m_dMaxHeading;
    CfontAttributes m_font;
    CtextBlock* m_pHeading;
    CtextBlock* m_pSecond;
    QRect m_client, m_heading, m_grid;
    Cgrid* m_pGrid = nullptr;
};

// Axis texts of a display set's report.
class CgraphReport {
public:
    virtual ~CgraphReport() = default;
    // Axis 0 is the intensity axis.
    void SetYAxisName(int axis, const QString& name);
    QString YAxisName(int axis = 0) const;
    void SetXLabelString(const QString& s) { m_xLabel = s; }
    QString XLabelString() const { return m_xLabel; }
    // The detector's label and scaling defaults in use.
    void SetLabelFromDetector(bool on) { m_bLabelFromDetector = on; }
    bool LabelFromDetector() const { return m_bLabelFromDetector; }
    void SetDefaultScaling(bool on) { m_bDefaultScaling = on; }
    bool DefaultScaling() const { return m_bDefaultScaling; }

protected:
    QString m_xLabel;
    std::vector<QString> m_yNames;
    bool m_bLabelFromDetector = false;
    bool m_bDefaultScaling = true;
};

class CspecReport : public CgraphReport {
public:
    // The X label of a detector's spectra: m/z, or the wavelength for a PDA.
    void SetLabelStrings(int detector, int, int);
};

class CRawfile;

// The heading of a raw-file plot: the file name, the acquisition date and the sample
// name on the first line; the scan shown (when scan > 0: its number, time and filter)
// and the sample comment, else the run header's texts, on the second.
void RawFillHeading(CtextBlock& heading, const CRawfile& raw, int detector, int scan = 0);
