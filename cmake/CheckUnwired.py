#!/usr/bin/env python3
"""The wiring check: every function and method defined under src/ is named by another
line of src/, or is in the allow-list with the reason it is reached another way (a
virtual override, a call through a table or a pointer, a service kept for plug-ins).
A piece only the tests, the benchmarks or the screenshot scenes call is a road the
program never takes; a piece nothing calls is dead.

A host interface's virtual function with an empty default body is called by name, yet
does nothing until a class of the program defines it again: every such virtual of a
class the program derives from is overridden by one of those classes, or listed in the
allow-list as "Class::Name" with its reason.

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


def short_name(name):
    """A class's name without its namespaces and template arguments."""
    return re.sub(r'<.*', '', name).split('::')[-1].strip()


def body_text(root, tag, files):
    """The text between the braces of a function's body, comments dropped; None for a
    declaration."""
    path = tag['path']
    if path not in files:
        with open(os.path.join(root, path), errors='replace') as text:
            files[path] = text.read().split('\n')
    lines = files[path][tag['line'] - 1:tag.get('end', tag['line'])]
    text = re.sub(r'//[^\n]*|/\*.*?\*/', '', '\n'.join(lines), flags=re.S)
    depth = 0
    for at, char in enumerate(text):
        if char == '(':
            depth += 1
        elif char == ')':
            depth -= 1
        elif char == '{' and depth == 0:
            return text[at + 1:text.rfind('}')]
        elif char == ';' and depth == 0:
            return None
    return None


def empty_defaults(root):
    """(place, 'Class::Name') of each virtual function with an empty body in a class that a
    class of the program derives from, which none of the deriving classes defines again.
    Defined in the class or out of it; the screenshot scenes are left out."""
    out = subprocess.run([find_ctags(), '-R', '--output-format=json', '--languages=C++',
                          '--kinds-C++=fpcs', '--fields=+neiS', '--fields-C++=+{properties}', '-f', '-', 'src'],
                         cwd=root, capture_output=True, text=True, check=True).stdout
    tags = []
    for line in out.splitlines():
        try:
            tag = json.loads(line)
        except ValueError:
            continue
        if tag.get('_type') == 'tag' and not SCENES.search(tag['path']):
            tags.append(tag)
    bases = collections.defaultdict(set)
    for tag in tags:
        if tag['kind'] in ('class', 'struct') and tag.get('inherits'):
            for base in re.split(r',(?![^<]*>)', tag['inherits']):
                bases[short_name(tag['name'])].add(short_name(base))
    derived = collections.defaultdict(set)
    for cls in list(bases):
        stack, seen = list(bases[cls]), set()
        while stack:
            base = stack.pop()
            if base not in seen:
                seen.add(base)
                derived[base].add(cls)
                stack.extend(bases.get(base, ()))
    members = collections.defaultdict(set)
    bodies = {}
    for tag in tags:
        if tag['kind'] in ('function', 'prototype') and tag.get('scope'):
            members[short_name(tag['scope'])].add(tag['name'])
            if tag['kind'] == 'function':
                bodies[(short_name(tag['scope']), tag['name'])] = tag
    files, found = {}, {}
    for tag in tags:
        props = tag.get('properties', '').split(',')
        if tag['kind'] not in ('function', 'prototype') or 'virtual' not in props or 'override' in props:
            continue
        cls = short_name(tag.get('scope', ''))
        definition = tag if tag['kind'] == 'function' else bodies.get((cls, tag['name']))
        body = body_text(root, definition, files) if definition else None
        if body is None or body.strip() or not derived.get(cls):
            continue
        if any(tag['name'] in members[d] for d in derived[cls]):
            continue
        found.setdefault(f"{cls}::{tag['name']}", f"{tag['path']}:{tag.get('line')}")
    return sorted((place, name) for name, place in found.items())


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
    defaults = empty_defaults(root)
    for place, name in defaults:
        if name not in allowed:
            print(f'{place}: {name} is an empty default of an interface the program implements, and no class '
                  f'of the program defines it: define it where the program needs it, delete it, or say in '
                  f'{allow_path} how the program reaches it')
            faults += 1
    listed = {name for _, name, _ in rows} | {name for _, name in defaults}
    for name, number in sorted(allowed.items(), key=lambda item: item[1]):
        if name not in listed:
            if '::' in name:
                print(f'{allow_path}:{number}: {name} is allowed, but it is no empty default left undefined: '
                      f'drop the line')
                faults += 1
                continue
            why = 'the program names it now' if name in defs else 'src/ defines it no more'
            print(f'{allow_path}:{number}: {name} is allowed, but {why}: drop the line')
            faults += 1
    if faults:
        print(f'{faults} fault(s): functions the program never calls, empty defaults it never defines, or stale '
              f'lines of {allow_path}')
        return 1
    print(f'{len(defs)} names defined under src/: {len(allowed)} allowed by {allow_path}, '
          f'every other one called by the program')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
