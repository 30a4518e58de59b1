#!/usr/bin/env bash
# The unit tests of the rooms that read outside input, and of the frame, configuration and
# HTTPS rooms below them, built with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (cmake/Sanitizers.cmake). The first report of either fails its test. Extra
# arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
build=${ASAN_BUILD_DIR:-build-asan}
# Two tests of these rooms link the whole shell, web build and all; the rest cover their code.
targets=(
  base_test url_test data_protection_test local_pipe_test
  connector_pairing_test connector_transport_test connector_router_test connector_port_test
  connector_save_test connector_save_e2e_test connector_retrieval_test
  native_protocol_test native_connection_test native_host_end_to_end_test browser_host_test
  vault_core_test vault_commands_test vault_references_test vault_import_test vault_watch_test
  vault_upload_test vault_operations_test vault_collections_test
  retrieval_engine_test retrieval_commands_test
  retrieval_free_rules_test retrieval_free_client_test retrieval_free_lookup_test retrieval_free_run_task_test
  translator_silo_test translator_shipped_test translator_update_test
  updates_core_test updates_client_test updates_commands_test
  downloads_test nav_guard_test dropped_files_test https_test frame_core_test config_test
)
cmake -S . -B "$build" -G Ninja -DFOLVENDRIX_SANITIZE=ON -DFOLVENDRIX_BUILD_BENCH=OFF "$@" >/dev/null
# Instrumented compiles and test programs take more memory than plain ones: jobs by the free
# memory as well as the cores, unless CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL say.
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(jobs_for_memory 1536)}" --target "${targets[@]}"
memory=abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Only what was built: every other test program shows up as NOT_BUILT, and the layout checks
# have nothing to do with the sanitizers.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:$memory} ctest --test-dir "$build" --output-on-failure --timeout "$((300 * $(test_scale)))" \
  -j "${CTEST_PARALLEL_LEVEL:-$(jobs_for_memory 1024)}" -L unit -E "_NOT_BUILT\$|^cpp\.format\$|^rooms\."
