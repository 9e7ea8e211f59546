#!/bin/sh
# Instructions per W3 look-up under callgrind, for the driver and SQLite's
# fast setting (and the in-memory binary search), counted inside each peer's
# timed look-up function only: opening the table and the index file is in,
# loading and building are not. Exact where timings are noisy, so later
# changes can be compared; needs valgrind.
#
#   bench/scripts/callgrind_w3.sh [VCDX_COMPARE] [N] [--driver PATH]
#
# PEERS="driver sqlite_fast limit" (the default) chooses the peers; the
# others print n/a.
set -eu

compare=${1:-build/bench/bin/vcdx-compare}
n=${2:-100000}
shift 2 2>/dev/null || shift $#
if ! command -v valgrind >/dev/null 2>&1; then
    echo "callgrind_w3: valgrind is not installed" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the instructions counted in the peer's look-up function.
instructions() {
    peer=$1 function=$2
    shift 2
    valgrind --tool=callgrind --callgrind-out-file="$work/$peer.out" \
        --collect-atstart=no --toggle-collect="$function" \
        "$compare" --n "$n" --lookups 100000 --ops W3 --reps 1 --peers "$peer" --dir "$work/$peer" "$@" \
        >"$work/$peer.log" 2>&1 || {
        echo "callgrind_w3: the $peer run failed:" >&2
        cat "$work/$peer.log" >&2
        exit 1
    }
    grep -q "^W3 .*check=[0-9]" "$work/$peer.log" || {
        echo "callgrind_w3: the $peer run did not check out:" >&2
        cat "$work/$peer.log" >&2
        exit 1
    }
    if grep -q "^W3 .* ${peer}=n/a" "$work/$peer.log"; then
        echo "n/a"
        return
    fi
    sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/$peer.out"
}

peers=${PEERS:-driver sqlite_fast limit}
driver=n/a sqlite=n/a limit=n/a
for peer in $peers; do
    case $peer in
    driver) driver=$(instructions driver 'bench::DriverPeer::lookUp*' "$@") ;;
    sqlite_fast) sqlite=$(instructions sqlite_fast 'bench::SqlitePeer::lookUp*' "$@") ;;
    limit) limit=$(instructions limit 'bench::LimitPeer::lookUp*' "$@") ;;
    *) echo "callgrind_w3: unknown peer $peer" >&2; exit 2 ;;
    esac
done

awk -v n="$n" -v d="$driver" -v s="$sqlite" -v l="$limit" 'BEGIN {
    per = 100000
    dl = (d == "n/a") ? "n/a" : sprintf("%.0f", d / per)
    sl = (s == "n/a") ? "n/a" : sprintf("%.0f", s / per)
    ll = (l == "n/a") ? "n/a" : sprintf("%.0f", l / per)
    ratio = (d == "n/a" || s == "n/a" || s == 0) ? "n/a" : sprintf("%.2f", d / s)
    printf "W3_callgrind n=%s lookups=%d driver_ir_per_lookup=%s sqlite_fast_ir_per_lookup=%s limit_ir_per_lookup=%s vs_fast=%s\n", n, per, dl, sl, ll, ratio
}'
