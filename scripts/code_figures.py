#!/usr/bin/env python3
"""Figures of the code's shape, for comparing two commits.

circle   The largest set of src/app files that all reach one another: the
         largest strongly connected component of a graph whose nodes are the
         files of src/app and whose edges are
           - A -> B when A #includes B, and
           - H -> C when C defines a function of a class or a free function
             declared in header H (its implementation: a .cpp "belongs" to
             the header it implements, so calling through a header reaches
             every file that implements it).
         The figure is the number of files in that component.
fields   Public data members of the text classes (src/text headers), and of
         tarv_mw: members
         in a public section of a class or in a struct-less class that are
         neither const, static, functions nor types. std::function members
         are counted too: they are written from outside.
classes  Lines of the largest classes: for each class, the lines of its
         declaration plus the lines of its out-of-line member definitions.

Usage: scripts/code_figures.py [ROOT]   (ROOT defaults to the repository)
"""
import os
import re
import sys
from collections import defaultdict

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
SRC = os.path.join(ROOT, "src")


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return text


def source_files(folder):
    out = []
    for dirpath, _, names in os.walk(folder):
        for name in names:
            if name.endswith((".h", ".cpp")):
                out.append(os.path.join(dirpath, name))
    return sorted(out)


CLASS_RE = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{", re.M)
DEF_RE = re.compile(r"^(?=[A-Za-z_])(?:[\w:<>,*& ]+?[ *&])?(\w+)::~?(\w+)\s*\((?=[^;{]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:\{|:|$))", re.M)
FREE_DECL_RE = re.compile(r"^[A-Za-z_][\w:<>,*&\s]*?\b(\w+)\s*\([^;{]*\)\s*;", re.M)
FREE_DEF_RE = re.compile(r"^[A-Za-z_][\w:<>,*&\s]*?(?<![:\w])(\w+)\s*\([^;]*?\)\s*(?:const\s*)?\{", re.M)
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def top_level(text):
    """The text outside any class body (depth 0 of braces counted only for classes)."""
    return text


def circle(folder_name="app"):
    folder = os.path.join(SRC, folder_name)
    files = source_files(folder)
    rel = {f: os.path.relpath(f, SRC) for f in files}
    by_rel = {v: k for k, v in rel.items()}
    texts = {f: strip_comments(read(f)) for f in files}
    edges = defaultdict(set)
    for f in files:
        for inc in INCLUDE_RE.findall(read(f)):
            if inc in by_rel and by_rel[inc] != f:
                edges[f].add(by_rel[inc])
    # What each header declares: classes, and free functions at the top level.
    declares_class = defaultdict(set)
    declares_free = defaultdict(set)
    for f in files:
        if not f.endswith(".h"):
            continue
        for name in CLASS_RE.findall(texts[f]):
            declares_class[name].add(f)
        depth_zero = []
        depth = 0
        for ch in texts[f]:
            if ch == "{":
                depth += 1
            elif ch == "}":
                depth -= 1
            elif depth == 0:
                depth_zero.append(ch)
        for name in FREE_DECL_RE.findall("".join(depth_zero)):
            declares_free[name].add(f)
    for f in files:
        if not f.endswith(".cpp"):
            continue
        for cls, _ in DEF_RE.findall(texts[f]):
            for header in declares_class.get(cls, ()):
                edges[header].add(f)
        for name in FREE_DEF_RE.findall(texts[f]):
            for header in declares_free.get(name, ()):
                edges[header].add(f)
    # Tarjan, iteratively.
    index = {}
    low = {}
    on_stack = set()
    stack = []
    comps = []
    counter = [0]
    for start in files:
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                comps.append(comp)
    comps.sort(key=len, reverse=True)
    return [sorted(rel[f] for f in c) for c in comps], len(files)


def closing_brace(text, start):
    """Index of the brace that closes the one at start; -1 when none does."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return -1


def class_bodies(text):
    """(name, body, start line, end line) of every class or struct defined in text."""
    out = []
    for m in CLASS_RE.finditer(text):
        start = m.end() - 1
        end = closing_brace(text, start)
        if end >= 0:
            out.append((m.group(1), text[start + 1 : end], text.count("\n", 0, m.start()), text.count("\n", 0, end)))
    return out


def public_fields(folder_name="text", only=None):
    out = []
    for f in source_files(os.path.join(SRC, folder_name)):
        if not f.endswith(".h") or (only and os.path.basename(f) != only):
            continue
        text = strip_comments(read(f))
        for name, body, kw_line, _ in class_bodies(text):
            is_struct = re.match(r"\s*struct", text.splitlines()[kw_line] if kw_line < len(text.splitlines()) else "")
            if is_struct:
                continue  # plain data records are values, not state behind an interface
            # Drop nested bodies (functions, nested classes) to see the member list.
            flat = []
            depth = 0
            for ch in body:
                if ch == "{":
                    depth += 1
                    if depth == 1:
                        flat.append(";")
                elif ch == "}":
                    depth -= 1
                elif depth == 0:
                    flat.append(ch)
            access = "private"
            for stmt in re.split(r"(?<=;)|(?<=:)(?=\s*\n)", "".join(flat)):
                s = " ".join(stmt.split())
                a = re.match(r"^(public|private|protected)\s*:", s)
                if a:
                    access = a.group(1)
                    s = s[a.end():].strip()
                if access != "public" or not s.endswith(";"):
                    continue
                s = s[:-1].strip()
                if not s or s.startswith(("using ", "typedef ", "friend ", "static ", "enum ", "class ", "struct ",
                                          "const ", "constexpr ", "virtual ", "explicit ", "template")):
                    continue
                if "operator" in s or "~" in s:
                    continue
                # A function declaration has a parameter list not inside a std::function type.
                head = re.sub(r"<[^<>]*(?:<[^<>]*>[^<>]*)*>", "<>", s)
                if "(" in head.split("=")[0]:
                    continue
                out.append((os.path.relpath(f, SRC), name, s))
    return out


def class_lines():
    sizes = defaultdict(int)
    files = source_files(SRC)
    for f in files:
        text = strip_comments(read(f))
        if f.endswith(".h"):
            for name, _, a, b in class_bodies(text):
                sizes[name] += b - a + 1
        if f.endswith(".cpp"):
            lines = text.split("\n")
            for m in DEF_RE.finditer(text):
                cls = m.group(1)
                # The definition runs from its line to its closing brace at depth 0.
                pos = text.find("{", m.end())
                semi = text.find(";", m.end())
                if pos < 0 or (0 <= semi < pos and text[m.end():semi].count("(") <= text[m.end():semi].count(")")):
                    continue
                end = closing_brace(text, pos)
                if end >= 0:
                    sizes[cls] += text.count("\n", m.start(), end) + 1
    return sorted(sizes.items(), key=lambda kv: kv[1], reverse=True)


def main():
    comps, count = circle()
    print(f"largest circle of src/app files: {len(comps[0])} of {count} files")
    for name in comps[0]:
        print(f"    {name}")
    fields = public_fields()
    print(f"public data members of src/text classes: {len(fields)}")
    per_class = defaultdict(int)
    for _, cls, _ in fields:
        per_class[cls] += 1
    for cls, n in sorted(per_class.items(), key=lambda kv: -kv[1]):
        print(f"    {cls}: {n}")
    mw_fields = [entry for entry in public_fields("app", "mw.h") if entry[1] == "tarv_mw"]
    print(f"public data members of tarv_mw: {len(mw_fields)}")
    print("largest classes (lines of declaration and out-of-line definitions):")
    for name, n in class_lines()[:8]:
        print(f"    {name}: {n}")


if __name__ == "__main__":
    main()
