#!/usr/bin/env python3
"""fuzz/replay on a small tree: a target that only reports undefined behaviour
and goes on fails the replay; a clean one passes."""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPLAY = os.path.join(HERE, '..', '..', 'fuzz', 'replay')

# A signed overflow for an input that starts with 'o'. Built so that UBSan
# reports it and carries on, as the replay must not let pass.
TARGET = r'''
#include <cstdint>
#include <cstddef>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile int big = 2147483647;
  if (size > 0 && data[0] == 'o') return big + static_cast<int>(size);
  return 0;
}
'''


@unittest.skipUnless(shutil.which('clang++'), 'the fuzz build needs clang++')
class ReplayTest(unittest.TestCase):
    def replay(self, seed):
        with tempfile.TemporaryDirectory() as top:
            fuzz = os.path.join(top, 'fuzz')
            corpus = os.path.join(fuzz, 'area', 'corpus', 'planted')
            os.makedirs(corpus)
            os.makedirs(os.path.join(top, 'tools'))
            open(os.path.join(top, 'tools', 'lsan.supp'), 'w').close()
            shutil.copy(REPLAY, os.path.join(fuzz, 'replay'))
            with open(os.path.join(corpus, 'seed'), 'wb') as f:
                f.write(seed)
            source = os.path.join(top, 'target.cpp')
            with open(source, 'w') as f:
                f.write(TARGET)
            binary = os.path.join(top, 'build', 'fuzz', 'area', 'planted')
            os.makedirs(os.path.dirname(binary))
            subprocess.run(['clang++', '-fsanitize=fuzzer,undefined', '-fsanitize-recover=undefined',
                            source, '-o', binary], check=True)
            env = {k: v for k, v in os.environ.items() if not k.endswith('SAN_OPTIONS')}
            return subprocess.run([os.path.join(fuzz, 'replay'), os.path.join(top, 'build')],
                                  capture_output=True, text=True, env=env)

    def test_undefined_behaviour_fails_the_replay(self):
        result = self.replay(b'overflow')
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn('planted FAILED', result.stdout)
        self.assertIn('signed integer overflow', result.stdout)

    def test_a_clean_corpus_passes(self):
        result = self.replay(b'fine')
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn('planted ok (1 inputs)', result.stdout)


if __name__ == '__main__':
    unittest.main()
