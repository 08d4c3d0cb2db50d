# Shared by the share driver's script tests; sourced, not run.
#   fshare_setup             a work folder ($work), its removal on exit, the
#                            driver's configuration folder, free ports
#                            ($udp_port, $v1_port, $v2_port)
#   fshare_start [WRAPPER..] starts the driver (under WRAPPER, e.g. prlimit)
#                            on $projects, its standard input on descriptor 3,
#                            and reads its "started" line ($started): $driver_pid, $code,
#                            $port2, $cert
#   wait_line FILTER         waits (20 s at most) for an output line that
#                            jq selects
#   fail MESSAGE             prints the message and the driver's output, ends
# The caller sets $driver (the driver program) before fshare_setup.

fshare_cleanup() {
    exec 3>&- 2>/dev/null
    if [ -n "$driver_pid" ]; then kill "$driver_pid" 2>/dev/null; wait "$driver_pid" 2>/dev/null; fi
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- driver output" >&2; cat "$work/out" >&2 2>/dev/null
    echo "--- driver errors (last lines)" >&2; tail -n 30 "$work/err" >&2 2>/dev/null
    exit 1
}

fshare_setup() {
    work=$(mktemp -d)
    driver_pid=
    projects=$work/projects
    trap fshare_cleanup EXIT
    export XDG_CONFIG_HOME=$work/config
    mkdir -p "$projects" "$work/config"
    read -r udp_port v1_port v2_port < <(python3 -c '
import socket
s = [socket.socket(socket.AF_INET, t) for t in (socket.SOCK_DGRAM, socket.SOCK_STREAM, socket.SOCK_STREAM)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
    mkfifo "$work/in"
}

wait_line() {
    local i
    for i in $(seq 200); do
        if jq -ce "select($1)" "$work/out" 2>/dev/null | grep -q .; then return 0; fi
        sleep 0.1
    done
    fail "no line $1"
}

fshare_start() {
    : >"$work/out"
    "$@" "$driver" --discovery-port "$udp_port" --v1-port "$v1_port" --v2-port "$v2_port" "$projects" \
        <"$work/in" >"$work/out" 2>"$work/err" &
    driver_pid=$!
    exec 3>"$work/in"
    wait_line '.event=="started"'
    started=$(jq -c 'select(.event=="started")' "$work/out")
    code=$(jq -r .code <<<"$started")
    port2=$(jq -r .v2Port <<<"$started")
    cert=$(jq -r .certificate <<<"$started")
}
