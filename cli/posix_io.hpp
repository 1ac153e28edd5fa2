#pragma once

// The count of one write() for progress_bar.cpp, until it writes through file_io.hpp like
// the rest of payroll-calc: the C library of Windows takes an unsigned int, and a larger
// request is served in part by the caller's loop.

#include <algorithm>
#include <cstddef>

namespace payroll {

inline unsigned int ioCount(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, std::size_t{1} << 30));
}

}  // namespace payroll
