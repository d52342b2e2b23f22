#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a temporary
# root (nothing is installed into the system) and checks the layout, then
# starts the unpacked program under a virtual X server with a temporary HOME
# and a generated recording on its command line, logs in like a user and
# takes screenshots. Pictures and logs go to <build>/Testing/package/.
# Usage: scripts/package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
if [ "${1:-}" = "--inside-x" ]; then
  shift
  inside=1
fi
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
out=$build/Testing/package
skip() { echo "SKIP: $*"; exit 77; }
step() { echo "[${SECONDS}s] $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${inside:-}" ]; then
  for tool in cpack dpkg-deb readelf Xvfb xauth xdotool import convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
  done
  [ -x "$build/bin/fixturegen" ] || skip "fixturegen is not built"
  rm -rf "$out" && mkdir -p "$out"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT

  # 1. The package, built the way a release is.
  step "building the package"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack failed"; }
  debs=("$work"/pkg/tramvue_*_amd64.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single tramvue_<version>_amd64.deb in $work/pkg"
  deb=${debs[0]}
  echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for need in fonts-wqy-zenhei libqt6widgets6 libavcodec libsdl2 libsodium libxlsxwriter libc6; do
    grep -q "$need" <<<"$depends" || fail "the package does not depend on $need"
  done

  # 2. The layout.
  step "checking the layout"
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  lib=$root/usr/lib/tramvue data=$root/usr/share/tramvue
  for file in "$lib/Tramvue" "$lib/libzentrik.so" "$lib/liblumora.so" \
              "$data/language/chinese" "$data/language/english" "$data/Player.ini" "$data/LOG.INI" \
              "$data/UIStyle.ini" "$data/Theme/Default/login_bg.png" "$data/Theme/Default/color_config.ini" \
              "$root/usr/share/applications/tramvue.desktop" "$root/usr/share/mime/packages/tramvue.xml" \
              "$root/usr/share/icons/hicolor/256x256/apps/tramvue.png"; do
    [ -f "$file" ] || fail "missing ${file#"$root"}"
  done
  plugins=$(cd "$lib" && ls fendra_*.so | tr '\n' ' ')
  [ "$plugins" = "fendra_amber.so fendra_basalt.so fendra_cobalt.so fendra_dune.so fendra_ember.so fendra_flint.so " ] ||
    fail "plug-ins beside the program: $plugins"
  [ "$(readlink "$root/usr/bin/tramvue")" = "../lib/tramvue/Tramvue" ] || fail "usr/bin/tramvue is not the launcher link"
  # The program looks beside itself for its libraries (a sanitizer tree built
  # with clang also names the folder of clang's sanitizer runtime).
  runpath=$(readelf -d "$lib/Tramvue" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
  case ":$runpath:" in
    *':$ORIGIN:'*) ;;
    *) fail "the program does not look beside itself for its libraries (RUNPATH: $runpath)" ;;
  esac
  strays=$(cd "$root" && find . -type f \( -name '*test*' -o -name 'fixturegen' -o -name '*-probe' -o -name 'gallery' \
           -o -name 'tramvue_*gen' \) | tr '\n' ' ')
  [ -z "$strays" ] || fail "tools or tests installed: $strays"
  for ext in 264 avi grec h264 mdv; do
    grep -q "pattern=\"\*\.$ext\"" "$root/usr/share/mime/packages/tramvue.xml" || fail "MIME package lacks .$ext"
    grep -q "^MimeType=.*application/x-tramvue-$ext;" "$root/usr/share/applications/tramvue.desktop" ||
      fail "desktop entry lacks .$ext"
  done
  grep -q '^Exec=tramvue %f$' "$root/usr/share/applications/tramvue.desktop" || fail "desktop entry Exec"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/tramvue.desktop"
  fi
  [ "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/256x256/apps/tramvue.png")" = 256x256 ] ||
    fail "the icon is not 256x256"

  # 3. The unpacked program, started like a user would.
  step "starting the unpacked program"
  "$build/bin/fixturegen" cobalt --out "$work/card" --days 1 --channels 1 --seconds 12 > /dev/null
  recording=$(find "$work/card" -type f -name '*.h264' | sort | head -n 1)
  [ -n "$recording" ] || fail "fixturegen wrote no recording"
  password=$(sed -n '/^\[USER\]/,/^\[/{s/^ADMIN_PASSWORD=//p}' "$source/data/Player.ini" | tr -d '\r')
  WORK=$work ROOT=$root RECORDING=$recording PASSWORD=$password OUT=$out \
    timeout 90 "$source/scripts/xvfb.sh" -s "-screen 0 1280x800x24" "$0" --inside-x "$build" "$source"
  exit $?
