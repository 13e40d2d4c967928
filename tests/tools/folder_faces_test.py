#!/usr/bin/env python3
"""Each engine folder's face (X/X.h) is its table of contents, kept true.

The face's opening comment names every header of its folder, those of its
sub folders by their path there (sdl2/x11_keys.h). It includes the headers
of the folder itself that it names, but not those it marks private
("(private)" after their names on their line); a private header is included
by no other engine folder (tests may look inside). squirrel/ (its C API is
its own headers) and app/ (the program: nothing includes it) have no face.
"""
import importlib.machinery
import importlib.util
import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
# The folder list and the walk over the sources are the include checker's.
_LOADER = importlib.machinery.SourceFileLoader('check_includes', os.path.join(ROOT, 'tools', 'check-includes'))
CHECKER = importlib.util.module_from_spec(importlib.util.spec_from_loader('check_includes', _LOADER))
_LOADER.exec_module(CHECKER)
WITHOUT_FACE = ('squirrel', 'app')
HEADER = re.compile(r'\b[\w./]+\.h\b')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def headers_of(root, folder):
    """The folder's headers by their paths in it, its own first."""
    here = os.path.join(root, folder)
    own, deeper = [], []
    for top, folders, files in os.walk(here):
        folders.sort()
        inside = os.path.relpath(top, here)
        for f in sorted(files):
            if f.endswith('.h'):
                if inside == '.':
                    own.append(f)
                else:
                    deeper.append(os.path.join(inside, f))
    return own + deeper


def contents(face_text):
    """The headers a face names and those it marks private."""
    named, private = set(), set()
    for line in face_text.splitlines():
        if not line.startswith('//'):
            continue
        before, mark, _ = line.partition('(private)')
        names = HEADER.findall(line)
        named.update(names)
        if mark:
            private.update(HEADER.findall(before))
    return named, private


def engine_includes(root):
    """(file, included path) for every quoted include of every engine file."""
    for src in CHECKER.source_files(root):
        if CHECKER.engine_folder(src) is None:
            continue
        for name in INCLUDE.findall(read(os.path.join(root, src))):
            yield src, name


def problems(root):
    found = []
    private_paths = {}
    for folder in CHECKER.LEVELS:
        if folder in WITHOUT_FACE or not os.path.isdir(os.path.join(root, folder)):
            continue
        face = f'{folder}/{folder}.h'
        if not os.path.isfile(os.path.join(root, face)):
            found.append(f'{face}: no face')
            continue
        text = read(os.path.join(root, face))
        named, private = contents(text)
        headers = [h for h in headers_of(root, folder) if h != f'{folder}.h']
        own = {h for h in headers if '/' not in h}
        for header in headers:
            if header not in named:
                found.append(f'{face}: names no {header}')
        for header in sorted(named - set(headers)):
            found.append(f'{face}: names {header}, which is not in {folder}/')
        included = set()
        for name in INCLUDE.findall(text):
            if not name.startswith(folder + '/') or name[len(folder) + 1:] not in own:
                found.append(f'{face}: includes {name}, not a header of {folder}/')
                continue
            included.add(name[len(folder) + 1:])
        for header in sorted(own & named - private - included):
            found.append(f'{face}: does not include {header}')
        for header in sorted(included & private):
            found.append(f'{face}: includes {header}, which it marks private')
        for header in private:
            private_paths[f'{folder}/{header}'] = folder
    for src, name in engine_includes(root):
        owner = private_paths.get(name)
        if owner and CHECKER.engine_folder(src) != owner:
            found.append(f'{src}: includes {name}, private to {owner}/')
    return found


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


class FolderFaces(unittest.TestCase):
    def test_every_face_is_true(self):
        self.assertEqual(problems(ROOT), [])

    def test_each_untruth_is_found(self):
        with tempfile.TemporaryDirectory() as root:
            for header in ('a.h', 'b.h', 'c.h', 'hidden.h', 'unnamed.h', 'sdl2/back.h', 'testing/fake.h'):
                write(root, 'platform/' + header, '#pragma once\n')
            write(root, 'platform/platform.h',
                  '// The platform.\n'
                  '//   a.h   one; b.h another (over c.h)\n'
                  '//   gone.h  (moved away)\n'
                  '//   hidden.h  (private) the inside\n'
                  '// Back ends: sdl2/back.h.\n'
                  '#pragma once\n'
                  '#include "platform/a.h"\n'
                  '#include "platform/hidden.h"\n'
                  '#include "foundation/f.h"\n')
            write(root, 'foundation/f.h', '#pragma once\n')
            write(root, 'foundation/foundation.h', '// The foundation.\n//   f.h  the one\n#include "foundation/f.h"\n')
            write(root, 'text/t.h', '#include "platform/hidden.h"\n')
            write(root, 'text/t.cpp', '#include "platform/a.h"\n')
            write(root, 'tests/text/t.cpp', '#include "platform/hidden.h"\n')
            write(root, 'squirrel/squirrel.h', '#pragma once\n')
            self.assertEqual(problems(root), [
                'platform/platform.h: names no unnamed.h',
                'platform/platform.h: names no testing/fake.h',
                'platform/platform.h: names gone.h, which is not in platform/',
                'platform/platform.h: includes foundation/f.h, not a header of platform/',
                'platform/platform.h: does not include b.h',
                'platform/platform.h: does not include c.h',
                'platform/platform.h: includes hidden.h, which it marks private',
                'text/text.h: no face',
                'text/t.h: includes platform/hidden.h, private to platform/',
            ])


if __name__ == '__main__':
    sys.exit(unittest.main())
