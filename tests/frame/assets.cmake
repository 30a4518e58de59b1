# Tests of the embedded front-end files, the asset protocol, SipHash and the
# embed_assets generator. Included from the tests' CMakeLists.txt
# (tests/ or tests/frame/), after enable_testing():
#
#   include(${PROJECT_SOURCE_DIR}/tests/frame/assets.cmake)
#
# Target: folvendrix_assets_tests (GoogleTest, registered with
# gtest_discover_tests). It compiles two tables generated at build time:
# folvendrix_test_web_small() from tests/fixtures/web_small (plus a generated
# 1 MB file) and folvendrix_test_web_many() from 500 generated files.
include_guard(GLOBAL)
include(EmbedAssets)
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/../fixtures/web_small.cmake)
find_package(GTest REQUIRED)
if(NOT TARGET OpenSSL::Crypto)
  find_package(OpenSSL 3 REQUIRED)
endif()

folvendrix_prepare_web_small(folvendrix_web_small_dir folvendrix_web_small_stamp)
folvendrix_embed_assets(
  OUT_VAR folvendrix_web_small_cpp
  DIR "${folvendrix_web_small_dir}"
  NAME folvendrix_test_web_small
  DEPENDS "${folvendrix_web_small_stamp}")

set(folvendrix_web_many_dir "${CMAKE_CURRENT_BINARY_DIR}/fixtures/web_many")
set(folvendrix_web_many_stamp "${CMAKE_CURRENT_BINARY_DIR}/fixtures/web_many.stamp")
add_custom_command(
  OUTPUT "${folvendrix_web_many_stamp}"
  COMMAND folvendrix_asset_fixture_gen many "${folvendrix_web_many_dir}" 500
  COMMAND "${CMAKE_COMMAND}" -E touch "${folvendrix_web_many_stamp}"
  DEPENDS folvendrix_asset_fixture_gen
  COMMENT "Preparing the web_many fixture (500 files)"
  VERBATIM)
folvendrix_embed_assets(
  OUT_VAR folvendrix_web_many_cpp
  DIR "${folvendrix_web_many_dir}"
  NAME folvendrix_test_web_many
  DEPENDS "${folvendrix_web_many_stamp}")

add_executable(folvendrix_assets_tests
  ${CMAKE_CURRENT_LIST_DIR}/siphash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_protocol_test.cpp
  ${folvendrix_web_small_cpp}
  ${folvendrix_web_many_cpp})
target_include_directories(folvendrix_assets_tests PRIVATE ${folvendrix_web_small_cpp_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(folvendrix_assets_tests
  PRIVATE folvendrix_assets embed_assets_core OpenSSL::Crypto PkgConfig::BROTLI GTest::gtest_main)
target_compile_definitions(folvendrix_assets_tests PRIVATE
  FOLVENDRIX_WEB_SMALL_DIR="${folvendrix_web_small_dir}"
  FOLVENDRIX_WEB_MANY_DIR="${folvendrix_web_many_dir}"
  FOLVENDRIX_WEB_SMALL_CPP="${folvendrix_web_small_cpp}"
  FOLVENDRIX_EMBED_ASSETS_TOOL="$<TARGET_FILE:embed_assets>")
add_dependencies(folvendrix_assets_tests embed_assets)
gtest_discover_tests(folvendrix_assets_tests DISCOVERY_TIMEOUT 60)
