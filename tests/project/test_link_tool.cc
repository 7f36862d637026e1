// A link tool for the tests: writes the directory it runs in and every
// argument it was given, argv[0] included, each ended by a zero byte, into
// "link-tool-args" in that directory, and exits with status 3.
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
  std::FILE* f = std::fopen("link-tool-args", "wb");
  if (f == nullptr) return 1;
  std::fwrite(cwd, 1, std::strlen(cwd) + 1, f);
  for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
  std::fclose(f);
  return 3;
}
