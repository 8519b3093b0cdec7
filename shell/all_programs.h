#pragma once
// Every program of the tree, in the order of programs.txt; the build makes its definition
// from that list (cmake/all_programs.cpp.in). For the code that runs each program in turn:
// the tests, the fuzz targets, the benchmarks.
#include <vector>

#include "shell/deliverable.h"

namespace shell {

const std::vector<const Deliverable*>& all_programs();

}  // namespace shell
