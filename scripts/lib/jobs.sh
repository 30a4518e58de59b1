# How much of the machine the build and test scripts take, sourced by them. Builds beside
# ours share the cores and the memory, so parallelism is bounded by both, and limits grow
# with the load.

# Free memory in MiB as the kernel estimates it (what can be had without swapping).
free_mib() {
  awk '/^MemAvailable:/ { print int($2 / 1024); found = 1 } END { if (!found) print 0 }' /proc/meminfo
}

# How many jobs of PER_JOB_MIB each fit: the free memory over that, at most the cores, at
# least one.
jobs_for_memory() {
  local per_job=$1 cores free jobs
  cores=$(nproc)
  free=$(free_mib)
  jobs=$((free / per_job))
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  [ "$jobs" -lt 1 ] && jobs=1
  echo "$jobs"
}

# How much longer than on an idle machine things may take: the one-minute load over the cores,
# rounded, at least 1 and at most 4 (as the browser cases' own factor).
load_scale() {
  awk -v cores="$(nproc)" '{ s = int($1 / cores + 0.5); if (s < 1) s = 1; if (s > 4) s = 4; print s }' /proc/loadavg
}

# FOLVENDRIX_TEST_SCALE when it is given (1 to 4), else load_scale: what the limits of the
# tests are multiplied by.
test_scale() {
  case ${FOLVENDRIX_TEST_SCALE:-} in
    [1-4]) echo "$FOLVENDRIX_TEST_SCALE" ;;
    *) load_scale ;;
  esac
}
