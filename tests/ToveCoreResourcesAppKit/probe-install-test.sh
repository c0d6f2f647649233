#!/bin/sh
# Runs the probe from the build tree, then installs the project into a
# temporary prefix, moves the installation elsewhere and runs the installed
# probe with the source and build trees out of reach (hidden by bubblewrap
# where the system allows it; the probe's list of mapped files shows that
# nothing was loaded from them either way).
# usage: probe-install-test.sh CMAKE SOURCE_DIR BUILD_DIR PROBE
set -eu
cmake=$1 source=$2 build=$3 probe=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
run_probe() {
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 "$@" || fail "probe exited with $?: $*"
}
value() { printf '%s\n' "$1" | sed -n "s/^$2=//p"; }
check_texts() {
  for line in "Buttons.cancel=Cancel" "Service.online=Online" \
      "RemoveAlert.title=Remove the GitHub account “work”?" "RunStatus.multipleRunning=3 scripts running" \
      "version=1 @(#)PROGRAM:ToveCoreResourcesAppKit  PROJECT:ToveCoreResources-1"; do
    printf '%s\n' "$1" | grep -qxF "$line" || fail "no line \"$line\" in:
$1"
  done
}

out=$(run_probe "$probe")
check_texts "$out"
case $(value "$out" bundle) in "$build"/*/ToveCoreResourcesAppKit.resources) ;; *) fail "bundle in the build tree: $out" ;; esac

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null
"$cmake" --install "$build" --prefix "$tmp/prefix" --component tove-resources-probe >/dev/null
mv "$tmp/prefix" "$tmp/moved"
installed=$tmp/moved/bin/tove-resources-probe
lib=$tmp/moved/lib/wendaro

dynamic=$(readelf --dynamic --wide "$installed")
printf '%s\n' "$dynamic" | grep -qF 'Shared library: [libToveCoreResourcesAppKit.so.1]' || fail "no DT_NEEDED: $dynamic"
printf '%s\n' "$dynamic" | grep -qF 'Library runpath: [$ORIGIN/../lib/wendaro]' || fail "no \$ORIGIN RUNPATH: $dynamic"
printf '%s\n' "$dynamic" | grep -qE 'BIND_NOW|Flags: .*NOW' && fail "binding is not lazy: $dynamic"
readelf --dynamic --wide "$lib/libToveCoreResourcesAppKit.so.1.0.0" | grep -qF 'Library runpath: [$ORIGIN]' ||
  fail "the installed library has no \$ORIGIN RUNPATH"
[ -f "$lib/ToveCoreResourcesAppKit.resources/en.lproj/Localizable.strings" ] || fail "bundle folder not installed"

if bwrap --dev-bind / / --tmpfs "$source" --tmpfs "$build" true 2>/dev/null; then
  out=$(run_probe bwrap --dev-bind / / --tmpfs "$source" --tmpfs "$build" "$installed")
else
  echo "note: no bubblewrap sandbox here; the mapped files alone show where the probe loaded from"
  out=$(run_probe "$installed")
fi
check_texts "$out"
[ "$(value "$out" library)" = "$lib/libToveCoreResourcesAppKit.so.1.0.0" ] || fail "framework not from the installation: $out"
[ "$(value "$out" bundle)" = "$lib/ToveCoreResourcesAppKit.resources" ] || fail "bundle not from the installation: $out"
if value "$out" mapped | grep -qE "^($source|$build)/"; then fail "loaded from the trees: $out"; fi
echo "ok"
