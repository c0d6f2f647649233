# Shared by the scripts: job count, generator, compiler cache and stage timing.
# Sourced, never run.

jobs=$(nproc 2>/dev/null || echo 2)

# wendaro_configure BUILD_DIR [CMAKE ARGS...]: configures BUILD_DIR, with Ninja
# when it is installed (only for a new folder: a folder keeps its generator)
# and ccache as the compiler launcher when it is installed.
wendaro_configure() {
  local dir=$1
  shift
  local args=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    args+=(-G Ninja)
  fi
  if command -v ccache >/dev/null 2>&1; then
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Lets ccache cache the compilations that use a precompiled header.
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  fi
  cmake -S . -B "$dir" "${args[@]}" "$@"
}

# Flags of the application, test and fuzzing builds: optimised like a
# release, with line tables only (enough for every backtrace and sanitizer
# report; full debug information nearly doubles the compile time).
wendaro_build_flags=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
)

# stage NAME COMMAND...: runs one stage of a script and prints its wall time,
# also when it fails.
stage() {
  local name=$1
  shift
  local start=$SECONDS status=0
  echo "== stage $name"
  "$@" || status=$?
  echo "== stage $name: $((SECONDS - start)) s$([ $status -eq 0 ] || echo ", failed with status $status")"
  return $status
}

# ctest_label BUILD_DIR LABEL: runs the tests of one label ("ui" also takes
# "ui+keyring"). A label without tests is an error: a stage that finds nothing
# to run means the build lost its tests.
ctest_label() {
  local dir=$1 label=$2 regex
  case $label in
    ui) regex='^ui(\+keyring)?$' ;;
    *) regex="^$label\$" ;;
  esac
  if ! ctest --test-dir "$dir" -N -L "$regex" | grep -Eq '^Total Tests: [1-9]'; then
    echo "no $label tests in $dir" >&2
    return 1
  fi
  ctest --test-dir "$dir" -L "$regex" -j"$jobs" --output-on-failure --timeout 600
}
