#!/usr/bin/env python3
"""Fails when a library includes a header of a library it does not stand on, or looks for an
implementation of one of its I-prefixed interfaces instead of being handed it.

Every library exports the repository root as its include folder, so the compiler lets any target
include any header; this check keeps the one-way order of the README's Architecture section.

A library is a folder with its own CMakeLists.txt (its tests/ and fuzz/ belong to it). A source file
may include headers of its own library and of every library below it in LIBRARIES, directly or
through others; there is no exception (lower code reaches higher code through an interface it
declares, see the README). Code under tests/ or fuzz/ and benchmarks may also include the test
helpers of testing/, each helper only where the libraries it includes may be used; production code
may not.

Inside a library whose README promises an order of its folders (FOLDER_ORDERS), a folder's code
includes headers of its own folder and of the folders below it; top-level headers only when they
are shared (SHARED_HEADERS), and those include no folder of the library. The library's other
top-level files (its start-up) and its tests/ and fuzz/ may include any of its folders.

Production code also may not look an interface up: a dynamic_cast to an I-prefixed type, a
cSingleton of one or a static pointer to one is how lower code used to find what a higher library
implements. The owner hands it down instead (a constructor argument or a setter it calls).

Usage: scripts/check_layers.py [--self-test]
"""

import os
import re
import subprocess
import sys
import tempfile

# The order, bottom to top: each library and the libraries directly below it. Add a new library here
# when you add its folder, and keep the README's Architecture section in step. "X/*" stands for
# every folder directly under X, each a library of its own.
LIBRARIES = {
    # The engine.
    "engine/core": [],
    "testing": ["engine/root"],  # test helpers; each is checked against the tests that use it
    "engine/platform/text": ["engine/core"],
    "engine/platform": ["engine/core", "engine/platform/text"],
    "engine/platform/shell": ["engine/core"],
    "engine/sjson": ["engine/core"],
    "engine/horde3d/formats": [],
    "engine/pyro": [],  # the particle library calls nothing of the engine
    "engine/horde3d": ["engine/sjson", "engine/horde3d/formats", "engine/pyro"],
    "engine/render": ["engine/horde3d", "engine/core"],
    "engine/physics": ["engine/core"],
    "engine/gui": ["engine/platform/shell", "engine/platform/text", "engine/pyro", "engine/render"],
    "engine/root": ["engine/render", "engine/physics", "engine/gui", "engine/platform"],
    # The game, over the whole engine.
    "game/voxel": ["engine/root"],
    "game/data": ["game/voxel"],
    "game/online": ["game/data"],
    "game/vehicles": ["game/data"],
    "game/levels": ["game/data"],
    "game/actors": ["game/levels", "game/vehicles"],
    "game/menus": ["game/online"],
    "game/worlds": ["game/actors", "game/menus"],
    "game/states": ["game/worlds"],
    "game/app": ["game/states"],
    "game": ["game/app"],  # the pexaro executable
    # Beside the game.
    # The voxel tools write and mesh through game/voxel, the level writer saves through game/levels.
    "tools/*": ["engine/root", "game/levels"],
    "tools/sound_synth": ["engine/platform"],  # its tests read the baked sounds with the game's reader
    "tools/music": ["tools/sound_synth"],  # plays its instruments with the sound tool's voices
    "tools/qb_writer": ["game/voxel"],  # compiles voxel sources through game/voxel
    "tools/qb_bake": ["tools/qb_writer"],  # bakes scenes of voxel sources
    "tools/gui_images": ["tools/*"],  # its voxel renderer also draws the explosion's fire
    "tools/char_bake": ["tools/qb_writer", "tools/gui_images"],  # voxel sources with a rig; fire drawn as voxels
    "bench": ["game", "tools/music"],
}

# Folders inside a library whose README promises their order, bottom to top like LIBRARIES: each
# folder and the folders directly below it. Keep the library's README in step.
FOLDER_ORDERS = {
    "engine/horde3d": {
        "base": [],  # message queue, options, statistics
        "device": ["base"],
        "resources": ["device"],
        "scene": ["resources"],
        "renderer": ["scene"],
        "extensions": ["renderer"],
        "api": ["renderer"],
    },
}
# The top-level headers of such a library that any of its folders may include.
SHARED_HEADERS = {
    "engine/horde3d": ["Horde3D.h", "Modules.h"],  # the call layer's constants; the modules' locator
}

TEST_HELPERS = "testing"
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
# The ways lower code used to find an interface's implementation: a cast, a singleton, a static pointer.
LOOKUPS = (
    (re.compile(r"\bdynamic_cast\s*<\s*(?:const\s+)?I[A-Z]\w*\s*[*&]"), "finds an interface by dynamic_cast"),
    (re.compile(r"\b(?:cSingleton|service)\s*<\s*I[A-Z]\w*\s*>"), "registers or reads an interface as a singleton"),
    (re.compile(r"^\s*static\s+I[A-Z]\w*\s*\*\s*\w+\s*(?:=[^;]*)?;"), "keeps an interface in a static pointer"),
)


