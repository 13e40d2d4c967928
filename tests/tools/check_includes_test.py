#!/usr/bin/env python3
"""tools/check-includes on a small tree: which includes it flags, and where."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'check-includes')

HEADERS = ['foundation/f.h', 'shell/s.h', 'audio/a.h', 'stage/st.h', 'platform/p.h',
           'text/t.h', 'squirrel/internal/sqtable.h', 'squirrel/squirrel.h', 'app/m.h',
           'tools/ogg_encoder/e.h', 'tests/support/x.h', 'demo/assets/d.h', 'bench/support/b.h',
           'fuzz/f.h']

# (file, included as, flagged)
CASES = [
    ('shell/ok.cpp', '"foundation/f.h"', False),
    ('foundation/up.cpp', '"shell/s.h"', True),
    ('stage/peer.cpp', '"audio/a.h"', True),
    ('squirrel/engine.cpp', '"foundation/f.h"', True),
    ('squirrel/own.cpp', '"sqtable.h"', False),
    ('graphics/glyphs.cpp', '"text/t.h"', True),
    ('text/fonts.cpp', '"platform/p.h"', False),
    ('shell/sdl.cpp', '<SDL.h>', True),
    ('platform/sdl2/window.cpp', '<SDL.h>', False),
    ('platform/window.cpp', '<fontconfig/fontconfig.h>', True),
    ('view/movie.cpp', '<libavcodec/avcodec.h>', True),
    ('view/quoted.cpp', '"SDL.h"', True),
    ('tests/audio/disk.cpp', '<SDL.h>', True),
    ('tests/platform/events.cpp', '<SDL.h>', False),
    ('bench/shell/idle.cpp', '<SDL.h>', False),
    ('fuzz/shell/target.cpp', '<SDL.h>', True),
    ('shell/internals.cpp', '"sqtable.h"', True),
    ('sqbind/internals.cpp', '"squirrel/internal/sqtable.h"', True),
    ('sqbind/api.cpp', '<squirrel.h>', False),
    ('tests/squirrel/white_box.cpp', '"sqtable.h"', False),
    ('tests/sqbind/white_box.cpp', '"sqtable.h"', True),
    ('tests/foundation/up.cpp', '"shell/s.h"', True),
    ('tests/shell/helper.cpp', '"tests/support/x.h"', False),
    ('tests/support/fixture.cpp', '"audio/a.h"', False),
    ('demo/assets/main.cpp', '"app/m.h"', False),
    ('bench/e2e/game.cpp', '"app/m.h"', False),
    ('fuzz/sqstd/format.cpp', '"foundation/f.h"', True),
    ('audio/encode.cpp', '"tools/ogg_encoder/e.h"', True),
    ('app/encode.cpp', '"tools/ogg_encoder/e.h"', True),
    ('demo/assets/sounds.cpp', '"tools/ogg_encoder/e.h"', False),
    ('tests/support/ogg.cpp', '"tools/ogg_encoder/e.h"', False),
    ('tests/audio/encode.cpp', '"tools/ogg_encoder/e.h"', False),
    # The programs around the engine include each other and the engine; the
    # engine includes none of them.
    ('shell/planted.cpp', '"tests/support/x.h"', True),
    ('view/planted.cpp', '"demo/assets/d.h"', True),
    ('platform/sdl2/planted.cpp', '"bench/support/b.h"', True),
    ('squirrel/planted.cpp', '"fuzz/f.h"', True),
    ('app/planted.cpp', '"tests/support/x.h"', True),
    ('demo/tests/assets.cpp', '"tests/support/x.h"', False),
    ('demo/assets/canvas.cpp', '"demo/assets/d.h"', False),
    ('bench/shell/idle_units.cpp', '"tests/support/x.h"', False),
    ('fuzz/shell/units.cpp', '"tests/support/x.h"', False),
    ('tests/app/sample.cpp', '"demo/assets/d.h"', False),
]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


class CheckIncludes(unittest.TestCase):
    def test_flags_each_include_against_the_order_by_file_and_line(self):
        with tempfile.TemporaryDirectory() as root:
            for header in HEADERS:
                write(root, header, '#pragma once\n')
            for path, name, _ in CASES:
                # Line 3, so a wrong line number shows.
                write(root, path, '// x\n#include <vector>\n#include ' + name + '\n')
            # Build output is not source.
            write(root, 'build/asan/shell/gen.cpp', '#include <SDL.h>\n')
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            flagged = {line.split(':')[0] for line in run.stdout.splitlines()}
            for path, name, expected in CASES:
                with self.subTest(path=path, include=name):
                    self.assertEqual(path in flagged, expected)
            self.assertIn('foundation/up.cpp:3: foundation/ may not include shell/', run.stdout)
            self.assertEqual(len(run.stdout.splitlines()), sum(1 for c in CASES if c[2]))
            self.assertEqual(run.returncode, 1)

    def test_a_clean_tree_passes_quietly(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, 'foundation/f.h', '#pragma once\n')
            write(root, 'app/main.cpp', '#include "foundation/f.h"\n')
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout, run.stderr), (0, '', ''))


if __name__ == '__main__':
    unittest.main()
