#!/usr/bin/env bash
# Builds and runs every test. Called by ./korvane.sh test (and CI, through .ci/run).
#
#   debug         build/ (Debug) and ctest there: every test, and the built
#                 plug-ins loaded by the framework's VST3 and LV2 hosts
#   release       build-release/ (Release, the tree ./korvane.sh build and demo
#                 use) and ctest there, then the hosting tests of build/ against
#                 the Release plug-ins
#   tests/stages/*.sh: the Windows module first when it is a stage (later
#                 stages may ship what it checked), then the others in name order,
#                 fuzzing, sanitizers, and whatever else adds a script there
#
# Each stage's result and time is printed as it ends and again in a table at
# the end. A failed stage does not stop the others (a failed build skips the
# tests of its tree); the run fails if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/build-trees.sh"
export KORVANE_ROOT KORVANE_DEBUG_TREE KORVANE_RELEASE_TREE KORVANE_JOBS

names=() results=() times=() cpus=()
failed=0 passed=0 not_run=0
run_start=$SECONDS

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# CPU seconds (user + system) used so far by every finished child process:
# unlike the wall time, this hardly depends on what else the machine runs.
cpu_file=$(mktemp)
stage_logs=$(mktemp -d)
failed_logs=()
trap 'rm -rf "$cpu_file" "$stage_logs"' EXIT
cpu_used() {   # sets cpu_now; $(cpu_used) would measure a subshell that has no children
    times >"$cpu_file"
    cpu_now=$(tail -n 1 "$cpu_file" | awk '{ n = split($0, f, /[ms ]+/); t = 0; for (i = 1; i < n; i += 2) t += f[i] * 60 + f[i + 1]; printf "%d", t }')
}

# stage NAME COMMAND...: runs one stage and records its result and time.
stage() {
    local name=$1; shift
    local start=$SECONDS cpu_start result
    cpu_used; cpu_start=$cpu_now
    echo
    echo "==> $name ($(date +%H:%M:%S))"
    # Each stage's output is kept as well, so the end of a failed one can be
    # shown again under the summary, where a long log is read first.
    local log="$stage_logs/$name.log"
    "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ]; then
        result=passed; passed=$((passed + 1))
    elif [ "$status" -eq 77 ]; then
        # The stage cannot run on this machine and has said why; that is
        # reported, not failed (the Windows build on Debian 13).
        result="not run here"; not_run=$((not_run + 1))
    else
        result=FAILED; failed=$((failed + 1)); failed_logs+=("$log")
    fi
    cpu_used
    local took=$((SECONDS - start)) cpu=$((cpu_now - cpu_start))
    echo "<== $name: $result in $(clock $took) (CPU $(clock $cpu))"
    names+=("$name"); results+=("$result"); times+=("$took"); cpus+=("$cpu")
    [ "$result" != FAILED ]
}

skip() {   # NAME REASON
    echo; echo "==> $1: skipped ($2)"
    names+=("$1"); results+=("skipped: $2"); times+=(0); cpus+=(0)
    failed=$((failed + 1))
}

debug_build()    { korvane_configure_debug && korvane_build "$KORVANE_DEBUG_TREE"; }
debug_tests()    { ctest --test-dir "$KORVANE_DEBUG_TREE" -j"$KORVANE_JOBS" --output-on-failure; }
release_build()  { korvane_configure_release && korvane_build "$KORVANE_RELEASE_TREE"; }
release_tests()  {
    local status=0
    ctest --test-dir "$KORVANE_RELEASE_TREE" -j"$KORVANE_JOBS" --output-on-failure || status=1
    echo "--- the hosting tests (build/) against the Release plug-ins"
    KORVANE_TEST_ARTEFACTS="$KORVANE_RELEASE_TREE/Korvane_artefacts/Release" \
        ctest --test-dir "$KORVANE_DEBUG_TREE" -j"$KORVANE_JOBS" --output-on-failure -L host || status=1
    return $status
}

if stage debug-build debug_build; then
    stage debug-tests debug_tests
else
    skip debug-tests "build failed"
fi

if stage release-build release_build; then
    if [ -x "$(find "$KORVANE_DEBUG_TREE/tests/host" -name korvane_host_test -type f 2>/dev/null | head -n 1)" ]; then
        stage release-tests release_tests
    else
        stage release-tests ctest --test-dir "$KORVANE_RELEASE_TREE" -j"$KORVANE_JOBS" --output-on-failure
        skip release-hosted "no host test program in build/"
    fi
else
    skip release-tests "build failed"
fi

# The Windows stage first: later stages (the release files) take the bundle it
# checked. Then every other stage in name order.
for script in "$ROOT/tests/stages/windows.sh" "$ROOT"/tests/stages/*.sh; do
    [ -e "$script" ] || continue
    name=$(basename "$script" .sh)
    [[ " ${names[*]} " == *" $name "* ]] && continue
    stage "$name" bash "$script"
done

total=$((SECONDS - run_start))
echo
echo "Stage                 Result            Time     CPU"
echo "--------------------  ----------------  ------  ------"
for i in "${!names[@]}"; do
    printf '%-20s  %-16s  %6s  %6s\n' "${names[$i]}" "${results[$i]}" "$(clock "${times[$i]}")" "$(clock "${cpus[$i]}")"
done
echo "--------------------  ----------------  ------  ------"
cpu_used
printf '%-20s  %-16s  %6s  %6s\n' "total" "" "$(clock $total)" "$(clock "$cpu_now")"
for log in "${failed_logs[@]}"; do
    echo
    echo "--- the end of the failed stage $(basename "$log" .log):"
    tail -n 60 "$log" | cut -c1-300
done
echo
echo "stages: $passed passed, $failed failed$( [ "$not_run" -eq 0 ] || echo ", $not_run not run on this machine (each says why above)")"
[ "$failed" -eq 0 ]
