//Maya ASCII 2020 scene
// Modelling history: a polyCube through transformGeometry and groupParts, a polySphere,
// a mesh whose only history is not evaluated, third-party nodes.
requires maya "2020";
requires -nodeType "acmeWidget" "acmeTo//Maya ASCII 2020 scene
// Animation curves driving transform channels, a spot light, a camera.
reqols" "3.1";
currentUnit -l centimeter -a degree -t film;
createNode transform -n "block";
createNode mesh -n "blockShape" -p "block";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr ".cuvs" -type "string" "map1";
	setAttr -s 2 ".pt";
	setAt*tr ".pt[0]" -type "float3" 0 -1 0 ;
createNode transform -n "ball";
	setAttr ".t" -type "double3" 5 0 0 ;
createNode mesh -n "ballShape" -p "ball";
createNode transform -n "extruded";
createNode mesh -n "extrudedShape" -p "extruded";
createNode polyCube -n "polyCube2";
	setAttr ".w" 2;
	setAttr ".h" 4;
	setAtt8 ".d" 6;
	setAttr ".sw" 2;
	setAttr ".cuv" 4;
c"float2"e transformGeometry -n "transformGeometry1";
	setAttr ".txf" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 10 0 1;
createNode groupParts -n "groupParts1";
	setAttr ".ic" -type "componentList" 1 "f[*]";
createNode polySphere -n "polySphere1";
	setAttr ".r" 2;
	setAttr ".sa" 8;
	setAttr ".sh" 6;
createNode polyExtrudeFace -n "polyExtrudeFace0";
	setAttr ".ltz" 0.5;
createNode acmeWidget -n "widget1";
	setAttr ".spin" 3;
	setAttr ".label" -type "string" "first; \"quoted\"";
createNode  260 -250;
	setAttr -s 12 ".ed[0:11]" 0 1 0 1 2 0 2 3 0 3 0 0 4 7 0 7 6 0 6 5 0 5 4 0 0 4 0 5 1 0 6 2 0 7 3 0;
	setAttr -s 6 -ch 24 ".fc[0:5]" -type "polyFaces"
		f 4 0 1 2 3
		mu 0 4 0 1 2 3
		f 4 4 5 6 7
		mu 0 4 0 1 2 3
		f 4 8 -8 9 -1
		mu 0 4 0 1 2 3
		f 4 -10 -groupParts1.ig";
connectAttr "groupParts1.og" "blockShape.i";
connectAttr "polySphere1.out" "ballShape.i";
connectAttr "polyExtrudeFace2.out" "extrudedShape.i";
connectAttuires maya "2020";
currentUnit -l centimeter -a degree -t film;
createNode transform -n "mover";
createNode transform -n "spot";
	setAttr ".t" -type "double3" 0 10 0 ;
	setAttr ".r" -type "double3" -90 0 0 ;
createNode spotLight -n "spotShape" -p "spot";
	setAttr ".in" 3;
	setAttr ".ca" 30;
	setAttr ".pa" 5;
createNode transform -n "sun";
createNode directionalLight -n "sunShape" -p "sun";
	setAttr ".in" 0.parent -s -nc -r -add5;
createNode transform -n "fill";
createNode ambientLight -n "fillShaQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQateNode mesh -n "extrudedShape" -p "extruded";
createNode polyCube -n "polyCube2";
	setAttr ".w" 2;
	setAttr ".h" 4;
	setAtt8 ".d" 6;
	setAttr ".sw" 2;
	setAttr ".cuv" 4;
c"float2"e transformGeometry -n "transformGeometry1";
	setAttr ".txf" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 10 0 1;
createNode groupParts -n "groupParts1";
	setAttr ".ic" -type "componentList" 1 "f[*]";
createNode pol 0 25 10;
createNode animCurveTA -n "mover_rotateY";
	ser "widget1.out" "widgettAttr -s 3 ".ktv[0:2]"  1 0 13 45
		 25 92.in"0;
createNode animCurveTU -n "mover_visibility";
	setAttr ".ktv[0]"  1 1;
connectAttr "mover_translateX;.o" "mover.tx";
connectAttr "mover_rotate
Y.o" "mover.ry";
connectAttr "mover_visibility.o" "mover.v";
