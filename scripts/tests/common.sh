# What every shell test starts with, sourced after its arguments are read:
# `top` (the source tree), `work` (a scratch folder removed at the end), and
# fail <what>, which reports a failure of the current `case` and counts it;
# the test ends with `finish`, which fails it when anything failed.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
case=""
fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}
finish() {
  [ "$failures" -eq 0 ] || exit 1
}
