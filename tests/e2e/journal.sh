#!/usr/bin/env bash
# The window's journal and its exact replay: the program with --journal and --modbus; targets
# typed with the keyboard (one unusable, which raises reports, then mended) and one written over
# Modbus with mbpoll; the trend record saved with "Uložit CSV…" (every value); after SIGTERM the
# journal is whole up to its last run and ends; `jtx-topeni-sim --replay` of it gives the record's
# rows field for field; a journal altered by one run or one text gives other rows, and the check
# says where. A journal that cannot be written is told once and the plant goes on. Only
# 127.0.0.1 is used.
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/modbus_lib.sh"
e2e_init journal "$1"
sim=$2
if ! modbus_clients_ready; then
  echo "SKIP: mbpoll and python3-pymodbus are needed (scripts/install-deps.sh)" >&2
  exit "$E2E_SKIP"
fi
e2e_start_x

readonly T_BRANCH1="Průběh – větev 1"
wait_window() {
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    TREND=$(e2e_window_titled "$1" "$2") && return 0
    sleep 0.1
  done
  return 1
}

journal="$E2E_TMP/lesson.jsonl"
port=$(modbus_free_port)
e2e_start_app A --journal "$journal" --modbus "127.0.0.1:$port"
sleep 2

# --- typed: a good target, an unusable one that reports, its fix; one written over Modbus ---
e2e_key ctrl+a
e2e_type "24"
e2e_key Tab
e2e_key ctrl+a
e2e_type "abc"
e2e_check "the unusable text raises a report" e2e_wait_report "$A_PID"
e2e_check "the report is closed and the text mended" e2e_fix_target A "21"
timeout 10 mbpoll -m tcp -p "$port" -a 1 -t 4 -0 -r 2 -1 127.0.0.1 -- 225 >/dev/null
e2e_check "mbpoll's write of target 3 was answered" [ $? -eq 0 ]
sleep 8

# --- the record, every value, from the trend window of branch 1 (F2 in the first edit) ---
e2e_key shift+Tab
e2e_key F2
e2e_check "F2 opens the trend of branch 1" wait_window "$A_PID" "$T_BRANCH1"
e2e_own_display
xdotool windowactivate --sync "$TREND" 2>/dev/null
e2e_check "the trend window is active" e2e_wait_for 5 e2e_is_active "$TREND"
csv="$E2E_TMP/record.csv"
e2e_key alt+c
e2e_check "the save dialog opens" wait_window "$A_PID" "Uložit CSV"
e2e_wait_for 5 e2e_is_active "$TREND"
e2e_key alt+f Down Down
e2e_key alt+s ctrl+a
e2e_type "$csv"
e2e_key Return
e2e_check "the record is saved" e2e_wait_for 10 test -s "$csv"
sleep 1

# --- SIGTERM: the journal is whole and ends ---
kill -TERM "$A_PID"
e2e_check "the program ends after SIGTERM" e2e_wait_gone "$A_PID" 10
last=$(tail -n 1 "$journal")
e2e_expect "the journal ends with its end ($last)" grep -q '"event":"end"' <<<"$last"
e2e_expect "every line of it is whole" \
  /usr/bin/python3 -c 'import json, sys; [json.loads(l) for l in open(sys.argv[1])]' "$journal"
e2e_expect "it holds the keyboard's texts, the report and its closing, and the client's write" \
  /usr/bin/python3 - "$journal" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])][1:]
texts = [(e["branch"], e["text"], e["source"]) for e in events if e.get("event") == "target"]
assert (1, "24", "keyboard") in texts, texts
assert (2, "abc", "keyboard") in texts, texts
assert (2, "21", "keyboard") in texts, texts
assert any(b == 3 and t == "22.5" and s.startswith("modbus 127.0.0.1:") for b, t, s in texts), texts
kinds = [e.get("event") for e in events]
assert "report" in kinds and "report_closed" in kinds, kinds
assert kinds.index("report") < kinds.index("report_closed")
PY

