#!/usr/bin/env bash
# The target programs' build once per run (tools/sdcc_build.cmake), with a
# recipe whose steps stand in for sdcc: they copy an input and count their
# runs. Without a cache the steps run in the output folder; with one, a
# second build (another build folder of the same sources) copies the first
# one's files, newer than the sources, without running a step; a change of
# an input's contents, or of an input made in the build folder, builds
# again; a step that fails fails the build and keeps nothing in the cache.
#   sdcc_build_test.sh <cmake>
set -u
cmake=$1
. "$(dirname "$0")/common.sh"

mkdir -p "$work/src" "$work/cache" "$work/b1/gen" "$work/b2/gen"
echo "first" > "$work/src/prog.c"
# recipe <build root>: one in each build folder, as a configure writes it;
# its second input is made in that build folder
recipe() {
  local root=$1
  echo "made in the build" > "$root/gen/list.txt"
  cat > "$root/recipe.cmake" <<EOF
input("$work/src/prog.c")
input("$root/gen/list.txt")
step("$cmake" "-E" "copy" "$work/src/prog.c" "prog.ihx")
step("/bin/sh" "-c" "echo run >> '$work/runs'")
EOF
}
# build <build root> <output folder> [cache]
build() {
  "$cmake" -DRECIPE="$1/recipe.cmake" -DOUT_DIR="$2" -DCACHE_DIR="${3:-}" -DBUILD_ROOT="$1" \
    -P "$top/tools/sdcc_build.cmake" >"$work/log" 2>&1
}
runs() { [ -f "$work/runs" ] && wc -l < "$work/runs" || echo 0; }
recipe "$work/b1"
recipe "$work/b2"

case="no cache"
build "$work/b1" "$work/b1/plain" || fail "status $?: $(cat "$work/log")"
[ "$(cat "$work/b1/plain/prog.ihx" 2>/dev/null)" = first ] || fail "no program in the output folder"
[ "$(runs)" = 1 ] || fail "$(runs) runs"

case="the first build of a run"
build "$work/b1" "$work/b1/out" "$work/cache" || fail "status $?: $(cat "$work/log")"
[ "$(cat "$work/b1/out/prog.ihx" 2>/dev/null)" = first ] || fail "no program in the output folder"
[ "$(runs)" = 2 ] || fail "$(runs) runs"
[ "$(find "$work/cache" -mindepth 1 -maxdepth 1 | wc -l)" = 1 ] || fail "the cache holds $(ls "$work/cache")"

case="a later build of the same sources"
build "$work/b2" "$work/b2/out" "$work/cache" || fail "status $?: $(cat "$work/log")"
[ "$(cat "$work/b2/out/prog.ihx" 2>/dev/null)" = first ] || fail "no program in the output folder"
[ "$(runs)" = 2 ] || fail "a step ran again: $(runs) runs"
[ "$work/b2/out/prog.ihx" -ot "$work/src/prog.c" ] && fail "the copy is older than its source"

case="a source changed"
echo "second" > "$work/src/prog.c"
build "$work/b2" "$work/b2/out" "$work/cache" || fail "status $?: $(cat "$work/log")"
[ "$(cat "$work/b2/out/prog.ihx" 2>/dev/null)" = second ] || fail "the old program was copied"
[ "$(runs)" = 3 ] || fail "$(runs) runs"

case="an input made in the build folder changed"
echo "other" > "$work/b2/gen/list.txt"
build "$work/b2" "$work/b2/out" "$work/cache" || fail "status $?: $(cat "$work/log")"
[ "$(runs)" = 4 ] || fail "$(runs) runs"

case="a step that fails"
echo 'step("/bin/false")' >> "$work/b1/recipe.cmake"
before=$(ls "$work/cache" | sort)
build "$work/b1" "$work/b1/out2" "$work/cache" && fail "the build succeeded"
[ "$(ls "$work/cache" | sort)" = "$before" ] || fail "the cache kept $(ls "$work/cache")"

finish
echo "sdcc_build: passed"
