#!/usr/bin/env bash
# What `cmake --install` gives a user who works from the installation alone,
# with PATH holding the installation's folder and the system's folders only:
#   install_test.sh <cmake> <build folder> help
#     every program a user runs is installed beside the others; halv80,
#     rz7set, halv80c and sdcc2dbg print their usage for -h and --help on
#     standard output with status 0 without a display (and halv80 and rz7set
#     before they touch the registry); halv80 without a display (also with
#     only a Wayland display), or with one that cannot be opened, says so and
#     ends with status 255 without making the registry store, as rz7set does;
#     the registry store is where the usages say: HALV80_REGISTRY_DIR, else
#     $XDG_CONFIG_HOME/halv80/registry, else ~/.config/halv80/registry, and
#     qorreg reads it there, also in a folder named in Japanese with blanks.
#   install_test.sh <cmake> <build folder> road
#     the README's own program: the installation's sample (three modules)
#     compiled and linked with sdcc and the installed start-up crt0.s,
#     converted by the installed sdcc2dbg, debugged at C level by the
#     installed halv80c; the files halv80c leaves in its folder; a key record,
#     a journal and a program named in Japanese with blanks; and what cannot
#     be used (a script that is a folder, a program that is not there, a key
#     file that is not there, -SD naming no folder, a transcript to a full
#     device) named on standard error with a status other than 0.
# The installation lies in a folder named in Japanese with a blank, and the
# user works in another ("デバッグ/プロジェクト 1").
set -u
cmake=$1 build=$2 what=$3
. "$(dirname "$0")/common.sh"

case="cmake --install"
prefix="$work/インストール 先"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  fail "$(tail -n 5 "$work/install.log")"
  exit 1
}
bin="$prefix/halv80/bin"
here="$work/デバッグ/プロジェクト 1"
mkdir -p "$work/home" "$here"
# A user's session: no display, the installation first on PATH, a registry
# store and home of the test's own.
user() {
  (cd "$here" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    PATH="$bin:/usr/bin:/bin" HOME="$work/home" HALV80_REGISTRY_DIR="$work/registry" \
    HALV80_LOCK_DIR="$work/home" "$@")
}

