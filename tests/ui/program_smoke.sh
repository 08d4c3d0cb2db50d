#!/usr/bin/env bash
# Starts the program in a fresh per-user folder and checks what it leaves
# there, how a second start meets the first, and how it closes.
set -u
prog=$(readlink -f "$1")
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# The exit codes are checked, and with them the leak check: Mesa's software
# driver keeps its start-up state to the end, and once it is unloaded the
# check can no longer name its frames for the suppressions. Loaded from the
# start (in the program only), it stays.
dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
preload=()
[ -f "$dri" ] && preload=("LD_PRELOAD=$dri${LD_PRELOAD:+:$LD_PRELOAD}")
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
user="$XDG_CONFIG_HOME/NaloScan5Tovani"
log="$user/logs/nlScan5.log"
cfg="$user/config/naloscan.cfg"
library="$XDG_DATA_HOME/NaloScan5Tovani/Projects/GlobalMarkerLibrary/GlobalMarkerLibrary.nalo"
fail() { echo "FAIL: $*"; for f in "$work"/out*; do [ -f "$f" ] && { echo "== $f"; tail -20 "$f"; }; done; exit 1; }
# Waits (up to 30 s) until the log holds the pattern n times.
wait_log() {
  for _ in $(seq 1 300); do
    n=$(grep -c -- "$1" "$log" 2>/dev/null)
    [ "${n:-0}" -ge "$2" ] && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "program ended early"
    sleep 0.1
  done
  fail "no '$1' (x$2) in $log"
}
banner="NaloScan5 start, version is 5.6.5.216"

# 1. Without any display: one clear line, exit code 1, no crash.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${preload[@]}" "$prog" >"$work/nodisp" 2>&1
rc=$?
[ "$rc" -eq 1 ] || fail "exit code without display: $rc"
[ "$(wc -l <"$work/nodisp")" -eq 1 ] || fail "expected one line without display: $(cat "$work/nodisp")"
grep -q "no display" "$work/nodisp" || fail "unclear message: $(cat "$work/nodisp")"

# 2. With a display (Xvfb under make test, or offscreen when none is there).
# No version request leaves the machine; "CPU rendering only" is chosen.
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
mkdir -p "$(dirname "$cfg")"
echo '{"common": {"naloServerLink": "https://127.0.0.1:9/", "hardWareAcc": false}}' >"$cfg"
env "${preload[@]}" "$prog" >"$work/out1" 2>&1 &
pid=$!
wait_log "$banner" 1
grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ info TID:[0-9]+ \]: NlApplication(Logging)?.cpp:[0-9]+ =+$' "$log" \
  || fail "banner line pattern: $(head -2 "$log")"
wait_log "Use Desktop OpenGL" 1
# The configuration is written once the event loop runs: as long as the
# rest of the start takes (up to 30 s, as the log waits).
for _ in $(seq 1 300); do grep -q '"level": 2' "$cfg" && break; sleep 0.1; done
grep -q '"level": 2' "$cfg" || fail "log level not written to $cfg"
wait_log "listening for later starts on $XDG_RUNTIME_DIR/naloscan5_localserver" 1
# The program opens on its start page.
wait_log "start page shown" 1

# 3. A second start with a project path hands it to the first and ends with
# -100; it leaves the global-marker library alone.
mkdir -p "$work/projects"
project="$work/projects/demo.nalo"
echo '{}' >"$project"
for _ in $(seq 1 100); do [ -f "$library" ] && break; sleep 0.1; done
stamp_before=$(stat -c '%y %s' "$library" 2>/dev/null)
(cd "$work/projects" && env "${preload[@]}" "$prog" demo.nalo >"$work/out2" 2>&1)
rc=$?
[ "$rc" -eq 156 ] || fail "second start ended with $rc, not -100"
wait_log "open request for $project" 1
[ "$(stat -c '%y %s' "$library" 2>/dev/null)" = "$stamp_before" ] || fail "the second start wrote the library"
# An option the program does not know ends a start with 1, before anything.
env "${preload[@]}" "$prog" -x >"$work/out3" 2>&1
rc=$?
[ "$rc" -eq 1 ] || fail "an unknown option ended with $rc"
kill -0 "$pid" 2>/dev/null || fail "the first instance did not keep running"

# 4. After kill -9 of the first, the next start is the first again.
seconds=$(grep -c "application is already running" "$log")
kill -9 "$pid"
wait "$pid" 2>/dev/null
env "${preload[@]}" "$prog" >"$work/out4" 2>&1 &
pid=$!
wait_log "listening for later starts" 2
kill -0 "$pid" 2>/dev/null || fail "the start after a killed first instance ended: $(tail -3 "$work/out4")"
[ "$(grep -c "application is already running" "$log")" -eq "$seconds" ] || fail "a start after the kill took itself for a second one"

# 5. Closing (as a session that ends does) exits 0 and leaves the
# configuration written back.
kill -TERM "$pid"
wait "$pid"
rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "closing ended with $rc"
grep -q '"level": 2' "$cfg" 2>/dev/null || fail "configuration not written back on exit"
grep -q "signal 15 received, closing" "$log" || fail "the close was not seen"
echo "program smoke: ok"
