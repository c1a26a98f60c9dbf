#!/usr/bin/env python3
"""Checks that every source under src/ includes only headers of its own
library and of the libraries its library links.

    scripts/check_includes.py [--src DIR] LINKS

LINKS is the file the build writes at configure time (build/subsystem_links.txt),
one line per library of src/:

    folder target: the items its target_link_libraries names

so the arrows come from the build alone. The rule is direct: a source of
folder F may include F/... and G/... for each library G that F's target
names itself; what G links in turn does not count, so each library's
target_link_libraries states every arrow of its sources. A quoted include
must name a header of some library (folder/name.h); an angled one is a system
header unless its first folder is a library's. A source outside every
library's folder, and a cycle among the links, are errors too. Links that no
source of a library uses are noted without failing.

Exit status: 0 when the tree keeps the arrows, 1 when it does not (each
fault on its own line, FILE:LINE: ...), 2 when LINKS cannot be read.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.h', '.hpp', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINE = re.compile(r'^(\S+)\s+(\S+):(.*)$')


def read_links(path):
    """Returns {folder: target} and {folder: [linked items]} from LINKS."""
    targets = {}
    links = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            match = LINE.match(line)
            if not match:
                raise ValueError('%s:%d: cannot read "%s"' % (path, number, line))
            folder, target, items = match.groups()
            targets[folder] = target
            links[folder] = items.split()
    return targets, links


def linked_folders(targets, links):
    """Each folder's directly linked library folders, in their link order."""
    folder_of = {target: folder for folder, target in targets.items()}
    return {folder: [folder_of[item] for item in items if item in folder_of]
            for folder, items in links.items()}


def find_cycle(arrows):
    """A list of folders that closes a cycle of links, or None."""
    state = {}
    path = []

    def visit(folder):
        state[folder] = 'open'
        path.append(folder)
        for used in arrows.get(folder, []):
            if state.get(used) == 'open':
                return path[path.index(used):] + [used]
            if used not in state:
                cycle = visit(used)
                if cycle:
                    return cycle
        path.pop()
        state[folder] = 'done'
        return None

    for folder in sorted(arrows):
        if folder not in state:
            cycle = visit(folder)
            if cycle:
                return cycle
    return None


def shown(path):
    relative = os.path.relpath(path)
    return path if relative.startswith('..') else relative


def check(src, targets, links):
    """Returns the faults and the notes for the tree below src."""
    arrows = linked_folders(targets, links)
    faults = []
    notes = []
    cycle = find_cycle(arrows)
    if cycle:
        faults.append('the links form a cycle: %s' % ' -> '.join(targets[f] for f in cycle))
    used = {folder: set() for folder in targets}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, '/')
            folder = relative.split('/')[0] if '/' in relative else None
            if folder not in targets:
                faults.append('%s: a source outside every library\'s folder' % shown(path))
                continue
            allowed = [folder] + arrows[folder]
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quote, header = match.groups()
                    first = header.split('/')[0] if '/' in header else None
                    if first not in targets:
                        if quote == '"':
                            faults.append('%s:%d: includes "%s", a header of no library'
                                          % (shown(path), number, header))
                        continue
                    if first in allowed:
                        used[folder].add(first)
                        continue
                    faults.append('%s:%d: includes %s%s%s, but %s does not link %s (it links: %s)'
                                  % (shown(path), number, quote, header,
                                     '"' if quote == '"' else '>', targets[folder],
                                     targets[first],
                                     ' '.join(targets[f] for f in arrows[folder]) or 'nothing'))
    for folder in sorted(targets):
        for linked in arrows[folder]:
            if linked not in used[folder]:
                notes.append('%s links %s, but none of its sources includes a header of it'
                             % (targets[folder], targets[linked]))
    return faults, notes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('links', help='subsystem_links.txt of a configured build')
    parser.add_argument('--src', default=os.path.join(here, '..', 'src'),
                        help='the library sources (default: src/ of this checkout)')
    args = parser.parse_args()
    try:
        targets, links = read_links(args.links)
    except (OSError, ValueError) as error:
        print('check_includes: %s' % error, file=sys.stderr)
        return 2
    if not targets:
        print('check_includes: %s names no library' % args.links, file=sys.stderr)
        return 2
    src = os.path.normpath(args.src)
    if not os.path.isdir(src):
        print('check_includes: %s is not a folder' % src, file=sys.stderr)
        return 2
    faults, notes = check(src, targets, links)
    for note in notes:
        print('note: %s' % note, file=sys.stderr)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print('check_includes: %d include(s) against the links of %s' % (len(faults), args.links),
              file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
