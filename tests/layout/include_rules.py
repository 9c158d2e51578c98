#!/usr/bin/env python3
"""The libraries' dependencies point one way.

Reads the CMake files of the program's folders (which file belongs to which
target, and which targets each one links) and every #include "folder/..." of
their sources, and fails when

- a file includes a header of a target that its own target does not link
  (the includes are the links: nothing reaches a library it does not declare),
- the targets, by their links and their includes, depend on each other in a
  cycle,
- a folder depends on a folder of a higher layer (the order below),
- a file of the program belongs to no target, or includes from bench/, fuzz/
  or tests/,
- a test outside tests/bench/ includes bench/ or links the benchmarks'
  receivers: the program's tests depend on the program only.

Run as: include_rules.py SOURCE_DIR
"""

import os
import re
import sys

# The program's folders, top to bottom.  A folder may depend on folders of
# its own layer (when no cycle follows) and of the layers below it.
LAYERS = [
    ("programs", ["app", "viewer", "sim"]),
    ("session", ["session"]),
    ("widgets", ["dialogs", "chart", "look"]),
    ("core", ["serial", "protocol", "records", "settings", "publish", "workbench", "channel"]),
    ("platform", ["platform"]),
]
RANK = {folder: rank for rank, (_, folders) in enumerate(LAYERS) for folder in folders}
PRODUCT = list(RANK)
NOT_PRODUCT = ["bench", "fuzz", "tests"]
BENCH_LIBRARY = "h8_bench_receivers"

SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
COMMAND = re.compile(r"\b(h8_add_library|add_library|add_executable|target_sources|target_link_libraries)\s*\(")
KEYWORDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "PUBLIC", "PRIVATE", "IMPORTED",
            "ALIAS", "GLOBAL", "WIN32", "MACOSX_BUNDLE", "EXCLUDE_FROM_ALL"}


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def commands(text):
    """(name, arguments) of every command that declares or links a target,
    whichever branch of an if() it stands in."""
    text = strip_comments(text)
    for m in COMMAND.finditer(text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield m.group(1), text[m.end():i - 1].split()


def plain(words):
    """The words that name a file or a target: no keyword, variable or
    generator expression."""
    return [w for w in words if w not in KEYWORDS and "$" not in w and not w.startswith('"')]


class Tree:
    def __init__(self, root):
        self.root = root
        self.owner = {}   # "folder/File.h" -> target
        self.links = {}   # target -> set of targets it links
        self.public = {}  # target -> the links it passes on to its users
        self.folder = {}  # target -> folder
        self.errors = []
        for folder in PRODUCT:
            self._read_cmake(folder)
        self.targets = set(self.folder)

    def _read_cmake(self, folder):
        path = os.path.join(self.root, folder, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for name, words in commands(text):
            if not words:
                continue
            target, rest = words[0], plain(words[1:])
            if name == "h8_add_library":  # cmake/H8Target.cmake: a static library
                name = "add_library"
            if name in ("add_library", "add_executable"):
                if "ALIAS" in words or "IMPORTED" in words:
                    continue
                self.folder[target] = folder
                self.links.setdefault(target, set())
                self.public.setdefault(target, set())
            if name in ("add_library", "add_executable", "target_sources"):
                for file in rest:
                    if file.endswith(SOURCE_SUFFIXES):
                        self.owner[folder + "/" + file] = target
            elif name == "target_link_libraries":
                # Without a keyword a link passes on, as PUBLIC does.
                passed = True
                for word in words[1:]:
                    if word in ("PUBLIC", "INTERFACE", "PRIVATE"):
                        passed = word != "PRIVATE"
                    elif word in rest:
                        self.links.setdefault(target, set()).add(word)
                        if passed:
                            self.public.setdefault(target, set()).add(word)

    def sources(self, folder):
        base = os.path.join(self.root, folder)
        for dirpath, _, files in os.walk(base):
            for file in sorted(files):
                if file.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, file), self.root).replace(os.sep, "/")

    def includes(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            if "/" not in name:
                # Beside the file itself.
                name = os.path.dirname(path) + "/" + name
            yield name


def project_links(tree, target):
    return {t for t in tree.links.get(target, ()) if t in tree.targets}


def reachable(tree, target):
    """The targets whose headers `target` is given by its links: those it
    links, and what they pass on (PUBLIC), as CMake hands on usage."""
    seen = set()
    todo = list(project_links(tree, target))
    while todo:
        t = todo.pop()
        if t in seen:
            continue
        seen.add(t)
        todo.extend(u for u in tree.public.get(t, ()) if u in tree.targets)
    return seen


def find_cycle(edges):
    """One cycle of the graph as a list of nodes (first repeated last), or None."""
    state, stack = {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check_program(tree):
    errors = []
    uses = {t: set() for t in tree.targets}  # links and includes together
    why = {}                                  # (from, to) -> the first include that made it
    for target in tree.targets:
        for linked in project_links(tree, target):
            uses[target].add(linked)
            why.setdefault((target, linked), "links it")

    for folder in PRODUCT:
        for path in tree.sources(folder):
            target = tree.owner.get(path)
            if target is None:
                errors.append("%s belongs to no target of %s/CMakeLists.txt" % (path, folder))
                continue
            for name in tree.includes(path):
                top = name.split("/", 1)[0]
                if top in NOT_PRODUCT:
                    errors.append('%s includes "%s": the program uses nothing of %s/'
                                  % (path, name, top))
                    continue
                if top not in RANK:
                    continue  # a header of a library outside the project
                used = tree.owner.get(name)
                if used is None:
                    errors.append('%s includes "%s", which no target holds' % (path, name))
                    continue
                if used == target:
                    continue
                uses[target].add(used)
                why.setdefault((target, used), 'includes "%s" (%s)' % (name, path))
                if used not in reachable(tree, target):
                    errors.append('%s includes "%s" of %s, which %s does not link'
                                  ' (itself or through a PUBLIC link)'
                                  % (path, name, used, target))

    for target in sorted(tree.targets):
        for used in sorted(uses[target]):
            a, b = tree.folder[target], tree.folder[used]
            if RANK[b] < RANK[a]:
                errors.append("%s (%s, layer %s) depends on %s (%s, layer %s), a layer above: %s"
                              % (target, a, LAYERS[RANK[a]][0], used, b, LAYERS[RANK[b]][0],
                                 why[(target, used)]))

    cycle = find_cycle(uses)
    if cycle:
        steps = ["  %s -> %s: %s" % (x, y, why[(x, y)]) for x, y in zip(cycle, cycle[1:])]
        errors.append("the targets depend on each other in a cycle, %s:\n%s"
                      % (" -> ".join(cycle), "\n".join(steps)))
    return errors


def check_tests(root):
    """Only tests/bench/ builds on the benchmarks' code."""
    errors = []
    tests = os.path.join(root, "tests")
    for dirpath, _, files in os.walk(tests):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        beside_bench = rel == "tests/bench" or rel.startswith("tests/bench/")
        for file in sorted(files):
            path = rel + "/" + file
            if file == "CMakeLists.txt" and not beside_bench:
                with open(os.path.join(dirpath, file), encoding="utf-8") as f:
                    text = f.read()
                for name, words in commands(text):
                    if name == "target_link_libraries" and BENCH_LIBRARY in words:
                        errors.append("%s: %s links %s; the tests of bench/ code are in tests/bench/"
                                      % (path, words[0], BENCH_LIBRARY))
            elif file.endswith(SOURCE_SUFFIXES) and not beside_bench:
                with open(os.path.join(dirpath, file), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for name in INCLUDE.findall(text):
                    if name.startswith("bench/") or name.startswith("tests/bench/"):
                        errors.append('%s includes "%s"; the tests of bench/ code are in tests/bench/'
                                      % (path, name))
    return errors


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    tree = Tree(root)
    errors = check_program(tree) + check_tests(root)
    for e in errors:
        print(e)
    if errors:
        print("%d include rule(s) broken" % len(errors))
        return 1
    edges = sum(len(project_links(tree, t)) for t in tree.targets)
    print("%d targets, %d files, %d links: every include declared, no cycle, no layer upwards"
          % (len(tree.targets), len(tree.owner), edges))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
