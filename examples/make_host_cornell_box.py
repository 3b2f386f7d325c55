#!/usr/bin/env python3
"""Writes cornell_box.obj and cornell_box.mtl: the Cornell box of make_cornell_box.py as a scene
file that kivhost imports (host_cornell_box.mel adds the light and the energy shaders).

One object per surface group (floor, ceiling, back, right, left, short, tall), millimetres,
every quad wound so that its normal faces the visible side. Run from this directory:
    python3 make_host_cornell_box.py
"""

import make_cornell_box as box


def normal(pts):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = pts[0], pts[1], pts[2]
    ux, uy, uz = bx - ax, by - ay, bz - az
    vx, vy, vz = cx - ax, cy - ay, cz - az
    nx, ny, nz = uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx
    length = (nx * nx + ny * ny + nz * nz) ** 0.5
    return nx / length, ny / length, nz / length


def main():
    obj = ["# The Cornell box in millimetres, one object per surface group.", "mtllib cornell_box.mtl"]
    groups = {}
    for material, group, pts in box.SURFACES:
        groups.setdefault(group, []).append((material, pts))
    vertex = normal_index = 0
    for group in box.GROUPS:  # in group-id order
        obj.append(f"o {group}")
        current = None
        for material, pts in groups[group]:
            if material != current:
                obj.append(f"usemtl {material}")
                current = material
            for x, y, z in pts:
                obj.append(f"v {x:g} {y:g} {z:g}")
            nx, ny, nz = normal(pts)
            obj.append(f"vn {nx:.6f} {ny:.6f} {nz:.6f}")
            normal_index += 1
            corners = [f"{vertex + k + 1}//{normal_index}" for k in range(len(pts))]
            obj.append("f " + " ".join(corners))
            vertex += len(pts)
    mtl = ["# Colours of the Cornell box surfaces."]
    for name, (r, g, b) in (("white", box.WHITE), ("red", box.RED), ("green", box.GREEN)):
        mtl += [f"newmtl {name}", f"Kd {r:g} {g:g} {b:g}", ""]
    with open("cornell_box.obj", "w") as f:
        f.write("\n".join(obj) + "\n")
    with open("cornell_box.mtl", "w") as f:
        f.write("\n".join(mtl))


if __name__ == "__main__":
    main()