if [ "$what" = help ]; then
  for program in halv80 wqqn80 halv80c sdcc2dbg rz7set qorreg crt0.s; do
    case="installed: $program"
    [ -e "$bin/$program" ] || fail "not in $bin"
  done
  for program in halv80 rz7set halv80c sdcc2dbg; do
    for switch in --help -h; do
      case="$program $switch"
      user "$program" "$switch" >"$work/out" 2>"$work/err" </dev/null
      status=$?
      [ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
      grep -q "^usage: $program" "$work/out" || fail "no usage on standard output: $(head -c 300 "$work/out")"
      [ -s "$work/err" ] && fail "standard error: $(cat "$work/err")"
    done
  done
  case="the switches the usage names"
  user halv80 --help >"$work/out" 2>/dev/null
  for s in '-D folder' '@file' '-XM' '-KEY file' '-Q'; do grep -q -- " $s" "$work/out" || fail "halv80: no $s"; done
  user rz7set --help >"$work/out" 2>/dev/null
  for s in '/80 ' '/U ' '/NW ' '/QNJ ' '/IO ' 'OPTION : /{CPU name} {Project file}'; do
    grep -qF -- "$s" "$work/out" || fail "rz7set: no $s"
  done
  case="usage before the registry"
  [ -e "$work/registry" ] && fail "a usage made the registry store"
  # without an X display, also in a Wayland session (the programs run on X):
  # the reason alone (not what Qt says of its plug-ins first), status 255,
  # and no registry store made
  wayland="WAYLAND_DISPLAY=wayland-9 XDG_SESSION_TYPE=wayland"
  for row in "halv80||no display (DISPLAY is not set)" \
             "halv80 -XM demo.abs||no display (DISPLAY is not set)" \
             "halv80|$wayland|no display (DISPLAY is not set; halv80 runs on X, not on the Wayland display wayland-9)" \
             "rz7set /80||no display (DISPLAY is not set)" \
             "rz7set /80|$wayland|no display (DISPLAY is not set; rz7set runs on X, not on the Wayland display wayland-9)"; do
    IFS='|' read -r program session why <<<"$row"
    case="$program without a display${session:+ ($session)}"
    # shellcheck disable=SC2086
    user env $session $program >"$work/out" 2>"$work/err" </dev/null
    status=$?
    [ "$status" -eq 255 ] || fail "status $status (255 expected): $(cat "$work/err")"
    [ "$(cat "$work/err")" = "${program%% *}: cannot start: $why" ] || fail "standard error: $(cat "$work/err")"
    [ -e "$work/registry" ] && fail "the failed start made the registry store"
  done
  # a display named where no server answers
  n=77
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  for program in halv80 "rz7set /80"; do
    case="$program with DISPLAY=:$n, which no server answers"
    # shellcheck disable=SC2086
    user env DISPLAY=":$n" $program >"$work/out" 2>"$work/err" </dev/null
    status=$?
    [ "$status" -eq 255 ] || fail "status $status (255 expected): $(cat "$work/err")"
    [ "$(cat "$work/err")" = "${program%% *}: cannot start: cannot open display :$n" ] ||
      fail "standard error: $(cat "$work/err")"
    [ -e "$work/registry" ] && fail "the failed start made the registry store"
  done
  # the registry store: where the usages say it is, and qorreg reads it there
  for program in halv80 halv80c rz7set; do
    case="$program --help names the registry store"
    user "$program" --help 2>/dev/null | grep -qF 'default $XDG_CONFIG_HOME/halv80/registry' ||
      fail "no \$XDG_CONFIG_HOME/halv80/registry"
  done
  # the store's own variable names a folder with Japanese characters and blanks
  for where in xdg home own; do
    case="the registry store by $where"
    store="$work/xdg/halv80/registry"
    [ "$where" = home ] && store="$work/home/.config/halv80/registry"
    [ "$where" = own ] && store="$work/日本 表ソ/レジストリ"
    rm -rf "$work/xdg" "$work/home/.config"
    mkdir -p "$work/xdg"
    xdg=(env -u HALV80_REGISTRY_DIR)
    [ "$where" = xdg ] && xdg+=(XDG_CONFIG_HOME="$work/xdg")
    [ "$where" = home ] && xdg+=(-u XDG_CONFIG_HOME)
    [ "$where" = own ] && xdg=(env HALV80_REGISTRY_DIR="$store")
    printf 'EXIT\n' | user "${xdg[@]}" halv80c - >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "halv80c: status $status: $(cat "$work/err")"
    [ -d "$store" ] || fail "no store in $store"
    user "${xdg[@]}" qorreg >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "qorreg: status $status: $(cat "$work/err")"
    grep -q 'IF_addr' "$work/out" || fail "qorreg lists no IF_addr: $(head -c 300 "$work/out")"
  done
elif [ "$what" = road ]; then
  case="the installation's sample"
  cp "$prefix/halv80/sample/shapes/"*.[ch] "$here/" || fail "no sample in the installation"
  case="the program built"
  crt0="$bin/crt0.s"
  {
    for m in main list geom; do user sdcc -mz80 --debug -c "$m.c" || exit 1; done
    user sdasz80 -g -o crt0.rel "$crt0" &&
      user sdcc -mz80 --debug --no-std-crt0 --code-loc 0x200 --data-loc 0x9100 \
        -o shapes.ihx crt0.rel main.rel list.rel geom.rel
  } >"$work/sdcc.log" 2>&1 || fail "$(tail -n 5 "$work/sdcc.log")"
  case="sdcc2dbg shapes"
  user sdcc2dbg shapes >"$work/out" 2>&1 || fail "status $?: $(cat "$work/out")"
  [ -s "$here/shapes.abs" ] || fail "no shapes.abs"
  case="halv80c - -XM"
  printf 'L shapes\nBP sum_list\nG ,/W\nT\nT\n? head->next->value\nK\nBP .list.c:46\nG ,/W\nK\nG @\nK\n' |
    user halv80c - -XM >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
  # the stops at C lines, a member through two pointers, the calls with
  # their arguments, the recursion's innermost call and its return
  for line in '=> LIST.C:20:int sum_list(struct node *head)' \
              '=> LIST.C:24:    struct node *cursor = head;' \
              '(int ) 4 (0x4)' \
              ' _sum_list+E(head=*915C)' \
              '=> LIST.C:46:        return 0; /*@4 n=got.depth_n @*/' \
              ' _depth+1E(n=0)' \
              '=> LIST.C:48:}'; do
    grep -qxF -- "$line" "$work/out" || fail "no line \"$line\" in:
$(cat "$work/out")"
  done
  case="what halv80c leaves in its folder"
  for file in ZER80.DAT Memo.QN; do [ -e "$here/$file" ] || fail "no $file"; done
  case="a program, a key record and a journal named in Japanese with blanks"
  mkdir -p "$here/試験 1"
  cp "$here/shapes.abs" "$here/"*.c "$here/試験 1/"
  printf 'H 1\r\n' >"$here/鍵 1.jnl"
  printf 'BP sum_list\nG ,/W\n' | user halv80c - -XM -LOG "記録 1.key" "試験 1/shapes" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
  grep -qxF '=> LIST.C:20:int sum_list(struct node *head)' "$work/out" || fail "no stop: $(cat "$work/out")"
  [ -s "$here/記録 1.key" ] || fail "no key record"
  # (-KEY and -LOG exclude each other: the later one counts)
  printf 'EXIT\n' | user halv80c - -KEY "鍵 1.jnl" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
  grep -q '^>H 1$' "$work/out" || fail "the journal was not played: $(head -c 600 "$work/out")"
  for bad in "a script that is a folder|2|cannot open the script $here/試験 1: Is a directory|試験 1" \
             "a program that is not there|1|cannot load 無い: 指定ファイルがありません|- -XM 無い" \
             "a key file that is not there|1|-KEY 無い.key|- -KEY 無い.key" \
             "-SD naming no folder|1|-SD 無い フォルダ|- -SD 無い フォルダ" \
             "a transcript to a full device|1|cannot write the transcript|-"; do
    IFS='|' read -r case want told args <<<"$bad"
    out="$work/out"
    [ "$case" = "a transcript to a full device" ] && out=/dev/full
    case "$case" in
      "a script that is a folder") set -- "$here/試験 1" ;;
      "-SD naming no folder") set -- - -SD "無い フォルダ" ;;
      *) read -ra argv <<<"$args"; set -- "${argv[@]}" ;;
    esac
    printf 'EXIT\n' | user halv80c "$@" >"$out" 2>"$work/err"
    status=$?
    [ "$status" -eq "$want" ] || fail "status $status ($want expected): $(cat "$work/err")"
    grep -qF -- "$told" "$work/err" || fail "standard error: $(cat "$work/err")"
  done
else
  echo "install_test.sh: help or road, not '$what'" >&2
  exit 2
fi

finish
echo "install_test.sh $what: passed"
