// A library of realistic references for the benches that start the real program: a title,
// four authors, a 220-word abstract and citation JSON each (about 3.6 KB), in 40 collections,
// a quarter with a PDF's name and size, imported fifty or so at a time.
#pragma once

#include <cstddef>
#include <filesystem>

namespace app_lib::bench {

// Seeds `root` (the vault folder) with `count` references; returns the listing's size in bytes
// as the references' fields add up. Ends the process with a message when the vault fails.
std::size_t seed_realistic_library(const std::filesystem::path& root, int count);

}  // namespace app_lib::bench
