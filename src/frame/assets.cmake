# folvendrix_assets: the embedded front-end table's run-time side (lookup,
# decompression, page script sources) and the frame's asset protocol
#. Included from src/frame/CMakeLists.txt:
#
#   include(${CMAKE_CURRENT_LIST_DIR}/assets.cmake)
#
# Headers: #include "frame/embedded_files.hpp", "frame/asset_protocol.hpp",
# "frame/siphash.hpp" (the include directory is ${PROJECT_SOURCE_DIR}/src).
# The table itself is generated with folvendrix_embed_assets() (cmake/EmbedAssets.cmake).
add_library(folvendrix_assets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/embedded_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_protocol.cpp)
target_include_directories(folvendrix_assets PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_features(folvendrix_assets PUBLIC cxx_std_20)
target_link_libraries(folvendrix_assets PUBLIC PkgConfig::BROTLI)
