#!/usr/bin/env bash
# scripts/start's console start, as scripts/run makes it once it has built:
# the README's first commands (`L demo`, `BP add_point`, `G ,/W`, `? origin`)
# work at once in the folder it starts in, under the start options of the
# project template it puts there, and files a user keeps there stay as they
# are. The build folder under test is reached through a folder of links, so
# that its build/project is a scratch folder of the test's own.
#   start_test.sh <build folder>
set -eu
build=$1
. "$(dirname "$0")/common.sh"

mkdir "$work/build" "$work/caller"
for d in data halv80 test_programs; do ln -s "$build/$d" "$work/build/$d"; done
printf 'L demo\nBP add_point\nG ,/W\n? origin\nEXIT\n' > "$work/caller/session.txt"
# what the session shows from its first command on
expected='>L demo
>BP add_point
>G ,/W
=> DEMO.C:17:int add_point(struct point *p, int dx, int dy)

Real Time Count = 0,000s000m026u
ｿﾌﾄｳｪｱ ﾌﾞﾚｰｸ No.= 1
>? origin
(struct point ) @9100 {x=0,y=0}
>EXIT'

# Runs the console start from the folder `caller` with the session given as
# a file of that folder; the transcript from the first command on goes to
# $work/out.
start() {
  (cd "$work/caller" && BUILD_DIR="$work/build" HALV80_REGISTRY_DIR="$work/registry" \
    "$top/scripts/start" console session.txt </dev/null) > "$work/raw" 2> "$work/err" || fail "status $?: $(cat "$work/err")"
  sed -n '/^>L demo/,$p' "$work/raw" > "$work/out"
  [ "$(cat "$work/out")" = "$expected" ] || fail "the session went otherwise:
$(cat "$work/raw")"
}

case="a fresh build/project"
start
project="$work/build/project"
# a project as rz7set's New makes one, and the demo
for f in qqn80.qpj qqn80.cfg MON80.QQN; do
  cmp -s "$project/$f" "$build/data/$f" || fail "$f in build/project is not the build's"
done
for f in demo.abs demo.c; do
  cmp -s "$project/$f" "$build/test_programs/load_abs/$f" || fail "$f in build/project is not the demo's"
done

case="a user's own files in build/project"
rm -rf "$project" && mkdir "$project"
# the user's project (the template with other start options; the session
# needs -XM) and the user's edit of the source, a comment at its end
sed 's/^-XM -TAB8\r$/-XM -TAB4\r/' "$build/data/qqn80.qpj" > "$project/qqn80.qpj"
grep -q 'TAB4' "$project/qqn80.qpj" || fail "the test's project has no start options of its own"
{ cat "$build/test_programs/load_abs/demo.c"; echo '/* mine */'; } > "$project/demo.c"
cp "$project/qqn80.qpj" "$work/qqn80.qpj.mine"
cp "$project/demo.c" "$work/demo.c.mine"
start
cmp -s "$project/qqn80.qpj" "$work/qqn80.qpj.mine" || fail "the user's qqn80.qpj was replaced"
cmp -s "$project/demo.c" "$work/demo.c.mine" || fail "the user's demo.c was replaced"

case="a project folder of the user's choice"
mkdir "$work/mine"
# the user's monitor, named in lower case as the HD64180 board's is
cp "$build/data/MON80.QQN" "$work/mine/mon80.qqn"
printf 'L demo\nEXIT\n' > "$work/caller/session.txt"
(cd "$work/caller" && BUILD_DIR="$work/build" HALV80_REGISTRY_DIR="$work/registry" HALV80_PROJECT="$work/mine" \
  "$top/scripts/start" console session.txt </dev/null) > "$work/raw" 2> "$work/err" || fail "status $?: $(cat "$work/err")"
for f in qqn80.qpj qqn80.cfg; do [ -f "$work/mine/$f" ] || fail "no $f in the chosen folder"; done
[ -e "$work/mine/MON80.QQN" ] && fail "a second monitor beside the user's mon80.qqn"
[ -e "$work/mine/demo.abs" ] && fail "the demo was put into the user's chosen folder"
grep -q '指定ファイルがありません' "$work/raw" || fail "L demo found a demo in the chosen folder:
$(cat "$work/raw")"

finish
echo "scripts/start: the demo loads where the console starts"
