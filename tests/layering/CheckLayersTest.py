#!/usr/bin/env python3
"""The layering check on the small tree in fixture/: kit/core/Clock.cpp includes app/shell
(upward), topics/Topic.cpp includes catalogue (sideways within features); every other include
there is allowed (same folder, relative, a declared kit edge, downward, from a free folder, a
comment, a header from outside the tree). Each case runs the check with a variant of
fixture/layers.txt and expects exactly the problems listed."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-layers")
FIXTURE = os.path.join(HERE, "fixture")
with open(os.path.join(FIXTURE, "layers.txt"), encoding="utf-8") as f:
    BASE = f.read()

UPWARD = ("kit/core/Clock.cpp:3: upward include: kit/core (layer kit) includes app/shell "
          '(layer app_shell, above it) (#include "app/shell/Shell.h")')
SIDEWAYS = ("topics/Topic.cpp:3: sideways include without a declared edge: topics includes "
            "catalogue (both in layer features); declare 'topics -> catalogue' if it is meant "
            '(#include "catalogue/Movie.h")')

# (what is shown, layers file, exit status, the problem lines expected on stderr)
CASES = [
    ("an upward and an undeclared sideways include", BASE, 1, [UPWARD, SIDEWAYS]),
    ("a declared sideways edge", BASE + "topics -> catalogue\n", 1, [UPWARD]),
    ("a declared exception for the upward include",
     BASE + "topics -> catalogue\nkit/core -> app/shell\n", 0, []),
    ("kit folders include each other only along declared edges",
     BASE.replace("kit/ui -> kit/core\n", "") + "topics -> catalogue\nkit/core -> app/shell\n", 1,
     ["kit/ui/View.h:3: sideways include without a declared edge: kit/ui includes kit/core "
      "(both in layer kit); declare 'kit/ui -> kit/core' if it is meant "
      '(#include "kit/core/Log.h")']),
    ("an edge does not work backwards",
     BASE + "catalogue -> topics\nkit/core -> app/shell\n", 1, [SIDEWAYS]),
    ("a source folder in no layer",
     BASE.replace("layer features catalogue topics", "layer features catalogue"), 1,
     [UPWARD, "topics/Topic.cpp: the folder topics is in no layer; declare it in {layers}"]),
    ("a declared folder that does not exist",
     BASE.replace("layer features catalogue topics", "layer features catalogue topics player"), 2,
     ["{layers}: the folder player does not exist"]),
    ("a layers file line of unknown form", BASE + "topics catalogue\n", 2,
     ["{layers}:8: expected 'layer NAME FOLDER...', 'FOLDER -> FOLDER...' or 'free FOLDER...'"]),
]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for what, layers_text, status, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                layers = os.path.join(tmp, "layers.txt")
                with open(layers, "w", encoding="utf-8") as f:
                    f.write(layers_text)
                run = subprocess.run([sys.executable, CHECK, "--root", FIXTURE, "--layers", layers],
                                     capture_output=True, text=True)
                problems = [line for line in run.stderr.splitlines() if not line.startswith("layering:")]
                self.assertEqual(problems, [e.format(layers=layers) for e in expected], run.stderr)
                self.assertEqual(run.returncode, status, run.stderr)


if __name__ == "__main__":
    unittest.main()
