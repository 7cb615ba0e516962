#!/usr/bin/env bash
# A long real-time run of the window: its resident memory, sampled every 10 s for
# E2E_SOAK_SECONDS (600 by default), must not grow after the first minute while the targets
# change every minute, an unusable one with its report closed and the text fixed among them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init memory "$1"
duration=${E2E_SOAK_SECONDS:-600}
[[ $duration =~ ^[0-9]+$ ]] && ((duration >= 120)) ||
  e2e_fail "E2E_SOAK_SECONDS must be a whole number of at least 120 (got '$duration')"
e2e_start_x
e2e_start_app A

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$A_PID/status" 2>/dev/null; }
set_target() {  # edit text: click into the edit, select all, type
  local l t w h name="BOX_$1"
  read -r l t w h <<<"${!name}"
  e2e_click $((A_X + l + w / 2)) $((A_Y + t + h / 2))
  e2e_key ctrl+a
  e2e_type "$2"
}
unusable_then_fixed() {  # edit fixed-text
  set_target "$1" abc
  e2e_wait_report "$A_PID" || e2e_fail "no report for an unusable target"
  e2e_fix_target A "$2" || e2e_fail "the unusable target could not be fixed"
}
hint_once() {
  e2e_move $((A_X + 420)) $((A_Y + 180))
  e2e_wait_for 5 e2e_hint_window "$A_PID" >/dev/null || true
  sleep 3
  e2e_move $((A_X + 900)) $((A_Y + 700))
}

# Everything the run does later happens once in the first minute, so that the caches it fills
# (glyphs, the report's widgets, the hint box) belong to the baseline.
changes=("MaskEdit1 22" "MaskEdit2 18" "unusable MaskEdit1 21" "MaskEdit3 23" "MaskEdit2 20")
do_change() {
  local c=$1
  read -r a b cc <<<"$c"
  if [[ $a == unusable ]]; then unusable_then_fixed "$b" "$cc"; else set_target "$a" "$b"; fi
  e2e_log "target change: $c"
}

samples="$E2E_TMP/evidence/rss.txt"
: >"$samples"
start=$(e2e_now_ms)
next_sample=0
next_change=60000
change_index=0
warmed=0
first_gauges=$(e2e_shot start)
while :; do
  now=$(($(e2e_now_ms) - start))
  ((now >= duration * 1000)) && break
  kill -0 "$A_PID" 2>/dev/null || e2e_fail "the program ended during the run"
  if ((!warmed && now >= 5000)); then
    for c in "${changes[@]}"; do do_change "$c"; done
    hint_once
    warmed=1
  fi
  if ((now >= next_sample)); then
    echo "$((now / 1000)) $(rss_kb)" >>"$samples"
    next_sample=$((next_sample + 10000))
  fi
  if ((now >= next_change)); then
    do_change "${changes[change_index % ${#changes[@]}]}"
    change_index=$((change_index + 1))
    next_change=$((next_change + 60000))
  fi
  sleep 0.5
done

# The first minute's highest level is the baseline. The resident size moves in whole pages and
# the allocator keeps and returns freed memory lazily, so a steady program wobbles by some
# hundred kilobytes; 5 % or 2 MB, whichever is larger, stays clear of that and still catches a
# leak of a few hundred bytes per run of the plant (about 3000 runs after the first minute).
read -r baseline worst worst_at <<<"$(awk '
  $1 <= 60 { if ($2 > base) base = $2; next }
  { if ($2 > worst) { worst = $2; at = $1 } }
  END { print base + 0, worst + 0, at + 0 }' "$samples")"
tolerance=$((baseline * 5 / 100 > 2048 ? baseline * 5 / 100 : 2048))
e2e_log "resident memory (s kB): $(tr '\n' ' ' <"$samples")"
e2e_log "first minute up to $baseline kB; afterwards up to $worst kB (at ${worst_at} s); tolerance $tolerance kB"
e2e_expect "there are samples after the first minute" [ "$worst" -gt 0 ]
e2e_expect "the resident memory did not grow after the first minute ($worst kB against $baseline + $tolerance kB)" \
  [ "$worst" -le $((baseline + tolerance)) ]

last=$(e2e_shot end)
moved=0
for g in Gauge1 Gauge2 Gauge3; do
  [[ $(e2e_fingerprint "$first_gauges" "$A_X" "$A_Y" "$g") != $(e2e_fingerprint "$last" "$A_X" "$A_Y" "$g") ]] && moved=1
done
e2e_expect "the plant still runs at the end" [ "$moved" -eq 1 ]
e2e_expect "no report is left open" [ -z "$(e2e_reports "$A_PID")" ]
e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 30
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