def table_key(folder):
    """The LIBRARIES key that names a library folder, or None."""
    if folder in LIBRARIES:
        return folder
    parent = os.path.dirname(folder)
    if parent and parent + "/*" in LIBRARIES:
        return parent + "/*"
    return None


def check_order(table, name):
    """Errors in one order table (LIBRARIES or a library's folders): unknown names below an entry,
    cycles."""
    errors = []
    for lib, below in table.items():
        for other in below:
            if other not in table:
                errors.append(f"{name}: {lib} stands on {other}, which is not in the table")
    if errors:
        return errors
    state = {}

    def visit(lib, path):
        if state.get(lib) == "done":
            return
        if state.get(lib) == "open":
            errors.append(f"{name}: cycle " + " -> ".join(path + [lib]))
            return
        state[lib] = "open"
        for other in table[lib]:
            visit(other, path + [lib])
        state[lib] = "done"

    for lib in table:
        visit(lib, [])
    return errors


def check_table(folder_orders):
    """Errors in the tables themselves."""
    errors = check_order(LIBRARIES, "table")
    for lib, order in folder_orders.items():
        errors += check_order(order, f"folder table of {lib}")
    return errors


def allowed_below(key, table=None):
    """Every key of the order table that `key` may include, through the entries below it."""
    table = LIBRARIES if table is None else table
    seen = set()
    stack = list(table[key])
    while stack:
        other = stack.pop()
        if other not in seen:
            seen.add(other)
            stack.extend(table[other])
    return seen


def folder_error(folder, path, number, header, order, shared):
    """The error of an include between two files of a library whose folders have an order, or None."""
    def sub(p):
        rest = p[len(folder) + 1:] if folder else p
        return rest.split("/", 1)[0] if "/" in rest else ""

    own, other = sub(path), sub(header)
    if own in ("tests", "fuzz") or other == own:
        return None
    if own == "":
        # Start-up may include every folder; a shared header includes none.
        if os.path.basename(path) in shared:
            return f"{path}:{number}: shared header includes {header} of folder {folder}/{other}"
        return None
    if own not in order:
        return f"{path}: folder {folder}/{own} is not in the folder table of {folder}; add it with the folders below it"
    if other == "":
        if os.path.basename(header) in shared:
            return None
        return f"{path}:{number}: includes top-level header {header}, which is not shared with the folders of {folder}"
    if other not in order or other not in allowed_below(own, order):
        return f"{path}:{number}: includes {header}, but {folder}/{own} does not stand on {folder}/{other}"
    return None


class Tree:
    def __init__(self, root):
        self.root = root
        self._folders = {}

    def library_of(self, path):
        """The folder of the library that owns repository path `path`: its nearest folder with a
        CMakeLists.txt ("" for the repository root)."""
        folder = os.path.dirname(path)
        while True:
            if folder in self._folders:
                return self._folders[folder]
            if os.path.isfile(os.path.join(self.root, folder, "CMakeLists.txt")) or not folder:
                break
            folder = os.path.dirname(folder)
        self._folders[os.path.dirname(path)] = folder
        return folder

    def resolve(self, including, name):
        """The repository path of an included header, or None for headers from outside."""
        if os.path.isfile(os.path.join(self.root, name)):
            return os.path.normpath(name)
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if os.path.isfile(os.path.join(self.root, beside)):
            return beside
        # A header that does not exist yet still names its library.
        first = name.split("/", 1)[0]
        if "/" in name and first in {k.split("/", 1)[0] for k in LIBRARIES}:
            return os.path.normpath(name)
        return None


def is_test_code(path):
    parts = path.split("/")
    return "tests" in parts[:-1] or "fuzz" in parts[:-1]


