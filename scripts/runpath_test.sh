#!/usr/bin/env bash
# Where the programs and libraries look for libraries: every RUNPATH (or
# RPATH) entry of every program and library in a build tree, and in the tree
# `cmake --install` lays out from it, is a full path or starts at $ORIGIN. An
# empty entry, or a relative one, is read by the loader from the current
# folder: started from a card's folder, a library put there would run. The
# installed tree looks into the build tree nowhere.
# Usage: scripts/runpath_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: runpath_test.sh BUILD_DIR}" && pwd)
command -v readelf >/dev/null || { echo "SKIP: readelf is not installed" >&2; exit 77; }

bad=0
checked=0
# check_tree FOLDER [FORBIDDEN_PREFIX]
check_tree() {
  local tree=$1 forbidden=${2:-} file dynamic runpath entry
  while IFS= read -r -d '' file; do
    # readelf refuses what is not an ELF file (scripts, data).
    dynamic=$(readelf -d "$file" 2>/dev/null) || continue
    checked=$((checked + 1))
    [[ $dynamic =~ \((RUNPATH|RPATH)\)[^[]*\[([^]]*)\] ]] || continue
    runpath=${BASH_REMATCH[2]}
    # A trailing ':' is an empty entry too: read with one more separator.
    IFS=: read -r -a entries <<<"$runpath:"
    for entry in "${entries[@]}"; do
      case "$entry" in
        '') why="an empty entry (the current folder)" ;;
        '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) continue ;;
        /*) if [ -n "$forbidden" ] && [[ $entry == "$forbidden"* ]]; then why="a folder of the build tree ($entry)"; else continue; fi ;;
        *) why="a relative entry ($entry)" ;;
      esac
      echo "${file#"$tree"/}: RUNPATH $runpath holds $why" >&2
      bad=$((bad + 1))
    done
  done < <(find "$tree" -name CMakeFiles -prune -o -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
}

check_tree "$build"
built=$checked
[ -x "$build/bin/Tramvue" ] || { echo "the build tree has no bin/Tramvue" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 || { tail -n 20 "$work/install.log" >&2; exit 1; }
[ -x "$work/usr/lib/tramvue/Tramvue" ] || { echo "the installed tree has no lib/tramvue/Tramvue" >&2; exit 1; }
checked=0
check_tree "$work/usr" "$build"
installed=$checked

echo "programs and libraries read: $built in the build tree, $installed installed; entries at fault: $bad"
[ "$bad" -eq 0 ]
