//Maya ASCII 2016 scene
//Name: host_saved.ma
//Last modified: Sat, Dec 12, 2026 10:02:11 PM
//Codeset: UTF-8
// Written in the form the host itself saves: nested transforms with pivots, meshes whose
// faces are shaded through several face groups per set, groups left over from an earlier
// assignment, component groups in the default set, a cube made by history through a
// transformGeometry node, the host's keyable and channel-box flags on its default nodes,
// connections whose ";" stands on the next line, and a connection to a node the file does not
// create.
requires maya "2016";
requires "stereoCamera" "10.0";
requires "stereoCamera" "10.0";
currentUnit -l centimeter -a degree -t film;
fileInfo "application" "maya";
fileInfo "product" "Maya 2016";
fileInfo "version" "2016";
fileInfo "osv" "Linux 3.10.0 x86_64";
createNode transform -s -n "persp";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000001";
	setAttr ".v" no;
	setAttr ".t" -type "double3" 52.799614799385097 60.408525327329038 78.903692585181517 ;
	setAttr ".r" -type "double3" 46.882924915369799 0 840.79491399452115 ;
	setAttr ".rp" -type "double3" 1.6184267492025825e-15 -1.1095384915099624e-15 0 ;
createNode camera -s -n "perspShape" -p "persp";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000002";
	setAttr -k off ".v" no;
	setAttr ".ovr" 1.3;
	setAttr ".fl" 50;
	setAttr ".coi" 108.12674259312266;
	setAttr ".imn" -type "string" "persp";
	setAttr ".tp" -type "double3" -15 20 5 ;
	setAttr ".hc" -type "string" "viewSet -p %camera";
	setAttr ".dgm" no;
	setAttr ".dr" yes;
createNode transform -n "Props";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000010";
	addAttr -ci true -sn "assetKind" -ln "assetKind" -dt "string";
	setAttr ".assetKind" -type "string" "Prop";
createNode transform -n "Geom" -p "Props";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000011";
createNode transform -n "wholeCube" -p "Geom";
	addAttr -ci true -sn "tagged" -ln "tagged" 
		-min 0 -max 1 -at "bool";
	setAttr ".rp" -type "double3" 0 0 5 ;
	setAttr ".sp" -type "double3" 0 0 5 ;
	setAttr ".tagged" yes;
createNode mesh -n "wholeCubeShape" -p "wholeCube";
	setAttr -k off ".v";
	setAttr -s 6 ".iog[0].og";
	setAttr ".iog[0].og[0].gcl" -type "componentList" 1 "f[2]";
	setAttr ".iog[0].og[1].gcl" -type "componentList" 1 "f[3]";
	setAttr ".iog[0].og[2].gcl" -type "componentList" 1 "f[4]";
	setAttr ".iog[0].og[3].gcl" -type "componentList" 1 "f[1]";
	setAttr ".iog[0].og[4].gcl" -type "componentList" 1 "f[5]";
	setAttr ".iog[0].og[5].gcl" -type "componentList" 1 "f[0]";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr -s 3 ".ciog[0].cog";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 14 ".uvst[0].uvsp[0:13]" -type "float2" 0.375 0 0.625 0 0.375
		 0.25 0.625 0.25 0.375 0.5 0.625 0.5 0.375 0.75 0.625 0.75 0.375 1 0.625 1 0.875 0
		 0.875 0.25 0.125 0 0.125 0.25;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".covm[0]"  0 1 1;
	setAttr ".cdvm[0]"  0 1 1;
	setAttr -s 8 ".vt[0:7]"  -5 -5 10 5 -5 10 -5 5 10 5 5 10 -5 5 0 5 5 0
		 -5 -5 0 5 -5 0;
	setAttr -s 12 ".ed[0:11]"  0 1 0 2 3 0 4 5 0 6 7 0 0 2 0 1 3 0 2 4 0
		 3 5 0 4 6 0 5 7 0 6 0 0 7 1 0;
	setAttr -s 6 -ch 24 ".fc[0:5]" -type "polyFaces" 
		f 4 0 5 -2 -5
		mu 0 4 0 1 3 2
		f 4 1 7 -3 -7
		mu 0 4 2 3 5 4
		f 4 2 9 -4 -9
		mu 0 4 4 5 7 6
		f 4 3 11 -1 -11
		mu 0 4 6 7 9 8
		f 4 -12 -10 -8 -6
		mu 0 4 1 10 11 3
		f 4 10 4 6 8
		mu 0 4 12 0 2 13;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0 ;
	setAttr ".cvd" -type "dataPolyComponent" Index_Data Vertex 0 ;
	setAttr ".pd[0]" -type "dataPolyComponent" Index_Data UV 0 ;
	setAttr ".hfd" -type "dataPolyComponent" Index_Data Face 0 ;
