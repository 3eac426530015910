#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the desktop program in a real X session (Xvfb with openbox), the way
# a person uses it, with xdotool, and photographs every window on the way:
# the main window before and after a run, error boxes, the parameters
# dialog and its keys, F10, the about box, a 4096 x 4096 picture and its
# result scrolled to their bottom-right corner at 100 %, at the fit step and
# at 800 %, dragged, clicked, a refused save, the progress window during a
# large run and the close confirmation. Also times that large run from
# Ctrl+R until the progress window is gone.
#
#   tests/gui/screenshots.sh [OUT]     (default OUT: build/gui-shots)
#
# Needs the X harness in ../shared/tools/gui (ORBELT_GUI_HARNESS to point
# elsewhere) and the sample photographs in ../shared/testdata (ORBELT_TESTDATA_DIR).
# Not part of ./test.sh: it needs a virtual display and takes about a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The shared folder sits beside the clone (or beside the folder of work trees).
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
harness=${ORBELT_GUI_HARNESS:-$shared/tools/gui}
testdata=${ORBELT_TESTDATA_DIR:-$shared/testdata}
out=$(mkdir -p "${1:-$root/build/gui-shots}" && cd "${1:-$root/build/gui-shots}" && pwd)
large=$testdata/photos/bridge-2048.bmp

[ -f "$harness/lib.sh" ] || { echo "screenshots.sh: no X harness at $harness" >&2; exit 2; }
[ -f "$large" ] || { echo "screenshots.sh: no sample photograph at $large" >&2; exit 2; }

"$root/scripts/install-deps.sh" build ui gui
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j 8 >/dev/null
program=$root/build/release/ui/orbelt

# A small noisy picture that fits a panel: salt and pepper the filter removes.
small=$out/bridge-noisy-316x416.bmp
/usr/bin/convert "$testdata/photos/bridge-2048-sp10.bmp" -sample 512x512 -gravity center \
  -crop 316x416+0+0 +repage -type Palette -compress None "BMP3:$small"
# A picture far larger than a panel, its noise in 2 x 2 blocks: at 800 %
# each block is a 16-pixel square.
big=$out/bridge-noisy-4096.bmp
/usr/bin/convert "$testdata/photos/bridge-2048-sp10.bmp" -sample 200% -type Palette -compress None "BMP3:$big"
rm -rf "$out/shots"
export GUI_OUT=$out
# shellcheck source=/dev/null
source "$harness/lib.sh"
gui_start openbox

open_file() {  # main-window-id path [screenshot]
  gui_key --window "$1" ctrl+o
  local dialog
  dialog=$(gui_wait_window "Выбор исходного изображения" 10 "$GUI_LAST_PID")
  gui_wait_focus "$dialog"
  if [ -n "${3:-}" ]; then
    gui_wait_still "$dialog" 5
    gui_shot "$3" "$dialog" >/dev/null
  fi
  gui_type "$2"
  gui_key Return
  gui_wait_gone "$dialog" 10
}

gui_launch orbelt "$program"
pid=$GUI_LAST_PID
main=$(gui_wait_window "Orbelt 2005 [адаптивная медианная фильтрация]" 15 "$pid")
gui_wait_still "$main" 10
gui_shot 01-start.png "$main" >/dev/null
# The tooltip of the toolbar's Run button (the fourth item, after the separator).
gui_mouse_to "$main" 71 32
sleep 1.5
gui_shot 01-run-tooltip.png >/dev/null
gui_mouse_to "$main" 600 10

# Save before any run: the error box.
gui_key --window "$main" ctrl+s
box=$(gui_wait_window "Ошибка" 10 "$pid")
gui_shot 02-error-nothing-to-save.png "$box" >/dev/null
gui_key Return
gui_wait_gone "$box" 10

open_file "$main" "$small" 03-open-dialog.png
gui_wait_still "$main" 10
gui_shot 03-source.png "$main" >/dev/null

gui_key --window "$main" ctrl+r
gui_wait_still "$main" 20
gui_shot 04-source-and-result.png "$main" >/dev/null

# Save the result under a name typed without its extension.
saved=$out/result-316x416
rm -f "$saved.bmp"
gui_key --window "$main" ctrl+s
dialog=$(gui_wait_window "Сохранить выходное изображение" 10 "$pid")
gui_wait_focus "$dialog"
gui_type "$saved"
gui_wait_still "$dialog" 5
gui_shot 04-save-dialog.png "$dialog" >/dev/null
gui_key Return
gui_wait_gone "$dialog" 10
size=$(stat -c %s "$saved.bmp")
[ "$size" -eq $((54 + 4 * 316 * 416)) ] || { echo "saved $saved.bmp has $size bytes" >&2; exit 1; }

