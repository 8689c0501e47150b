#!/usr/bin/env bash
# The Windows VST3 at every test run: cross-built, then checked under Wine and
# against the Linux build (windows/check.sh). Reuses the test run's Linux
# trees; the Windows libraries and the compiles are cached outside the clone.
set -euo pipefail
exec bash "$(dirname "$0")/../../windows/check.sh"
