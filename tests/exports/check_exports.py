#!/usr/bin/env python3
"""Holds a shared library's dynamic symbol table to an interface list.

usage: check_exports.py NM LIBRARY INTERFACE_LIST

Fails when a name of the list has no exported symbol, and when an exported
symbol belongs to no name of the list (a helper of ours, or an instance of
an Eigen or standard-library template). A symbol belongs to a name when,
demangled and stripped of its return type, template arguments and
parameters, it is the name or one of its members; a vtable, type
information, guard or function-local static belongs to what it is for.
Fails also on a JNI entry point the library defines but does not export
(one left out of the list), when the library still has its symbol table.
"""
import re
import subprocess
import sys

PREFIXES = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ",
            "guard variable for ", "construction vtable for ")


def strip_templates(text):
    """Removes every <...> group, leaving operator<< and friends alone."""
    ops = {}

    def keep(match):
        key = "\x01%d\x01" % len(ops)
        ops[key] = match.group(0)
        return key

    text = re.sub(r"operator(<<=|>>=|<<|>>|<=>|<=|>=|<|>|->\*|->)", keep, text)
    out, depth = [], 0
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">" and depth > 0:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    text = "".join(out)
    for key, value in ops.items():
        text = text.replace(key, value)
    return text


def qualified_name(demangled):
    """'void a::b<int>::f<x>(int) const' -> 'a::b::f'."""
    name = demangled
    for prefix in PREFIXES:
        if name.startswith(prefix):
            name = name[len(prefix):]
            break
    name = strip_templates(name)
    # A function-local static: 'f(int)::x' belongs to f.
    depth = 0
    for i, ch in enumerate(name):
        if ch == "(":
            if depth == 0 and not name[:i].endswith("operator"):
                name = name[:i]
                break
            depth += 1
        elif ch == ")":
            depth -= 1
    name = name.strip()
    # A return type stands before the name, separated by a space.
    if " " in name and not name.startswith("operator"):
        head, _, tail = name.rpartition(" ")
        if not head.endswith("operator"):
            name = tail
    return name


def read_interface(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, _, name = line.partition(" ")
            if kind not in ("jni", "class", "function", "variable") or not name:
                sys.exit("%s:%d: cannot read %r" % (path, number, line))
            entries.append((kind, name))
    return entries


def read_symbols(nm, library, *flags):
    try:
        out = subprocess.run([nm, "--defined-only", *flags, library], check=True,
                             capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit("cannot read the symbols of %s: %s" % (library, error))
    return [line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2]


def defined_jni_functions(nm, library):
    """The Java_ functions of the full symbol table; none when stripped."""
    result = subprocess.run([nm, "--defined-only", library], capture_output=True, text=True)
    if result.returncode != 0:
        return set()
    names = (line.split(" ", 2)[2] for line in result.stdout.splitlines() if line.count(" ") >= 2)
    # Compiler-made parts such as Java_x.cold are not entry points.
    return {name for name in names if re.fullmatch(r"Java_[A-Za-z0-9_]+", name)}


def dynamic_symbols(nm, library):
    raw = read_symbols(nm, library, "-D")
    demangled = read_symbols(nm, library, "-D", "-C")
    if len(raw) != len(demangled):
        sys.exit("nm gave %d names and %d demangled ones" % (len(raw), len(demangled)))
    return list(zip(raw, demangled))


def belongs(entry, raw, demangled):
    kind, name = entry
    if kind == "jni":
        return raw == name
    qualified = qualified_name(demangled)
    return qualified == name or qualified.startswith(name + "::")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    nm, library, interface = sys.argv[1:]
    entries = read_interface(interface)
    symbols = dynamic_symbols(nm, library)
    missing = [e for e in entries if not any(belongs(e, r, d) for r, d in symbols)]
    outside = [(r, d) for r, d in symbols if not any(belongs(e, r, d) for e in entries)]
    exported = {raw for raw, _ in symbols}
    unlisted_jni = sorted(defined_jni_functions(nm, library) - exported)
    for kind, name in missing:
        print("missing: %s %s has no exported symbol" % (kind, name))
    for name in unlisted_jni:
        print("not exported: JNI entry point %s (add it to %s)" % (name, interface))
    for raw, demangled in outside:
        print("outside the interface: %s (%s)" % (demangled, raw))
    print("%d exported symbols, %d interface names, %d missing, %d outside, %d JNI not exported"
          % (len(symbols), len(entries), len(missing), len(outside), len(unlisted_jni)))
    return 1 if missing or outside or unlisted_jni else 0


if __name__ == "__main__":
    sys.exit(main())
