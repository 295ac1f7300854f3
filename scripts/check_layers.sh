#!/usr/bin/env bash
# Checks that the floors of world/ are included one way only: core, then mesh, then skeleton,
# then fx, then scene (the module entry and World on top; the files directly in world/ stand
# above them all). A file may include headers of its own floor and of the floors below it.
# A header that declares interfaces and nothing else may be reached from below only when it is
# named in UPWARD_INTERFACES; such headers belong on the lowest floor that uses them, so the
# list is meant to stay short. Prints every offending include and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

FLOORS="core mesh skeleton fx scene"
UPWARD_INTERFACES=""

grep -rn --include='*.h' --include='*.cpp' '^#include "world/' world/ |
  awk -v floors="$FLOORS" -v allowed="$UPWARD_INTERFACES" '
    BEGIN { n = split(floors, name, " "); for (i = 1; i <= n; i++) floor[name[i]] = i
            split(allowed, a, " "); for (i in a) upward[a[i]] = 1 }
    function level(path,   p) { split(path, p, "/"); return (p[2] in floor) ? floor[p[2]] : n + 1 }
    {
      split($0, f, ":"); header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
      if (level(header) > level(f[1]) && !(header in upward)) {
        print f[1] ":" f[2] ": includes " header ", a header of a higher floor"; bad = 1
      }
    }
    END { if (bad) exit 1; print "layers: every include in world/ goes down (" floors ")" }'
