#include "kit/core/LazyLibraries.h"

namespace kit {

bool loadLazyLibraries(LazyLibrariesLoader loader, std::string* error) {
  if (!loader) return true;  // linked directly: loaded with the program
  char message[1024] = {};
  if (loader(message, sizeof message)) return true;
  if (error) *error = message;
  return false;
}

}  // namespace kit
