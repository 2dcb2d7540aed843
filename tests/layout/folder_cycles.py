#!/usr/bin/env python3
"""Fails when the folders of a source tree include each other in a cycle.

Reads every #include "folder/file" line of the .h and .cpp files below each
root given, takes it as an edge from the including file's folder to the
named folder (when that is another folder of the same root), and prints
every cycle found. Exit status 1 when there is one, 0 when there is none.

    folder_cycles.py ROOT...        e.g. folder_cycles.py directory
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def edges_of(root):
    folders = {p.name for p in root.iterdir() if p.is_dir()}
    edges = {f: {} for f in folders}
    for path in root.rglob('*'):
        if path.suffix not in ('.h', '.cpp') or not path.is_file():
            continue
        source = path.relative_to(root).parts[0]
        if source not in folders:
            continue
        for name in INCLUDE.findall(path.read_text(encoding='utf-8', errors='replace')):
            target = name.split('/')[0] if '/' in name else None
            if target in folders and target != source:
                edges[source].setdefault(target, f'{path.relative_to(root)} includes "{name}"')
    return edges


def cycles_of(edges):
    """Strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main(roots):
    failed = False
    for root in map(pathlib.Path, roots):
        edges = edges_of(root)
        for component in cycles_of(edges):
            failed = True
            print(f'{root}: folders including each other: {", ".join(component)}')
            for a in component:
                for b in component:
                    if b in edges[a]:
                        print(f'  {a} -> {b}: {edges[a][b]}')
    return 1 if failed else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        print(__doc__.strip())
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
