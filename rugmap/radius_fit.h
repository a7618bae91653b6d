// The engine's fit (engine.h): running sums over the radii, pixel by pixel,
// in place of the definition's planes, and the exponents from them.
#ifndef RUGMAP_RADIUS_FIT_H
#define RUGMAP_RADIUS_FIT_H

#include "rugmap/row_kernels.h"
#include "rugmap/vector_log.h"

#include <vector>

namespace rugmap_engine {

// The plain fit's weights: a_k = ln(2k+1) - X (the definition's centred
// log sides) for k = 0 ... nres, and their variance Vx. The logarithms are
// logRow's, those of the fit, so that a measure growing exactly as the
// grain side gives exactly 1.
struct SideWeights {
    std::vector<double> centred;
    double variance = 0.0;
};
SideWeights LogSides(int nres, LogRowFunction logRow);

// One row of the plain fit's running sums, at a pixel's column:
struct PlainFitRow {
    static constexpr int arrays = 3;
    double* first;     // P_0, then the exponent
    double* firstLog;  // ln P_0
    double* weighted;  // sum of a_k (ln P_k - ln P_0)
};

// One row of the reference fit's running sums, with u_k = ln Q_k - ln Q_0
// and w_k = ln P_k - ln P_0:
struct ReferenceFitRow {
    static constexpr int arrays = 8;
    double* firstP;  // P_0, then the exponent
    double* firstQ;  // Q_0
    double* logP0;
    double* logQ0;
    double* sumU;
    double* sumW;
    double* sumUU;
    double* sumUW;
};

// The fit's running sums over a band tile of rows x columns pixels: one
// array per sum, each rows x columns, row-major, in one block.
class FitSums {
public:
    // Arrays of band size that a tile's fit takes.
    static Index Arrays(bool reference) {
        return reference ? ReferenceFitRow::arrays : PlainFitRow::arrays;
    }
    void Resize(bool reference, Index rows, Index columns);
    // The arrays at the start of row `row` of the tile.
    PlainFitRow Plain(Index row);
    ReferenceFitRow Reference(Index row);
    // The exponents, which take the place of P_0 once it has been tested:
    // row-major, `columns` a row.
    double const* Exponents() const { return block_.data(); }

private:
    double* Array(int a, Index row) { return block_.data() + a * plane_ + row * columns_; }
    std::vector<double> block_;
    Index columns_ = 0, plane_ = 0;
};

// Radius k of the plain fit for pixels x0 ... x1-1 of a row: p the measure,
// logs its logarithm, a = a_k. At k = 0 the sums start.
void AddPlainRadius(PlainFitRow const& row, int k, double const* p, double const* logs,
                    double a, Index x0, Index x1);
// The exponents of pixels x0 ... x1-1 after the last radius, whose measure
// is `last`: into out[x0 ... x1-1], which may be row.first. 0 where P_0 or
// P_nres is at most 1e-10; NaN where the sum is not finite.
void FinishPlainRow(PlainFitRow const& row, double const* last, double radii,
                    double variance, double* out, Index x0, Index x1);

// Radius k of the reference fit: p, q the measure and the reference
// measure, logs and refLogs their logarithms.
void AddReferenceRadius(ReferenceFitRow const& row, int k, double const* p, double const* q,
                        double const* logs, double const* refLogs, Index x0, Index x1);
// The exponents after the last radius, into out[x0 ... x1-1], which may be
// row.firstP.
void FinishReferenceRow(ReferenceFitRow const& row, double radii, double* out, Index x0,
                        Index x1);

}  // namespace rugmap_engine

#endif