fi

# Inside the virtual X server.
unset QT_QPA_PLATFORM LD_LIBRARY_PATH
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_STATE_HOME=$WORK/home/.local/state \
       XDG_CACHE_HOME=$WORK/home/.cache XDG_DATA_HOME=$WORK/home/.local/share XDG_RUNTIME_DIR=$WORK/run \
       SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/sound.raw
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$HOME"
"$ROOT/usr/bin/tramvue" "$RECORDING" > "$OUT/program.log" 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || return 0; wait "$pid" 2>/dev/null || true; }
trap stop EXIT

visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true; }
wait_for_window() {     # the first visible window of the program other than $1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { cat "$OUT/program.log"; fail "the program ended early"; }
    for w in $(visible_windows); do
      [ "$w" != "${1:-}" ] && { echo "$w"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
login=$(wait_for_window) || fail "no login window within 20 s"
step "login window shown"
sleep 1
import -window root "$OUT/login.png"
xdotool windowfocus --sync "$login" || true
xdotool type --delay 30 admin
xdotool key Tab
xdotool type --delay 30 "$PASSWORD"
xdotool key Return
main=$(wait_for_window "$login") || { import -window root "$OUT/failed.png"; fail "no main window after the login"; }
step "main window shown"
sleep 3
import -window root "$OUT/main.png"
echo "main window: $(xdotool getwindowname "$main" 2>/dev/null) $(xdotool getwindowgeometry "$main" | tr '\n' ' ')"

# The pictures hold something, the login dialog drew its skin.
for shot in login main; do
  spread=$(convert "$OUT/$shot.png" -colorspace Gray -format '%[fx:standard_deviation*1000]' info:)
  echo "$shot.png: grey spread $spread"
  awk -v s="$spread" 'BEGIN { exit !(s > 20) }' || fail "$shot.png is blank"
done
# The program found its data beside the installed tree, not in the build.
# (the program writes its own keys into the copy, so the seed's sections are compared)
seeded=$XDG_CONFIG_HOME/tramvue/Player.ini
[ -f "$seeded" ] || fail "no Player.ini in the config folder"
while read -r section; do
  grep -qxF "$section" "$seeded" || fail "Player.ini was not seeded from the installed data ($section missing)"
done < <(grep '^\[' "$ROOT/usr/share/tramvue/Player.ini" | tr -d '\r')
maps=$(cat "/proc/$pid/maps")
grep -q "$ROOT/usr/lib/tramvue/libzentrik.so" <<<"$maps" || fail "the engine was not loaded from the unpacked tree"
grep -q "$ROOT/usr/lib/tramvue/liblumora.so" <<<"$maps" || fail "the output library was not loaded from the unpacked tree"
if grep -q "$build/bin/" <<<"$maps"; then fail "the program loaded files from the build tree"; fi
loaded=$(grep -o "$ROOT/usr/lib/tramvue/fendra_[a-z]*\.so" <<<"$maps" | sort -u | wc -l)
echo "plug-ins loaded from the unpacked tree: $loaded"
[ "$loaded" -ge 1 ] || fail "no recording-format plug-in was loaded from beside the engine"
ls "$XDG_STATE_HOME/tramvue/Log" > "$OUT/log-files.txt" 2>/dev/null || true
echo "package test passed; screenshots in $OUT"
