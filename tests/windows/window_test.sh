# shellcheck shell=bash
# The window under Wine on an X server of its own (Xvfb) under jwm, driven through X with
# xdotool: a gross typed, Calculate, Copy read back from the Windows clipboard with
# clipboard_text.exe (the X side of Wine's clipboard turns CR LF into LF), Exit,
# Payroll.fig byte for byte with CR LF, a second start at the saved place, the end of a
# session; then the window at each display scale (scale_test.sh). The installer and its
# Start-menu shortcut are tested by installer_test.sh.
# Sourced by scripts/windows-test.sh, which defines run_wine, program, wine_path and the
# folders; sets failed=1 on a failure. SHOT names a file for a screenshot (xwd) of the
# window, or is empty.
# Variables of the sourcing script: root, out, wine, build, user, program, failed.
# shellcheck disable=SC2154,SC2034
# shellcheck source=../system/find_window.sh
source "$root/tests/system/find_window.sh"
# shellcheck source=scale_test.sh
source "$root/tests/windows/scale_test.sh"

# Waits up to `seconds` for `command` to succeed; fails if it never does.
wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.1
  done
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

window_test() {
  local display=:$((150 + RANDOM % 100)) folder=$wine/work/window
  Xvfb "$display" -noreset -screen 0 1024x768x24 >"$out/xvfb.log" 2>&1 &
  local xvfb=$!
  export DISPLAY=$display
  wait_until 30 xdpyinfo -display "$display" >/dev/null 2>&1 || echo "window: Xvfb did not start"
  HOME="$wine/home" jwm >"$out/jwm.log" 2>&1 &
  local wm=$!
  wait_until 30 wm_running || echo "window: jwm did not start"
  copy_windows_fonts
  mkdir -p "$folder"
  # Single, BiWeekly, 2 dependents; the gross is typed.
  printf '20\r\n20\r\n0.00\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n' >"$folder/Payroll.fig"
  if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$folder"; fi

  start_window() {
    program=("$build/ui/Payroll.exe")
    (cd "$folder" && "${user[@]}" env HOME="$wine/home" WINEPREFIX="$wine/prefix" WINEDEBUG=-all \
      DISPLAY="$display" /usr/lib/wine/wine64 "${program[@]}") &
    window_process=$!
    local started=$SECONDS
    window=$(find_window '^Talvex Withholding Tax 2015$' 60) || return 1
    echo "the window mapped $((SECONDS - started)) s after the start"
  }
  # The X server hands the window the pointer's moves, clicks and keys in the order they
  # were made: what a click does is waited for where it shows (the clipboard, the end).
  click() {  # click X Y, in the window's client area
    xdotool mousemove --window "$window" "$1" "$2" click 1
  }
  exit_window() {
    click 34 177  # Exit
    local deadline=$((SECONDS + 30))
    while kill -0 "$window_process" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    if kill -0 "$window_process" 2>/dev/null; then
      echo "the window did not end after Exit"
      return 1
    fi
  }

  if ! start_window; then
    echo "window: DID NOT APPEAR"
    failed=1
  else
    click 157 16  # Edit1, the gross
    xdotool key --window "$window" ctrl+a
    xdotool type --window "$window" --delay 50 900
    click 157 179  # Calculate
    click 88 155   # Copy
    program=("$build/tests/windows/clipboard_text.exe")
    local copied
    copied=$'900\r\n0.00\r\n-57.86\r\n-55.80\r\n-13.05\r\n773.29\r\nBiWeekly\r\nSingle\r\n2'
    copied_text() {
      run_wine >"$out/copied.txt" 2>"$out/clipboard.log" || true
      printf '%s' "$copied" | cmp -s - "$out/copied.txt"
    }
    wait_until 30 copied_text || true
    if [ -n "${SHOT:-}" ]; then xwd -root -silent -display "$display" >"$SHOT"; fi
    if printf '%s' "$copied" | cmp -s - "$out/copied.txt"; then
      echo "window: Copy gives the nine lines with CR LF on the Windows clipboard"
    else
      failed=1
      echo "window: Copy gave:"
      od -c "$out/copied.txt" | head -n 10
    fi
    exit_window || failed=1
    local saved
    saved=$(tail -n +3 "$folder/Payroll.fig" | od -An -c | tr -s ' ')
    if [ "$(tail -n +3 "$folder/Payroll.fig")" = "$(printf '900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r')" ] &&
      head -n 2 "$folder/Payroll.fig" | grep -Eq $'^[0-9]+\r$'; then
      echo "window: Exit saved Payroll.fig with CR LF: $(head -c 40 "$folder/Payroll.fig" | tr '\r\n' '  ')"
    else
      failed=1
      echo "window: Payroll.fig after Exit:$saved"
    fi
    # A second start at a place of the file's: the window comes back there, and Exit keeps it.
    printf '300\r\n400\r\n900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n' >"$folder/Payroll.fig"
    if start_window && exit_window && [ "$(head -n 2 "$folder/Payroll.fig")" = $'300\r\n400\r' ]; then
      echo "window: a second start at the saved place (top 300, left 400) and saved there again"
    else
      failed=1
      echo "window: the second start saved $(head -n 2 "$folder/Payroll.fig" | tr '\r\n' '  ')"
    fi
    # The end of the session (wineboot --end-session sends WM_QUERYENDSESSION and
    # WM_ENDSESSION) saves what was typed, as closing the window would.
    printf '20\r\n20\r\n0.00\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n' >"$folder/Payroll.fig"
    if start_window; then
      click 157 16
      xdotool key --window "$window" ctrl+a
      xdotool type --window "$window" --delay 50 777
      program=(wineboot --end-session)
      run_wine >/dev/null 2>&1 || true
      local deadline=$((SECONDS + 30))
      while kill -0 "$window_process" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    fi
    if [ "$(sed -n 3p "$folder/Payroll.fig")" = $'777\r' ]; then
      echo "window: the end of the session saved the gross typed"
    else
      failed=1
      echo "window: after the end of the session Payroll.fig holds: $(tr '\r\n' '  ' <"$folder/Payroll.fig")"
    fi
    scale_test
  fi
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
}