createNode transform -n "eachFaceCube" -p "Geom";
	addAttr -ci true -sn "tagged" -ln "tagged" 
		-min 0 -max 1 -at "bool";
	setAttr ".t" -type "double3" 0 20 0 ;
	setAttr ".rp" -type "double3" 0 0 5 ;
	setAttr ".sp" -type "double3" 0 0 5 ;
	setAttr ".tagged" yes;
createNode mesh -n "eachFaceCubeShape" -p "eachFaceCube";
	setAttr -k off ".v";
	setAttr -s 6 ".iog[0].og";
	setAttr ".iog[0].og[0].gcl" -type "componentList" 1 "f[2]";
	setAttr ".iog[0].og[1].gcl" -type "componentList" 1 "f[3]";
	setAttr ".iog[0].og[2].gcl" -type "componentList" 1 "f[4]";
	setAttr ".iog[0].og[3].gcl" -type "componentList" 1 "f[1]";
	setAttr ".iog[0].og[4].gcl" -type "componentList" 1 "f[5]";
	setAttr ".iog[0].og[5].gcl" -type "componentList" 1 "f[0]";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 14 ".uvst[0].uvsp[0:13]" -type "float2" 0.375 0 0.625 0 0.375
		 0.25 0.625 0.25 0.375 0.5 0.625 0.5 0.375 0.75 0.625 0.75 0.375 1 0.625 1 0.875 0
		 0.875 0.25 0.125 0 0.125 0.25;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".covm[0]"  0 1 1;
	setAttr ".cdvm[0]"  0 1 1;
	setAttr -s 8 ".vt[0:7]"  -5 -5 10 5 -5 10 -5 5 10 5 5 10 -5 5 0 5 5 0
		 -5 -5 0 5 -5 0;
	setAttr -s 12 ".ed[0:11]"  0 1 0 2 3 0 4 5 0 6 7 0 0 2 0 1 3 0 2 4 0
		 3 5 0 4 6 0 5 7 0 6 0 0 7 1 0;
	setAttr -s 6 -ch 24 ".fc[0:5]" -type "polyFaces" 
		f 4 0 5 -2 -5
		mu 0 4 0 1 3 2
		f 4 1 7 -3 -7
		mu 0 4 2 3 5 4
		f 4 2 9 -4 -9
		mu 0 4 4 5 7 6
		f 4 3 11 -1 -11
		mu 0 4 6 7 9 8
		f 4 -12 -10 -8 -6
		mu 0 4 1 10 11 3
		f 4 10 4 6 8
		mu 0 4 12 0 2 13;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0 ;
	setAttr ".cvd" -type "dataPolyComponent" Index_Data Vertex 0 ;
	setAttr ".pd[0]" -type "dataPolyComponent" Index_Data UV 0 ;
	setAttr ".hfd" -type "dataPolyComponent" Index_Data Face 0 ;
