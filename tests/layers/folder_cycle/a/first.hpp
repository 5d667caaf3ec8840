#pragma once
#include <string>

#include "a/own.hpp"
#include "b/second.hpp"
