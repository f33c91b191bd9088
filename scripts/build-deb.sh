#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/) into <build>/package/ (or
# OUT_DIR) and checks it: the files it
# holds, the dependencies it declares, and that the agent started from the package unpacked
# into a temporary root shows its window under a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${BUILD_DIR:-build}")
OUT_DIR=${OUT_DIR:-$BUILD_DIR/package}
WORK=$(mktemp -d /tmp/kvdeb.XXXXXX)
. scripts/services.sh
end_on_exit "$WORK"
fail() { echo "build-deb: $*" >&2; exit 1; }

rm -rf "$OUT_DIR"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$OUT_DIR" >"$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
rm -rf "$OUT_DIR/_CPack_Packages"
deb=$(ls "$OUT_DIR"/kestrava-vurada_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was written"
echo "package: $deb ($(du -h "$deb" | cut -f1))"

dpkg-deb -I "$deb" >"$WORK/info"
cat "$WORK/info"
# The package's version is the one the programs show (About, the status bar).
version=$(sed -n 's/^ Version: //p' "$WORK/info")
shown=$(sed -n 's/.*AppVersion = QStringLiteral("V\([^"]*\)").*/\1/p' "$(dirname "$0")/../core/tovraconst.h")
[ -n "$shown" ] && [ "$version" = "$shown" ] || fail "package version $version, the programs show $shown"
grep -q "<release version=\"$shown\"" "$(dirname "$0")/../data/desktop/kestrava-vurada.metainfo.xml" \
  || fail "the metainfo's release is not $shown"
depends=$(sed -n 's/^ Depends: //p' "$WORK/info")
for lib in libqt6widgets6 libqt6webenginewidgets6 libqt6multimedia6 libsqlcipher libjpeg62-turbo libgif7 \
           libpulse0 libxcb1 gstreamer1.0-plugins-good; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb --contents "$deb" >"$WORK/contents"
for f in ./usr/bin/Tovra4 ./usr/bin/TovraSaver.SCR ./usr/bin/Movendel \
         ./usr/lib/kestrava-vurada/Tovra4 ./usr/lib/kestrava-vurada/TovraSaver.SCR ./usr/lib/kestrava-vurada/Movendel \
         ./usr/lib/kestrava-vurada/libkvflash.so ./usr/lib/kestrava-vurada/libkvsound.so \
         ./usr/share/kestrava-vurada/Data/configuration.dat ./usr/share/kestrava-vurada/Language/English.ini \
         ./usr/share/kestrava-vurada/ruffle/ruffle.js ./usr/share/applications/kestrava-vurada.desktop \
         ./usr/share/applications/kestrava-vurada-movendel.desktop ./usr/share/metainfo/kestrava-vurada.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/kestrava-vurada.png; do
  grep -q " $f\( ->\|\$\)" "$WORK/contents" || fail "the package lacks $f"
done
if grep -q '/Data/configuration.dat' <(grep -v 'share/kestrava-vurada/Data' "$WORK/contents"); then
  fail "the package holds a configuration outside the template"
fi
echo "contents: $(wc -l <"$WORK/contents") entries, all expected files present"

# The agent from the unpacked package, for a new user, on a display of its own with openbox.
root="$WORK/root"
dpkg-deb -x "$deb" "$root"
home="$WORK/home"
mkdir -p "$home" "$WORK/run" && chmod 700 "$WORK/run"
xvfb_up=1
start_xvfb "$WORK" 1024x768x24 || xvfb_up=0
PIDS+=("$XVFB_PID")
[ "$xvfb_up" = 1 ] || fail "Xvfb did not start"
start_openbox "$WORK" || fail "openbox did not start"
env -u XDG_CURRENT_DESKTOP -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$WORK/run" KESTRAVA_MESSENGER_SCOPE="deb-$$" \
  "$root/usr/bin/Tovra4" >"$WORK/agent.log" 2>&1 &
agent=$!
PIDS+=($agent)
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --pid "$agent" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$agent" 2>/dev/null || { cat "$WORK/agent.log" >&2; fail "the agent ended"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$WORK/agent.log" >&2; fail "the agent showed no window"; }
echo "agent window: $(xdotool getwindowname "$window")"
[ -f "$home/.local/share/kestrava-vurada/Data/configuration.dat" ] || fail "the user got no configuration"
echo "build-deb: package built and checked"
