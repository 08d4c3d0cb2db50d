#!/usr/bin/env bash
# Starts the program in a fresh per-user folder and checks what it leaves there.
set -u
prog="$1"
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"
user="$XDG_CONFIG_HOME/NaloScan5Tovani"
fail() { echo "FAIL: $*"; [ -f "$work/out" ] && cat "$work/out"; exit 1; }

# 1. Without any display: one clear line, exit code 1, no crash.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" >"$work/nodisp" 2>&1
rc=$?
[ "$rc" -eq 1 ] || fail "exit code without display: $rc"
[ "$(wc -l <"$work/nodisp")" -eq 1 ] || fail "expected one line without display: $(cat "$work/nodisp")"
grep -q "no display" "$work/nodisp" || fail "unclear message: $(cat "$work/nodisp")"

# 2. With a display (Xvfb under make test, or offscreen when none is there).
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
"$prog" >"$work/out" 2>&1 &
pid=$!
log="$user/logs/nlScan5.log"
for _ in $(seq 1 300); do
  grep -q "NaloScan5 start, version is 5.6.5.216" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "program ended early"
  sleep 0.1
done
grep -q "NaloScan5 start, version is 5.6.5.216" "$log" || fail "no banner in $log"
grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ info TID:[0-9]+ \]: NlApplication.cpp:[0-9]+ =+$' "$log" \
  || fail "banner line pattern: $(head -2 "$log")"
cfg="$user/config/naloscan.cfg"
for _ in $(seq 1 50); do [ -s "$cfg" ] && break; sleep 0.1; done
grep -q '"level": 2' "$cfg" || fail "log level not written to $cfg"
kill -0 "$pid" 2>/dev/null || fail "program did not keep running"
echo "program smoke: ok"
