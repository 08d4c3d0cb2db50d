#!/bin/bash
# Hostile requests against both file servers of one share driver, by curl
# and slowhttptest on loopback: paths that leave the folder, bad
# credentials, oversized heads and bodies, malformed numbers, deep JSON,
# compressed bodies, slow connections, racing uploads and a full disk (a
# file-size limit on the driver). After each row the server must still
# answer. One line per row: name, expected, got.
#   fshare_attacks.sh <naloscan_fsharedriver>
set -u
driver=$1
. "$(dirname "$0")/fsharedriver_lib.sh"
fshare_setup
began=$SECONDS

# The projects folder with a sentinel beside it and links that lead out.
share=$work/share
projects=$share/projects
mkdir -p "$projects/download" "$work/tmp"
export TMPDIR=$work/tmp
head -c 4096 /dev/urandom >"$share/sentinel"
sentinel_sum=$(md5sum <"$share/sentinel")
ln -s "$share" "$projects/out"
ln -s "$share/sentinel" "$projects/sentinel-link"
ln -s "$share" "$projects/download/out"
ln -s "$share/sentinel" "$projects/download/sentinel-link"
outside() { find "$share" -path "$projects" -prune -o -print | sort; }
outside >"$work/outside-before"

# The driver may write no file larger than this (a full disk for uploads).
fsize=$((4 * 1024 * 1024))
fshare_start prlimit --fsize=$fsize --
v1=http://127.0.0.1:$v1_port
v2=https://127.0.0.1:$port2

failures=0
# row NAME EXPECTED GOT: EXPECTED is an extended regular expression.
row() {
    local verdict=ok
    if ! [[ $3 =~ ^($2)$ ]]; then verdict=FAIL; failures=$((failures + 1)); fi
    printf '%-4s %-44s expected %-12s got %s\n' "$verdict" "$1" "$2" "$3"
}
# check NAME CONDITION-TEXT: a row for a yes/no check already made ($?).
check() {
    if [ "$2" = 0 ]; then row "$1" yes yes; else row "$1" yes no; fi
}

# Status of a request; 000 when no answer came.
s1() { curl -s -o /dev/null -w '%{http_code}' --max-time 10 "$@"; }
s2() { curl -s -o /dev/null -w '%{http_code}' --max-time 10 --cacert "$cert" "$@"; }

# The servers still serve: asked from an address of their own, so that
# per-address counts of the rows do not decide.
alive1() { s1 --interface 127.0.0.3 "$v1/reconnect?verifycode=$code"; }
alive2() { s2 --interface 127.0.0.3 "$v2/online"; }
after1() { row "  v1 serves after $1" 200 "$(alive1)"; }
after2() { row "  v2 serves after $1" 200 "$(alive2)"; }

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$driver_pid/status"; }
# memory NAME BEFORE-KiB: a row for the growth since BEFORE (< 16 MiB).
memory() {
    local grown=$(($(rss) - $2))
    if [ "$grown" -lt 16384 ]; then row "$1" "<16MiB" "<16MiB"; else row "$1" "<16MiB" "${grown}KiB"; fi
}

sentinel_kept() {
    [ "$(md5sum <"$share/sentinel")" = "$sentinel_sum" ] && outside | cmp -s - "$work/outside-before"
}

# A new verify code from the driver (the dialog's button).
codes=0
new_code() {
    codes=$((codes + 1))
    echo code >&3
    local i
    for i in $(seq 100); do
        [ "$(jq -c 'select(.event=="code")' "$work/out" | wc -l)" -ge "$codes" ] && break
        sleep 0.1
    done
    code=$(jq -r 'select(.event=="code") | .code' "$work/out" | tail -n 1)
}

