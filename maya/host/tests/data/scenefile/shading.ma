//Maya ASCII 2020 scene
// Shading: per-face membership through groupId components, the reflective shaders, a
// surface shader and a file texture.
requires maya "2020";
currentUnit -l centimeter -a degree -t film;
createNode transform -n "strip";
createNode mesh -n "stripShape" -p "strip";
	setAttr -s 2 ".iog[0].og";
	setAttr ".iog[0].og[0].gcl" -type "componentList" 1 "f[0:1]";
	setAttr ".iog[0].og[1].gcl" -type "componentList" 1 "f[2]";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 8 ".uvst[0].uvsp[0:7]" -type "float2" 0 0 0.33 0 0.66 0 1 0 0 1 0.33 1 0.66 1 1 1;
	setAttr ".uvst[1].uvsn" -type "string" "VorUv";
	setAttr -s 4 ".uvst[1].uvsp[0:3]" -type "float2" 0 0 1 0 0 1 1 1;
	setAttr ".cuvs" -type "string" "map1";
	setAttr -s 8 ".vt[0:7]"  0 0 0 1 0 0 2 0 0 3 0 0 0 0 -1 1 0 -1 2 0 -1 3 0 -1;
	setAttr -s 10 ".ed[0:9]"  0 1 0 1 2 0 2 3 0 4 5 0 5 6 0 6 7 0 0 4 0 1 5 0 2 6 0 3 7 0;
	setAttr -s 3 ".fc[0:2]" -type "polyFaces" 
		f 4 0 7 -4 -7
		mu 0 4 0 1 5 4
		mu 1 4 0 1 3 2
		f 4 1 8 -5 -8
		mu 0 4 1 2 6 5
		f 4 2 9 -6 -9
		mu 0 4 2 3 7 6;
createNode blinn -n "shiny";
	setAttr ".c" -type "float3" 0.2 0.4 0.6 ;
	setAttr ".ec" 0.1;
createNode shadingEngine -n "shinySG";
	setAttr ".ihi" 0;
	setAttr -s 2 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode phong -n "glossy";
	setAttr ".cp" 40;
createNode shadingEngine -n "glossySG";
createNode phongE -n "satin";
createNode surfaceShader -n "glow";
	setAttr ".oc" -type "float3" 1 1 0 ;
createNode file -n "wood";
	setAttr ".ftn" -type "string" "textures/wood grain.png";
createNode place2dTexture -n "place2dTexture1";
createNode groupId -n "groupId1";
	setAttr ".ihi" 0;
createNode groupId -n "groupId2";
	setAttr ".ihi" 0;
connectAttr "shiny.oc" "shinySG.ss";
connectAttr "glossy.oc" "glossySG.ss";
connectAttr "wood.oc" "glossy.c";
connectAttr "place2dTexture1.o" "wood.uv";
connectAttr "place2dTexture1.ofs" "wood.fs";
connectAttr "groupId1.id" "stripShape.iog.og[0].gid";
connectAttr "shinySG.mwc" "stripShape.iog.og[0].gco";
connectAttr "groupId2.id" "stripShape.iog.og[1].gid";
connectAttr "glossySG.mwc" "stripShape.iog.og[1].gco";
connectAttr "stripShape.iog.og[0]" "shinySG.dsm" -na;
connectAttr "stripShape.iog.og[1]" "glossySG.dsm" -na;
connectAttr "groupId1.msg" "shinySG.gn" -na;
