#!/usr/bin/env python3
"""docs/architecture.md names only files and code that exist.

Every code span of the page is checked: a span that starts with a folder of
the checkout is a path that must exist; every name in a span (outside quoted
text) must occur as a word in the sources; a qualified name (`Class::Member()`) must occur as such,
or its member must be declared in a file that names the class (members
defined inside their class body).
"""
import os
import re
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
PAGE = os.path.join(ROOT, 'docs', 'architecture.md')
SOURCE_ENDINGS = ('.h', '.hpp', '.c', '.cpp', '.cc', '.nut', '.py', '.cmake', '.txt')
TOOL_SCRIPTS = ('check-includes', 'run-tests', 'run-game', 'sq-diff')

SPAN = re.compile(r'`([^`]+)`')
NAME = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')
QUALIFIED = re.compile(r'((?:[A-Za-z_][A-Za-z0-9_]*::)+)([A-Za-z_][A-Za-z0-9_]*)')


def source_files():
    for top, folders, files in os.walk(ROOT):
        folders[:] = [f for f in folders if not f.startswith('.') and not f.startswith('build')]
        for name in files:
            if name.endswith(SOURCE_ENDINGS) or name in TOOL_SCRIPTS:
                yield os.path.join(top, name)


def read_sources():
    texts = []
    for path in source_files():
        if path == PAGE:
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            texts.append(f.read())
    return texts


def top_folders():
    return {entry for entry in os.listdir(ROOT)
            if os.path.isdir(os.path.join(ROOT, entry)) and not entry.startswith(('.', 'build'))}


def problems(page_text, sources, folders):
    words = set()
    for text in sources:
        words.update(NAME.findall(text))
    found = []
    for span in SPAN.findall(page_text):
        if '/' in span and ' ' not in span and span.split('/')[0] in folders:
            if not os.path.exists(os.path.join(ROOT, span)):
                found.append('no such path: ' + span)
            continue
        # Quoted text (a script name, a command's name) is not code.
        span = re.sub(r'"[^"]*"', '""', span)
        for name in NAME.findall(span):
            if name not in words:
                found.append('not in the sources: %s (in `%s`)' % (name, span))
        for prefix, member in QUALIFIED.findall(span):
            qualified = prefix + member
            owner = prefix.rstrip(':').split('::')[-1]
            if any(qualified in text for text in sources):
                continue
            if any(re.search(r'\b%s::%s\b' % (owner, member), text) for text in sources):
                continue
            inline = re.compile(r'\b%s\s*\(' % member)
            if not any(re.search(r'\b(class|struct|namespace)\s+%s\b' % owner, text) and inline.search(text)
                       for text in sources):
                found.append('no such member: ' + qualified)
    return found


class ArchitecturePage(unittest.TestCase):
    def test_every_path_and_name_exists(self):
        self.assertTrue(os.path.exists(PAGE), PAGE)
        with open(PAGE, encoding='utf-8') as f:
            page = f.read()
        self.assertEqual(problems(page, read_sources(), top_folders()), [])

    def test_a_wrong_path_or_name_is_found(self):
        sources = ['class Script { bool Step(); };', 'void run_game();']
        folders = {'shell', 'storyscript'}
        page = ('`shell/no_such_file.h` `Script::Step()` `run_game()` '
                '`Script::Leap()` `walk_game()` `storyscript`')
        self.assertEqual(problems(page, sources, folders), [
            'no such path: shell/no_such_file.h',
            'not in the sources: Leap (in `Script::Leap()`)',
            'no such member: Script::Leap',
            'not in the sources: walk_game (in `walk_game()`)',
            'not in the sources: storyscript (in `storyscript`)',
        ])


if __name__ == '__main__':
    sys.exit(unittest.main())
