#!/usr/bin/env bash
# Sets up, builds and starts Oxa on the demo installation.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
"$here/scripts/setup.sh" "$build"
export OXA_BASE=${OXA_BASE:-$here/oxa-data}
exec "$build/app/oxa" "$@"
