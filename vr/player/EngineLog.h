#pragma once

#include <functional>
#include <string>

// The engine's diagnostic lines: on standard output, each beginning with the name of the
// function and the source line that wrote it. Nothing of them reaches the user.
#define PXM_ENGINE_LOG(format, ...) \
  pxm_engine_log("%s [Line %d] " format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

void pxm_engine_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends the lines to `sink` instead of standard output (tests); an empty function restores
// standard output. The sink is called on the logging thread.
void pxm_engine_set_log_sink(std::function<void(const std::string& line)> sink);
