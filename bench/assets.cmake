# Benchmark of the embedded front-end table: lookup of a key and
# decompression of the table's largest file. Included from bench/CMakeLists.txt:
#
#   include(${PROJECT_SOURCE_DIR}/bench/assets.cmake)
#
# Target: folvendrix_asset_bench (Google Benchmark). It embeds its own copy of
# the web_small fixture as folvendrix_bench_web_small().
include_guard(GLOBAL)
include(EmbedAssets)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/fixtures/web_small.cmake)
find_package(benchmark REQUIRED)

folvendrix_prepare_web_small(folvendrix_bench_web_dir folvendrix_bench_web_stamp)
folvendrix_embed_assets(
  OUT_VAR folvendrix_bench_web_cpp
  DIR "${folvendrix_bench_web_dir}"
  NAME folvendrix_bench_web_small
  DEPENDS "${folvendrix_bench_web_stamp}")

add_executable(folvendrix_asset_bench
  ${CMAKE_CURRENT_LIST_DIR}/asset_bench.cpp
  ${folvendrix_bench_web_cpp})
target_include_directories(folvendrix_asset_bench PRIVATE ${folvendrix_bench_web_cpp_INCLUDE_DIR})
target_link_libraries(folvendrix_asset_bench PRIVATE folvendrix_assets benchmark::benchmark_main)