createNode transform -n "pairedCube" -p "Geom";
	addAttr -ci true -sn "tagged" -ln "tagged" 
		-min 0 -max 1 -at "bool";
	setAttr ".t" -type "double3" 0 40 0 ;
	setAttr ".rp" -type "double3" 0 0 5 ;
	setAttr ".sp" -type "double3" 0 0 5 ;
	setAttr ".tagged" yes;
createNode mesh -n "pairedCubeShape" -p "pairedCube";
	setAttr -k off ".v";
	setAttr -s 6 ".iog[0].og";
	setAttr ".iog[0].og[0].gcl" -type "componentList" 1 "f[2]";
	setAttr ".iog[0].og[1].gcl" -type "componentList" 1 "f[3]";
	setAttr ".iog[0].og[2].gcl" -type "componentList" 1 "f[4]";
	setAttr ".iog[0].og[3].gcl" -type "componentList" 1 "f[1]";
	setAttr ".iog[0].og[4].gcl" -type "componentList" 1 "f[5]";
	setAttr ".iog[0].og[5].gcl" -type "componentList" 1 "f[0]";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr -s 2 ".ciog[0].cog";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 14 ".uvst[0].uvsp[0:13]" -type "float2" 0.375 0 0.625 0 0.375
		 0.25 0.625 0.25 0.375 0.5 0.625 0.5 0.375 0.75 0.625 0.75 0.375 1 0.625 1 0.875 0
		 0.875 0.25 0.125 0 0.125 0.25;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".covm[0]"  0 1 1;
	setAttr ".cdvm[0]"  0 1 1;
	setAttr -s 8 ".vt[0:7]"  -5 -5 10 5 -5 10 -5 5 10 5 5 10 -5 5 0 5 5 0
		 -5 -5 0 5 -5 0;
	setAttr -s 12 ".ed[0:11]"  0 1 0 2 3 0 4 5 0 6 7 0 0 2 0 1 3 0 2 4 0
		 3 5 0 4 6 0 5 7 0 6 0 0 7 1 0;
	setAttr -s 6 -ch 24 ".fc[0:5]" -type "polyFaces" 
		f 4 0 5 -2 -5
		mu 0 4 0 1 3 2
		f 4 1 7 -3 -7
		mu 0 4 2 3 5 4
		f 4 2 9 -4 -9
		mu 0 4 4 5 7 6
		f 4 3 11 -1 -11
		mu 0 4 6 7 9 8
		f 4 -12 -10 -8 -6
		mu 0 4 1 10 11 3
		f 4 10 4 6 8
		mu 0 4 12 0 2 13;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0 ;
	setAttr ".cvd" -type "dataPolyComponent" Index_Data Vertex 0 ;
	setAttr ".pd[0]" -type "dataPolyComponent" Index_Data UV 0 ;
	setAttr ".hfd" -type "dataPolyComponent" Index_Data Face 0 ;
createNode transform -n "plainCube" -p "Geom";
	addAttr -ci true -sn "tagged" -ln "tagged" 
		-min 0 -max 1 -at "bool";
	setAttr ".t" -type "double3" -30 0 0 ;
	setAttr ".rp" -type "double3" 0 0 5 ;
	setAttr ".sp" -type "double3" 0 0 5 ;
	setAttr ".tagged" yes;
