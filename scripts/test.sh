#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as a normal build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded platform and link tests
# once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source scripts/ccache-env.sh

jobs=$(nproc)
# run_suite DIR "TARGETS" CMAKE-ARGS...: an empty TARGETS builds and tests everything.
run_suite() {
  local dir=$1 targets=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  if [ -z "$targets" ]; then
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
  else
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$jobs" --target $targets
    # Test programs of other folders are not built here; CTest lists them as NOT_BUILT. The
    # program-tree installs that the form programs' tests set up have nothing to install either, nor
    # is the report client's whole-program test, registered under its own name.
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 -E '_NOT_BUILT$|^(kolum|formex|tools|melvik)_install|^tavrin_program_tests$')
  fi
}

echo "== normal build"
run_suite build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan "" -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON -DVEXO_BENCH=OFF
echo "== ThreadSanitizer (platform, links, the console shell and the maintenance workers)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run_suite build-tsan "platform_tests link_errors_tests link_log_tests link_crypto_tests link_prot_tests link_lu_tests link_window_tests link_disp_tests link_v7_tests link_netdoc_tests link_http_tests nvram_tests shell_tests config_tests platform_ipc_tests link_dsp_tests link_dsp_dbus_tests link_comm_dbus_tests link_data_tests model_tests voice_tests renovo_lib_tests reports_data_server_tests tooldlg_tests reports_data_tests reports_relay_tests tavrin_db_tests renovo_service_tests language_tests toolcommon_tests battery_tests flasmo_tests flasmo_widgets_tests novira_tests tavrin_tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_TSAN=ON -DVEXO_BENCH=OFF
