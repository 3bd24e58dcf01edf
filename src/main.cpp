// Entry point: builds the application and runs it until the user quits.
#include <cstdio>

int main() {
  std::puts("Tolvane: the application shell is not built yet");
  return 0;
}
