#!/usr/bin/env bash
# Builds the desktop front end and turns it into a C++ source:
#   build_front_end.sh FRONTEND_DIR OUT_DIR GENERATED_CPP
# Installs the npm packages from the lock file when node_modules is missing
# or older than the lock (under a lock of its own, so two build trees can
# build at once), type-checks, bundles with Vite into OUT_DIR and embeds it.
set -euo pipefail
FRONTEND="$1"
OUT="$2"
CPP="$3"
TOOLS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v npm >/dev/null 2>&1; then
  echo "build_front_end: npm is not installed (scripts/setup installs nodejs)" >&2
  exit 1
fi

cd "$FRONTEND"
(
  flock 9
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "[front end] installing npm packages" >&2
    npm ci --no-audit --no-fund --loglevel=error >&2
  fi
) 9>"$FRONTEND/.npm-install.lock"

node_modules/.bin/tsc --noEmit -p .
node_modules/.bin/vite build --logLevel warn --outDir "$OUT" --emptyOutDir
python3 "$TOOLS/embed_front_end.py" "$OUT" "$CPP"
