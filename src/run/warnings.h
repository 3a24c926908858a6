// The warning of a preparation whose grid has no dense cell, as a line for Result::warnings
// ("warning: ...\n"); the clustering's own warnings are in TRIFCM/warnings.h. They only make text;
// the driver prints them on the error stream.
#ifndef UNTRA_RUN_WARNINGS_H
#define UNTRA_RUN_WARNINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "untra/result.hpp"

namespace untra {

// When no cell reaches the density threshold: the line naming the highest cell count and the
// min_support (and -density) that would make that cell dense. Empty otherwise.
std::string density_warning(const Preparation& p, const std::vector<int32_t>& counts);

}  // namespace untra

#endif
