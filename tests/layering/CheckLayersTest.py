#!/usr/bin/env python3
"""The layering check on the small tree in fixture/: kit/core/Clock.cpp includes shell
(upward), topics/Topic.cpp includes catalogue (sideways within features), and kit/CMakeLists.txt
links kit_core to app_shell (upward); every other include and link edge there is allowed (same
folder, relative, a declared kit edge, downward, from a free folder, a comment, a header from
outside the tree, an imported target, a generator expression, a variable). Each case runs the
check with a variant of fixture/layers.txt, and some with lines added to the fixture's CMake
files in a copy of the tree, and expects exactly the problems listed."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-layers")
FIXTURE = os.path.join(HERE, "fixture")
with open(os.path.join(FIXTURE, "layers.txt"), encoding="utf-8") as f:
    BASE = f.read()

UPWARD = ("kit/core/Clock.cpp:3: upward include: kit/core (layer kit) includes shell "
          '(layer app_shell, above it) (#include "shell/Shell.h")')
SIDEWAYS = ("topics/Topic.cpp:3: sideways include without a declared edge: topics includes "
            "catalogue (both in layer features); declare 'topics -> catalogue' if it is meant "
            '(#include "catalogue/Movie.h")')

LINK_UPWARD = ("kit/CMakeLists.txt:2: upward link: kit_core (kit/core), layer kit, links "
               "app_shell (shell), layer app_shell, above it")
FIXED = "topics -> catalogue\nkit/core -> shell\n"  # declares both planted problems away
ROOT_CMAKE_LINES = len(open(os.path.join(FIXTURE, "CMakeLists.txt"), encoding="utf-8").read().splitlines())

# (what is shown, layers file, lines added to the fixture's files, exit status, the problem
# lines expected on stderr)
CASES = [
    ("an upward and an undeclared sideways include, an upward link", BASE, {}, 1,
     [UPWARD, SIDEWAYS, LINK_UPWARD]),
    ("a declared sideways edge", BASE + "topics -> catalogue\n", {}, 1, [UPWARD, LINK_UPWARD]),
    ("a declared exception for the upward include and link", BASE + FIXED, {}, 0, []),
    ("kit folders include and link each other only along declared edges",
     BASE.replace("kit/ui -> kit/core\n", "") + FIXED, {}, 1,
     ["kit/ui/View.h:3: sideways include without a declared edge: kit/ui includes kit/core "
      "(both in layer kit); declare 'kit/ui -> kit/core' if it is meant "
      '(#include "kit/core/Log.h")',
      "CMakeLists.txt:13: sideways link without a declared edge: kit_ui (kit/ui) links kit_core "
      "(kit/core), both in layer kit; declare 'kit/ui -> kit/core' if it is meant"]),
    ("an edge does not work backwards",
     BASE + "catalogue -> topics\nkit/core -> shell\n", {}, 1, [SIDEWAYS]),
    ("a source folder in no layer",
     BASE.replace("layer features catalogue topics", "layer features catalogue")
         .replace("target features catalogue topics", "target features catalogue"), {}, 1,
     [UPWARD, "topics/Topic.cpp: the folder topics is in no layer; declare it in {layers}", LINK_UPWARD]),
    ("a declared folder that does not exist",
     BASE.replace("layer features catalogue topics", "layer features catalogue topics player"), {}, 2,
     ["{layers}: the folder player does not exist"]),
    ("a layers file line of unknown form", BASE + "topics catalogue\n", {}, 2,
     [f"{{layers}}:{len(BASE.splitlines()) + 1}: expected 'layer NAME FOLDER...', 'FOLDER -> FOLDER...', "
      "'target NAME FOLDER...' or 'free FOLDER...'"]),
    ("a downward link that no include uses", BASE + FIXED,
     {"CMakeLists.txt": "target_link_libraries(features PRIVATE kit_ui)\n"}, 1,
     [f"CMakeLists.txt:{ROOT_CMAKE_LINES + 1}: link without an include: features (catalogue topics) "
      "links kit_ui (kit/ui), but includes none of its headers"]),
    ("a defined target that is not declared",
     BASE.replace("target app_base app/base\n", "") + FIXED, {}, 1,
     ["CMakeLists.txt:14: the target app_base is in no 'target' line; declare it in {layers} "
      "with the folders of its sources"]),
    ("a declared target that is not defined", BASE + FIXED + "target player app/base\n", {}, 2,
     [f"{{layers}}:{len((BASE + FIXED).splitlines()) + 1}: the target player is defined by no CMake "
      "file outside the free folders"]),
    ("a target of the free folders", BASE + FIXED,
     {"kit/CMakeLists.txt": "target_link_libraries(kit_ui PRIVATE probe)\n"}, 1,
     ["kit/CMakeLists.txt:3: kit_ui links probe, which is no target declared in {layers} (a target "
      "of the free folders, or a library that has an imported target NAME::NAME)"]),
    ("a target defined outside its folders", BASE + FIXED + "target core_extra kit/core\n",
     {"app/base/CMakeLists.txt": "add_library(core_extra ../../kit/core/Clock.cpp)\n"}, 1,
     ["app/base/CMakeLists.txt:1: the target core_extra is defined outside its declared folders (kit/core)"]),
    ("a pair of folders declared both ways", BASE + FIXED + "catalogue -> topics\n", {}, 2,
     [f"{{layers}}:{len((BASE + FIXED).splitlines()) + 1}: the edge catalogue -> topics goes against "
      f"topics -> catalogue (line {len(BASE.splitlines()) + 1}): two folders may depend on each other "
      "one way only"]),
    ("a cycle among the declared edges", BASE + FIXED + "shell -> kit/ui\n", {}, 2,
     ["{layers}: the declared edges make a cycle: kit/core -> shell -> kit/ui -> kit/core; the "
      "folders must stack one way"]),
    ("a top-level folder that holds two layers", BASE + FIXED + "layer extra kit/ui/layout\n", {}, 2,
     ["{layers}: the folder kit holds folders of 2 layers (kit: kit/core kit/ui; extra: kit/ui/layout); "
      "give each layer folders of its own"]),
    ("an include against the declared direction", BASE + FIXED,
     {"catalogue/Movie.h": '#include "topics/Topic.h"\n'}, 1,
     ["catalogue/Movie.h:3: sideways include without a declared edge: catalogue includes topics "
      "(both in layer features); declare 'catalogue -> topics' if it is meant "
      '(#include "topics/Topic.h")']),
]

# The real tree's feature libraries: an include planted against their order fails the check, and
# so does declaring it away (a pair of folders both ways).
REAL_ROOT = os.path.join(HERE, "..", "..")
PLANTED = ("downloads/DownloadsScreens.cpp", '#include "topics/TopicsScreens.h"\n')


def copy_layered_tree(destination):
    """The sources and CMake files that the check reads, copied from the real tree; the free
    folders, hidden folders, build trees and other checkouts inside the tree are left out (a
    free folder exists, empty)."""
    with open(os.path.join(REAL_ROOT, "scripts", "layers.txt"), encoding="utf-8") as f:
        free = {w for line in f for w in line.split("#", 1)[0].split()[1:]
                if line.split("#", 1)[0].split()[:1] == ["free"]}
    for folder in free:
        os.makedirs(os.path.join(destination, folder))
    for dirpath, dirnames, filenames in os.walk(REAL_ROOT):
        rel = os.path.relpath(dirpath, REAL_ROOT)
        dirnames[:] = [d for d in dirnames if not d.startswith(".")
                       and os.path.normpath(os.path.join(rel, d)) not in free
                       and not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt"))
                       and not os.path.exists(os.path.join(dirpath, d, ".git"))]
        for name in filenames:
            if name.endswith((".h", ".cpp", ".cmake")) or name == "CMakeLists.txt":
                os.makedirs(os.path.join(destination, rel), exist_ok=True)
                shutil.copy(os.path.join(dirpath, name), os.path.join(destination, rel, name))


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for what, layers_text, added, status, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                layers = os.path.join(tmp, "layers.txt")
                with open(layers, "w", encoding="utf-8") as f:
                    f.write(layers_text)
                root = FIXTURE
                if added:
                    root = os.path.join(tmp, "tree")
                    shutil.copytree(FIXTURE, root)
                    for relpath, text in added.items():
                        with open(os.path.join(root, relpath), "a", encoding="utf-8") as f:
                            f.write(text)
                run = subprocess.run([sys.executable, CHECK, "--root", root, "--layers", layers],
                                     capture_output=True, text=True)
                problems = [line for line in run.stderr.splitlines() if not line.startswith("layering:")]
                self.assertEqual(problems, [e.format(layers=layers) for e in expected], run.stderr)
                self.assertEqual(run.returncode, status, run.stderr)


    def test_real_feature_libraries_refuse_an_include_against_their_order(self):
        real_layers = os.path.join(REAL_ROOT, "scripts", "layers.txt")
        with open(real_layers, encoding="utf-8") as f:
            layers_text = f.read()
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "tree")
            copy_layered_tree(root)
            layers = os.path.join(tmp, "layers.txt")
            cases = [("as they are", layers_text, 0),
                     ("with the planted include", layers_text, 1),
                     ("with the planted include declared", layers_text + "downloads -> topics\n", 2)]
            for what, text, status in cases:
                with self.subTest(what):
                    with open(layers, "w", encoding="utf-8") as f:
                        f.write(text)
                    if status:
                        with open(os.path.join(root, PLANTED[0]), "a", encoding="utf-8") as f:
                            f.write(PLANTED[1])
                    run = subprocess.run([sys.executable, CHECK, "--root", root, "--layers", layers],
                                         capture_output=True, text=True)
                    self.assertEqual(run.returncode, status, run.stderr)
                    if status == 1:
                        self.assertIn("sideways include without a declared edge: downloads includes "
                                      "topics", run.stderr)
                    if status == 2:
                        self.assertIn("the edge downloads -> topics goes against topics -> downloads",
                                      run.stderr)


if __name__ == "__main__":
    unittest.main()