# Files for heads and bodies.
head -c 100000 /dev/urandom >"$work/small.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$work/race1.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$work/race2.bin"
head -c $((6 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
printf 'X-Big: %s\r\n' "$(head -c 1048576 /dev/zero | tr '\0' a)" >"$work/head-1mib"
seq -f 'X-Line-%.0f: v' 10000 >"$work/head-10000"
deep=$(head -c 10000 /dev/zero | tr '\0' '[')
printf '{"folderlist":%s' "$deep" >"$work/deep-folders"
printf 'filelist={"filenum":1,"path":%s' "$(printf %s "$deep" | sed 's/\[/%5B/g')" >"$work/deep-md5"
printf 'x' | gzip >"$work/gzip.bin"

# Path values that leave the folder, for a root R below the projects folder
# ("" for the projects folder, "download/" for version 2's).
paths() {
    local up=$1
    printf '%s\n' "dotdot=${up}../sentinel" "pct=${up}%2e%2e/sentinel" "backslash=${up}..\\sentinel" \
        "absolute=$share/sentinel" "dir-link=out/sentinel" "file-link=sentinel-link"
}

# === version 1 ==============================================================
row "v1 serves at the start" 200 "$(alive1)"

file1() { # PATH [curl arguments]: one part of one file
    local path=$1; shift
    s1 -X POST -H 'Content-Type: application/octet-stream' -H "verifycode: $code" -H "path: $path" \
        -H 'partnum: 1' -H 'partindex: 1' -H 'datatype: file' "$@" "$v1/file"
}
folders1() { # PATH BODY
    s1 -X POST -H "verifycode: $code" -H "path: $1" -H 'partnum: 1' -H 'partindex: 1' -H 'datatype: folder' \
        --data-binary "$2" "$v1/file"
}
md51() { # JSON
    s1 -G "$v1/md5" --data-urlencode "verifycode=$code" --data-urlencode "filelist=$1"
}
while IFS='=' read -r name path; do
    row "v1 /file path $name" 422 "$(file1 "$path" --data-binary @"$work/small.bin")"
    row "v1 folder list path $name" 422 "$(folders1 "$path" '{"folderlist":["x"]}')"
    row "v1 folder list name $name" 422 "$(folders1 '' "{\"folderlist\":[$(jq -Rn --arg p "$path" '$p')]}")"
    row "v1 /md5 path $name" 422 "$(md51 "{\"filenum\":1,\"path\":[$(jq -Rn --arg p "$path" '$p')]}")"
    after1 "paths $name"
done < <(paths '')
sleep 0.3
sentinel_kept; check "v1 nothing read or written outside" $?

# Credentials: stale, missing, empty and wrong codes (four wrong ones).
old=$code
new_code
row "v1 stale code" 401 "$(s1 "$v1/reconnect?verifycode=$old")"
row "v1 missing code" 401 "$(s1 "$v1/reconnect")"
row "v1 empty code" 401 "$(s1 "$v1/reconnect?verifycode=")"
row "v1 wrong code on /file" 401 "$(s1 -X POST -H 'verifycode: 0000x' -H 'path: a' -H 'partnum: 1' \
    -H 'partindex: 1' -H 'datatype: file' --data-binary @"$work/small.bin" "$v1/file")"
row "v1 right code after four wrong" 200 "$(s1 "$v1/reconnect?verifycode=$code")"
row "v1 fifth wrong code" 401 "$(s1 "$v1/heartbeat?verifycode=x$code")"
row "v1 right code after five wrong" 401 "$(s1 "$v1/reconnect?verifycode=$code")"
row "v1 right code, another address" 200 "$(s1 --interface 127.0.0.2 "$v1/reconnect?verifycode=$code")"
new_code
row "v1 right code after a new code" 200 "$(s1 "$v1/reconnect?verifycode=$code")"
after1 credentials

# Oversized heads and bodies: refused, memory flat.
before=$(rss)
row "v1 1 MiB head" '431|000' "$(s1 -H @"$work/head-1mib" "$v1/reconnect?verifycode=$code")"
after1 "1 MiB head"
row "v1 10,000 header lines" '431|000' "$(s1 -H @"$work/head-10000" "$v1/reconnect?verifycode=$code")"
after1 "10,000 header lines"
row "v1 oversized part (declared)" '413|000' "$(file1 big/over.bin -H 'Content-Length: 67108865' \
    --data-binary @"$work/small.bin")"
after1 "oversized part"
row "v1 huge part count" 422 "$(s1 -X POST -H "verifycode: $code" -H 'path: big/count.bin' \
    -H 'partnum: 2147483647' -H 'partindex: 1' -H 'datatype: file' --data-binary @"$work/small.bin" "$v1/file")"
row "v1 part count past int" 422 "$(s1 -X POST -H "verifycode: $code" -H 'path: big/count.bin' \
    -H 'partnum: 99999999999999999999' -H 'partindex: 1' -H 'datatype: file' --data-binary x "$v1/file")"
row "v1 oversized folder list" '413|000' "$(folders1 '' @"$work/head-1mib")"
after1 "part counts"
memory "v1 memory after the large rows" "$before"

# Malformed numbers, deep JSON, compressed bodies.
# A number is read as far as its digits go: "1x2" is 1.
while read -r value expected; do
    row "v1 partnum '$value'" "$expected" "$(s1 -X POST -H "verifycode: $code" -H "path: num$expected/a.bin" \
        -H "partnum: $value" -H 'partindex: 1' -H 'datatype: file' --data-binary x "$v1/file")"
done <<'END'
abc 422
-1 422
0 422
- 422
1x2 200
END
row "v1 malformed Content-Length" 400 "$(file1 num/b.bin -H 'Content-Length: 12x' --data-binary x)"
row "v1 negative Content-Length" 400 "$(file1 num/b.bin -H 'Content-Length: -1' --data-binary x)"
row "v1 folder list 10,000 deep" '200|4[0-9][0-9]' "$(folders1 '' @"$work/deep-folders")"
row "v1 /md5 10,000 deep (body)" '200|4[0-9][0-9]' "$(s1 -X GET -H 'Content-Type: application/x-www-form-urlencoded' \
    --data-binary "verifycode=$code&$(cat "$work/deep-md5")" "$v1/md5")"
row "v1 /file gzip body" 415 "$(file1 gz/a.bin -H 'Content-Encoding: gzip' --data-binary @"$work/gzip.bin")"
row "v1 folder list gzip body" 415 "$(s1 -X POST -H "verifycode: $code" -H 'path: gz' -H 'partnum: 1' \
    -H 'partindex: 1' -H 'datatype: folder' -H 'Content-Encoding: gzip' --data-binary @"$work/gzip.bin" "$v1/file")"
after1 "numbers, JSON, gzip"
[ ! -e "$projects/gz" ] && [ ! -e "$projects/num422" ]; check "v1 nothing made by refused uploads" $?

# Slow connections: an upload from another address still completes.
# The slow bodies carry the credentials (as lines after the content type),
# so that they reach the upload handlers and hold them (version 2 lets one
# writer hold a name: the others are answered 409 at once).
upload_during() { # SERVER-NAME URL-OF-ATTACK MODE UPLOAD-FUNCTION [HEADER LINES]
    local name=$1 url=$2 mode=$3 fn=$4 extra=${5:-} label=slowloris got
    [ "$mode" = -B ] && label="slow body"
    rm -f "$work/slow.csv"
    timeout 20 slowhttptest "$mode" -c 50 -r 50 -i 1 -l 4 -p 2 -x 10 -g -o "$work/slow" -u "$url" \
        -f "application/octet-stream$extra" >"$work/slow.log" 2>&1 &
    local slow=$!
    sleep 1.5
    got=$("$fn")
    row "$name upload during $label" 200 "$got"
    wait "$slow"
    # The run did hold connections open (the most at any second).
    row "$name $label connections held" '[1-9][0-9]*' \
        "$(awk -F, 'NR > 1 && $4 > m {m = $4} END {print m + 0}' "$work/slow.csv" 2>/dev/null)"
}
slow_upload1() {
    file1 slow/v1.bin --interface 127.0.0.2 --data-binary @"$work/small.bin"
}
upload_during v1 "$v1/reconnect" -H slow_upload1
after1 slowloris
upload_during v1 "$v1/file" -B slow_upload1 \
    $'\r\n'"verifycode: $code"$'\r\n''path: slow/held.bin'$'\r\n''partnum: 1'$'\r\n''partindex: 1'$'\r\n''datatype: file'
after1 "slow body"
for i in $(seq 50); do cmp -s "$work/small.bin" "$projects/slow/v1.bin" && break; sleep 0.1; done
cmp -s "$work/small.bin" "$projects/slow/v1.bin"; check "v1 upload during slow runs whole" $?

# Two uploads of one name at once: one whole file.
file1 race/one.bin --limit-rate 4M --data-binary @"$work/race1.bin" >"$work/race1.status" &
r1=$!
sleep 0.2
file1 race/one.bin --data-binary @"$work/race2.bin" >"$work/race2.status"
wait "$r1"
row "v1 racing uploads" '200 200' "$(cat "$work/race1.status") $(cat "$work/race2.status")"
for i in $(seq 50); do
    cmp -s "$work/race1.bin" "$projects/race/one.bin" || cmp -s "$work/race2.bin" "$projects/race/one.bin" && break
    sleep 0.1
done
cmp -s "$work/race1.bin" "$projects/race/one.bin" || cmp -s "$work/race2.bin" "$projects/race/one.bin"
check "v1 racing uploads leave one whole file" $?
after1 "racing uploads"

# Past the driver's file-size limit: 507 or notice 4, nothing under the
# final name, and the next upload is fine.
got=$(file1 full/big.bin --data-binary @"$work/big.bin")
sleep 0.5
if jq -e 'select(.event=="notice" and .version==1 and .type==4)' "$work/out" >/dev/null; then got="$got+notice4"; fi
row "v1 upload past the size limit" '507(\+notice4)?|[0-9]+\+notice4' "$got"
[ ! -e "$projects/full/big.bin" ]; check "v1 nothing under the final name" $?
if jq -e 'select(.event=="serversStopped" and .version==1)' "$work/out" >/dev/null; then
    echo again >&3
    wait_line '.event=="again"'
fi
row "v1 next upload" 200 "$(file1 full/next.bin --data-binary @"$work/small.bin")"
for i in $(seq 50); do cmp -s "$work/small.bin" "$projects/full/next.bin" && break; sleep 0.1; done
cmp -s "$work/small.bin" "$projects/full/next.bin"; check "v1 next upload whole" $?
after1 "size limit"
sentinel_kept; check "v1 sentinel kept at the end" $?

# === version 2 ==============================================================
row "v2 serves at the start" 200 "$(alive2)"
login() { # [curl arguments]: the token, empty when refused
    curl -s --max-time 10 --cacert "$cert" -D - -o /dev/null "$@" "$v2/1/login" | tr -d '\r' \
        | sed -n 's/^[Xx]-[Tt]oken: *//p'
}
token=$(login -u "$code:$code")
[ -n "$token" ]; check "v2 login" $?

upload2() { # NAME LENGTH [curl arguments]
    local name=$1 length=$2; shift 2
    s2 -X POST -H "X-Token: $token" -H 'Content-Type: application/octet-stream' -H "X-File-Length: $length" \
        -H 'offset: 0' -H 'reupload: 1' -H "file: $name" "$@" "$v2/1/upload"
}
info2() { s2 -H "X-Token: $token" -H "file: $1" -H 'md5: 1' "$v2/1/fileinfo"; }
while IFS='=' read -r name path; do
    row "v2 upload file $name" 400 "$(upload2 "$path" 100000 --data-binary @"$work/small.bin")"
    row "v2 fileinfo file $name" 400 "$(info2 "$path")"
    after2 "paths $name"
done < <(paths '../')
sentinel_kept; check "v2 nothing read or written outside" $?

# Credentials.
row "v2 missing token" 401 "$(s2 "$v2/heartbeat")"
row "v2 empty token" 401 "$(s2 -H 'X-Token;' "$v2/heartbeat")"
row "v2 wrong token" 401 "$(s2 -H "X-Token: 1$token" "$v2/heartbeat")"
row "v2 wrong token on upload" 401 "$(s2 -X POST -H "X-Token: 12345" -H 'X-File-Length: 100000' -H 'offset: 0' \
    -H 'reupload: 1' -H 'file: cred/a.bin' --data-binary @"$work/small.bin" "$v2/1/upload")"
row "v2 logout" 200 "$(s2 -H "X-Token: $token" "$v2/1/logout")"
row "v2 stale token (after logout)" 401 "$(s2 -H "X-Token: $token" "$v2/heartbeat")"
row "v2 login without credentials" 401 "$(s2 "$v2/1/login")"
row "v2 login, empty password" 500 "$(s2 -u "$code:" "$v2/1/login")"
for i in 1 2 3 4 5; do
    row "v2 login, wrong code $i" 401 "$(s2 -u "$code:x$code" "$v2/1/login")"
done
row "v2 login, right code after five wrong" 401 "$(s2 -u "$code:$code" "$v2/1/login")"
new_code
token=$(login -u "$code:$code")
[ -n "$token" ]; check "v2 login after a new code" $?
token_before=$token
new_code
row "v2 stale token (after a new code)" 401 "$(s2 -H "X-Token: $token_before" "$v2/heartbeat")"
token=$(login -u "$code:$code")
[ -n "$token" ]; check "v2 login again" $?
after2 credentials

# Oversized heads and bodies.
before=$(rss)
row "v2 1 MiB head" '431|000' "$(s2 -H @"$work/head-1mib" "$v2/online")"
after2 "1 MiB head"
row "v2 10,000 header lines" '431|000' "$(s2 -H @"$work/head-10000" "$v2/online")"
after2 "10,000 header lines"
row "v2 body beyond X-File-Length" 400 "$(upload2 big/over.bin 1000 --data-binary @"$work/small.bin")"
row "v2 X-File-Length past free space" 507 "$(upload2 big/huge.bin 9223372036854775807 --data-binary x)"
after2 "oversized bodies"
memory "v2 memory after the large rows" "$before"
[ ! -e "$projects/download/big/over.bin" ] && [ ! -e "$projects/download/big/huge.bin" ]
check "v2 nothing under refused names" $?

# Malformed numbers (an error page, 500), compressed bodies.
while read -r length offset reupload; do
    row "v2 upload length '$length' offset '$offset' reupload '$reupload'" 500 "$(s2 -X POST \
        -H "X-Token: $token" -H "X-File-Length: $length" -H "offset: $offset" -H "reupload: $reupload" \
        -H 'file: num/a.bin' --data-binary x "$v2/1/upload")"
done <<'END'
abc 0 1
99999999999999999999999 0 1
1 -5 1
1 0 x
- 0 1
END
row "v2 fileinfo md5 'zz'" 500 "$(s2 -H "X-Token: $token" -H 'file: num/a.bin' -H 'md5: zz' "$v2/1/fileinfo")"
row "v2 version 'abc'" 500 "$(s2 "$v2/version?version=abc")"
row "v2 malformed Content-Length" 400 "$(upload2 num/b.bin 1 -H 'Content-Length: 12x' --data-binary x)"
row "v2 upload gzip body" 415 "$(upload2 gz/a.bin 21 -H 'Content-Encoding: gzip' --data-binary @"$work/gzip.bin")"
row "v2 multipart upload" 400 "$(s2 -H "X-Token: $token" -H 'X-File-Length: 1000000' -H 'offset: 0' \
    -H 'reupload: 1' -H 'file: gz/b.bin' -F f=@"$work/gzip.bin" "$v2/1/upload")"
after2 "numbers, gzip"
[ ! -e "$projects/download/num" ] && [ ! -e "$projects/download/gz" ]; check "v2 nothing made by refused uploads" $?
find "$projects/download/num" "$projects/download/gz" >&2 2>/dev/null

# Slow connections.
slow_upload2() {
    upload2 slow/v2.bin 100000 --interface 127.0.0.2 --data-binary @"$work/small.bin"
}
upload_during v2 "$v2/online" -H slow_upload2
after2 slowloris
upload_during v2 "$v2/1/upload" -B slow_upload2 \
    $'\r\n'"X-Token: $token"$'\r\n''X-File-Length: 1000000'$'\r\n''offset: 0'$'\r\n''reupload: 1'$'\r\n''file: slow/held.bin'
after2 "slow body"
cmp -s "$work/small.bin" "$projects/download/slow/v2.bin"; check "v2 upload during slow runs whole" $?

# Two uploads of one name at once: one 409, one whole file.
upload2 race/one.bin $((2 * 1024 * 1024)) --limit-rate 4M --data-binary @"$work/race1.bin" >"$work/race1.status" &
r1=$!
sleep 0.2
upload2 race/one.bin $((2 * 1024 * 1024)) --data-binary @"$work/race2.bin" >"$work/race2.status"
wait "$r1"
row "v2 racing uploads" '200 409' "$(cat "$work/race1.status") $(cat "$work/race2.status")"
cmp -s "$work/race1.bin" "$projects/download/race/one.bin"; check "v2 racing uploads leave one whole file" $?
after2 "racing uploads"

# Past the driver's file-size limit.
row "v2 upload past the size limit" 507 "$(upload2 full/big.bin $((6 * 1024 * 1024)) --data-binary @"$work/big.bin")"
[ ! -e "$projects/download/full/big.bin" ]; check "v2 nothing under the final name" $?
row "v2 next upload" 200 "$(upload2 full/next.bin 100000 --data-binary @"$work/small.bin")"
cmp -s "$work/small.bin" "$projects/download/full/next.bin"; check "v2 next upload whole" $?
after2 "size limit"
sentinel_kept; check "v2 sentinel kept at the end" $?

# === end ====================================================================
exec 3>&-
wait "$driver_pid"; rc=$?; driver_pid=
row "driver exit status" 0 "$rc"
elapsed=$((SECONDS - began))
if [ "$failures" -ne 0 ]; then
    echo "--- driver errors (last lines)" >&2; tail -n 40 "$work/err" >&2
    echo "fshare attacks: $failures rows failed" >&2
    exit 1
fi
echo "fshare attacks: passed (${elapsed}s)"
