#!/bin/bash
# Whole-program benchmark (make bench): times orvella-cli on two 2 GiB disk
# images held in the page cache, next to what plain `cat` reaches on the same
# file, and checks the results against the targets:
#   random bytes        >= 3 GB/s
#   dense with JPEGs    >= 1 GB/s, and every placed picture recovered
#   peak RSS            < 200 MiB on both
# GB here is 10^9 bytes. Throughput is image bytes over the wall time of the
# whole process (start-up, scan, writing the pictures, exit); the best of
# BENCH_RUNS runs counts. Peak RSS is the kernel's maximum resident set size
# of the process, from GNU time or, without it, from VmHWM in /proc.
#
# Environment: BENCH_DIR (images and scratch, default build/bench),
# BENCH_RUNS (default 3), BENCH_SIZE (image size in bytes, default 2 GiB),
# ORVELLA_BUILD (the build folder, default build), ORVELLA_CLI (default
# orvella-cli in the build folder), BENCH_OUT (where the recovered pictures
# go, default a folder in /dev/shm when there is one, else BENCH_DIR).
# orvella-cli writes its pictures to their disk before it reports, so with
# the output on a real disk the figure would be that disk's write speed, not
# the program's; memory-backed output keeps the measurement on the program.
# The images are made once and reused while their size matches.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=${ORVELLA_BUILD:-build}
cli=${ORVELLA_CLI:-$build/orvella-cli}
gen=$build/orvella_make_bench_images
dir=${BENCH_DIR:-$build/bench}
runs=${BENCH_RUNS:-3}
size=${BENCH_SIZE:-2147483648}

target_random_gbs=3
target_pictures_gbs=1
target_rss_mib=200

for tool in "$cli" "$gen"; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is not built; run 'make bench'" >&2
        exit 1
    fi
