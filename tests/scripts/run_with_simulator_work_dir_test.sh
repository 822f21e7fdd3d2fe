#!/usr/bin/env bash
# scripts/run-with-simulator --work-dir FOLDER, as the README and the
# script's --help tell a person to use it: Mirevo (offscreen) and the
# simulator run twice in the same folder, given once as an absolute path and
# once relative to the caller's folder; a change to settings.ini made there
# between the two runs is what the second start reads (its language), and
# the folder and the change are left in place. Without --work-dir the run's
# temporary folder goes, and the program is told so (MIREVO_TEMPORARY_WORK_DIR).
# --help describes the option and builds nothing.
# A stand-in ninja on the PATH builds nothing: the programs are built.
#   run_with_simulator_work_dir_test.sh SOURCE_DIR BUILD_DIR MIREVO   (user namespaces: root or an unprivileged one)
set -uo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
mirevo=$(realpath "$3")
script="$source_dir/scripts/run-with-simulator"
work=$(mktemp -d "${TMPDIR:-/tmp}/mirevo-workdir-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir "$work/bin"
cat >"$work/bin/ninja" <<SHIM
#!/bin/sh
echo built >>"$work/ninja-calls"
SHIM
chmod +x "$work/bin/ninja"

# --- --help ------------------------------------------------------------------
help=$(PATH="$work/bin:$PATH" "$script" --help) || fail "--help ended with an error"
[[ $help == *"--work-dir FOLDER"* && $help == *"settings.ini"* ]] || fail "--help does not describe --work-dir: $help"
[ ! -e "$work/ninja-calls" ] || fail "--help built"

# Mirevo's processes run from the build folder in FOLDER as their working folder.
mirevo_in() {  # mirevo_in FOLDER
    local link
    for link in /proc/[0-9]*/exe; do
        [ "$(readlink "$link" 2>/dev/null)" = "$mirevo" ] || continue
        [ "$(readlink "${link%/exe}/cwd" 2>/dev/null)" = "$1" ] && echo "${link%/exe}" | sed 's|/proc/||'
    done
}

# Runs the script (in CALLER_FOLDER, with ARGUMENTS) until Mirevo, started
# in FOLDER (empty: the temporary folder the script names), has logged its
# language (LANGUAGE_LINE), then ends Mirevo, which ends the run; the
# script's output goes to OUTPUT.
run() {  # run NAME CALLER_FOLDER FOLDER LANGUAGE_LINE OUTPUT ARGUMENT...
    local name=$1 caller=$2 folder=$3 line=$4 output=$5
    shift 5
    echo "== $name"
    (cd "$caller" && exec env PATH="$work/bin:$PATH" BUILD_DIR="$build_dir" QT_QPA_PLATFORM=offscreen \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_STATE_HOME="$work/state" TMPDIR="$work" "$script" "$@") >"$output" 2>&1 &
    local runner=$! seen=0 pid=""
    for _ in $(seq 600); do
        grep -q "$line" "$output" && { seen=1; break; }
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    [ "$seen" = 1 ] || fail "$name: Mirevo did not log '$line'"
    # A temporary folder is the one the script names.
    [ -n "$folder" ] || folder=$(sed -n "s/^run-with-simulator: Mirevo's working folder: \([^ ]*\) .*/\1/p" "$output")
    for _ in $(seq 100); do
        pid=$(mirevo_in "$folder")
        [ -n "$pid" ] && break
        sleep 0.1
    done
    # What the program was told of its folder: named when the script removes it.
    if [ -n "$pid" ]; then
        tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^MIREVO_TEMPORARY_WORK_DIR=//p' >"$output.temporary"
        kill -TERM "$pid"
    else
        fail "$name: no Mirevo runs in $folder"
    fi
    for _ in $(seq 300); do
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$runner" 2>/dev/null; then
        fail "$name: the script did not end with Mirevo"
        kill -KILL "$runner" 2>/dev/null
    fi
    wait "$runner" 2>/dev/null
    sed 's/^/  /' "$output"
}

# --- Twice in the same folder -------------------------------------------------
mkdir -p "$work/caller/sub"
folder="$work/caller/kept"
run "first run, --work-dir given absolute" "$work" "$folder" "ChangeEnglish" "$work/first" --work-dir "$folder"
grep -q "working folder: $folder " "$work/first" || fail "the first run names another working folder"
[ -d "$folder" ] || fail "the first run left no folder $folder"
[ -d "$folder/res" ] && [ ! -e "$folder/res/res" ] || fail "the first run's resources are not in $folder/res"
# The person's change between the two starts: Chinese, and the advanced settings.
printf '[SHOWLANGUAGE]\nIndex=0\n\n[system]\nsupperSetEn=1\n' >"$folder/settings.ini"
run "second run, --work-dir=FOLDER relative to the caller" "$work/caller/sub" "$folder" "ChangeChinese" "$work/second" \
    --work-dir=../kept
grep -q "working folder: $folder " "$work/second" || fail "the second run names another working folder"
[ ! -e "$folder/res/res" ] || fail "the second run copied the resources into themselves"
grep -q "^supperSetEn=1" "$folder/settings.ini" || fail "the change to settings.ini is gone: $(cat "$folder/settings.ini")"
for run_output in "$work/first" "$work/second"; do
    [ -z "$(cat "$run_output.temporary")" ] || fail "a kept folder was named temporary: $(cat "$run_output.temporary")"
done

# --- Without --work-dir: a temporary folder, removed ---------------------------
run "a run without --work-dir" "$work" "" "ChangeEnglish" "$work/third"
temporary=$(sed -n "s/^run-with-simulator: Mirevo's working folder: \([^ ]*\) .*/\1/p" "$work/third")
[ -n "$temporary" ] || fail "the run without --work-dir names no working folder"
[ -n "$temporary" ] && [ ! -e "$temporary" ] || fail "the run without --work-dir left $temporary"
[ "$(cat "$work/third.temporary")" = "$temporary" ] ||
    fail "the program was not told that $temporary goes: '$(cat "$work/third.temporary")'"

[ "$failures" -eq 0 ] || exit 1
echo "run-with-simulator --work-dir: the folder and its settings.ini carried over to the next start"
