# Sourced by the player benches: checks that the programs they drive are
# there, then starts a private X server that the script's exit takes down
# with its work folder. Sets work, DISPLAY and SDL_AUDIODRIVER.
#   require_bench_programs NAME PROGRAM... ; start_private_display WxH
# Both players leave sound to SDL's timer-driven null device, so neither
# pays for a sound server the machine may not have.

# Fails with NAME's message unless every PROGRAM is installed and the
# player and the tool ($cameo, $tool) are built.
require_bench_programs() {
  local name=$1 program
  shift
  for program in "$@"; do
    command -v "$program" >/dev/null || { echo "$name: $program is not installed" >&2; exit 1; }
  done
  for program in "$cameo" "$tool"; do
    [ -x "$program" ] || { echo "$name: $program not built; run: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
  done
}

# A private server on the first free display, of the given screen size; it
# writes the display number once it takes connections.
start_private_display() {
  work=$(mktemp -d)
  server=
  trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
  export TMPDIR=$work HOME=$work
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1"x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
  server=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  export SDL_AUDIODRIVER=dummy
}
