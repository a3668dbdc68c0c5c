#!/usr/bin/env python3
"""The wiring check: every function and method defined under src/ is named by another
line of src/, or is in the allow-list with the reason it is reached another way (a
virtual override, a call through a table or a pointer, a service kept for plug-ins).
A piece only the tests, the benchmarks or the screenshot scenes call is a road the
program never takes; a piece nothing calls is dead.

  python3 CheckUnwired.py ROOT ALLOW_LIST [--list]

ROOT holds src/ (and tests/, bench/, fuzz/, which only tell "tests only" from
"nothing"). Prints one line per name neither the program nor the allow-list reaches,
and one per allow-list line whose name the program now reaches or no longer defines,
and fails; prints a count and succeeds otherwise. With --list it prints every unnamed
definition as "place<TAB>name<TAB>tests only|nothing", allowed or not, and succeeds.
Needs Universal Ctags."""
import collections
import json
import os
import re
import shutil
import subprocess
import sys

SOURCE_ENDINGS = ('.cpp', '.h', '.c', '.def', '.hpp', '.inc')
# the screenshot scenes stage states by hand: what only they call is not wired either
SCENES = re.compile(r'Scenes?\.cpp$')
WORD = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')


def find_ctags():
    for name in ('ctags-universal', 'universal-ctags', 'ctags'):
        path = shutil.which(name)
        if path:
            version = subprocess.run([path, '--version'], capture_output=True, text=True).stdout
            if 'Universal Ctags' in version:
                return path
    sys.exit('the wiring check needs Universal Ctags (scripts/install-deps.sh installs it)')


def definitions(root):
    """Name -> places of its definitions and declarations, as ctags sees them. Lambdas,
    short names and lower-case names (Qt's and C's overrides and event handlers) are left
    out, as are the screenshot scenes' own functions."""
    out = subprocess.run([find_ctags(), '-R', '--output-format=json', '--languages=C++,C',
                          '--kinds-C++=fp', '--kinds-C=fp', '--fields=+n', '-f', '-', 'src'],
                         cwd=root, capture_output=True, text=True, check=True).stdout
    defs = collections.defaultdict(list)
    for line in out.splitlines():
        try:
            tag = json.loads(line)
        except ValueError:
            continue
        name = tag.get('name', '')
        if tag.get('_type') != 'tag' or '__anon' in name or len(name) < 4 or not name[0].isupper():
            continue
        if SCENES.search(tag['path']):
            continue
        defs[name].append(f"{tag['path']}:{tag.get('line')}")
    return defs


def word_counts(root, folder, counts, scenes=None):
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for f in files:
            if f.endswith(SOURCE_ENDINGS):
                path = os.path.join(dirpath, f)
                with open(path, errors='replace') as text:
                    words = WORD.findall(text.read())
                (scenes if scenes is not None and SCENES.search(f) else counts).update(words)


def unnamed(root):
    """(place, name, 'tests only' | 'nothing') for each definition no other line of the
    program names."""
    defs = definitions(root)
    program, elsewhere = collections.Counter(), collections.Counter()
    word_counts(root, 'src', program, scenes=elsewhere)
    for folder in ('tests', 'bench', 'fuzz'):
        word_counts(root, folder, elsewhere)
    rows = []
    for name, where in defs.items():
        if program[name] > len(where):
            continue  # named beyond its own declarations and definitions
        rows.append((where[0], name, 'tests only' if elsewhere[name] else 'nothing'))
    return sorted(rows), defs


def read_allowed(path):
    """Name -> line number. Each line: the name, then why the program reaches it another
    way; '#' starts a comment or a heading."""
    allowed = {}
    with open(path) as text:
        for number, line in enumerate(text, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            name, _, why = line.partition(' ')
            if not why.strip():
                sys.exit(f'{path}:{number}: {name} needs the reason it is reached another way')
            allowed[name] = number
    return allowed


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    root, allow_path = argv[1], argv[2]
    rows, defs = unnamed(root)
    if '--list' in argv:
        for place, name, reached in rows:
            print(f'{place}\t{name}\t{reached}')
        return 0
    allowed = read_allowed(allow_path)
    faults = 0
    for place, name, reached in rows:
        if name not in allowed:
            what = 'only the tests call' if reached == 'tests only' else 'nothing calls'
            print(f'{place}: {name} is defined but {what} it: call it where the program '
                  f'needs it, delete it, or say in {allow_path} how the program reaches it')
            faults += 1
    listed = {name for _, name, _ in rows}
    for name, number in sorted(allowed.items(), key=lambda item: item[1]):
        if name not in listed:
            why = 'the program names it now' if name in defs else 'src/ defines it no more'
            print(f'{allow_path}:{number}: {name} is allowed, but {why}: drop the line')
            faults += 1
    if faults:
        print(f'{faults} fault(s): functions the program never calls, or stale lines of {allow_path}')
        return 1
    print(f'{len(defs)} names defined under src/: {len(allowed)} allowed by {allow_path}, '
          f'every other one called by the program')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
