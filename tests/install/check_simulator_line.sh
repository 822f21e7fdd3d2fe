#!/usr/bin/env bash
# The line that runs the simulator together with a program in a user and
# network namespace of their own, as the README, mirevo-sensor-sim(1) and
# --help give it to ordinary users: the three give the same line; a program
# that opens the sensor the moment it starts finds it listening, time after
# time, with the whole line on one core (where the program is most likely to
# run before the simulator listens); and the simulator ends with the program,
# also when Ctrl-C stops it, and leaves no pipe of its caller open. PROGRAM
# stands in for the program: OPENER opens the sensor once, without retrying,
# and ends (or waits to be interrupted).
#   check_simulator_line.sh SOURCE_DIR SIMULATOR OPENER   (user namespaces: root or an unprivileged one)
set -uo pipefail
source_dir=$(realpath "$1")
simulator=$(realpath "$2")
opener=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/mirevo-simline.XXXXXX")
# A copy of its own, so that a simulator left behind is told from any other by
# its program file.
mkdir "$work/bin"
cp "$simulator" "$work/bin/mirevo-sensor-sim"
# One find over /proc, not a readlink per process: a loaded machine runs
# many processes, and this runs after every run of the line.
leftovers() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$work/bin/mirevo-sensor-sim" 2>/dev/null |
        sed 's|^/proc/\([0-9]*\)/exe$|\1|'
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
# The runs pinned to one core: the simulator and the program take turns, and
# a line that does not wait for the simulator loses the race often.
RUNS=${SIMULATOR_LINE_RUNS:-8}
CORE=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')

# Runs the line with PROGRAM (OPENER and ARGS) on one core, in a process group
# of its own, its output through a pipe to a reader, as a caller that waits
# for the end of the output; with "interrupt", a Ctrl-C to the group once the
# program opened the sensor. The program must have opened the sensor, and
# afterwards no simulator may be left and the pipe must be closed.
run() {  # run NAME PROGRAM_ARGS [interrupt]
    local name=$1 args=$2 interrupt=${3:-} line=${from_help//PROGRAM/$opener 127.0.0.2 $2}
    echo "== $name"
    rm -f "$work/output"
    mkfifo "$work/pipe"
    cat "$work/pipe" >"$work/output" &
    local reader=$!
    set -m  # the line's own process group, whose Ctrl-C is not ignored
    PATH="$work/bin:$PATH" PUBLIC="$work/public" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_STATE_HOME="$work/state" taskset -c "$CORE" sh -c "$line" >"$work/pipe" 2>&1 &
    local runner=$!
    set +m
    if [ -n "$interrupt" ]; then
        for _ in $(seq 600); do
            grep -q "the open gave" "$work/output" && break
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
    local status=$?
    echo "the line ended with status $status"
    # The pipe closes when its last writer goes; the reader then ends.
    local closed=0
    for _ in $(seq 100); do
        if ! kill -0 "$reader" 2>/dev/null; then closed=1; break; fi
        sleep 0.05
    done
    cat "$work/output"
    grep -q "^open_at_once: the open gave 0$" "$work/output" ||
        fail "$name: the program did not open the sensor ($(grep -o 'the open gave .*' "$work/output"))"
    [ -n "$interrupt" ] || [ "$status" = 0 ] || fail "$name: the line ended with status $status"
    local left
    left=$(leftovers)
    [ -z "$left" ] || fail "$name: the simulator outlived the program (process $left)"
    [ "$closed" = 1 ] || fail "$name: the caller's pipe stayed open after the program ended"
    for pid in $left; do kill -KILL "$pid" 2>/dev/null; done
    wait "$reader" 2>/dev/null
    rm -f "$work/pipe"
}
for i in $(seq "$RUNS"); do
    run "the program opens at once (run $i of $RUNS, core $CORE)" ""
done
run "Ctrl-C stops the program" "wait" interrupt

[ "$failures" -eq 0 ] || exit 1
echo "the program opened the simulator at once, and the simulator ended with it"
