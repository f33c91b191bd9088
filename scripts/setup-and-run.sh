#!/usr/bin/env bash
# Installs what is needed, builds, installs into dist/ and starts the agent.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built into dist/, but there is no graphical desktop here (DISPLAY is not set): cannot start Tovra4." >&2
  exit 2
fi
exec dist/Tovra4 -nominimize
