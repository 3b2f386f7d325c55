#!/usr/bin/env bash
# Builds one libFuzzer target with clang (ASan + UBSan) in build-fuzz and runs it for a while
# at low priority, from a corpus kept in build-fuzz/corpus/TARGET seeded from the project's
# files.
#   scripts/fuzz.sh TARGET [MINUTES]      (default 20 minutes)
# TARGET: mel, import_obj, import_gltf, import_glb, import_dae, import_fbx, ini (the host's
# targets) or the name of any other kiv_fuzz_* target. A crash leaves its input in
# build-fuzz/artifacts/TARGET/; copy it to maya/host/fuzz/regressions/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  sed -n '2,9p' "$0"
  exit 2
fi
name="kiv_fuzz_${1#kiv_fuzz_}"
minutes="${2:-20}"
build="${KIV_FUZZ_BUILD_DIR:-build-fuzz}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_FUZZ=ON \
    -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
flock /tmp/kiv_build.lock nice cmake --build "$build" -j2 --target "$name"
exe="$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)"

corpus="$build/corpus/$name"
artifacts="$build/artifacts/$name"
mkdir -p "$corpus" "$artifacts"
seeds=()
extra=()
case "$name" in
  kiv_fuzz_mel)
    seeds=(maya/host/fuzz/seeds/mel maya/host/fuzz/regressions/mel)
    for f in examples/*.mel maya/host/tests/data/*.mel; do cp -n "$f" "$corpus/" 2>/dev/null || true; done
    extra=(-max_len=8192 -timeout=60) ;;
  kiv_fuzz_import_*)
    ext="${name#kiv_fuzz_import_}"
    # Small real files (the assimp-testmodels package when installed) and the hostile fixtures
    # that are refused quickly (the exponential glTF takes the child's whole allowance).
    find examples maya/host/tests/data /usr/share/assimp/models -name "*.$ext" -size -64k \
      ! -name 'gltf_exponential.gltf' -exec cp -n {} "$corpus/" \; 2>/dev/null || true
    # The scene library leaks on some broken FBX files (zlib state): not ours, not counted.
    extra=(-max_len=65536 -timeout=90 -rss_limit_mb=6144 -detect_leaks=0) ;;
  kiv_fuzz_ini)
    extra=(-max_len=4096) ;;
esac
for dir in "${seeds[@]}"; do [ -d "$dir" ] && cp -n "$dir"/* "$corpus/" 2>/dev/null || true; done

echo "fuzzing $name for $minutes minute(s); corpus $corpus, crashes in $artifacts/"
exec nice -n 19 "$exe" -max_total_time=$((minutes * 60)) -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${extra[@]}" "$corpus"
