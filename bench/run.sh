#!/bin/bash
# Whole-program benchmark (make bench): times orvella-cli on two 2 GiB disk
# images held in the page cache, side by side with plain `cat` of the same
# file and, when ORVELLA_BASELINE_CLI names one, with an earlier orvella-cli,
# and checks the results against the targets:
#   random bytes        >= 3 GB/s, and >= 70 % of cat's rate
#   dense with JPEGs    >= 1 GB/s, and every placed picture recovered
#   peak RSS            < 200 MiB on both
#   random bytes, --kinds=jpeg,raw,heic
#                       >= 90 % of the JPEG-only scan's rate, peak RSS < 200 MiB
# GB here is 10^9 bytes. Throughput is image bytes over the wall time of the
# whole process (start-up, scan, writing the pictures, exit). The runs are
# paired: each round reads the image with cat, then runs orvella-cli and the
# earlier build, taking turns at going first, so that all of them meet the
# same load on the machine; the best of BENCH_RUNS rounds counts for each,
# and the ratios are taken between those. Peak RSS is the kernel's maximum resident set size of the
# process, from GNU time or, without it, from VmHWM in /proc.
#
# Environment: BENCH_DIR (the images, default build/bench),
# BENCH_RUNS (default 3), BENCH_SIZE (image size in bytes, default 2 GiB),
# ORVELLA_BUILD (the build folder, default build), ORVELLA_CLI (default
# orvella-cli in the build folder), ORVELLA_BASELINE_CLI (an earlier
# orvella-cli to compare with; none by default), BENCH_OUT (where the
# recovered pictures go, default a folder in /dev/shm when there is one,
# else a temporary folder).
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
baseline=${ORVELLA_BASELINE_CLI:-}

target_random_gbs=3
target_random_of_cat=0.70
target_pictures_gbs=1
target_rss_mib=200

for tool in "$cli" "$gen" ${baseline:+"$baseline"}; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is not built; run 'make bench'" >&2
        exit 1
    fi
