#pragma once
// An include of a folder that is not there draws no arrow.
#include "gtest/gtest.h"
#include "a/first.hpp"