createNode mesh -n "plainCubeShape" -p "plainCube";
	setAttr -k off ".v";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr -s 4 ".ciog[0].cog";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 14 ".uvst[0].uvsp[0:13]" -type "float2" 0.375 0 0.625 0 0.375
		 0.25 0.625 0.25 0.375 0.5 0.625 0.5 0.375 0.75 0.625 0.75 0.375 1 0.625 1 0.875 0
		 0.875 0.25 0.125 0 0.125 0.25;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".covm[0]"  0 1 1;
	setAttr ".cdvm[0]"  0 1 1;
	setAttr -s 8 ".vt[0:7]"  -5 -5 10 5 -5 10 -5 5 10 5 5 10 -5 5 0 5 5 0
		 -5 -5 0 5 -5 0;
	setAttr -s 12 ".ed[0:11]"  0 1 0 2 3 0 4 5 0 6 7 0 0 2 0 1 3 0 2 4 0
		 3 5 0 4 6 0 5 7 0 6 0 0 7 1 0;
	setAttr -s 6 -ch 24 ".fc[0:5]" -type "polyFaces" 
		f 4 0 5 -2 -5
		mu 0 4 0 1 3 2
		f 4 1 7 -3 -7
		mu 0 4 2 3 5 4
		f 4 2 9 -4 -9
		mu 0 4 4 5 7 6
		f 4 3 11 -1 -11
		mu 0 4 6 7 9 8
		f 4 -12 -10 -8 -6
		mu 0 4 1 10 11 3
		f 4 10 4 6 8
		mu 0 4 12 0 2 13;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0 ;
	setAttr ".cvd" -type "dataPolyComponent" Index_Data Vertex 0 ;
	setAttr ".pd[0]" -type "dataPolyComponent" Index_Data UV 0 ;
	setAttr ".hfd" -type "dataPolyComponent" Index_Data Face 0 ;
createNode transform -n "historyCube" -p "Geom";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000030";
	setAttr ".t" -type "double3" -30 20 0 ;
	setAttr ".rp" -type "double3" 0 0 2.5 ;
	setAttr ".sp" -type "double3" 0 0 2.5 ;
createNode mesh -n "historyCubeShape" -p "historyCube";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000031";
	addAttr -ci true -sn "mgi" -ln "gprimId" -dt "string";
	setAttr -k off ".v";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".ds" no;
	setAttr ".mgi" -type "string" "ID_4a706d0a";
createNode lightLinker -s -n "lightLinker1";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000040";
	setAttr -s 8 ".lnk";
	setAttr -s 8 ".slnk";
createNode displayLayerManager -n "layerManager";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000041";
createNode displayLayer -n "defaultLayer";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000042";
createNode renderLayerManager -n "renderLayerManager";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000043";
createNode renderLayer -n "defaultRenderLayer";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000044";
	setAttr ".g" yes;
createNode polyCube -n "polyCube1";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000050";
	setAttr ".w" 5;
	setAttr ".h" 5;
	setAttr ".d" 5;
	setAttr ".sw" 5;
	setAttr ".sh" 5;
	setAttr ".sd" 5;
	setAttr ".cuv" 4;
createNode transformGeometry -n "transformGeometry1";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000051";
	setAttr ".txf" -type "matrix" 1 0 0 0 0 1 0 0
		 0 0 1 0 0 0 2.5 1;
createNode script -n "sceneConfigurationScriptNode";
	rename -uid "7A10C2E0-0000-1A2B-5C3D-000000000052";
	setAttr ".b" -type "string" "playbackOptions -min 1 -max 24 -ast 1 -aet 48 ";
	setAttr ".st" 6;
createNode lambert -n "Red";
	setAttr ".c" -type "float3" 1 0 0 ;
createNode shadingEngine -n "redSG";
	setAttr ".ihi" 0;
	setAttr -s 3 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode materialInfo -n "materialInfo1";
createNode lambert -n "Green";
	setAttr ".c" -type "float3" 0 1 0 ;
createNode shadingEngine -n "greenSG";
	setAttr ".ihi" 0;
	setAttr -s 3 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode materialInfo -n "materialInfo2";
createNode lambert -n "Blue";
	setAttr ".c" -type "float3" 0 0 1 ;
createNode shadingEngine -n "blueSG";
	setAttr ".ihi" 0;
	setAttr -s 3 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode materialInfo -n "materialInfo3";
createNode lambert -n "Yellow";
	setAttr ".c" -type "float3" 1 1 0 ;
createNode shadingEngine -n "yellowSG";
	setAttr ".ihi" 0;
	setAttr -s 3 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode materialInfo -n "materialInfo4";
