// The toolbar's button images: one drawing per master button, rendered at the
// regular and the large size.

#include "app/ToolbarIcons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Hands out the table that maps a button name to the inside of its drawing. A value is not a
// complete SVG document: it holds only the shapes, drawn on a 24 by 24 grid, and ToolbarIcon puts
// the root element around them. The values are pointers to string literals, which live as long as
// the program, so nothing here has to be freed and a pointer taken from the table stays good.
const QHash<QString, const char*>& Drawings() {
    // Built on the first call and only read afterwards; the language makes that first
    // initialisation happen once even if two threads arrive together. The raw strings let the
    // attribute quotes stand unescaped. Keep new shapes within 0 to 24 on both axes, as whatever
    // lies outside the view box is cut off at the pixmap's edge. Line widths are in grid units
    // too: 1.8 becomes 1.2 pixels at size 16 and 3.6 at size 48. The sigma of "printsummary" is
    // not ASCII, so its bytes must reach the program as UTF-8, the encoding XML assumes when none
    // is declared.
    static const QHash<QString, const char*> drawings = {
        {QStringLiteral("open"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M3 6h6l2 2h9v11H3z" fill="#f3d37a"/><path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M3 19l3-8h17l-3 8"/>)svg"},
        {QStringLiteral("save"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M4 4h13l3 3v13H4z" fill="#cfe3f7"/><path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M8 4v5h7V4M7 20v-6h10v6"/>)svg"},
        {QStringLiteral("calcurve"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 3v17h17"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M5 18L20 6"/><circle cx="8" cy="15.5" r="1.6" fill="#1f3b5c"/><circle cx="13" cy="11" r="1.6" fill="#1f3b5c"/><circle cx="17.5" cy="8" r="1.6" fill="#1f3b5c"/>)svg"},
        {QStringLiteral("spectrum"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 3v17h17"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M7 20v-6M10 20v-12M13 20v-4M16 20v-9M19 20v-3"/>)svg"},
        {QStringLiteral("reports"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M6 3h9l4 4v14H6z" fill="#ffffff"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M9 10h7M9 13h7M9 16h5"/>)svg"},
        {QStringLiteral("zoominy"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 12h16"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M12 10V3M9 6l3-3 3 3M12 14v7M9 18l3 3 3-3"/>)svg"},
        {QStringLiteral("zoomouty"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 12h16"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M12 3v6M9 6l3 3 3-3M12 21v-6M9 18l3-3 3 3"/>)svg"},
        {QStringLiteral("autorange"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 20h16"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M6 20l3-12 3 8 3-14 3 18"/><text x="14" y="9" font-family="Liberation Sans" font-weight="bold" font-size="8" fill="#1f3b5c">A</text>)svg"},
        {QStringLiteral("normalize"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M3 4h18" stroke-dasharray="2 2"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M3 20c4 0 5-16 7-16s3 16 7 16h4"/>)svg"},
        {QStringLiteral("zoominx"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M12 4v16"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M10 12H3M6 9l-3 3 3 3M14 12h7M18 9l3 3-3 3"/>)svg"},
        {QStringLiteral("zoomoutx"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M12 4v16"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M3 12h6M6 9l3 3-3 3M21 12h-6M18 9l-3 3 3 3"/>)svg"},
        {QStringLiteral("displayall"), R"svg(<path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"/><rect x="8" y="8" width="8" height="8" stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round"/>)svg"},
        {QStringLiteral("reset"), R"svg(<path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M5 12a7 7 0 1 0 2-5"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 3v5h5"/>)svg"},
        {QStringLiteral("help"), R"svg(<circle cx="12" cy="12" r="9" stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" fill="#e8f1fb"/><text x="8" y="17" font-family="Liberation Sans" font-weight="bold" font-size="14" fill="#1d7fd6">?</text>)svg"},
        {QStringLiteral("saveas"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M4 4h13l3 3v13H4z" fill="#cfe3f7"/><path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M8 4v5h7V4"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M10 20l1-3 6-6 2 2-6 6z"/>)svg"},
        {QStringLiteral("printall"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M6 9V3h12v6M6 17H4v-8h16v8h-2M7 14h10v7H7z"/><text x="9" y="20" font-family="Liberation Sans" font-weight="bold" font-size="7" fill="#1d7fd6">A</text>)svg"},
        {QStringLiteral("printsample"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M6 9V3h12v6M6 17H4v-8h16v8h-2M7 14h10v7H7z"/><text x="9" y="20" font-family="Liberation Sans" font-weight="bold" font-size="7" fill="#1d7fd6">S</text>)svg"},
        {QStringLiteral("printsummary"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M6 9V3h12v6M6 17H4v-8h16v8h-2M7 14h10v7H7z"/><text x="9" y="20" font-family="Liberation Sans" font-weight="bold" font-size="7" fill="#1d7fd6">Σ</text>)svg"},
        {QStringLiteral("audit"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M6 4h12v17H6z" fill="#ffffff"/><path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M9 4V2h6v2"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M9 12l2 2 4-4M9 17h6"/>)svg"},
        {QStringLiteral("addpeak"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M3 20c5 0 5-14 8-14s3 14 8 14"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M18 3v6M15 6h6"/>)svg"},
        {QStringLiteral("peakinfo"), R"svg(<circle cx="12" cy="12" r="9" stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" fill="#e8f1fb"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M12 11v6"/><circle cx="12" cy="7.5" r="1.2" fill="#1d7fd6"/>)svg"},
        {QStringLiteral("peaklabels"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M3 12l8-8h9v9l-8 8z" fill="#fff3c4"/><circle cx="16" cy="8" r="1.5" fill="#1f3b5c"/>)svg"},
        {QStringLiteral("exportmethod"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M5 3h9l4 4v14H5z" fill="#ffffff"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M10 14h11M18 11l3 3-3 3"/>)svg"},
        {QStringLiteral("saveresults"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" d="M8 3h11v14H8z" fill="#ffffff"/><path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M5 6v15h11"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M11 8h5M11 11h5"/>)svg"},
        {QStringLiteral("deletecomponent"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M4 6h9M4 11h9M4 16h6"/><path stroke="#c62828" stroke-width="2" fill="none" stroke-linecap="round" d="M15 13l6 6M21 13l-6 6"/>)svg"},
        {QStringLiteral("masses"), R"svg(<text x="2" y="16" font-family="Liberation Sans" font-weight="bold" font-size="10" fill="#1f3b5c">m/z</text>)svg"},
        {QStringLiteral("noise"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M5 4v16M19 4v16" stroke-dasharray="2 2"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M2 14l2-2 2 3 2-4 2 3 2-2 2 3 2-4 2 3 2-2 2 2"/>)svg"},
        {QStringLiteral("deletenoise"), R"svg(<path stroke="#1f3b5c" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M5 4v16M19 4v16" stroke-dasharray="2 2"/><path stroke="#1d7fd6" stroke-width="1.8" fill="none" stroke-linecap="round" stroke-linejoin="round" d="M2 14l2-2 2 3 2-4 2 3 2-2 2 3"/><path stroke="#c62828" stroke-width="2" fill="none" stroke-linecap="round" d="M13 13l7 7M20 13l-7 7"/>)svg"},
    };
    // Returned by reference, so a lookup does not copy the table; the static object outlives the
    // call.
    return drawings;
}

} // namespace

// Looks up the shapes, wraps them into one SVG document, parses that once and paints it into a
// pixmap for each size, which the icon collects. The match is exact and case-sensitive: "saveas"
// is found, "SaveAs" is not. Pixmaps and the text elements' fonts need the GUI application object,
// so this must not run before that exists, for instance from a static initialiser.
QIcon ToolbarIcon(const QString& name) {
    // QHash::value gives a default-constructed value for a missing key, which for a pointer is
    // null, and it does not insert the key as a non-const operator[] would.
    const char* body = Drawings().value(name);
    // This has to come before the concatenation below, which needs a real C string.
    if (!body)
        return QIcon();
    // Many bodies are several sibling elements, and an XML document may have only one root, so the
    // wrapper is what makes them parseable. The view box fixes the grid the shapes are drawn on;
    // changing it would rescale or shift every drawing at once. The leading QByteArray makes the
    // plus signs join strings, where two bare char pointers could not be added.
    const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)") + body + "</svg>";
    // Parsed once, outside the loop; the renderer keeps the vector shapes and can paint them at
    // any scale.
    QSvgRenderer renderer(svg);
    // Starts as a null icon and stops being one with the first pixmap added.
    QIcon icon;
    // Each size is painted from the vectors and not scaled from another bitmap, so thin lines stay
    // crisp. The grid is scaled by size / 24: about 0.67 for 16, 1.17 for 28, 1.33 for 32 and 2
    // for 48. QIcon shrinks a pixmap to fit a request between these sizes but does not enlarge
    // one, so a button asking for more than 48 pixels still gets a 48 pixel image.
    for (int size : {16, 28, 32, 48}) {
        QPixmap pm(size, size);
        // A new pixmap's content is undefined. The fill clears it and gives it an alpha channel,
        // so the toolbar's background shows through wherever a drawing leaves a gap.
        pm.fill(Qt::transparent);
        // The painter refers to the pixmap and does not own it; declared after it, it is also
        // destroyed before it.
        QPainter p(&pm);
        // Without a target rectangle the view box is stretched over the whole pixmap. At size 32
        // the grid's centre (12, 12) lands on pixel position (16, 16). Both are square, so the
        // shapes keep their proportions.
        renderer.render(&p);
        // Painting must be finished before the pixmap is passed on. The painter's destructor would
        // end it too, but only at the close of the loop body, after addPixmap.
        p.end();
        // Added for the normal mode and the off state, the defaults; the greyed look of a disabled
        // button is derived from these images by Qt. The icon keeps its own share of the pixel
        // data, so the local pixmap may go.
        icon.addPixmap(pm);
    }
    // Nothing is cached: another call with the same name parses and paints again, so a caller that
    // needs an icon repeatedly should keep it. Copies of a QIcon share their data and are cheap.
    return icon;
}