gui_key --window "$main" ctrl+p
dialog=$(gui_wait_window "Параметры фильтрации" 10 "$pid")
gui_wait_still "$dialog" 5
gui_shot 05-parameters.png "$dialog" >/dev/null
# The mask size from the keyboard: Tab from the shape to the size, Up twice.
gui_key Tab Up Up
gui_wait_still "$dialog" 5
gui_shot 05-parameters-size-keys.png "$dialog" >/dev/null
# Alt+М with the cross chosen and the focus elsewhere: the focus goes to the
# cross, which stays chosen. Qt matches an Alt chord against the key's Latin
# letter while a second layout is on, so the chord is pressed with one alone.
gui_click "$dialog" 124 49  # the cross picture
gui_key Tab Tab
setxkbmap -option '' -layout us
gui_key alt+Cyrillic_em
setxkbmap -option '' -layout "$GUI_XKB_LAYOUT"
gui_wait_still "$dialog" 5
gui_shot 05-parameters-alt-m.png "$dialog" >/dev/null
gui_key Escape
gui_wait_gone "$dialog" 10

# F10 opens the file menu.
gui_key --window "$main" F10
sleep 0.5
gui_shot 05-f10-menu.png "$main" >/dev/null
gui_key Escape

# A file that is no BMP at all: the error box names it and says why.
printf 'just some text\n' > "$out/notes.bmp"
open_file "$main" "$out/notes.bmp"
box=$(gui_wait_window "Ошибка" 10 "$pid")
gui_shot 05-error-not-a-bmp.png "$box" >/dev/null
gui_key Return
gui_wait_gone "$box" 10

# The 4096 x 4096 picture and its result, in a larger window. Opening it
# empties the right panel; after the run both views are scrolled by the
# wheel (Shift+wheel sideways) to the bottom-right corner at 100 %, then
# Ctrl+- takes them down to the fit step, Ctrl+0 back to 100 %, Ctrl++ and
# a Ctrl+wheel up to 800 %, and the corner again. Then a middle-button drag
# moves both, and plain clicks still open and save; a save that the system
# refuses shows its reason in Russian.
xdotool windowsize "$main" 1000 740
xdotool windowmove "$main" 140 60
sleep 0.5
open_file "$main" "$big"
gui_wait_still "$main" 10
gui_shot 06-views-new-source.png "$main" >/dev/null
gui_key --window "$main" ctrl+r
gui_wait_gone "Пожалуйста, подождите..." 120 2>/dev/null || true
gui_wait_still "$main" 20
to_corner() {  # notches
  gui_mouse_to "$main" 750 380
  xdotool click --repeat "$1" --delay 1 5
  xdotool keydown shift click --repeat "$1" --delay 1 5 keyup shift
  gui_wait_still "$main" 10
}
to_corner 80
gui_shot 06-views-100-bottom-right.png "$main" >/dev/null
for _ in $(seq 12); do gui_key --window "$main" ctrl+minus; done
gui_wait_still "$main" 10
gui_shot 06-views-fit.png "$main" >/dev/null
gui_key --window "$main" ctrl+0
for _ in $(seq 5); do gui_key --window "$main" ctrl+plus; done  # 150, 200, 300, 400, 600 %
gui_mouse_to "$main" 750 380
xdotool keydown ctrl click 4 keyup ctrl  # 800 %
to_corner 600
gui_shot 06-views-800-bottom-right.png "$main" >/dev/null
gui_mouse_to "$main" 700 300
xdotool mousedown 2
gui_mouse_to "$main" 800 420
gui_mouse_to "$main" 900 500
xdotool mouseup 2
gui_wait_still "$main" 10
gui_shot 06-views-800-dragged.png "$main" >/dev/null
gui_mouse_to "$main" 250 380
sleep 1.5
gui_shot 06-views-tooltip.png >/dev/null
gui_click "$main" 250 380
dialog=$(gui_wait_window "Выбор исходного изображения" 10 "$pid")
gui_key Escape
gui_wait_gone "$dialog" 10
gui_click "$main" 750 380
dialog=$(gui_wait_window "Сохранить выходное изображение" 10 "$pid")
gui_wait_focus "$dialog"
gui_type /sys/result.bmp
gui_key Return
gui_wait_gone "$dialog" 10
failure=""
for _ in $(seq 50); do  # the box's caption is the program's title alone
  failure=$(gui_windows "$pid" | awk -F'\t' '$4 == "\"Orbelt 2005\"" { print $1 }' | head -1)
  [ -n "$failure" ] && break
  sleep 0.2
