#!/usr/bin/env bash
# Builds kivhost, the solve-command plug-in and KivBatch, then solves the Cornell box inside
# kivhost with VOR_generateFloatTextureCmd. The results land in out/host/:
#   out/host/cornell_box_energy_N.hdr  each float texture the command made (RGBE pictures of
#                                      the illuminance atlas; its values are small, view them
#                                      with an exposure, e.g. oiiotool IN.hdr --mulc 300 -o OUT.png),
#   out/host/cornell_box_viewport.png  the viewport's picture of the solved box (playblast),
#   out/host/images/exampleCam.png     the software render of the solved box (render),
#   out/host/KivRadiosity.log          the solution log, out/host/kivhost.log the host's output.
#   scripts/run_host_example.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kivhost VOR_hostNodes VOR_generateFloatTexture \
  KivSaveFloatTexture KivBatch kiv_solve_batch_link VOR_hwEnergyShader VOR_surfaceShader
mkdir -p out/host
rm -f out/host/cornell_box_energy_*.hdr out/host/cornell_box_viewport.png out/host/images/exampleCam.png
"$BUILD_DIR/maya/bin/kivhost" --workspace out/host --import examples/cornell_box.obj \
  examples/host_cornell_box.mel 2>&1 | tee out/host/kivhost.log
ls out/host/cornell_box_energy_*.hdr out/host/cornell_box_viewport.png out/host/images/exampleCam.png >/dev/null
echo "wrote $(ls out/host/cornell_box_energy_*.hdr | tr '\n' ' ')out/host/cornell_box_viewport.png," \
  "out/host/images/exampleCam.png and out/host/KivRadiosity.log"