createNode lambert -n "Magenta";
	setAttr ".c" -type "float3" 1 0 1 ;
createNode shadingEngine -n "magentaSG";
	setAttr ".ihi" 0;
	setAttr -s 3 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode materialInfo -n "materialInfo5";
createNode lambert -n "Cyan";
	setAttr ".c" -type "float3" 0 1 1 ;
createNode shadingEngine -n "cyanSG";
	setAttr ".ihi" 0;
	setAttr -s 3 ".dsm";
	setAttr ".ro" yes;
	setAttr -s 2 ".gn";
createNode materialInfo -n "materialInfo6";
createNode groupId -n "groupId1";
	setAttr ".ihi" 0;
createNode groupId -n "groupId2";
	setAttr ".ihi" 0;
createNode groupId -n "groupId3";
	setAttr ".ihi" 0;
createNode groupId -n "groupId4";
	setAttr ".ihi" 0;
createNode groupId -n "groupId5";
	setAttr ".ihi" 0;
createNode groupId -n "groupId6";
	setAttr ".ihi" 0;
createNode groupId -n "groupId7";
	setAttr ".ihi" 0;
createNode groupId -n "groupId8";
	setAttr ".ihi" 0;
createNode groupId -n "groupId9";
	setAttr ".ihi" 0;
createNode groupId -n "groupId10";
	setAttr ".ihi" 0;
createNode groupId -n "groupId11";
	setAttr ".ihi" 0;
createNode groupId -n "groupId12";
	setAttr ".ihi" 0;
createNode groupId -n "groupId13";
	setAttr ".ihi" 0;
createNode groupId -n "groupId14";
	setAttr ".ihi" 0;
createNode groupId -n "groupId15";
	setAttr ".ihi" 0;
createNode nodeGraphEditorInfo -n "hyperShadePrimaryNodeEditorSavedTabsInfo";
	setAttr ".tgi[0].tn" -type "string" "Untitled_1";
	setAttr ".tgi[0].vl" -type "double2" -113.09523360123723 -455.97199742362869 ;
	setAttr -s 2 ".tgi[0].ni";
	setAttr ".tgi[0].ni[0].x" 1.4285714626312256;
	setAttr ".tgi[0].ni[0].nvs" 1923;
select -ne :time1;
	setAttr -k on ".cch";
	setAttr -cb on ".ihi";
	setAttr -k on ".nds";
	setAttr -cb on ".bnm";
	setAttr ".o" 1;
	setAttr ".unw" 1;
select -ne :hardwareRenderingGlobals;
	setAttr ".otfna" -type "stringArray" 4 "NURBS Curves" "NURBS Surfaces" "Polygons" "Subdiv Surface"  ;
	setAttr ".otfva" -type "Int32Array" 4 0 1 1
		 1 ;
	setAttr ".vac" 2;
select -ne :renderPartition;
	setAttr -k on ".cch";
	setAttr -cb on ".ihi";
	setAttr -s 8 ".st";
	setAttr -cb on ".an";
	setAttr -cb on ".pt";
select -ne :initialShadingGroup;
	setAttr -k on ".cch";
	setAttr -av -k on ".nds";
	setAttr -s 3 ".dsm";
	setAttr -k on ".mwc";
	setAttr -cb on ".an";
	setAttr ".ro" yes;
	setAttr -s 3 ".gn";
select -ne :defaultRenderGlobals;
	setAttr ".ren" -type "string" "mayaSoftware";
	setAttr -av -k on ".esr";
	setAttr -k on ".gama";
select -ne :defaultResolution;
	setAttr ".w" 1024;
	setAttr ".h" 1024;
	setAttr ".pa" 1;
select -ne :defaultLightSet;
	setAttr -k on ".cch";
	setAttr ".ro" yes;
