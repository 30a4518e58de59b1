# Builds that look for memory and undefined-behaviour faults, each in a build folder of its own:
#   -DFOLVENDRIX_SANITIZE=ON  every target under AddressSanitizer and UndefinedBehaviorSanitizer
#   -DFOLVENDRIX_FUZZ=ON      the same with clang and libFuzzer's coverage, plus the fuzz
#                             targets of fuzz/ (the rooms they read with are built likewise)
# Both stop at the first report (no recovery), so a finding fails the test or the fuzz run.
option(FOLVENDRIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FOLVENDRIX_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(FOLVENDRIX_SANITIZE OR FOLVENDRIX_FUZZ)
  set(folvendrix_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  # -O1 after the build type's own level: fast enough to run the suite, frames still honest.
  add_compile_options(${folvendrix_sanitizers} -O1 -fno-omit-frame-pointer)
  add_link_options(${folvendrix_sanitizers})
  # clang 14's function-type check cannot place its data beside the split parts of a coroutine
  # (the assembler refuses the file); the calls it checks are all direct here.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

if(FOLVENDRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FOLVENDRIX_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  # Coverage for every room; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
