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

# The Windows program's icon: the same renderings in one .ico (PNG entries, which Windows
# reads since Vista), built into Payroll.exe by its resource script.
python3 - <<'PY'
import struct
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(f"png/{size}.png", "rb").read() for size in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries, data = b"", b""
for size, image in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
    data += image
open("example.talvex.Payroll.ico", "wb").write(header + entries + data)
PY