connectAttr "transformGeometry1.og" "historyCubeShape.i";
connectAttr "polyCube1.out" "transformGeometry1.ig";
connectAttr "groupId1.id" "eachFaceCubeShape.iog.og[0].gid";
connectAttr "cyanSG.mwc" "eachFaceCubeShape.iog.og[0].gco";
connectAttr "eachFaceCubeShape.iog.og[0]" "cyanSG.dsm" -na;
connectAttr "groupId1.msg" "cyanSG.gn" -na;
connectAttr "groupId2.id" "eachFaceCubeShape.iog.og[1].gid";
connectAttr "redSG.mwc" "eachFaceCubeShape.iog.og[1].gco";
connectAttr "eachFaceCubeShape.iog.og[1]" "redSG.dsm" -na;
connectAttr "groupId2.msg" "redSG.gn" -na;
connectAttr "groupId3.id" "eachFaceCubeShape.iog.og[2].gid";
connectAttr "greenSG.mwc" "eachFaceCubeShape.iog.og[2].gco";
connectAttr "eachFaceCubeShape.iog.og[2]" "greenSG.dsm" -na;
connectAttr "groupId3.msg" "greenSG.gn" -na;
connectAttr "groupId4.id" "eachFaceCubeShape.iog.og[3].gid";
connectAttr "blueSG.mwc" "eachFaceCubeShape.iog.og[3].gco";
connectAttr "eachFaceCubeShape.iog.og[3]" "blueSG.dsm" -na;
connectAttr "groupId4.msg" "blueSG.gn" -na;
connectAttr "groupId5.id" "eachFaceCubeShape.iog.og[4].gid";
connectAttr "yellowSG.mwc" "eachFaceCubeShape.iog.og[4].gco";
connectAttr "eachFaceCubeShape.iog.og[4]" "yellowSG.dsm" -na;
connectAttr "groupId5.msg" "yellowSG.gn" -na;
connectAttr "groupId6.id" "eachFaceCubeShape.iog.og[5].gid";
connectAttr "magentaSG.mwc" "eachFaceCubeShape.iog.og[5].gco";
connectAttr "eachFaceCubeShape.iog.og[5]" "magentaSG.dsm" -na;
connectAttr "groupId6.msg" "magentaSG.gn" -na;
connectAttr "groupId7.id" "pairedCubeShape.iog.og[0].gid";
connectAttr "magentaSG.mwc" "pairedCubeShape.iog.og[0].gco";
connectAttr "pairedCubeShape.iog.og[0]" "magentaSG.dsm" -na;
connectAttr "groupId7.msg" "magentaSG.gn" -na;
connectAttr "groupId8.id" "pairedCubeShape.iog.og[1].gid";
connectAttr "redSG.mwc" "pairedCubeShape.iog.og[1].gco";
connectAttr "pairedCubeShape.iog.og[1]" "redSG.dsm" -na;
connectAttr "groupId8.msg" "redSG.gn" -na;
connectAttr "groupId9.id" "pairedCubeShape.iog.og[2].gid";
connectAttr "blueSG.mwc" "pairedCubeShape.iog.og[2].gco";
connectAttr "pairedCubeShape.iog.og[2]" "blueSG.dsm" -na;
connectAttr "groupId9.msg" "blueSG.gn" -na;
connectAttr "groupId10.id" "pairedCubeShape.iog.og[3].gid";
connectAttr "blueSG.mwc" "pairedCubeShape.iog.og[3].gco";
connectAttr "pairedCubeShape.iog.og[3]" "blueSG.dsm" -na;
connectAttr "groupId10.msg" "blueSG.gn" -na;
connectAttr "groupId11.id" "pairedCubeShape.iog.og[4].gid";
connectAttr "redSG.mwc" "pairedCubeShape.iog.og[4].gco";
connectAttr "pairedCubeShape.iog.og[4]" "redSG.dsm" -na;
connectAttr "groupId11.msg" "redSG.gn" -na;
connectAttr "groupId12.id" "pairedCubeShape.iog.og[5].gid";
connectAttr "magentaSG.mwc" "pairedCubeShape.iog.og[5].gco";
connectAttr "pairedCubeShape.iog.og[5]" "magentaSG.dsm" -na;
connectAttr "groupId12.msg" "magentaSG.gn" -na;
connectAttr "groupId13.id" "pairedCubeShape.ciog.cog[1].cgid";
connectAttr "pairedCubeShape.ciog.cog[1]" ":initialShadingGroup.dsm" -na;
connectAttr "groupId13.msg" ":initialShadingGroup.gn" -na;
relationship "link" ":lightLinker1" ":initialShadingGroup.message" ":defaultLightSet.message";
relationship "link" ":lightLinker1" "redSG.message" ":defaultLightSet.message";
relationship "shadowLink" ":lightLinker1" ":initialShadingGroup.message" ":defaultLightSet.message";
connectAttr "layerManager.dli[0]" "defaultLayer.id";
connectAttr "renderLayerManager.rlmi[0]" "defaultRenderLayer.rlid";
connectAttr ":time1.o" "hiddenInfoNode.tim";
connectAttr "layerManager.dli[1]" "Decimated.id";
connectAttr "Red.oc" "redSG.ss";
connectAttr "Green.oc" "greenSG.ss";
connectAttr "Blue.oc" "blueSG.ss";
connectAttr "Yellow.oc" "yellowSG.ss";
connectAttr "Magenta.oc" "magentaSG.ss";
connectAttr "Cyan.oc" "cyanSG.ss";
connectAttr "wholeCubeShape.iog" "yellowSG.dsm" -na;
connectAttr "historyCubeShape.iog" "redSG.dsm" -na;
connectAttr "plainCubeShape.iog" ":initialShadingGroup.dsm" -na;
connectAttr "Red.msg" "hyperShadePrimaryNodeEditorSavedTabsInfo.tgi[0].ni[0].dn"
		;
