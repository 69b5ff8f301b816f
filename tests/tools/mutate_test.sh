#!/usr/bin/env bash
# The mutation tool's changes on a small file: operators only with a blank on each side, nothing in
# strings or comments, no statement checkpoint or table row, a call statement removed; and --again
# takes only what an earlier report left unnoticed. Lists the changes, builds nothing.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

cat >"$work/fixture.cpp" <<'EOF'
// a < b in a comment stays, /* and this */
bool f(int a, int b) {
    const char* s = "a < b && 1"; /* a block
    comment, a < b */
    if (a < b && b != 0) return a + 1 > 2;
    after_statement(412);
    static const int row[] = {1, 2, 3, 4, 5};
    std::vector<std::vector<int>> v(a >> 2);
    note(a);
    return !a || true;
}
EOF

# expect WHAT EXPECTED ARGUMENTS...: the tool's list with these arguments must be EXPECTED.
expect() {
  local out
  out=$(cd "$work" && "$here/tools/mutate.py" "$work/fixture.cpp" --list "${@:3}" 2>&1 | sed "s|$work/||")
  if [ "$out" = "$2" ]; then echo "ok   $1"; else
    echo "FAIL $1:"
    diff <(echo "$2") <(echo "$out")
    failed=$((failed + 1))
  fi
}

expect "every change in the file" "relational fixture.cpp:5: < -> <=
relational fixture.cpp:5: > -> >=
relational fixture.cpp:5: != -> ==
arithmetic fixture.cpp:5: + -> -
logical    fixture.cpp:5: && -> ||
constant   fixture.cpp:5: 0 -> 1
constant   fixture.cpp:5: 1 -> 2
constant   fixture.cpp:5: 1 -> 0
constant   fixture.cpp:5: 2 -> 3
constant   fixture.cpp:5: 2 -> 1
constant   fixture.cpp:8: 2 -> 3
constant   fixture.cpp:8: 2 -> 1
call       fixture.cpp:9: call removed: note(a);
logical    fixture.cpp:10: || -> &&
boolean    fixture.cpp:10: true -> false
negation   fixture.cpp:10: ! -> 
16 changes"

expect "one kind" "logical    fixture.cpp:5: && -> ||
logical    fixture.cpp:10: || -> &&
2 changes" --kinds logical

printf '%s\n' "changed 16, noticed 14 (0 by a hang), not noticed 2; 0 changes did not compile; 9 s" \
  "  $work/fixture.cpp: changed 16, not noticed 2" "not noticed:" \
  "  $work/fixture.cpp:5: != -> ==" "  $work/fixture.cpp:9: call removed: note(a);" >"$work/report.txt"
expect "again, what a report left" "relational fixture.cpp:5: != -> ==
call       fixture.cpp:9: call removed: note(a);
2 changes" --again report.txt

[ "$failed" = 0 ] && echo "mutate: all checks passed"
[ "$failed" = 0 ]
