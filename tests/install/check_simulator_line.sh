#!/usr/bin/env bash
# The line that runs the simulator together with a program in a user and
# network namespace of their own, as the README, mirevo-sensor-sim(1) and
# --help give it to ordinary users: the three give the same line, and the
# simulator ends with the program, also when Ctrl-C stops it, and leaves no
# pipe of its caller open. PROGRAM stands in for the program: it waits until
# the simulator listens, then ends (or waits to be interrupted).
#   check_simulator_line.sh SOURCE_DIR SIMULATOR   (user namespaces: root or an unprivileged one)
set -uo pipefail
source_dir=$(realpath "$1")
simulator=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/mirevo-simline.XXXXXX")
# A copy of its own, so that a simulator left behind is told from any other by
# its program file.
mkdir "$work/bin"
cp "$simulator" "$work/bin/mirevo-sensor-sim"
leftovers() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$work/bin/mirevo-sensor-sim" ] || continue
        pid=${exe#/proc/}
        echo "${pid%/exe}"
    done
}
cleanup() {
    local pid
    for pid in $(leftovers); do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# --- The same line in the three places ----------------------------------------
# A line continued with a backslash is joined; blanks are squeezed.
joined() { sed -e ':a' -e '/\\$/N; s/\\\n[[:space:]]*/ /; ta' | tr -s ' ' | sed 's/^ //'; }
from_help=$("$simulator" --help | sed -n '/^ *unshare --user/{N;p}' | joined)
from_man=$(sed -n '/^unshare \\-\\-user/{N;p}' "$source_dir/res/man/mirevo-sensor-sim.1" |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' | joined)
from_readme=$(grep -o "\`unshare --user[^\`]*\`" "$source_dir/README.md" | tr -d '`')
echo "--help: $from_help"
[ -n "$from_help" ] || fail "--help gives no unshare line"
[ "$from_man" = "$from_help" ] || fail "mirevo-sensor-sim(1) gives another line: $from_man"
[ "$from_readme" = "$from_help" ] || fail "the README gives another line: $from_readme"
[[ $from_help == *"& PROGRAM'" ]] || fail "the line does not end with the program"

# --- Run it --------------------------------------------------------------------
cat >"$work/program" <<'PROGRAM'
#!/bin/sh
# Waits until the simulator listens on its command port, then ends, or with
# "wait" waits to be interrupted.
for _ in $(seq 400); do
    if ss -ltn | grep -q '127.0.0.2:7 '; then
        echo "program saw the simulator"
        [ "${1:-}" = wait ] && exec sleep 600
        exit 0
    fi
    sleep 0.05
done
echo "program: no simulator listened"
exit 1
PROGRAM
chmod +x "$work/program"

# Runs the line with PROGRAM (and ARGS) in a process group of its own, its
# output through a pipe to a reader, as a caller that waits for the end of the
# output; with "interrupt", a Ctrl-C to the group once the program saw the
# simulator. Afterwards no simulator may be left and the pipe must be closed.
run() {  # run NAME PROGRAM_ARGS [interrupt]
    local name=$1 args=$2 interrupt=${3:-} line=${from_help//PROGRAM/$work/program $2}
    echo "== $name"
    rm -f "$work/output"
    mkfifo "$work/pipe"
    cat "$work/pipe" >"$work/output" &
    local reader=$!
    set -m  # the line's own process group, whose Ctrl-C is not ignored
    PATH="$work/bin:$PATH" sh -c "$line" >"$work/pipe" 2>&1 &
    local runner=$!
    set +m
    if [ -n "$interrupt" ]; then
        for _ in $(seq 600); do
            grep -q "program saw the simulator" "$work/output" && break
            kill -0 "$runner" 2>/dev/null || break
            sleep 0.05
        done
        kill -INT -- "-$runner" 2>/dev/null
        for _ in $(seq 400); do
            kill -0 "$runner" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$runner" 2>/dev/null; then
            fail "$name: Ctrl-C did not end the program"
            kill -KILL -- "-$runner" 2>/dev/null
        fi
    fi
    wait "$runner"
    echo "the line ended with status $?"
    # The pipe closes when its last writer goes; the reader then ends.
    local closed=0
    for _ in $(seq 100); do
        if ! kill -0 "$reader" 2>/dev/null; then closed=1; break; fi
        sleep 0.05
    done
    cat "$work/output"
    grep -q "program saw the simulator" "$work/output" || fail "$name: the program never saw the simulator"
    local left
    left=$(leftovers)
    [ -z "$left" ] || fail "$name: the simulator outlived the program (process $left)"
    [ "$closed" = 1 ] || fail "$name: the caller's pipe stayed open after the program ended"
    for pid in $left; do kill -KILL "$pid" 2>/dev/null; done
    wait "$reader" 2>/dev/null
    rm -f "$work/pipe"
}
run "the program ends" ""
run "Ctrl-C stops the program" "wait" interrupt

[ "$failures" -eq 0 ] || exit 1
echo "the simulator ended with its program"
