//Maya ASCII 2020 scene
//Name: holes.ma
requires maya "2020";
currentUnit -l centimeter -a degree -t film;
fileInfo "application" "maya";
createNode transform -n "wall";
createNode mesh -n "wallShape" -p "wall";
	setAttr -k off ".v";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 12 ".uvst[0].uvsp[0:11]" -type "float2" 0 0 1 0 1 1 0 1
		0.375 0.3333 0.375 0.6667 0.625 0.6667 0.625 0.3333
		0 0 1 0 1 1 0 1;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcol" yes;
	setAttr ".ccls" -type "string" "tint";
	setAttr ".clst[0].clsn" -type "string" "dirt";
	setAttr -s 2 ".clst[0].clsp[0:1]"  0.2 0.1 0 1 0.5 0.5 0.5 0.25;
	setAttr ".clst[1].clsn" -type "string" "tint";
	setAttr ".clst[1].rprt" 3;
	setAttr ".clst[1].clam" yes;
	setAttr -s 3 ".clst[1].clsp[0:2]"  1 0 0 1 0 1 0 1 0 0 1 1;
	setAttr -s 12 ".vt[0:11]"  0 0 0 4 0 0 4 3 0 0 3 0
		1.5 1 0 1.5 2 0 2.5 2 0 2.5 1 0
		5 0 0 6 0 0 6 3 0 5 3 0;
	setAttr -s 13 ".ed[0:12]"  0 1 0 1 2 0 2 3 0 3 0 0 4 5 0 5 6 0
		6 7 0 7 4 0 8 9 0 9 10 0 10 11 0 11 8 0
		1 8 0;
	setAttr -s 2 -ch 12 ".fc[0:1]" -type "polyFaces" 
		f 4 0 1 2 3
		mu 0 4 0 1 2 3
		mc 0 4 0 0 1 1
		mc 1 4 0 1 2 0
		h 4 4 5 6 7
		mu 0 4 4 5 6 7
		mc 1 4 2 2 2 2
		f 4 8 9 10 11
		mu 0 4 8 9 10 11
		mc 1 4 -1 0 -1 1;
createNode transform -n "plate";
createNode mesh -n "plateShape" -p "plate";
	setAttr -s 8 ".vt[0:7]" 0 0 0 4 0 0 4 0 4 0 0 4 1 0 1 3 0 1 2 0 3 2 0 6;
	setAttr -s 9 ".ed[0:8]" 0 1 0 1 2 0 2 3 0 3 0 0 4 5 0 5 6 0 6 4 0 2 7 0 7 3 0;
	setAttr -s 2 ".fc[0:1]" -type "polyFaces" 
		f 4 0 1 2 3 h 3 4 5 6
		f 3 7 8 -3 h 3 -7 -6 -5 fc 3 0 1 2;
