// One measure over one band of rows, radius after radius: the growth of
// the grain sums (or minima, maxima) from each radius to the next, and the
// measure's value at every pixel of the band. The engine (engine.h) runs
// one per thread, for the image and for the reference image.
#ifndef RUGMAP_BAND_MEASURE_H
#define RUGMAP_BAND_MEASURE_H

#include "rugmap/measures.h"
#include "rugmap/recipes.h"
#include "rugmap/row_kernels.h"

#include <vector>

namespace rugmap_engine {

// Pixel (y, x) of the caller's image at data[y * rowStride + x * colStride].
struct Source {
    double const* data;
    Index rowStride, colStride;
};

// Doubles a band holds, in arrays of one value per held row and column
// (the band with its halo rows) and arrays of one value per band row and
// column; for choosing the band height.
struct BandFootprint {
    Index heldArrays = 0, bandArrays = 0;
};

class BandMeasure {
public:
    BandMeasure(Measure measure, int width, int height, int nres);

    // What Load takes for this measure.
    static BandFootprint Footprint(Measure measure);

    // Holds rows y0 - nres - 1 ... y1 + nres - 1 (within the image) of the
    // `columns` columns of src from its column 0 on; they are the band's
    // width from then on. Arrays over held rows are indexed
    // (row - first held row) * width + x.
    void Load(Source const& src, int y0, int y1, Index columns);
    // Brings the segment and block sums to radius k; k = 0, 1, ... in turn
    // after each Load.
    void Grow(int k);
    // Writes the measure at radius k for the pixels xa ... xb-1 of row y
    // (y0 <= y < y1) into out[xa ... xb-1], 0.0 where the grain does not
    // fit. For each pixel, called for k = 0, 1, ... in turn after Grow(k).
    void Row(int k, int y, double* out, Index xa, Index xb);

private:
    // Quantity j over the held rows.
    double const* QuantityRows(int j) const {
        return quantity_[j].empty() ? raw_.data() : quantity_[j].data();
    }
    // The segments and blocks of one pixel are the quantity itself (radius 0
    // rows and blocks, radius 1 columns): read there rather than copied.
    double const* RowSegments(int j, int k) const {
        return k == 0 ? QuantityRows(j) : rowSegments_[j].data();
    }
    double const* ColumnSegments(int j, int k) const {
        return k == 1 ? QuantityRows(j) : columnSegments_[j].data();
    }
    // Grain sums of quantity j at radius k for the pixels of row y.
    double const* CentredSums(int j, int k, Index y) const {
        return k == 0 ? QuantityRows(j) + (y - firstHeld_) * width_
                      : blocks_[j].data() + (y - y0_) * width_;
    }
    double const* QuarterBlocks(int j, int k) const {
        return k == 0 ? QuantityRows(j) : blocks_[j].data();
    }
    template <Reduction r> void GrowCentred(int k);
    void GrowSplit(int k);
    template <Reduction r> void RingRow(int k, Index y, Index x0, Index x1);
    void CentredRow(int k, Index y, double* out, Index x0, Index x1);
    void AgainstMeanRow(int k, Index y, double* out, Index x0, Index x1);
    void SplitRow(int k, Index y, double* out, Index xa, Index xb);

    Measure measure_;
    Recipe recipe_;
    Index width_, height_;
    int nres_;
    Index y0_ = 0, firstHeld_ = 0, heldRows_ = 0;  // first output row, first held row, held rows
    std::vector<double> raw_;
    std::vector<double> quantity_[2];        // empty where the quantity is the value itself
    // Centred grains: row segments of length 2k+1 and column segments of
    // length 2k-1 starting at each held pixel, and the grain sums of the
    // band's pixels. Split grains: row segments of length k+1, column
    // segments of length k, and the quarter blocks ((k+1) x (k+1), top-left
    // corner at each held pixel).
    std::vector<double> rowSegments_[2];
    std::vector<double> columnSegments_[2];
    std::vector<double> blocks_[2];
    std::vector<double> mean_, pass_, tolerance_;  // one row of "ecart", "iso", "riso"
    // Split grains: lower-half means of the band's rows at the radius and
    // columns recorded for each row; per-row upper-half and left/right means.
    struct MeansKept {
        int radius = -1;
        Index begin = 0, end = 0;
    };
    std::vector<double> meansBelow_, ups_, across_;
    std::vector<MeansKept> meansKept_;
};

}  // namespace rugmap_engine

#endif
