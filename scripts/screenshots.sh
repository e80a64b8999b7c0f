#!/usr/bin/env bash
# Renders every page, menu and dialog of the window to PNG files, offscreen:
#   bash scripts/screenshots.sh [output folder]     (default build/screenshots)
# Every build target named *_screenshots is built and run with the folder;
# the window's own pictures are also made on a desktop scaled by 2, in the
# folder's scale-2 subfolder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

mapfile -t targets < <(cmake --build build --target help | sed -n 's/^\([A-Za-z0-9_]*_screenshots\):.*/\1/p')
if [ ${#targets[@]} -eq 0 ]; then
  echo "no *_screenshots targets" >&2
  exit 1
fi
cmake --build build -j "$(nproc)" --target "${targets[@]}"

# Nothing of a real user's settings or autostart is touched.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
for target in "${targets[@]}"; do
  program=$(find build -type f -name "$target" -perm -u+x | head -n 1)
  echo "=== $target"
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" "$program" "$out"
  if [ "$target" = window_screenshots ]; then
    mkdir -p "$out/scale-2"
    QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
      "$program" "$out/scale-2"
  fi
done
echo "Pictures in $out"
