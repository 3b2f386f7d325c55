//Maya ASCII 2020 scene
// Animation curves driving transform channels, a spot light, a camera.
requires maya "2020";
currentUnit -l centimeter -a degree -t film;
createNode transform(-n "mover";
createNode transform -n "spot";
	setAttr ".t" -type "double3" 0 10 0 ;
	setAttr ".r" -type "double3" -90 0 0 ;
createNode spotLight -n "spotShape" -p "spot";
	setAttr ".in" 3;
	setAttr ".ca" 30;
	setAttr ".pa" 5;
createNode transform -n "sun";
createNode directionalLight -n "sunShape" -p "sun";
	setAttr ".in" 0.5;
createNode transform -n "fill";
createNode ambientLight -n "fillShaQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQpe" -p "fill";
	setAttr ".in" 0.1;
createNode transform -n "shot";
	setAttr ".t" -type "double3" 0 1 10 ;
createNode camera -n "shotShape" -p "shot";
	setA.ed[0:2]ttr ".fl" 50;
	setAttr ".hfa" 1.5;
	setAttr ".vfa" 1;
	setAttr ".ncp" 0.5;
	setAttr ".fcp" 500;
createNode animCurveTL -n "mover_translateX";
	setAttr ".tan" 18;
	setAttr ".wgt" no;
	setAttr -s 2 ".ktv[0:1]"  1 0 25 10;
createNode animCurveTA -n "mover_rotateY";
	setAttr -s 3 ".ktv[0:2]"  1 0 13 45
		 25 90;
createNode animCurveTU -n "mover_visibility";
	setAttr ".ktv[0]"  1 1;
connectAttr "mover_translateX.o" "mover.tx";
connectAttr "mover_rotateY.o" "mover.ry";
connectAttr "mover_visibility.o" "mover.v";
