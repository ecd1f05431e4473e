#!/usr/bin/env python3
"""The stubs of cmake/lazy-link.py on a small library built here: a program linked through them
does not map the library at start; the first call opens it and every kind of argument arrives
(six integers and a seventh on the stack, doubles in vector registers, a variadic call with
doubles); the group's loader answers 1 once it is open. Without the library the loader answers
0 with the loader's message, and a call through a stub ends the program with status 127 and a
message naming the library and what it is for (no crash)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "cmake", "lazy-link.py")
CC = os.environ.get("CC", "cc")

LIBRARY = r"""
#include <stdarg.h>
#include <stdio.h>
long vrvtest_sum7(long a, long b, long c, long d, long e, long f, long g) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g;
}
double vrvtest_mix(int n, double x, float y, double z) { return n * x + y - z; }
int vrvtest_format(char* out, unsigned long size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}
"""

PROGRAM = r"""
#include <stdio.h>
#include <string.h>
long vrvtest_sum7(long, long, long, long, long, long, long);
double vrvtest_mix(int, double, float, double);
int vrvtest_format(char*, unsigned long, const char*, ...);
int vrv_lazy_load_probe(char*, unsigned long);

static int mapped(void) {
  FILE* maps = fopen("/proc/self/maps", "r");
  char line[512];
  int found = 0;
  while (fgets(line, sizeof line, maps)) found |= strstr(line, "libvrvprobe") != NULL;
  fclose(maps);
  return found;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "load") == 0) {
    char error[256] = "";
    int loaded = vrv_lazy_load_probe(error, sizeof error);
    printf("loaded %d %s\n", loaded, error);
    return 0;
  }
  printf("before %d\n", mapped());
  printf("sum %ld\n", vrvtest_sum7(1, 2, 3, 4, 5, 6, 7));
  printf("after %d\n", mapped());
  printf("mix %.3f\n", vrvtest_mix(3, 1.5, 0.25f, 2.0));
  char text[64];
  vrvtest_format(text, sizeof text, "%d %.2f %s %.1f", 42, 2.5, "x", 0.75);
  printf("format %s\n", text);
  char error[256] = "";
  printf("loaded %d\n", vrv_lazy_load_probe(error, sizeof error));
  return 0;
}
"""


class LazyLinkStubsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vrv-lazy-link-")
        d = cls.dir
        with open(os.path.join(d, "probe.c"), "w") as f:
            f.write(LIBRARY)
        with open(os.path.join(d, "main.c"), "w") as f:
            f.write(PROGRAM)
        cls.library = os.path.join(d, "libvrvprobe.so")
        subprocess.run([CC, "-shared", "-fPIC", "-O1", "-o", cls.library, os.path.join(d, "probe.c"),
                        "-Wl,-soname,libvrvprobe.so"], check=True)
        stubs = os.path.join(d, "stubs.c")
        subprocess.run([sys.executable, GENERATOR, "--group", "probe", "--what", "to test the stubs",
                        "--out", stubs, cls.library], check=True)
        cls.program = os.path.join(d, "program")
        subprocess.run([CC, "-O1", "-Wall", "-Wextra", "-Werror", "-o", cls.program, os.path.join(d, "main.c"),
                        stubs, "-ldl", "-lpthread"], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_program(self, *args, library_present=True):
        env = dict(os.environ)
        env["LD_LIBRARY_PATH"] = self.dir if library_present else os.path.join(self.dir, "nowhere")
        return subprocess.run([self.program, *args], env=env, capture_output=True, text=True)

    def test_program_links_no_library_at_start(self):
        needed = subprocess.run(["readelf", "-d", self.program], capture_output=True, text=True).stdout
        self.assertNotIn("libvrvprobe", needed)

    def test_first_call_opens_the_library_and_passes_every_argument(self):
        result = self.run_program()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "before 0",
            "sum 140",  # 1 + 4 + 9 + 16 + 25 + 36 + 49
            "after 1",
            "mix 2.750",  # 3 * 1.5 + 0.25 - 2
            "format 42 2.50 x 0.8",
            "loaded 1",
        ])

    def test_a_missing_library_is_named_not_crashed_on(self):
        loaded = self.run_program("load", library_present=False)
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        self.assertTrue(loaded.stdout.startswith("loaded 0 libvrvprobe.so"), loaded.stdout)

        called = self.run_program(library_present=False)
        self.assertEqual(called.returncode, 127)
        self.assertIn("before 0", called.stdout)
        self.assertIn("libvrvprobe.so are needed to test the stubs but could not be loaded", called.stderr)


if __name__ == "__main__":
    unittest.main()
