#!/usr/bin/env bash
# Sets everything up, builds, installs the bundle as ~/Applications/Orvelline.app
# and starts the application on the simulated Mac's embedded defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_TESTS=OFF
cmake --build "$build"
mkdir -p "$HOME/Applications"
rm -rf "$HOME/Applications/Orvelline.app.new"
cp -R "$build/Orvelline.app" "$HOME/Applications/Orvelline.app.new"
rm -rf "$HOME/Applications/Orvelline.app"
mv "$HOME/Applications/Orvelline.app.new" "$HOME/Applications/Orvelline.app"
echo "Starting Orvelline: quit it with its logo menu's \"Quit Orvelline\" (Ctrl-C here stops it until it relaunches itself, after an update)."
exec "$HOME/Applications/Orvelline.app/Contents/MacOS/orvelline" "$@"
