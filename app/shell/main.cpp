#include <cstdio>

int main() {
  std::puts("vrvideo: the application frame is being built");
  return 0;
}