def check(root, paths, folder_orders=None, shared_headers=None):
    folder_orders = FOLDER_ORDERS if folder_orders is None else folder_orders
    shared_headers = SHARED_HEADERS if shared_headers is None else shared_headers
    errors = check_table(folder_orders)
    if errors:
        return errors
    tree = Tree(root)
    helper_libs = helper_libraries(root, tree, paths)
    reported_unknown = set()
    reported = set()
    for path in sorted(paths):
        folder = tree.library_of(path)
        lib = table_key(folder)
        if lib is None:
            if folder not in reported_unknown:
                reported_unknown.add(folder)
                errors.append(f"{path}: library '{folder or '.'}' is not in the table LIBRARIES; "
                              "add it with the libraries it stands on")
            continue
        may_use = allowed_below(lib)
        production = not (is_test_code(path) or lib in ("bench", TEST_HELPERS))
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if production:
                    code = line.split("//", 1)[0]
                    for pattern, what in LOOKUPS:
                        if pattern.search(code):
                            errors.append(f"{path}:{number}: {what}; have its owner hand it down")
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = tree.resolve(path, m.group(1))
                if header is None:
                    continue
                other_folder = tree.library_of(header)
                if other_folder == folder:
                    if folder in folder_orders:
                        error = folder_error(folder, path, number, header, folder_orders[folder],
                                             shared_headers.get(folder, []))
                        if error and error not in reported:
                            reported.add(error)  # an unknown folder is named once per file
                            errors.append(error)
                    continue
                other = table_key(other_folder) or other_folder
                if other == TEST_HELPERS and not (is_test_code(path) or lib == "bench"):
                    errors.append(f"{path}:{number}: includes test helper {header} outside tests")
                elif other == TEST_HELPERS:
                    above = sorted(helper_libs.get(header, set()) - may_use - {lib})
                    if above:
                        errors.append(f"{path}:{number}: includes test helper {header}, which uses "
                                      f"{', '.join(above)}, not below {folder}")
                elif other not in may_use:
                    errors.append(f"{path}:{number}: includes {header}, but {folder or '.'} does not stand on "
                                  f"{other_folder or '.'}")
    return errors


def helper_libraries(root, tree, paths):
    """For each test helper of testing/, the other libraries it includes, itself or through other
    helpers."""
    direct = {}
    for path in paths:
        if table_key(tree.library_of(path)) != TEST_HELPERS:
            continue
        libs, helpers = set(), set()
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                header = tree.resolve(path, m.group(1)) if m else None
                if header is None:
                    continue
                other = table_key(tree.library_of(header)) or tree.library_of(header)
                if other == TEST_HELPERS:
                    helpers.add(header)
                else:
                    libs.add(other)
        direct[path] = (libs, helpers)
    result = {}
    for path in direct:
        libs, seen, stack = set(), set(), [path]
        while stack:
            helper = stack.pop()
            if helper in seen or helper not in direct:
                continue
            seen.add(helper)
            libs |= direct[helper][0]
            stack.extend(direct[helper][1])
        result[path] = libs
    return result


def repository_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True, text=True).stdout
    return [p for p in sorted(set(out.split("\n"))) if p.endswith(SOURCE_SUFFIXES)
            and os.path.isfile(os.path.join(root, p))]


