#!/usr/bin/env bash
# The console end to end: the dispatch-server simulator (scripts/park-sim.sh) with a park of N
# lifts and an event stream paced at R ticks a second, and the real Zarvo offscreen logged on to
# it. A tick is one lift's journal event with its state packets: about three items of the
# console's input queue, each of which its drain counts as an event handled. For every park size
# and rate it reports the time from the console's start to its first screenshot, then over a
# window of BENCH_SECONDS (20) the console's CPU share (of one core), its resident memory (now and
# at its peak), the events its drain handled a second and their lag after the server's stamp (the
# drain's own log lines, every 5 s), the events dropped at the input queue's bound, and the
# machine's load average. A lag that grows over the window means the stream is offered faster
# than it arrives or is handled. Run by hand, after
#   cmake --build build --target Zarvo peer_ParkSim peer_DispPeer
#
#   bench/console-e2e.sh [LIFTS...]        default: 300 10000 50000
#   BENCH_RATES="10000 50000" BENCH_SECONDS=20 VEXO_BUILD=build
#   BENCH_PERF=FILE records the console's window with perf into FILE.<lifts>.<rate>
#
# Each run has its own data folder and machine profile in a temporary folder, removed after it
# (kept with BENCH_KEEP=1).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VEXO_BUILD:-build}
rates=${BENCH_RATES:-10000 50000}
seconds=${BENCH_SECONDS:-20}
zarvo=$build/console/app/Zarvo
sim=$build/tests/peers/peer_ParkSim
for program in "$zarvo" "$sim" "$build/tests/peers/peer_DispPeer"; do
  if [ ! -x "$program" ]; then
    echo "$program is not built" >&2
    exit 1
  fi
done
hz=$(getconf CLK_TCK)
work=""
pid=""

cleanup() {
  if [ -n "$pid" ]; then
    kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
  if [ -n "$work" ]; then
    VEXO_BUILD=$build ./scripts/park-sim.sh stop "$work/sim" || true
    if [ -n "${BENCH_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
    work=""
  fi
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT TERM

# User and system time of the process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
memory_kb() { sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status"; }

# The drain's lines of the window: events a second (their mean), the worst p50, p99 and maximum
# lag, the last drop count.
summarise() {
  awk '
    /Events handled:/ {
      for (i = 1; i <= NF; ++i) {
        if ($i == "in") { n = $(i - 1); ms = $(i + 1) }
        if ($i == "p50") p50 = $(i + 1) + 0
        if ($i == "p99") p99 = $(i + 1) + 0
        if ($i == "max") mx = $(i + 1) + 0
        if ($i == "far") dropped = $(i + 1) + 0
      }
      events += n; time += ms; lines++
      if (p50 > w50) w50 = p50
      if (p99 > w99) w99 = p99
      if (mx > wmax) wmax = mx
    }
    END {
      if (lines == 0) { print "no drain figures"; exit }
      printf "handled %.0f/s (%d lines), lag p50 <= %d ms, p99 <= %d ms, max %d ms, dropped %d\n",
             events * 1000 / time, lines, w50, w99, wmax, dropped
    }'
}

printf '%-7s %-7s %-5s %-9s %-6s %-16s %s\n' lifts rate park start_s cpu rss_mb/peak_mb "drain (load average before / after)"
for lifts in "${@:-300 10000 50000}"; do
  for rate in $rates; do
    work=$(mktemp -d "${TMPDIR:-/tmp}/vexo-e2e-XXXXXX")
    # The group view's map holds about 10,000 lifts: a larger park has no group point.
    streets=5
    [ "$lifts" -gt 10000 ] && streets=4
    export VEXO_HOME=$work/home VEXO_MACHINE=$work/machine
    mkdir -p "$VEXO_HOME" "$VEXO_MACHINE"
    declare -A s=()
    while read -r name value; do s[$name]=$value; done < <(
      VEXO_BUILD=$build VEXO_SIM_LIFTS=$lifts VEXO_SIM_STREETS=$streets VEXO_SIM_RATE=$rate \
        ./scripts/park-sim.sh start "$work/sim")
    "$sim" connect --data "$VEXO_HOME" --port "${s[PORT]}" --data-port "${s[DATA]}" \
      --tool-port "${s[TOOLS]}" --user "${s[USER]}" >/dev/null
    # The data transfer carries at most 9,999,999 bytes of UTF-16: a larger park starts from the
    # console's own copy of it, as a console that has held it before.
    road=tcp
    if [ $(($(stat -c %s "$work/sim/park.xml") * 2)) -gt 9999999 ]; then
      cp "$work/sim/park.xml" "$VEXO_HOME/ParkSim_${s[USER]}.XML"
      road=copy
    fi
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$(date +%s%N)
    QT_QPA_PLATFORM=offscreen VEXO_SCREENSHOT=$work/shot.png VEXO_EVENT_STATS_MS=5000 \
      "$zarvo" -rParkSim "-u${s[USER]}" -w <"${s[PASSWORD_FILE]}" >"$work/zarvo.out" 2>&1 &
    pid=$!
    started=""
    for _ in $(seq 1200); do
      if grep -q "^Screenshot of the main window" "$work/zarvo.out"; then
        started=$(date +%s%N)
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$started" ]; then
      echo "$lifts lifts at $rate/s: no screenshot within 120 s; see below" >&2
      tail -n 20 "$work/zarvo.out" >&2
      cleanup
      continue
    fi
    startup=$(awk -v a="$start" -v b="$started" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
    # The park's first table and a full queue settle before the window.
    sleep 5
    logs_before=$(grep -rh "Events handled:" "$VEXO_HOME" 2>/dev/null | wc -l || true)
    t0=$(date +%s%N)
    c0=$(cpu_ticks "$pid")
    if [ -n "${BENCH_PERF:-}" ]; then
      perf record -q -F 499 --call-graph dwarf,16384 -p "$pid" -o "$BENCH_PERF.$lifts.$rate" -- sleep "$seconds" >/dev/null 2>&1
    else
      sleep "$seconds"
    fi
    c1=$(cpu_ticks "$pid")
    t1=$(date +%s%N)
    cpu=$(awk -v c="$((c1 - c0))" -v hz="$hz" -v t="$((t1 - t0))" 'BEGIN { printf "%.0f%%", c / hz * 100 / (t / 1e9) }')
    rss=$(($(memory_kb "$pid" VmRSS) / 1024))
    peak=$(($(memory_kb "$pid" VmHWM) / 1024))
    drain=$({ grep -rh "Events handled:" "$VEXO_HOME" 2>/dev/null || true; } | tail -n +"$((logs_before + 1))" | summarise)
    printf '%-7s %-7s %-5s %-9s %-6s %-16s %s (%s / %s)\n' "$lifts" "$rate" "$road" "$startup" "$cpu" "$rss/$peak" "$drain" \
      "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
    cleanup
  done
done