done
mkdir -p "$dir"
if [ -z "${BENCH_OUT:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    BENCH_OUT=$(mktemp -d /dev/shm/orvella-bench.XXXXXX)
    trap 'rm -rf "$BENCH_OUT"' EXIT
fi
outdir=${BENCH_OUT:-$dir}

# ---- images ---------------------------------------------------------------

make_image() {  # kind path
    local kind=$1 img=$2
    if [ -f "$img" ] && [ -f "$img.expected" ] && [ "$(stat -c %s "$img")" = "$size" ]; then
        echo "reusing $img"
        return
    fi
    echo "writing $img ..."
    local real=()
    [ "$kind" = pictures ] && real=(--real=tests/data/card)
    "$gen" "$kind" "$img" --size="$size" "${real[@]}"
    # On disk before any timing, so that its write-back does not slow the runs.
    sync "$img"
}

make_image random "$dir/random.img"
make_image pictures "$dir/pictures.img"

# ---- measuring ------------------------------------------------------------

now_ns() { date +%s%N; }

gbs() {  # bytes nanoseconds -> GB/s with two decimals
    awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.2f", (ns > 0) ? b / ns : 0 }'
}

# Runs orvella-cli once; sets run_ns, run_rss_kb and run_status.
run_cli() {  # image outdir
    local img=$1 out=$2 start
    rm -rf "$out"
    # Each run starts without dirty pages of an earlier one to write back.
    sync
    run_status=0
    if [ -x /usr/bin/time ]; then
        start=$(now_ns)
        /usr/bin/time -f '%M' -o "$dir/time.out" "$cli" --quiet "$img" "$out" \
            >"$dir/cli.out" 2>"$dir/cli.err" || run_status=$?
        run_ns=$(( $(now_ns) - start ))
        run_rss_kb=$(tail -n 1 "$dir/time.out")
    else
        # No GNU time: poll the high-water mark while the process lives.
        local pid hwm
        start=$(now_ns)
        "$cli" --quiet "$img" "$out" >"$dir/cli.out" 2>"$dir/cli.err" &
        pid=$!
        run_rss_kb=0
        while [ -r "/proc/$pid/status" ]; do
            hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$hwm" ] && [ "$hwm" -gt "$run_rss_kb" ] && run_rss_kb=$hwm
            sleep 0.01
        done
        wait "$pid" || run_status=$?
        run_ns=$(( $(now_ns) - start ))
    fi
}

count_pictures() {  # outdir
    if [ -d "$1" ]; then find "$1" -type f -name '*.jpg' | wc -l; else echo 0; fi
}

# Recovered files are numbered in volume order, so file n must have the
# size of the manifest's line n; the first difference names a missed one.
first_mismatch() {  # manifest outdir
    local n=0 offset want kind got
    while read -r offset want kind; do
        n=$((n + 1))
        got=$(stat -c %s "$2/$n.jpg" 2>/dev/null || echo none)
        if [ "$got" != "$want" ]; then
            echo "picture $n: expected $want bytes ($kind at offset $offset), got $got"
            return
        fi
    done <"$1"
}

declare -A cat_gbs best_gbs peak_mib found expected outcome mismatch

for kind in random pictures; do
    img=$dir/$kind.img
    out=$outdir/out-$kind
    bytes=$(stat -c %s "$img")
    expected[$kind]=$(cat "$img.expected")

    cat "$img" >/dev/null  # into the page cache
    best_cat=0
    for _ in 1 2; do
        start=$(now_ns)
        cat "$img" >/dev/null
        ns=$(( $(now_ns) - start ))
        if [ "$best_cat" -eq 0 ] || [ "$ns" -lt "$best_cat" ]; then best_cat=$ns; fi
    done
    cat_gbs[$kind]=$(gbs "$bytes" "$best_cat")

    best=0
    max_rss=0
    for i in $(seq 1 "$runs"); do
        run_cli "$img" "$out"
        if [ "$run_status" -ne 0 ]; then
            echo "bench: orvella-cli failed on $img with exit status $run_status" >&2
            cat "$dir/cli.out" "$dir/cli.err" >&2
            exit 1
        fi
        printf '  %-8s run %d: %6.3f s  %s GB/s  %d MiB\n' "$kind" "$i" \
            "$(awk -v ns="$run_ns" 'BEGIN { print ns / 1e9 }')" "$(gbs "$bytes" "$run_ns")" $((run_rss_kb / 1024))
        if [ "$best" -eq 0 ] || [ "$run_ns" -lt "$best" ]; then best=$run_ns; fi
        [ "$run_rss_kb" -gt "$max_rss" ] && max_rss=$run_rss_kb
        found[$kind]=$(count_pictures "$out")
        outcome[$kind]=$(tr '\n' ' ' <"$dir/cli.out")
        mismatch[$kind]=""
        if [ "$kind" = pictures ]; then
            mismatch[$kind]=$(first_mismatch "$img.manifest" "$out")
        fi
        if [ "$i" -lt "$runs" ] || [ "$kind" = random ]; then rm -rf "$out"; fi
    done
    best_gbs[$kind]=$(gbs "$bytes" "$best")
    peak_mib[$kind]=$((max_rss / 1024))
done
rm -rf "$outdir/out-pictures"

# ---- report ---------------------------------------------------------------

echo
printf '%-10s %10s %10s %14s %14s %12s\n' image "size (GB)" "cat GB/s" "orvella GB/s" "peak RSS MiB" "pictures"
for kind in random pictures; do
    printf '%-10s %10s %10s %14s %14s %12s\n' "$kind" \
        "$(awk -v b="$(stat -c %s "$dir/$kind.img")" 'BEGIN { printf "%.2f", b / 1e9 }')" \
        "${cat_gbs[$kind]}" "${best_gbs[$kind]}" "${peak_mib[$kind]}" "${found[$kind]}/${expected[$kind]}"
done
echo "orvella-cli said (pictures image): ${outcome[pictures]}"
echo

failed=0
check() {  # ok? text
    if [ "$1" = 1 ]; then echo "  PASS  $2"; else echo "  FAIL  $2"; failed=1; fi
}
ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? 1 : 0 }'; }

echo "targets:"
check "$(ge "${best_gbs[random]}" "$target_random_gbs")" \
    "random image: ${best_gbs[random]} GB/s >= $target_random_gbs GB/s"
check "$(ge "${best_gbs[pictures]}" "$target_pictures_gbs")" \
    "JPEG-dense image: ${best_gbs[pictures]} GB/s >= $target_pictures_gbs GB/s"
for kind in random pictures; do
    check "$([ "${peak_mib[$kind]}" -lt "$target_rss_mib" ] && echo 1 || echo 0)" \
        "$kind image: peak RSS ${peak_mib[$kind]} MiB < $target_rss_mib MiB"
done
check "$([ "${found[random]}" = "${expected[random]}" ] && echo 1 || echo 0)" \
    "random image: ${found[random]} pictures recovered, ${expected[random]} expected"
check "$([ "${found[pictures]}" = "${expected[pictures]}" ] && echo 1 || echo 0)" \
    "JPEG-dense image: ${found[pictures]} pictures recovered, ${expected[pictures]} placed"
check "$([ -z "${mismatch[pictures]}" ] && echo 1 || echo 0)" \
    "JPEG-dense image: every recovered picture has the size of the one placed there"
if [ -n "${mismatch[pictures]}" ]; then
    echo "        first difference: ${mismatch[pictures]}"
fi
exit "$failed"
