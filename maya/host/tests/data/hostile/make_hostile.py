#!/usr/bin/env python3
"""Writes the small hostile scene files that the import tests feed to kivhost: each is valid
enough to reach the scene library and describes far more than it holds (cycles, exponential
instancing, an accessor past its array, a node with two parents, a binary glTF chunk longer
than the file). The deep hierarchies are made by the tests themselves."""
import json
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent

COLLADA_HEAD = """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
"""
TRIANGLE = """  <library_geometries><geometry id="tri" name="tri"><mesh>
    <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source="#pa" count="{count}" stride="{stride}"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
"""
SCENE_TAIL = """  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
"""


def collada(body, count=3, stride=3):
    return COLLADA_HEAD + TRIANGLE.format(count=count, stride=stride) + body + SCENE_TAIL


def visual_scene(nodes):
    return '  <library_visual_scenes><visual_scene id="s">\n' + nodes + "  </visual_scene></library_visual_scenes>\n"


def main():
    files = {}
    files["collada_self_instance.dae"] = collada(visual_scene(
        '    <node id="loop" name="loop"><instance_geometry url="#tri"/><instance_node url="#loop"/></node>\n'))
    files["collada_parent_instance.dae"] = collada(visual_scene(
        '    <node id="outer" name="outer"><instance_geometry url="#tri"/>\n'
        '      <node id="inner" name="inner"><instance_node url="#outer"/></node></node>\n'))
    levels = ['    <node id="n0" name="n0"><instance_geometry url="#tri"/></node>\n']
    for k in range(1, 41):
        levels.append(f'    <node id="n{k}" name="n{k}"><instance_node url="#n{k-1}"/><instance_node url="#n{k-1}"/></node>\n')
    files["collada_exponential.dae"] = collada(
        "  <library_nodes>\n" + "".join(levels) + "  </library_nodes>\n" +
        visual_scene('    <node id="top" name="top"><instance_node url="#n40"/></node>\n'))
    files["collada_accessor_overrun.dae"] = collada(
        visual_scene('    <node id="tri" name="tri"><instance_geometry url="#tri"/></node>\n'), count=200000000,
        stride=100000000)

    asset = {"version": "2.0"}
    files["gltf_shared_child.gltf"] = json.dumps({
        "asset": asset, "scene": 0, "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"name": "a", "children": [2]}, {"name": "b", "children": [2]}, {"name": "shared"}]})
    files["gltf_self_child.gltf"] = json.dumps({
        "asset": asset, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"name": "self", "children": [0]}]})
    files["gltf_exponential.gltf"] = json.dumps({
        "asset": asset, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": f"n{k}", "children": [k + 1, k + 1]} for k in range(40)] + [{"name": "n40"}]})

    for name, text in files.items():
        (HERE / name).write_text(text + ("\n" if not text.endswith("\n") else ""))

    # A binary glTF whose JSON chunk claims nearly 4 GiB.
    body = b'{"asset":{"version":"2.0"}}  '
    header = struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(body)) + struct.pack("<I4s", 0xFFFFFFF0, b"JSON")
    (HERE / "glb_huge_chunk.glb").write_bytes(header + body)


if __name__ == "__main__":
    main()
