#!/bin/sh
# Screenshots of the workspace for a look by eye: Chromium (wide and narrow,
# light and dark) and the desktop window. Output goes outside the repository.
set -eu
out="${1:-/tmp/velliq-screenshots}"
mkdir -p "$out"
node scripts/screenshots.mjs "$out"
# The desktop window needs the backend on the built port, so it runs under the shared desktop lock.
VELLIQ_SCREENSHOT_DIR="$out" flock /tmp/velliq-desktop.lock node --test ui/tests/desktop/workspaceDesktop.test.mjs >/dev/null
echo "screenshots in $out"
