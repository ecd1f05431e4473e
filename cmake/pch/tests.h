// The precompiled header of the test executables: the standard library's and GoogleTest's
// (cmake/BuildSpeed.cmake).
#pragma once

#include "std.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
