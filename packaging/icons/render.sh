#!/usr/bin/env bash
# Renders the program's icon to the PNG sizes the build installs and embeds. The PNGs are
# committed, so neither the build nor the package needs a renderer: run this by hand after
# changing a drawing (needs rsvg-convert from Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p png
for size in 16 22 24 32 48 64 128 256; do
  # The full drawing blurs at 16 pixels; that size has its own pixel-grid drawing.
  source=example.talvex.Payroll.svg
  if [ "$size" -eq 16 ]; then source=example.talvex.Payroll-16.svg; fi
  rsvg-convert --width "$size" --height "$size" "$source" --output "png/$size.png"
done
