#!/usr/bin/env python3
"""Writes a closed room as a KivBatch command script: 4 x 4 x 3 m (z up), six quads facing
inwards, all grey 0.5, lit by a 1000 W point light at (2, 2, 2.5), convergence 0.99. Used to
time the solver; the sample spacing in metres is the argument (default 0.2). Run from this
directory:
    python3 make_closed_room.py 0.1 > closed_room_0.1.kvb
"""

import sys

import kvb_script as kvb

GREY = (0.5, 0.5, 0.5)
X, Y, Z = 4.0, 4.0, 3.0
LIGHT_POSITION = (2.0, 2.0, 2.5)
LIGHT_POWER = (1000.0, 1000.0, 1000.0)

# Each quad is wound so that its normal, (p1 - p0) x (p3 - p0), faces into the room.
SURFACES = [
    [(0, 0, 0), (X, 0, 0), (X, Y, 0), (0, Y, 0)],  # floor
    [(0, 0, Z), (0, Y, Z), (X, Y, Z), (X, 0, Z)],  # ceiling
    [(0, 0, 0), (0, 0, Z), (X, 0, Z), (X, 0, 0)],  # y = 0
    [(0, Y, 0), (X, Y, 0), (X, Y, Z), (0, Y, Z)],  # y = Y
    [(0, 0, 0), (0, Y, 0), (0, Y, Z), (0, 0, Z)],  # x = 0
    [(X, 0, 0), (X, 0, Z), (X, Y, Z), (X, Y, 0)],  # x = X
]


def main():
    spacing = float(sys.argv[1]) if len(sys.argv) > 1 else 0.2
    out = []
    w = out.append
    kvb.solver_settings(w, 0.99, 2000)
    kvb.materials(w, (("grey", GREY),))
    w("SurfaceInitializeStack 54")
    w("SurfaceSetCheckOnOnePlane 68 0")
    for pts in SURFACES:
        kvb.surface(w, "grey", 0, pts, 0, spacing)
    w("SurfaceEndInstance 72")
    w("SurfaceGetInstanceCount 69")
    x, y, z = LIGHT_POSITION
    r, g, b = LIGHT_POWER
    w(f"PointLightInstanciate 394 {r:f} {g:f} {b:f} {x:f} {y:f} {z:f} 0.0 KIV_INFINITY")
    w("LightGetInstanceCount 129")
    kvb.solution_setup(w)
    print("\n".join(out))


if __name__ == "__main__":
    main()
