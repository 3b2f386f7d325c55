#pragma once
#include <iostream>
#include <fstream>
using std::cerr;
using std::cout;
using std::endl;
