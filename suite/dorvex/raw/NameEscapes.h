#pragma once
// Names taken from mzML ids. An id is an XML name, which cannot hold every character a
// sample or run name may have (a leading digit, a blank): converters write such a
// character as "_xHHHH_", its UTF-16 code in four hex digits (or "_xHHHHHHHH_" for one
// beyond the first plane). A name shown to the analyst has them decoded:
// "_x0031_70808_yeast" is "170808_yeast".

#include <QString>

// The name with every well-formed escape decoded; anything else is left as it is.
QString DecodeNameEscapes(const QString& strId);