# The record's rows against the replay's, field for field; prints where they first differ.
compare() {  # record replay
  /usr/bin/python3 - "$1" "$2" <<'PY'
import csv, sys
record = list(csv.reader(open(sys.argv[1], newline="")))
replay = list(csv.reader(open(sys.argv[2], newline="")))
if record[0] != replay[0]:
    sys.exit("the headers differ: %s / %s" % (record[0], replay[0]))
rows = {r[0]: r for r in replay[1:]}
for line, r in enumerate(record[1:], 2):
    other = rows.get(r[0])
    if other is None:
        sys.exit("line %d: t_ms %s is not in the replay" % (line, r[0]))
    for name, a, b in zip(record[0], r, other):
        if a != b:
            sys.exit("line %d (t_ms %s): %s is %r in the record, %r in the replay" %
                     (line, r[0], name, a, b))
print("%d rows alike" % (len(record) - 1))
PY
}
"$sim" --replay "$journal" --sample 1000 --targets >"$E2E_TMP/replay.csv" 2>"$E2E_TMP/replay.err"
e2e_expect "the replay runs ($(head -c 200 "$E2E_TMP/replay.err"))" [ ! -s "$E2E_TMP/replay.err" ]
e2e_expect "its rows are the record's, field for field ($(compare "$csv" "$E2E_TMP/replay.csv" 2>&1))" \
  compare "$csv" "$E2E_TMP/replay.csv"
e2e_expect "the record has the typed and the written targets" \
  grep -q ',24,21,22.5$' "$csv"
e2e_expect "and the report of the unusable text" grep -q "'abc' is not a valid floating point value" "$csv"

# --- altered by one event, the journal replays otherwise, and the check says where ---
middle=$(awk '/"run":"Timer1"/ { n++; if (n == 8) { print NR; exit } }' "$journal")
typed=$(grep -n '"text":"24"' "$journal" | head -n 1 | cut -d: -f1)
sed "${middle}d" "$journal" >"$E2E_TMP/removed.jsonl"
sed "${typed}s/\"text\":\"24\"/\"text\":\"25\"/" "$journal" >"$E2E_TMP/changed.jsonl"
for altered in removed changed; do
  "$sim" --replay "$E2E_TMP/$altered.jsonl" --sample 1000 --targets >"$E2E_TMP/$altered.csv"
  where=$(compare "$csv" "$E2E_TMP/$altered.csv" 2>&1)
  what=$([ $altered = removed ] && echo "a run removed" || echo "a typed text changed")
  e2e_expect "a journal with $what replays otherwise, and the check says where: $where" \
    grep -q '^line [0-9]* (t_ms [0-9]*): ' <<<"$where"
done

# --- a journal that cannot be written: one line, a report naming it, and the plant goes on ---
E2E_APP_ARGS=(--journal /dev/full)
e2e_launch B
E2E_APP_ARGS=()
e2e_check "a report says the journal cannot be written" e2e_wait_report "$B_PID"
e2e_report_text "$E2E_REPORT" "$E2E_TMP/full-report" drag
e2e_expect "it names the file and the reason ($(cat "$E2E_TMP/full-report"))" \
  grep -qF "Deník /dev/full nelze zapsat: Na zařízení není volné místo." "$E2E_TMP/full-report"
e2e_check "it closes" e2e_close_report "$B_PID" "$E2E_REPORT"
B_WIN=$(e2e_main_window "$B_PID")
e2e_origin B
e2e_expect "stderr has one line naming the file and the reason" \
  [ "$(grep -c "cannot write the journal '/dev/full': No space left on device" "$E2E_TMP/app-B.log")" -eq 1 ]
before=$(e2e_gauge "$(e2e_shot full-before)" "$B_X" "$B_Y" Gauge1)
sleep 3
e2e_expect "the plant goes on (valve 1 from $before %)" \
  [ "$(e2e_gauge "$(e2e_shot full-after)" "$B_X" "$B_Y" Gauge1)" != "$before" ]
kill -TERM "$B_PID"
e2e_wait_gone "$B_PID" 10

e2e_finish
