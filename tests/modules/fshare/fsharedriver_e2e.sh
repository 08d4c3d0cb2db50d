#!/bin/bash
# End to end through the share driver: discovery replies by socat, a
# version 1 session and a version 2 session by curl, the notices the
# driver logs, and every port refusing after the close.
#   fsharedriver_e2e.sh <naloscan_fsharedriver>
set -u
driver=$1
. "$(dirname "$0")/fsharedriver_lib.sh"
fshare_setup
fshare_start
[[ $code =~ ^[0-9]{4}$ ]] || fail "code $code"
[ "$(jq -r .v1Port <<<"$started")" = "$v1_port" ] || fail "v1 port"
[ "$port2" -gt 0 ] || fail "v2 port $port2"
[ -s "$cert" ] || fail "no certificate at $cert"

# --- discovery: byte-exact replies, never the code -------------------------
udp() { socat -t 2 - "UDP4-DATAGRAM:127.0.0.1:$udp_port,range=127.0.0.0/8"; }
printf 'R-SEARCH * HTTP/1.1\r\nMAN:R-SEARCH\r\nHOSTNAME:NALOSCAN_SHARE_VERSION_1;phone\r\nTRANSTIME:42\r\n\r\n' \
    | udp >"$work/text-reply"
printf '200 OK * HTTP/1.1\r\nMAN:R-SEARCH\r\nHOSTNAME:NALOSCAN_SHARE_VERSION_2;%s\r\nHOSTIP:0.0.0.0\r\nHOSTPORT:%s\r\nTRANSTIME:42\r\nVERIFYCODE:ERROR\r\n\r\n' \
    "$(hostname)" "$udp_port" >"$work/text-expected"
cmp "$work/text-reply" "$work/text-expected" || fail "text reply: $(od -c "$work/text-reply" | head)"
printf '{"version":2,"timestamp":17}' | udp >"$work/json-reply"
printf '{"identification":"naloscan","port":%s,"timestamp":17,"verifyCode":"ERROR","version":2}' "$port2" \
    >"$work/json-expected"
cmp "$work/json-reply" "$work/json-expected" || fail "json reply: $(cat "$work/json-reply")"

# --- version 1: connect, heartbeat, md5, parts 3,1,2 at once, folders, close
v1=http://127.0.0.1:$v1_port
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$@"; }
[ "$(status "$v1/connect?verifycode=$code")" = 200 ] || fail "v1 connect"
wait_line '.event=="notice" and .version==1 and .type==0'
[ "$(status "$v1/heartbeat?verifycode=$code")" = 200 ] || fail "v1 heartbeat"
head -c 300000 /dev/urandom >"$work/one.bin"
head -c 100000 "$work/one.bin" >"$work/part1"
tail -c +100001 "$work/one.bin" | head -c 100000 >"$work/part2"
tail -c +200001 "$work/one.bin" >"$work/part3"
md5list='{"filenum":1,"path":["a/one.bin"]}'
md5() { curl -s --max-time 20 -G "$v1/md5" --data-urlencode "verifycode=$code" --data-urlencode "filelist=$md5list"; }
[ "$(md5 | jq -r '.filelist[0].md5')" = "" ] || fail "md5 of a missing file"
part() {
    status -X POST --data-binary "@$work/part$1" -H 'Content-Type: application/octet-stream' \
        -H "verifycode: $code" -H 'path: a/one.bin' -H 'partnum: 3' -H "partindex: $1" -H 'datatype: file' \
        -H "transsize: $(($1 * 100000))" -H 'filenum: 1' -H 'totalsize: 300000' "$v1/file" >"$work/part$1.status"
}
part 3 & p3=$!; part 1 & p1=$!; part 2 & p2=$!
wait "$p3" "$p1" "$p2"
for i in 1 2 3; do [ "$(cat "$work/part$i.status")" = 200 ] || fail "part $i: $(cat "$work/part$i.status")"; done
[ "$(status -X POST --data-binary '{"folderlist":["empty/sub"]}' -H "verifycode: $code" -H 'path: a' \
    -H 'partnum: 1' -H 'partindex: 1' -H 'datatype: folder' "$v1/file")" = 200 ] || fail "folder list"
for i in $(seq 100); do cmp -s "$work/one.bin" "$work/projects/a/one.bin" && break; sleep 0.1; done
cmp "$work/one.bin" "$work/projects/a/one.bin" || fail "v1 file differs"
[ -d "$work/projects/a/empty/sub" ] || fail "folder list not made"
[ "$(md5 | jq -r '.filelist[0].md5')" = "$(md5sum <"$work/one.bin" | cut -d' ' -f1)" ] || fail "v1 md5"
# The end notice makes the dialog stop the server; the answer to /close
# still reaches the peer.
[ "$(status "$v1/close?verifycode=$code&closetype=done")" = 200 ] || fail "v1 close not answered"
wait_line '.event=="notice" and .version==1 and .type==2'
wait_line '.event=="serversStopped" and .version==1'
# Version 1 began: version 2 was stopped then; the end stopped version 1.
[ "$(status "$v1/heartbeat?verifycode=$code")" = 000 ] || fail "v1 still serves after its end"

