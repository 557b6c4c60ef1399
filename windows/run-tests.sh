#!/usr/bin/env bash
# Runs the native Windows test program under Wine, in a Wine prefix and a
# scratch folder of its own under the build folder:
#   run-tests.sh BUILD_DIR
# Debian's wine64 keeps its binary off the PATH; dpkg tells where it is.
set -euo pipefail
build=$(cd "$1" && pwd)
wine=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)
wineserver=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wineserver64$' || true)
if [[ -z "$wine" || ! -x "$wine" ]]; then
  echo "wine64 is not installed (make windows-toolchain installs it)" >&2
  exit 1
fi
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
scratch="$build/scratch"
rm -rf "$scratch" && mkdir -p "$scratch"
# The scratch folder as Windows names it: Wine maps / to the Z: drive.
winpath() { echo "Z:${1//\//\\}"; }
export QUADRILL_WINDOWS_SCRATCH="$(winpath "$scratch")"
# Bounded: a Wine that hangs on its first start fails the run instead.
run() { timeout 300 "$wine" "$@"; }
status=0
run "$build/tests/quadrill_windows_tests.exe" || status=$?
# Both modules and the tool's solver loaded against the stand-in
# interpreter DLL.
lib="$build/../lib"
run "$build/tests/quadrill_windows_load.exe" "$(winpath "$build/standin")" \
  "Quadrill=$(winpath "$lib/Quadrill.cp312-win_amd64.pyd")" \
  "Add_strategy_Quadrill=$(winpath "$lib/Add_strategy_Quadrill.cp312-win_amd64.pyd")" \
  "_exact=$(winpath "$lib/roulette_lab/_exact.cp312-win_amd64.pyd")" || status=$?
# The prefix's server ends a few seconds after its last program: wait for
# it, so nothing of the run outlives it.
timeout 60 "$wineserver" -w || true
exit $status