done
mkdir -p "$dir"
# The programs' own output and GNU time's figure; the image folder may be
# another build's, which this script does not write into.
scratch=$(mktemp -d)
if [ -z "${BENCH_OUT:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    BENCH_OUT=$(mktemp -d /dev/shm/orvella-bench.XXXXXX)
    trap 'rm -rf "$BENCH_OUT" "$scratch"' EXIT
else
    trap 'rm -rf "$scratch"' EXIT
fi
outdir=${BENCH_OUT:-$scratch}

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

ratio() {  # a b -> a / b with two decimals
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'
}

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# Runs an orvella-cli once; sets run_ns, run_rss_kb and run_status.
run_cli() {  # cli image outdir [option...]
    local prog=$1 img=$2 out=$3 start
    shift 3
    local options=("$@")
    rm -rf "$out"
    # Each run starts without dirty pages of an earlier one to write back.
    sync
    run_status=0
    if [ -x /usr/bin/time ]; then
        start=$(now_ns)
        /usr/bin/time -f '%M' -o "$scratch/time.out" "$prog" --quiet "${options[@]}" "$img" "$out" \
            >"$scratch/cli.out" 2>"$scratch/cli.err" || run_status=$?
        run_ns=$(( $(now_ns) - start ))
        run_rss_kb=$(tail -n 1 "$scratch/time.out")
    else
        # No GNU time: poll the high-water mark while the process lives.
        local pid hwm
        start=$(now_ns)
        "$prog" --quiet "${options[@]}" "$img" "$out" >"$scratch/cli.out" 2>"$scratch/cli.err" &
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
    if [ "$run_status" -ne 0 ]; then
        echo "bench: $prog failed on $img with exit status $run_status" >&2
        cat "$scratch/cli.out" "$scratch/cli.err" >&2
        exit 1
    fi
}

# Reads the image once with cat; sets cat_ns.
run_cat() {  # image
    local start
    start=$(now_ns)
    cat "$1" >/dev/null
    cat_ns=$(( $(now_ns) - start ))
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

lower() { if [ "$2" -eq 0 ] || [ "$1" -lt "$2" ]; then echo "$1"; else echo "$2"; fi; }
higher() { if [ "$1" -gt "$2" ]; then echo "$1"; else echo "$2"; fi; }

declare -A cat_gbs best_gbs of_cat peak_mib base_gbs speedup base_peak_mib found expected outcome mismatch
# The scan for every kind, on the random image, in the same rounds as the JPEG-only one.
all_kinds=--kinds=jpeg,raw,heic
best_kinds=0 max_kinds_rss=0

for kind in random pictures; do
    img=$dir/$kind.img
    out=$outdir/out-$kind
    bytes=$(stat -c %s "$img")
    expected[$kind]=$(cat "$img.expected")
    mismatch[$kind]=""

    cat "$img" >/dev/null  # into the page cache
    # One run untimed: the memory the pictures take in BENCH_OUT is then at
    # hand for every timed run alike (in a virtual machine its first use can
    # cost more than the scan).
    run_cli "$cli" "$img" "$out"
    rm -rf "$out"
    best_cat=0 best=0 best_base=0 max_rss=0 max_base_rss=0
    for i in $(seq 1 "$runs"); do
        run_cat "$img"
        best_cat=$(lower "$cat_ns" "$best_cat")
        line=$(printf '  %-8s round %d: cat %6.3f s %6s GB/s' "$kind" "$i" "$(seconds "$cat_ns")" "$(gbs "$bytes" "$cat_ns")")
        # The two builds take turns at going first.
        order="this earlier"
        [ $((i % 2)) -eq 0 ] && order="earlier this"
        for which in $order; do
            if [ "$which" = this ]; then
                run_cli "$cli" "$img" "$out"
                best=$(lower "$run_ns" "$best")
                max_rss=$(higher "$run_rss_kb" "$max_rss")
                this_line=$(printf ' | orvella %6.3f s %6s GB/s %4d MiB' "$(seconds "$run_ns")" \
                    "$(gbs "$bytes" "$run_ns")" $((run_rss_kb / 1024)))
                found[$kind]=$(count_pictures "$out")
                outcome[$kind]=$(tr '\n' ' ' <"$scratch/cli.out")
                if [ "$kind" = pictures ] && [ -z "${mismatch[$kind]}" ]; then
                    mismatch[$kind]=$(first_mismatch "$img.manifest" "$out")
                fi
                rm -rf "$out"
                if [ "$kind" = random ]; then
                    run_cli "$cli" "$img" "$out" "$all_kinds"
                    best_kinds=$(lower "$run_ns" "$best_kinds")
                    max_kinds_rss=$(higher "$run_rss_kb" "$max_kinds_rss")
                    this_line+=$(printf ' | all kinds %6.3f s %4d MiB' "$(seconds "$run_ns")" $((run_rss_kb / 1024)))
                    rm -rf "$out"
                fi
            elif [ -n "$baseline" ]; then
                run_cli "$baseline" "$img" "$out"
                best_base=$(lower "$run_ns" "$best_base")
                max_base_rss=$(higher "$run_rss_kb" "$max_base_rss")
                base_line=$(printf ' | earlier %6.3f s %6s GB/s %4d MiB' "$(seconds "$run_ns")" \
                    "$(gbs "$bytes" "$run_ns")" $((run_rss_kb / 1024)))
                rm -rf "$out"
            fi
        done
        echo "$line$this_line${baseline:+$base_line}"
    done
    cat_gbs[$kind]=$(gbs "$bytes" "$best_cat")
    best_gbs[$kind]=$(gbs "$bytes" "$best")
    of_cat[$kind]=$(ratio "$best_cat" "$best")
    peak_mib[$kind]=$((max_rss / 1024))
    if [ -n "$baseline" ]; then
        base_gbs[$kind]=$(gbs "$bytes" "$best_base")
        speedup[$kind]=$(ratio "$best_base" "$best")
        base_peak_mib[$kind]=$((max_base_rss / 1024))
    fi
done

# ---- the deep scan ---------------------------------------------------------
# Figures only: the thorough search on the JPEG-dense image, best of
# BENCH_RUNS, with what it said it found.
img=$dir/pictures.img
out=$outdir/out-deep
cat "$img" >/dev/null
best_deep=0 max_deep_rss=0
for i in $(seq 1 "$runs"); do
    run_cli "$cli" "$img" "$out" --deep
    best_deep=$(lower "$run_ns" "$best_deep")
    max_deep_rss=$(higher "$run_rss_kb" "$max_deep_rss")
    printf '  deep     round %d: orvella %6.3f s %6s GB/s %4d MiB\n' "$i" "$(seconds "$run_ns")" \
        "$(gbs "$(stat -c %s "$img")" "$run_ns")" $((run_rss_kb / 1024))
    deep_said=$(tr '\n' ' ' <"$scratch/cli.out")
    rm -rf "$out"
done
deep_gbs=$(gbs "$(stat -c %s "$img")" "$best_deep")

# ---- report ---------------------------------------------------------------

echo
header=$(printf '%-10s %9s %9s %13s %7s %9s' image "size (GB)" "cat GB/s" "orvella GB/s" "of cat" "RSS MiB")
[ -n "$baseline" ] && header+=$(printf ' %13s %9s %9s' "earlier GB/s" "speed-up" "RSS MiB")
echo "$header$(printf ' %10s' pictures)"
for kind in random pictures; do
    row=$(printf '%-10s %9s %9s %13s %7s %9s' "$kind" \
        "$(awk -v b="$(stat -c %s "$dir/$kind.img")" 'BEGIN { printf "%.2f", b / 1e9 }')" \
        "${cat_gbs[$kind]}" "${best_gbs[$kind]}" "${of_cat[$kind]}" "${peak_mib[$kind]}")
    [ -n "$baseline" ] && row+=$(printf ' %13s %8sx %9s' "${base_gbs[$kind]}" "${speedup[$kind]}" "${base_peak_mib[$kind]}")
    echo "$row$(printf ' %10s' "${found[$kind]}/${expected[$kind]}")"
done
kinds_gbs=$(gbs "$(stat -c %s "$dir/random.img")" "$best_kinds")
kinds_of_jpeg=$(awk -v k="$kinds_gbs" -v j="${best_gbs[random]}" 'BEGIN { printf "%.2f", (j > 0) ? k / j : 0 }')
echo "random image with $all_kinds: $kinds_gbs GB/s, $kinds_of_jpeg of the JPEG-only scan, peak RSS $((max_kinds_rss / 1024)) MiB"
[ -n "$baseline" ] && echo "earlier build: $baseline"
echo "orvella-cli said (pictures image): ${outcome[pictures]}"
echo "deep scan (pictures image): $deep_gbs GB/s, peak RSS $((max_deep_rss / 1024)) MiB; it said: $deep_said"
echo

failed=0
check() {  # ok? text
    if [ "$1" = 1 ]; then echo "  PASS  $2"; else echo "  FAIL  $2"; failed=1; fi
}
ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? 1 : 0 }'; }

echo "targets:"
check "$(ge "${best_gbs[random]}" "$target_random_gbs")" \
    "random image: ${best_gbs[random]} GB/s >= $target_random_gbs GB/s"
check "$(ge "${of_cat[random]}" "$target_random_of_cat")" \
    "random image: ${of_cat[random]} of cat's rate (${cat_gbs[random]} GB/s) >= $target_random_of_cat"
check "$(ge "${best_gbs[pictures]}" "$target_pictures_gbs")" \
    "JPEG-dense image: ${best_gbs[pictures]} GB/s >= $target_pictures_gbs GB/s"
for kind in random pictures; do
    check "$([ "${peak_mib[$kind]}" -lt "$target_rss_mib" ] && echo 1 || echo 0)" \
        "$kind image: peak RSS ${peak_mib[$kind]} MiB < $target_rss_mib MiB"
done
check "$(ge "$kinds_of_jpeg" 0.90)" \
    "random image, every kind: $kinds_of_jpeg of the JPEG-only scan's rate >= 0.90"
check "$([ $((max_kinds_rss / 1024)) -lt "$target_rss_mib" ] && echo 1 || echo 0)" \
    "random image, every kind: peak RSS $((max_kinds_rss / 1024)) MiB < $target_rss_mib MiB"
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
