#!/usr/bin/env bash
# Installs what is missing, builds the window alone (not the tests and
# benchmarks) and starts it. Arguments go to keyloom: --demo tries it with a
# virtual panel inside the program (Linux).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target keyloom
exec ./build/default/ui/keyloom "$@"
