#pragma once

#include <cstddef>
#include <cstdint>

// Prints a hex dump of a fly-screen packet to standard output: "<label> <length>:", then the
// bytes sixteen to a row, each as two upper-case hex digits and a blank, with one more blank
// after every group of four (and after a shorter last group).
void Flyp(const char* label, const uint8_t* bytes, size_t length);
