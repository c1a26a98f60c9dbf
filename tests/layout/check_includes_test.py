#!/usr/bin/env python3
"""Tests of scripts/check_includes.py on small trees and on a copy of src/.

    check_includes_test.py CHECK_INCLUDES LINKS SRC
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = LINKS = SRC = None

# A layered tree: top -> middle -> base, and lone, which links nothing.
LAYERED_LINKS = """\
# folder target: links
base lib_base:
middle lib_middle: lib_base Eigen3::Eigen
top lib_top: lib_middle -lm
lone lib_lone:
"""


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)


def run_check(links_path, src):
    result = subprocess.run([sys.executable, CHECK, '--src', src, links_path],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stderr


class SmallTreeTest(unittest.TestCase):
    # (what, links, files, exit status, texts the report must hold)
    CASES = [
        ('own folder, linked folder, system headers and a generated header pass',
         LAYERED_LINKS,
         {'top/a.cc': '#include "top/a.h"\n#include "middle/m.h"\n#include <vector>\n'
                      '#  include <sys/auxv.h>\n',
          'top/a.h': '#include "middle/m.h"\n',
          'middle/m.h': '#include "base/b.h"\n#include <Eigen/Core>\n',
          'middle/m.cc': '#include "middle/version.h"\n',
          'base/b.h': '#include <cstdint>\n',
          'lone/l.cc': '#include "lone/l.h"\n// #include "top/a.h" in a comment\n',
          'CMakeLists.txt': 'add_library(x)\n'},
         0, []),
        ('a library two links away counts only when linked itself',
         LAYERED_LINKS,
         {'top/a.cc': '#include "middle/m.h"\n\n#include "base/b.h"\n'},
         1, ['top/a.cc:3: includes "base/b.h", but lib_top does not link lib_base '
             '(it links: lib_middle)']),
        ('a lower library includes a higher one',
         LAYERED_LINKS,
         {'base/b.cc': '#include "base/b.h"\n#include "top/a.h"\n'},
         1, ['base/b.cc:2: includes "top/a.h", but lib_base does not link lib_top '
             '(it links: nothing)']),
        ('an angled include of a library header is checked as well',
         LAYERED_LINKS,
         {'lone/l.h': '#include <middle/m.h>\n'},
         1, ['lone/l.h:1: includes <middle/m.h>, but lib_lone does not link lib_middle']),
        ('a quoted include of no library',
         LAYERED_LINKS,
         {'top/a.cc': '#include "vistrel/image_io.h"\n#include "local.h"\n'},
         1, ['top/a.cc:1: includes "vistrel/image_io.h", a header of no library',
             'top/a.cc:2: includes "local.h", a header of no library']),
        ('a source outside every library',
         LAYERED_LINKS,
         {'stray/s.cc': '', 'loose.cc': ''},
         1, ['stray/s.cc: a source outside every library', 'loose.cc: a source outside']),
        ('a cycle among the links',
         'a lib_a: lib_b\nb lib_b: lib_c\nc lib_c: lib_a\n',
         {'a/x.cc': '#include "b/y.h"\n'},
         1, ['the links form a cycle: lib_a -> lib_b -> lib_c -> lib_a']),
        ('a link no source uses is a note only',
         LAYERED_LINKS,
         {'top/a.cc': '#include "top/a.h"\n'},
         0, ['note: lib_top links lib_middle, but none of its sources includes a header of it']),
        ('unreadable links',
         'base lib_base\n',
         {'base/b.cc': ''},
         2, ['cannot read "base lib_base"']),
    ]

    def test_cases(self):
        for what, links, files, status, texts in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                links_path = os.path.join(root, 'links.txt')
                write_tree(root, {'links.txt': links})
                src = os.path.join(root, 'src')
                write_tree(src, files)
                code, report = run_check(links_path, src)
                self.assertEqual(code, status, report)
                for text in texts:
                    self.assertIn(text, report)
                if status == 0:
                    self.assertTrue(all(line.startswith('note: ') for line in report.splitlines()),
                                    report)


class SourceTreeTest(unittest.TestCase):
    """The sources as they are keep the build's links; one include of the
    alignment code from foundation breaks them."""

    def test_a_copy_of_the_sources_with_one_bad_include_fails(self):
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, 'src')
            shutil.copytree(SRC, src)
            code, report = run_check(LINKS, src)
            self.assertEqual(code, 0, report)

            victim = os.path.join(src, 'foundation', 'geometry.cc')
            with open(victim, encoding='utf-8') as f:
                lines = f.read().split('\n')
            lines.insert(2, '#include "alignment/nt_camera.h"')
            with open(victim, 'w', encoding='utf-8') as f:
                f.write('\n'.join(lines))
            code, report = run_check(LINKS, src)
            self.assertEqual(code, 1, report)
            self.assertIn('foundation/geometry.cc:3: includes "alignment/nt_camera.h", '
                          'but vistrel_foundation does not link vistrel_alignment', report)
            self.assertEqual(report.count(': includes '), 1, report)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    CHECK, LINKS, SRC = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