# --- transfer again, then version 2 over HTTPS with the install's certificate
echo again >&3
wait_line '.event=="again"'
port2=$(jq -r 'select(.event=="again") | .v2Port' "$work/out")
[ "$port2" -gt 0 ] || fail "v2 after again: $port2"
v2=https://127.0.0.1:$port2
tls() { curl -s --max-time 20 --cacert "$cert" "$@"; }
login() { tls -u "$code:$code" -D - -o /dev/null "$v2/1/login" | tr -d '\r' | sed -n 's/^[Xx]-[Tt]oken: *//p'; }
token=$(login)
[ -n "$token" ] || fail "v2 login"
[ "$(tls -o /dev/null -w '%{http_code}' "$v2/version?version=1")" = 200 ] || fail "v2 version"
progress() {
    tls -o /dev/null -w '%{http_code}' -X POST -H "X-Token: $token" -H 'path: b/two.bin' \
        "$v2/1/uploadprogress?current=$1&total=400000&finish=$2&error=0"
}
[ "$(progress 0 1)" = 200 ] || fail "v2 begin"
wait_line '.event=="notice" and .version==2 and .type==0 and .followed'
head -c 400000 /dev/urandom >"$work/two.bin"
head -c 150000 "$work/two.bin" >"$work/half1"
tail -c +150001 "$work/two.bin" >"$work/half2"
upload() {
    tls -o /dev/null -w '%{http_code}' -X POST -H "X-Token: $token" -H 'Content-Type: application/octet-stream' \
        -H 'X-File-Length: 400000' -H "offset: $1" -H "reupload: $2" -H 'file: b/two.bin' \
        --data-binary "@$3" "$v2/1/upload"
}
[ "$(upload 0 0 "$work/half1")" = 200 ] || fail "v2 first half"
[ "$(upload 150000 0 "$work/half2")" = 200 ] || fail "v2 resumed half"
cmp "$work/two.bin" "$work/projects/download/b/two.bin" || fail "v2 file differs after resume"
[ "$(upload 0 1 "$work/two.bin")" = 200 ] || fail "v2 reupload"
cmp "$work/two.bin" "$work/projects/download/b/two.bin" || fail "v2 file differs after reupload"
info=$(tls -D - -o /dev/null -H "X-Token: $token" -H 'file: b/two.bin' -H 'md5: 1' "$v2/1/fileinfo" | tr -d '\r')
grep -qi "^X-File-Length: 400000$" <<<"$info" || fail "fileinfo length: $info"
grep -qi "^X-File-MD5: $(md5sum <"$work/two.bin" | cut -d' ' -f1)$" <<<"$info" || fail "fileinfo md5: $info"
[ "$(progress 200000 1)" = 200 ] || fail "v2 progress"
wait_line '.event=="notice" and .version==2 and .type==1 and .curSize==195'
[ "$(tls -o /dev/null -w '%{http_code}' -H "X-Token: $token" "$v2/heartbeat")" = 200 ] || fail "v2 heartbeat"
[ "$(tls -o /dev/null -w '%{http_code}' -H "X-Token: $token" "$v2/1/logout")" = 200 ] || fail "v2 logout"
[ "$(progress 400000 1)" = 401 ] || fail "token alive after logout"
token=$(login)
[ "$(progress 400000 2)" = 200 ] || fail "v2 end not answered"
wait_line '.event=="notice" and .version==2 and .type==2'
wait_line '.event=="serversStopped" and .version==2'

# Notices of version 2 came in order: begin, progress, end.
jq -r 'select(.event=="notice" and .version==2 and .followed) | .type' "$work/out" | uniq | tr '\n' ' ' \
    | grep -qx '0 1 2 ' || fail "v2 notice order"

# --- close: end of input; afterwards every port refuses
exec 3>&-
wait "$driver_pid"; rc=$?; driver_pid=
[ $rc = 0 ] || fail "driver exit $rc"
[ "$(tail -n 1 "$work/out" | jq -r .event)" = closed ] || fail "no closed line"
[ "$(status "$v1/heartbeat?verifycode=$code")" = 000 ] || fail "v1 port open after close"
[ "$(tls -o /dev/null -w '%{http_code}' "$v2/online")" = 000 ] || fail "v2 port open after close"
printf '{"version":2,"timestamp":1}' | socat -t 1 - "UDP4-DATAGRAM:127.0.0.1:$udp_port,range=127.0.0.0/8" \
    >"$work/late-reply"
[ ! -s "$work/late-reply" ] || fail "discovery answers after close"

# --- SIGTERM closes as well
fshare_start
kill -TERM "$driver_pid"
wait "$driver_pid"; rc=$?; driver_pid=
[ $rc = 0 ] || fail "driver exit $rc after SIGTERM"
[ "$(tail -n 1 "$work/out" | jq -r .event)" = closed ] || fail "no closed line after SIGTERM"
echo "fsharedriver end to end: passed"
