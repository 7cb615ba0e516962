#!/usr/bin/env bash
# Hostile texts pasted into a target through the real window: a megabyte of text, control
# characters, right-to-left and combining characters, NUL-free binary bytes. Each is kept in the
# edit exactly, is reported cleanly in a report that fits on the screen, and the plant keeps its
# pace meanwhile; a number typed afterwards ends the reports and the plant goes on.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init hostile "$1"
e2e_start_x
e2e_start_app A

# Branches 2 and 3 with targets they cannot reach move their valves on every run: the probes of
# the pace. They stay off the end stops for over a minute.
e2e_key Tab
e2e_type 99
e2e_key Tab
e2e_type 99
e2e_key shift+Tab shift+Tab
e2e_wait_focus A MaskEdit1 || e2e_fail "MaskEdit1 did not get the focus back (seen: $E2E_FOCUS_SEEN)"

payloads="$E2E_TMP/payloads"
mkdir -p "$payloads"
# A megabyte of ordinary text: Czech words, blanks and line breaks, as pasted from a log.
line='Teplota větve 20,5 °C – čerpadlo č.1 běží; ventil otevřen na 37 %.'
{
  n=0
  while ((n < 1048576)); do
    printf '%s\n' "$line"
    n=$((n + ${#line} + 1))
  done
} | head -c 1048576 >"$payloads/megabyte"
# The megabyte may end inside a multi-byte character; cut back to a whole one.
iconv -f UTF-8 -t UTF-8 -c "$payloads/megabyte" >"$payloads/megabyte.ok" && mv "$payloads/megabyte.ok" "$payloads/megabyte"
printf '2\x010\x07\x08\t\x0b\x0c\x1b[31m\x7f\x1f 20' >"$payloads/control"
printf '\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 20 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd9\xa2\xd9\xa0 \xe2\x80\x8f20\xe2\x80\xae12\xe2\x80\xac 2\xcc\x810\xcc\x88 e\xcc\x81\xcc\xa7' \
  >"$payloads/bidi-combining"
# Random bytes and then every byte value once, all but NUL, offered as Latin-1 text (STRING),
# which maps each byte to one character: nothing of it can get lost on the way in.
head -c 16384 /dev/urandom | tr -d '\000' >"$payloads/binary"
for ((b = 1; b < 256; b++)); do printf "\\$(printf %03o "$b")"; done >>"$payloads/binary"
iconv -f LATIN1 -t UTF-8 "$payloads/binary" >"$payloads/binary.utf8"

# What a report's text looks like once copied: the copy writes line and paragraph separators and
# carriage returns as line feeds, and no-break spaces as blanks.
copied_form() {
  LC_ALL=C sed -e 's/\r/\n/g' -e 's/\xc2\xa0/ /g' -e 's/\xe2\x80\xa8/\n/g' -e 's/\xe2\x80\xa9/\n/g' "$1"
}

pace="$E2E_TMP/evidence/pace.txt"
phases="$E2E_TMP/evidence/phases.txt"
e2e_pace_start A "$pace" Gauge2 Gauge3
sleep 3

report_moved() { (($(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $NF}') > LAYOUT_RIGHT)); }

hostile() {  # name, clipboard target, what the edit must then hold (UTF-8)
  local name=$1 target=$2 expect=$3 t0 report got="$E2E_TMP/got-$1" begin mode=triple
  begin=$(e2e_now_ms)
  e2e_log "--- $name ($(wc -c <"$expect") bytes)"
  # A message of several lines is selected by dragging over it.
  if [[ $(LC_ALL=C tr -dc '\r\n' <"$expect" | wc -c) -gt 0 ]] ||
    LC_ALL=C grep -q $'\xe2\x80[\xa8\xa9]' "$expect"; then
    mode=drag
  fi
  e2e_clipboard_set "$payloads/$name" "$target"
  t0=$(e2e_now_ms)
  e2e_key ctrl+a ctrl+v
  if ! e2e_wait_report "$A_PID"; then
    e2e_soft_fail "$name: a report opens"
    return
  fi
  report=$E2E_REPORT
  e2e_pass "$name: a report opens after $(($(e2e_now_ms) - t0)) ms"
  e2e_expect "$name: its caption is \"$E2E_REPORT_CAPTION\"" [ "$(e2e_title "$report")" = "$E2E_REPORT_CAPTION" ]
  local rx ry rw rh
  e2e_wait_for 10 e2e_is_active "$report"
  read -r rx ry <<<"$(xwininfo -id "$report" | awk '/Absolute upper-left/ {printf "%s ", $NF}')"
  read -r rw rh <<<"$(e2e_size "$report")"
  local fits=0
  ((rx >= 0 && ry >= 0 && rx + rw <= E2E_SCREEN_W && ry + rh <= E2E_SCREEN_H)) && fits=1
  e2e_expect "$name: the report fits on the screen (${rw}x${rh} at $rx,$ry)" [ $fits -eq 1 ]
  # Moved right of the layout, out of the way of the gauges the pace is read from.
  e2e_own_display
  wmctrl -i -r "$report" -e "0,$((LAYOUT_RIGHT + 20)),20,-1,-1"
  e2e_wait_for 10 report_moved "$report" || e2e_soft_fail "$name: the report can be moved aside"
  if ((fits)); then
    # The text as the user can copy it: the conversion message quoting the typed text, whole if
    # it is short; a long one may be shortened in the box (the edit keeps it whole).
    if e2e_report_text "$report" "$got" "$mode"; then
      { printf "'"; cat "$expect"; printf "' is not a valid floating point value."; } >"$E2E_TMP/message"
      copied_form "$E2E_TMP/message" >"$E2E_TMP/message.copied"
      if (($(wc -c <"$expect") <= 256)); then
        e2e_expect "$name: the report's text is the whole text quoted in the conversion message" \
          cmp -s "$E2E_TMP/message.copied" "$got"
      else
        local head
        head=$(head -c 9 "$E2E_TMP/message.copied" | od -An -tx1)
        e2e_expect "$name: the report's text quotes the text's beginning" \
          [ "$(head -c 9 "$got" | od -An -tx1)" = "$head" ]
        e2e_expect "$name: the report's text ends with the conversion message" \
          [ "$(tail -c 38 "$got")" = "' is not a valid floating point value." ]
      fi
    else
      e2e_soft_fail "$name: the report's text can be selected and copied"
    fi
  fi
  # Nothing lost: the edit holds exactly what was pasted.
  local attempt ok=0
  for ((attempt = 0; attempt < 10 && !ok; attempt++)); do
    e2e_read_focused_edit "$got" 4 A && ok=1
  done
  if ((ok)); then
    e2e_expect "$name: the edit holds exactly the pasted text" cmp -s "$expect" "$got"
  else
    e2e_soft_fail "$name: the edit's text can be copied back"
  fi
  e2e_check "$name: typing a number over it ends the reports" e2e_fix_target A 20
  echo "$name $begin $(e2e_now_ms)" >>"$phases"
}

hostile control UTF8_STRING "$payloads/control"
hostile bidi-combining UTF8_STRING "$payloads/bidi-combining"
hostile binary STRING "$payloads/binary.utf8"
hostile megabyte UTF8_STRING "$payloads/megabyte"

e2e_expect "no report follows once the text is a number" e2e_no_report_for "$A_PID" 5
e2e_pace_stop "$pace"
while read -r name begin end; do
  for c in 1 2; do
    read -r worst changes _ <<<"$(e2e_pace_worst "$pace" "$c" "$begin" "$end")"
    e2e_log "$name: Gauge$((c + 1)) changed $changes times, longest certain pause $worst ms"
  done
done <"$phases"
for c in 1 2; do
  read -r worst changes at <<<"$(e2e_pace_worst "$pace" "$c")"
  e2e_expect "Gauge$((c + 1)) kept moving throughout ($changes changes)" [ "$changes" -ge 10 ]
  # Its slow period is 1800 ms; a run held up by more than a second leaves a longer pause.
  e2e_expect_pace "no run of branch $((c + 1)) was held up by more than a second (longest certain pause $worst ms, from $(date -d "@$((at / 1000))" +%T))" \
    [ "$worst" -le 2800 ]
done

e2e_key ctrl+a
e2e_type 40
valve_then=$(e2e_fingerprint "$(e2e_shot fixed)" "$A_X" "$A_Y" Gauge1)
valve_moves() { [[ $(e2e_fingerprint "$(e2e_shot moving)" "$A_X" "$A_Y" Gauge1) != "$valve_then" ]]; }
e2e_expect "the valve of branch 1 follows its target again" e2e_wait_for 15 valve_moves

e2e_own_display
wmctrl -i -c "$A_WIN"
e2e_exit_code "$A_PID" 60
e2e_expect "closed by the window manager, the program exits with 0 (got $E2E_RC)" [ "$E2E_RC" = 0 ]
e2e_finish
