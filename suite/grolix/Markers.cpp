/*
 * Keeps markers in the order they were added, together with a revision number that lets a reader
 * notice edits without comparing lists. Appending raises the revision, while removal raises it
 * only when a marker really goes.
 */
#include "suite/grolix/Markers.h"

#include <algorithm>

void CmarkerList::Add(int style, int reserved, double y1, double y2, double x1, double x2, int a, int b,
                      int c, quint32 lineColor, quint32 fillColor, int symbol, int visible, double sig1,
                      double sig2, int fillDirection)
{
    Add(CMarker{style, reserved, y1, y2, x1, x2, a, b, c, lineColor, fillColor, symbol, visible, sig1,
                sig2, fillDirection});
}

void CmarkerList::Add(const CMarker& m)
{
    m_markers.push_back(m);
    ++m_revision;
}

void CmarkerList::Add(const CmarkerList& other)
{
    if (&other == this) {
        // Inserting a vector's own range into itself is not allowed, as growth may invalidate the
        // iterators. The copy makes a list of 3 become 6.
        const std::vector<CMarker> copy = m_markers;
        m_markers.insert(m_markers.end(), copy.begin(), copy.end());
    } else {
        m_markers.insert(m_markers.end(), other.m_markers.begin(), other.m_markers.end());
    }
    ++m_revision;
}

int CmarkerList::Remove(int symbol)
{
    const auto before = m_markers.size();
    std::erase_if(m_markers, [symbol](const CMarker& m) { return m.symbol == symbol; });
    const int removed = int(before - m_markers.size());
    // A removal that matches nothing keeps the revision, so no rebuild follows from it.
    if (removed)
        ++m_revision;
    return removed;
}

void CmarkerList::RemoveAll()
{
    if (!m_markers.empty())
        ++m_revision;
    m_markers.clear();
}

int CmarkerList::Count(int symbol) const
{
    return int(std::count_if(m_markers.begin(), m_markers.end(),
                             [symbol](const CMarker& m) { return m.symbol == symbol; }));
}
