// A trajectory's own positional uncertainty, estimated from its samples: how far each inner sample
// lies from the position its two neighbours put it at by time. Used by -epsilon_own to widen every
// trajectory by its own uncertainty instead of one tolerance for all.
//
// For samples p0, p1, p2 at times t0 <= t1 <= t2, the neighbours put p1 at
// q = p0 + (p2 - p0) * a with a = (t1 - t0) / (t2 - t0) (the middle when t2 == t0), and the residual
// is e = p1 - q. Where every coordinate carries independent noise of deviation s, e has variance
// s^2 * c per coordinate with c = 1 + a^2 + (1 - a)^2, so |e|^2 / (c s^2) follows a chi-square law of
// 2 degrees, whose median is 2 ln 2. The estimate is sqrt(median(|e|^2 / c) / (2 ln 2)): a median, so
// that a few samples thrown far off do not set it. Whatever the route bends between two samples
// counts as uncertainty as well: a sparse trip's positions between its samples are uncertain.
//
// Example: samples (0,0) at 0, (1,1) at 1, (2,0) at 2: a = 1/2, c = 3/2, |e|^2 = 1, estimate
// sqrt((1 / 1.5) / (2 ln 2)) = 0.6934. Fewer than three samples, or all in a line at even pace: 0.
#ifndef UNTRA_DB_SCATTER_H
#define UNTRA_DB_SCATTER_H

#include "untra/track.hpp"

namespace untra {

// The estimate above for the samples of `track`, taken in time order (ties in file order).
double own_scatter(const Track& track);

}  // namespace untra

#endif
