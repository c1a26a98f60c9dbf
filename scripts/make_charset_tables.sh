#!/usr/bin/env bash
# Writes src/barcode/common/charset_tables.cc from glibc's iconv tool: runs
# scripts/make_charset_tables.py, which holds the generator and describes
# the tables it writes.
#
# Usage: scripts/make_charset_tables.sh [OUTPUT]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
command -v python3 >/dev/null || { echo "python3 not found" >&2; exit 1; }
exec python3 "$here/make_charset_tables.py" "$@"
