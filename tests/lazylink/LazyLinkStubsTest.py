#!/usr/bin/env python3
"""The stubs of cmake/lazy-link.py on a small library built here: a program linked through them
does not map the library at start; the first call opens it and every kind of argument arrives
(six integers and a seventh on the stack, doubles in vector registers, a variadic call with
doubles); the group's loader answers 1 once it is open. A first call finds the default version of
a versioned function, and an indirect function through the loader; it does not wait for another
thread's dlopen, which holds the loader's lock while the opened library's constructor runs.
Without the library the loader answers 0 with the loader's message, and a call through a stub ends
the program with status 127 and a message naming the library and what it is for (no crash)."""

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
// Two versions of one function; a caller that names no version gets the default one.
int vrvtest_versioned_old(void) { return 1; }
int vrvtest_versioned_new(void) { return 2; }
__asm__(".symver vrvtest_versioned_old, vrvtest_versioned@VRVTEST_1");
__asm__(".symver vrvtest_versioned_new, vrvtest_versioned@@VRVTEST_2");
// An indirect function: its address comes from its resolver.
static int vrvtest_indirect_impl(void) { return 7; }
static void* vrvtest_indirect_resolver(void) { return (void*)vrvtest_indirect_impl; }
int vrvtest_indirect(void) __attribute__((ifunc("vrvtest_indirect_resolver")));
"""

VERSIONS = """
VRVTEST_1 { global: vrvtest_sum7; vrvtest_mix; vrvtest_format; vrvtest_versioned; vrvtest_indirect; local: *; };
VRVTEST_2 { global: vrvtest_versioned; } VRVTEST_1;
"""

# Not in the group: its constructor tells the program it runs (the loader's lock held) and waits
# until the program lets it go.
SLOW_LIBRARY = r"""
#include <stdlib.h>
#include <unistd.h>
__attribute__((constructor)) static void vrvslow_hold(void) {
  const char* running = getenv("VRVSLOW_RUNNING");
  const char* release = getenv("VRVSLOW_RELEASE");
  if (!running || !release) return;
  char c = 'x';
  (void)!write(atoi(running), &c, 1);
  (void)!read(atoi(release), &c, 1);
}
"""

PROGRAM = r"""
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
long vrvtest_sum7(long, long, long, long, long, long, long);
double vrvtest_mix(int, double, float, double);
int vrvtest_format(char*, unsigned long, const char*, ...);
int vrvtest_versioned(void);
int vrvtest_indirect(void);
int vrv_lazy_load_probe(char*, unsigned long);

static void* open_slow(void* path) {
  return dlopen((const char*)path, RTLD_NOW);
}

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
  if (argc > 2 && strcmp(argv[1], "busy-loader") == 0) {
    // The group is open; another thread's dlopen holds the loader's lock while a stub is first
    // called here.
    printf("loaded %d\n", vrv_lazy_load_probe(NULL, 0));
    int running[2], release[2];
    if (pipe(running) != 0 || pipe(release) != 0) return 1;
    char text[16];
    snprintf(text, sizeof text, "%d", running[1]);
    setenv("VRVSLOW_RUNNING", text, 1);
    snprintf(text, sizeof text, "%d", release[0]);
    setenv("VRVSLOW_RELEASE", text, 1);
    pthread_t opener;
    if (pthread_create(&opener, NULL, open_slow, argv[2]) != 0) return 1;
    char c;
    if (read(running[0], &c, 1) != 1) return 1;
    printf("mix %.3f\n", vrvtest_mix(3, 1.5, 0.25f, 2.0));
    printf("versioned %d\n", vrvtest_versioned());
    fflush(stdout);
    (void)!write(release[1], &c, 1);
    void* slow = NULL;
    pthread_join(opener, &slow);
    printf("slow %d\n", slow != NULL);
    return 0;
  }
  printf("before %d\n", mapped());
  printf("sum %ld\n", vrvtest_sum7(1, 2, 3, 4, 5, 6, 7));
  printf("after %d\n", mapped());
  printf("mix %.3f\n", vrvtest_mix(3, 1.5, 0.25f, 2.0));
  char text[64];
  vrvtest_format(text, sizeof text, "%d %.2f %s %.1f", 42, 2.5, "x", 0.75);
  printf("format %s\n", text);
  printf("versioned %d\n", vrvtest_versioned());
  printf("indirect %d\n", vrvtest_indirect());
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
        with open(os.path.join(d, "probe.map"), "w") as f:
            f.write(VERSIONS)
        with open(os.path.join(d, "slow.c"), "w") as f:
            f.write(SLOW_LIBRARY)
        cls.library = os.path.join(d, "libvrvprobe.so")
        subprocess.run([CC, "-shared", "-fPIC", "-O1", "-o", cls.library, os.path.join(d, "probe.c"),
                        "-Wl,-soname,libvrvprobe.so", "-Wl,--version-script," + os.path.join(d, "probe.map")],
                       check=True)
        cls.slow_library = os.path.join(d, "libvrvslow.so")
        subprocess.run([CC, "-shared", "-fPIC", "-O1", "-o", cls.slow_library, os.path.join(d, "slow.c")],
                       check=True)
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
        # The time limit only ends a program that hangs.
        return subprocess.run([self.program, *args], env=env, capture_output=True, text=True, timeout=60)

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
            "versioned 2",
            "indirect 7",
            "loaded 1",
        ])

    def test_a_first_call_does_not_wait_for_another_threads_dlopen(self):
        try:
            result = self.run_program("busy-loader", self.slow_library)
        except subprocess.TimeoutExpired:
            self.fail("a first call through a stub waited for the loader's lock")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["loaded 1", "mix 2.750", "versioned 2", "slow 1"])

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
