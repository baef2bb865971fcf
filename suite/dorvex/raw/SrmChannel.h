#pragma once
// The SRM channel a transition is read from. A run may tell isobaric transitions apart
// by precursor offsets of a few thousandths (259.000, 259.001, 259.002 with product 79):
// a tolerance that spans several channels must still give the transition its own
// channel, never another's or the sum of several. The program's traces, the batch tool
// and rawdump all choose through NearestSrmChannel.

#include <vector>

class CFilter;

namespace mvraw {

struct SrmChannel {
    double precursorMz = 0.0;
    double productMz = 0.0;
};

// What a trace request asks of the SRM channels: the precursor and the product (a range
// low..high; a product inside it is 0 away), each with the distance a channel may lie
// from it. A product range with hasProduct false asks for the precursor alone.
struct SrmWanted {
    double precursorMz = 0.0;
    double precursorTolerance = 0.0;
    bool hasProduct = true;
    double productLow = 0.0;
    double productHigh = 0.0;
    double productTolerance = 0.0;
};

// The index of the channel whose precursor and product lie nearest the wanted ones
// (the sum of both distances), each within its tolerance; -1 where none does. Of
// channels equally near, an exact match, else the first.
int NearestSrmChannel(const std::vector<SrmChannel>& channels, const SrmWanted& wanted);

// The precursor a filter names for an SRM request: the number after "SRM", else the
// precursor of an MS2 (or higher) filter; false where it names none. *spelling (when
// given) receives half a unit of the number's last decimal as written ("259.00": 0.005,
// "259.003": 0.0005): a channel lies that far from a precursor written with fewer
// decimals than the file's, whatever the tolerance.
bool SrmPrecursorOf(const CFilter& filter, double& precursorMz, double* spelling = nullptr);

}  // namespace mvraw