def self_test():
    """The check on small trees: each case names the files to write and the error it must report
    (None: it must pass)."""
    base = {
        "engine/core/CMakeLists.txt": "",
        "engine/core/cLog.h": "#pragma once\n",
        "engine/render/CMakeLists.txt": "",
        "engine/render/cNode.h": '#include "engine/core/cLog.h"\n',
        "engine/physics/CMakeLists.txt": "",
        "engine/physics/World.h": "",
        "engine/gui/CMakeLists.txt": "",
        "game/app/CMakeLists.txt": "",
        "game/app/cApplication.h": '#include "engine/render/cNode.h"\n',
        "game/states/CMakeLists.txt": "",
        "testing/CMakeLists.txt": "",
        "testing/LogCapture.h": '#include "engine/core/cLog.h"\n',
        "testing/Driver.h": '#include "testing/LogCapture.h"\n#include "engine/render/cNode.h"\n',
        "tools/CMakeLists.txt": "",
        "tools/tpk/CMakeLists.txt": "",
    }
    cases = [
        ("clean tree", {}, None),
        ("upward include", {"engine/core/cFile.cpp": '#include <vector>\n#include "engine/render/cNode.h"\n'},
         "engine/core/cFile.cpp:2: includes engine/render/cNode.h"),
        ("sideways include", {"engine/physics/World.cpp": '#include "engine/render/cNode.h"\n'},
         "engine/physics/World.cpp:1: includes engine/render/cNode.h"),
        ("include through a library below", {"game/states/Menu.cpp": '#include "engine/core/cLog.h"\n'}, None),
        ("no exception: the states stay below the application",
         {"game/states/Menu.cpp": '#include "game/app/cApplication.h"\n'},
         "game/states/Menu.cpp:1: includes game/app/cApplication.h"),
        ("test helpers in tests", {"engine/gui/tests/GuiTest.cpp": '#include "testing/LogCapture.h"\n'}, None),
        ("test helper at the level of the test", {"game/app/tests/AppTest.cpp": '#include "testing/Driver.h"\n'},
         None),
        ("test helper above the test", {"engine/physics/tests/WorldTest.cpp": '#include "testing/Driver.h"\n'},
         "engine/physics/tests/WorldTest.cpp:1: includes test helper testing/Driver.h, which uses engine/render"),
        ("test helpers in production", {"engine/gui/cGui.cpp": '#include "testing/LogCapture.h"\n'},
         "engine/gui/cGui.cpp:1: includes test helper testing/LogCapture.h"),
        ("library missing from the table", {"game/garage/CMakeLists.txt": "", "game/garage/Car.cpp": ""},
         "game/garage/Car.cpp: library 'game/garage' is not in the table"),
        ("tools are libraries of their own", {"tools/tpk/main.cpp": '#include "tools/bake/Bake.h"\n'},
         "tools/tpk/main.cpp:1: includes tools/bake/Bake.h"),
        ("relative include in the same library", {"engine/core/tests/A.cpp": '#include "Fixtures.h"\n',
                                                  "engine/core/tests/Fixtures.h": ""}, None),
        # engine/gui's folders in the order `gui_order` below (draw under widgets), Gui.h shared.
        ("folder on a folder below", {"engine/gui/widgets/Button.cpp": '#include "engine/gui/draw/Quad.h"\n'}, None),
        ("folder on a folder above", {"engine/gui/draw/Quad.cpp": '#include "engine/gui/widgets/Button.h"\n'},
         "engine/gui/draw/Quad.cpp:1: includes engine/gui/widgets/Button.h, but engine/gui/draw does not stand on "
         "engine/gui/widgets"),
        ("folder beside another", {"engine/gui/fonts/Glyph.cpp": '#include "engine/gui/draw/Quad.h"\n'},
         "engine/gui/fonts/Glyph.cpp: folder engine/gui/fonts is not in the folder table of engine/gui"),
        ("shared top-level header", {"engine/gui/draw/Quad.cpp": '#include "engine/gui/Gui.h"\n'}, None),
        ("top-level header not shared", {"engine/gui/draw/Quad.cpp": '#include "engine/gui/Start.h"\n'},
         "engine/gui/draw/Quad.cpp:1: includes top-level header engine/gui/Start.h"),
        ("shared header reaching into a folder", {"engine/gui/Gui.h": '#include "engine/gui/widgets/Button.h"\n'},
         "engine/gui/Gui.h:1: shared header includes engine/gui/widgets/Button.h"),
        ("start-up and tests include every folder", {"engine/gui/Start.cpp": '#include "engine/gui/widgets/Button.h"\n',
                                                     "engine/gui/tests/T.cpp": '#include "engine/gui/widgets/Button.h"\n'},
         None),
        ("folder order without cycles", {"engine/gui/draw/Quad.cpp": ""}, "folder table of engine/gui: cycle"),
        ("interface found by a cast", {"game/states/Race.cpp": "auto* w = dynamic_cast<IRaceWorld*>(world);\n"},
         "game/states/Race.cpp:1: finds an interface by dynamic_cast"),
        ("interface as a singleton", {"engine/gui/cGui.cpp": "cSingleton<IMenuApplication>::mSingleton = this;\n"},
         "engine/gui/cGui.cpp:1: registers or reads an interface as a singleton"),
        ("interface in a static pointer", {"engine/physics/Car.h": "    static IDriverFigures* sInstance;\n"},
         "engine/physics/Car.h:1: keeps an interface in a static pointer"),
        ("tests may stand in for the owner", {"engine/gui/tests/GuiTest.cpp":
                                              "cSingleton<IMenuApplication>::mSingleton = &app;\n"}, None),
        ("interface through the service helper",
         {"game/states/Win.cpp": "if (IMenuApplication* a = service<IMenuApplication>())\n"},
         "game/states/Win.cpp:1: registers or reads an interface as a singleton"),
        ("casts to other types stay",
         {"engine/gui/cGui.cpp": "auto* b = dynamic_cast<cImage*>(w); // not dynamic_cast<IFoo*>\n"}, None),
    ]
    gui_order = {"draw": [], "widgets": ["draw"]}
    failures = 0
    for name, files, expected in cases:
        order = gui_order if "cycle" not in (expected or "") else {"draw": ["widgets"], "widgets": ["draw"]}
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**base, **files}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            errors = check(root, [p for p in {**base, **files} if p.endswith(SOURCE_SUFFIXES)],
                           {"engine/gui": order}, {"engine/gui": ["Gui.h"]})
        if expected is None:
            ok = not errors
        else:
            ok = len(errors) == 1 and errors[0].startswith(expected)
        if not ok:
            failures += 1
            print(f"layers self-test '{name}': expected {expected!r}, got {errors!r}")
    if failures:
        return 1
    print(f"layers self-test: {len(cases)} cases passed")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if sys.argv[1:]:
        print(__doc__.strip().splitlines()[-1])
        return 2
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    errors = check(root, repository_files(root))
    if errors:
        print("layers: includes against the order of scripts/check_layers.py (see the README's Architecture):")
        for e in errors:
            print("  " + e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
