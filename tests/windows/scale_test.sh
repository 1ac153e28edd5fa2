# shellcheck shell=bash
# The window at the display scales Windows offers: for each of 96, 120, 144 and 192 dpi
# (LogPixels in the prefix, as the display settings set it), window_scale.exe checks on
# Qt's windows platform that the window is scaled by dpi / 96, drawn in the built-in face,
# bold, with every caption inside its control and no control over another, and tells where
# Qt puts the frame beside the window rectangle Wine gives it (Qt leaves out the invisible
# resize border of Windows 10 and 11 on the left, which Wine does not have); it leaves a
# picture of the window as drawn, $out/window-DPI.png (docs/windows-DPI.png are such).
# Sourced by tests/windows/window_test.sh, on its X server; sets failed=1 on a failure.
# Variables of the sourcing scripts: out, wine, build, program, failed; run_wine, wine_path.
# shellcheck disable=SC2154,SC2034

# The faces a Windows machine has (Tahoma, the bitmap MS Sans Serif ...), from fonts-wine,
# where Windows keeps them: the prefix's own Fonts folder.
copy_windows_fonts() {
  local fonts=$wine/prefix/drive_c/windows/Fonts
  if ! compgen -G '/usr/share/wine/fonts/*' >/dev/null; then
    echo "fonts: fonts-wine is not installed (scripts/setup.sh test)"
    failed=1
    return
  fi
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/* "$fonts/"
  if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$fonts"; fi
}

set_logpixels() {
  program=(reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f)
  run_wine >/dev/null 2>&1
}

scale_test() {
  local dpi log picture
  for dpi in 96 120 144 192; do
    set_logpixels "$dpi"
    log=$out/window-$dpi.log
    # Written where the user who runs the programs may write (QtTest's report too: under
    # Wine its standard output stays empty).
    picture=$wine/work/window-$dpi.png
    rm -f "$picture" "$out/window-$dpi.png" "$wine/work/window-$dpi.log"
    program=("$build/tests/windows/window_scale.exe" "$dpi" "$(wine_path "$picture")"
      -o "$(wine_path "$wine/work/window-$dpi.log"),txt")
    local status=0
    run_wine >/dev/null 2>&1 || status=$?
    tr -d '\r' <"$wine/work/window-$dpi.log" >"$log" 2>/dev/null || true
    if [ "$status" = 0 ] && mv "$picture" "$out/"; then
      echo "window at $dpi dpi: $(grep -m 1 -o 'device pixel ratio.*' "$log"); $(grep -m 1 -o 'frame at.*' "$log"); $(grep -F 'Totals:' "$log")"
    else
      failed=1
      echo "window at $dpi dpi FAILED:"
      grep -Ev '^(PASS|Config|\*\*\*)' "$log" | head -n 30
    fi
  done
  set_logpixels 96
}