done
[ -n "$failure" ] || { echo "no error box for a refused save" >&2; exit 1; }
gui_shot 06-save-refused.png "$failure" >/dev/null
gui_key Return
gui_wait_gone "$failure" 10
gui_mouse_to "$main" 600 10
gui_key --window "$main" ctrl+0
xdotool windowsize "$main" 640 480
sleep 0.5

# Help menu, About: tap Alt, then the menu's and the item's letters.
gui_key --window "$main" Alt_L
gui_key Cyrillic_pe
gui_key Cyrillic_o
about=$(gui_wait_window "О программе" 10 "$pid")
gui_wait_still "$about" 5
gui_shot 06-about.png "$about" >/dev/null
gui_key Escape  # does nothing
sleep 0.5
[ -n "$(gui_find "О программе" "$pid")" ] || { echo "Esc closed the about box" >&2; exit 1; }
gui_key Return
gui_wait_gone "$about" 10

# The large run: the progress window, attempts to close both windows, the
# time. A fast engine finishes the photograph before the progress window
# can be photographed; then the run is repeated on a picture 4 x 4 times as
# large with 20 passes, set in the parameters dialog.
set_passes() {  # main-window-id passes
  gui_key --window "$1" ctrl+p
  local dialog i
  dialog=$(gui_wait_window "Параметры фильтрации" 10 "$pid")
  gui_wait_still "$dialog" 5
  for ((i = 1; i < $2; i++)); do gui_click "$dialog" 368 35; done  # UpDown2's up arrow
  gui_shot 06-parameters-passes.png "$dialog" >/dev/null
  gui_key Return
  gui_wait_gone "$dialog" 10
}
large_run() {  # path description seconds-before-the-photograph
  open_file "$main" "$1"
  gui_wait_still "$main" 10
  start=$(date +%s.%N)
  gui_key --window "$main" ctrl+r
  progress=$(gui_wait_window "Пожалуйста, подождите..." 5 "$pid") || return 1
  sleep "$3"
  [ -n "$(gui_find "Пожалуйста, подождите..." "$pid")" ] || return 1
  GUI_SETTLE=0.05 gui_shot 07-progress.png >/dev/null
  GUI_SETTLE=0 gui_shot 07-progress-window.png "$progress" >/dev/null
  gui_close "$progress"
  gui_close "$main"
  sleep 0.5
  if [ -n "$(gui_find "Пожалуйста, подождите..." "$pid")" ]; then
    [ -z "$(gui_find "Подтверждение" "$pid")" ] || { echo "closing during a run asked a question" >&2; exit 1; }
    gui_shot 08-progress-after-close-attempts.png >/dev/null
  else
    echo "note: the run ended before the attempts to close could be checked" >&2
    if question=$(gui_wait_window "Подтверждение" 2 "$pid" 2>/dev/null); then
      gui_key Tab Return  # "Нет": the close request arrived after the run
      gui_wait_gone "$question" 10
    fi
  fi
  gui_wait_gone "$progress" 900
  end=$(date +%s.%N)
  gui_wait_still "$main" 20
  gui_shot 09-large-result.png "$main" >/dev/null
  echo "large run ($2): Ctrl+R to progress window gone: $(awk "BEGIN { printf \"%.2f\", $end - $start }") s" \
    | tee "$out/large-run-time.txt"
}
if ! large_run "$large" "bridge-2048.bmp, square 3, threshold 50, 1 pass" 2; then
  gui_wait_gone "Пожалуйста, подождите..." 900
  huge=$out/bridge-8192.bmp
  /usr/bin/convert "$large" -sample 400% -type Palette -compress None "BMP3:$huge"
  set_passes "$main" 20
  large_run "$huge" "bridge 8192 x 8192, square 3, threshold 50, 20 passes" 0 ||
    { echo "no progress window seen during the run" >&2; exit 1; }
fi

# Closing asks first; No keeps the program, Yes ends it.
gui_key --window "$main" alt+F4
question=$(gui_wait_window "Подтверждение" 10 "$pid")
gui_shot 10-close-question.png "$question" >/dev/null
gui_key Tab Return  # "Нет"
gui_wait_gone "$question" 10
[ -n "$(gui_find "Orbelt 2005 [" "$pid")" ] || { echo "No closed the program" >&2; exit 1; }
gui_key --window "$main" alt+F4
question=$(gui_wait_window "Подтверждение" 10 "$pid")
gui_key Return  # "Да"
gui_wait_exit "$pid" 10
rm -f "$out/bridge-8192.bmp" "$big"
echo "program exit code: $GUI_LAST_RC"
echo "screenshots: $out/shots"
