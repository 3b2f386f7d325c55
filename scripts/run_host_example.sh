#!/usr/bin/env bash
# Builds kivhost, the solve-command plug-in and KivBatch, then solves the Cornell box inside
# kivhost with VOR_generateFloatTextureCmd. The results land in out/host/:
#   out/host/cornell_box_energy_N.hdr  each float texture the command made (RGBE pictures),
#   out/host/KivRadiosity.log          the solution log, out/host/kivhost.log the host's output.
#   scripts/run_host_example.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kivhost VOR_hostNodes VOR_generateFloatTexture \
  KivSaveFloatTexture KivBatch kiv_solve_batch_link VOR_surfaceShader
mkdir -p out/host
rm -f out/host/cornell_box_energy_*.hdr
"$BUILD_DIR/maya/bin/kivhost" --workspace out/host --import examples/cornell_box.obj \
  examples/host_cornell_box.mel 2>&1 | tee out/host/kivhost.log
ls out/host/cornell_box_energy_*.hdr >/dev/null
echo "wrote $(ls out/host/cornell_box_energy_*.hdr | tr '\n' ' ')and out/host/KivRadiosity.log"
