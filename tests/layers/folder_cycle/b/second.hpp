#pragma once
#include "c/third.hpp"
