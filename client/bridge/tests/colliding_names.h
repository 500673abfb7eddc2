#pragma once
// Member names that all share one std::hash value under libstdc++ (64-bit): the shape that
// floods any hash table keyed by the library's unseeded string hash.

#include <cstddef>
#include <string>
#include <vector>

namespace bridge::testing {

// `count` distinct 16-byte names of 7-bit bytes (control bytes included, so a JSON text needs
// escapes for some of them).
std::vector<std::string> names_sharing_one_hash(std::size_t count);

}  // namespace bridge::testing