connectAttr "redSG.msg" "hyperShadePrimaryNodeEditorSavedTabsInfo.tgi[0].ni[1].dn"
		;
connectAttr "redSG.msg" "materialInfo1.sg";
connectAttr "Red.msg" "materialInfo1.m";
connectAttr "redSG.pa" ":renderPartition.st" -na;
connectAttr "Red.msg" ":defaultShaderList1.s" -na;
connectAttr "greenSG.msg" "materialInfo2.sg";
connectAttr "Green.msg" "materialInfo2.m";
connectAttr "greenSG.pa" ":renderPartition.st" -na;
connectAttr "Green.msg" ":defaultShaderList1.s" -na;
connectAttr "blueSG.msg" "materialInfo3.sg";
connectAttr "Blue.msg" "materialInfo3.m";
connectAttr "blueSG.pa" ":renderPartition.st" -na;
connectAttr "Blue.msg" ":defaultShaderList1.s" -na;
connectAttr "yellowSG.msg" "materialInfo4.sg";
connectAttr "Yellow.msg" "materialInfo4.m";
connectAttr "yellowSG.pa" ":renderPartition.st" -na;
connectAttr "Yellow.msg" ":defaultShaderList1.s" -na;
connectAttr "magentaSG.msg" "materialInfo5.sg";
connectAttr "Magenta.msg" "materialInfo5.m";
connectAttr "magentaSG.pa" ":renderPartition.st" -na;
connectAttr "Magenta.msg" ":defaultShaderList1.s" -na;
connectAttr "cyanSG.msg" "materialInfo6.sg";
connectAttr "Cyan.msg" "materialInfo6.m";
connectAttr "cyanSG.pa" ":renderPartition.st" -na;
connectAttr "Cyan.msg" ":defaultShaderList1.s" -na;
connectAttr "defaultRenderLayer.msg" ":defaultRenderingList1.r" -na;
// End of host_saved.ma
