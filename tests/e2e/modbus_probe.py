"""Modbus clients for the end-to-end checks of the plant's server, on pymodbus (Debian's
python3-pymodbus) and on raw sockets, and the oracle that compares what they read with the rows
the simulator prints. Talks to 127.0.0.1 only; every wait is bounded.

  modbus_probe.py reads PORT ROWS ROUNDS LOG   read every register group ROUNDS times, noting
                                               how many rows ROWS held before and after each read
  modbus_probe.py agree ROWS LOG SEPARATOR     each read equals the plant after one of the rows
                                               around it
  modbus_probe.py refusals PORT                every refusal, as "what code" lines
  modbus_probe.py write PORT ADDRESS KIND V... write tenths ("tenths") or floats ("float")
  modbus_probe.py read PORT TABLE ADDRESS N    print registers (ir, hr) or bits (di)
  modbus_probe.py connections PORT             16 served at once; a 17th served, and the one
                                               idle longest closed for it
  modbus_probe.py hostile PORT                 garbage, a stall mid-request and a request
                                               trickled close their own connection while another
                                               is served
  modbus_probe.py threads PORT PID ERR         with the address space of PID too small for
                                               another thread: new connections refused, the one
                                               served goes on, ERR says so once a run
  modbus_probe.py poll PORT SECONDS            read as fast as possible; print the count
  modbus_probe.py flood PORT SECONDS ADDRESS   write as fast as possible; print the count
  modbus_probe.py idle PORT                    seconds until an idle connection is closed
"""
import csv
import json
import math
import os
import resource
import socket
import struct
import sys
import time
from decimal import Decimal, InvalidOperation
from fractions import Fraction

# pymodbus logs failed requests itself; the checks say what matters.
import logging

logging.disable(logging.CRITICAL)
from pymodbus.client import ModbusTcpClient  # noqa: E402

HOST = "127.0.0.1"
UNIT = 1
GROUPS = [("ir", 0, 14), ("ir", 16, 12), ("di", 0, 6), ("hr", 0, 3), ("hr", 10, 6)]


def client(port):
    c = ModbusTcpClient(HOST, port=port, timeout=3)
    if not c.connect():
        raise SystemExit(f"cannot connect to {HOST}:{port}")
    return c


def read(c, table, address, count):
    if table == "ir":
        r = c.read_input_registers(address, count, slave=UNIT)
    elif table == "hr":
        r = c.read_holding_registers(address, count, slave=UNIT)
    else:
        r = c.read_discrete_inputs(address, count, slave=UNIT)
    if r.isError():
        raise SystemExit(f"read {table} {address}+{count} failed: {r}")
    return [int(b) for b in r.bits[:count]] if table == "di" else list(r.registers)


def count_rows(path):
    with open(path, "rb") as f:
        data = f.read()
    # Complete rows only, the header not counted.
    return max(data.count(b"\n") - 1, 0)


def cmd_reads(port, rows_path, rounds, log_path):
    c = client(int(port))
    with open(log_path, "w") as log:
        for _ in range(int(rounds)):
            for table, address, count in GROUPS:
                before = count_rows(rows_path)
                values = read(c, table, address, count)
                after = count_rows(rows_path)
                log.write(json.dumps({"group": [table, address, count], "before": before,
                                      "after": after, "values": values}) + "\n")
            time.sleep(0.05)
    c.close()


# --- the oracle: the registers of a plant state, from the simulator's row ---

def words_of_float(value):
    hi, lo = struct.unpack(">HH", struct.pack(">f", value))
    return [hi, lo]


def target_value(text, separator):
    """The plain decimal texts the checks use, as the plant reads them; None for no number."""
    t = text.strip(" ")
    if separator != "." and "." in t:
        return None
    try:
        return Decimal(t.replace(separator, "."))
    except InvalidOperation:
        return None


def target_words(text, separator):
    v = target_value(text, separator)
    f = float("nan") if v is None else float(v)
    tenths = 0x8000
    if v is not None:
        t = int(v * 10)  # toward zero
        if -32767 <= t <= 32767:
            tenths = t & 0xFFFF
    return tenths, words_of_float(f)


def registers_of(state, separator):
    openings, pumps = state["openings"], state["pumps"]
    # The offsets are written as the shortest decimal of the double; the double's own value.
    temps = [20 + Fraction(float(o)) for o in state["offsets"]]
    ir = openings + pumps + [state["flow"], sum(pumps)] + state["intervals"]
    ir += [int(t) & 0xFFFF for t in temps]
    floats = []
    for t in temps:
        floats += words_of_float(float(t))
    hr_floats = []
    tenths = []
    for text in state["targets"]:
        tt, words = target_words(text, separator)
        tenths.append(tt)
        hr_floats += words
    di = [int(not s) for s in state["stopped"]] + [int(f) for f in state["failed"]]
    return {("ir", 0, 14): ir, ("ir", 16, 12): floats + hr_floats, ("di", 0, 6): di,
            ("hr", 0, 3): tenths, ("hr", 10, 6): hr_floats}


def states_of(rows_path, initial_targets):
    """The plant after 0, 1, 2, ... runs."""
    state = {"openings": [0, 0, 0], "pumps": [0, 0, 0], "flow": 0, "intervals": [500, 600, 700],
             "offsets": ["0", "0", "0"], "stopped": [True, True, True],
             "failed": [False, False, False], "targets": list(initial_targets)}
    states = [json.loads(json.dumps(state))]
    with open(rows_path, newline="") as f:
        for row in csv.DictReader(f):
            state["openings"] = [int(row[f"opening{i}"]) for i in (1, 2, 3)]
            state["pumps"] = [int(row[f"pump{i}"]) for i in (1, 2, 3)]
            state["flow"] = int(row["flow"]) if row["flow"].strip() else 0
            state["intervals"] = [int(row[f"interval{i}"]) for i in (1, 2, 3)]
            state["offsets"] = [row[f"offset{i}"] for i in (1, 2, 3)]
            state["stopped"] = [row[f"stopped{i}"] == "1" for i in (1, 2, 3)]
            if row["task"] in ("Timer1", "Timer2", "Timer3"):
                state["failed"][int(row["task"][5]) - 1] = row["report"] != ""
            if "target1" in row:
                state["targets"] = [row[f"target{i}"] for i in (1, 2, 3)]
            states.append(json.loads(json.dumps(state)))
    return states


def cmd_agree(rows_path, log_path, separator):
    with open(rows_path, newline="") as f:
        first = next(csv.DictReader(f))
    states = states_of(rows_path, [first[f"target{i}"] for i in (1, 2, 3)])
    registers = [registers_of(s, separator) for s in states]
    reads = bad = 0
    with open(log_path) as log:
        for line in log:
            entry = json.loads(line)
            group = tuple(entry["group"])
            # Published after each run just before its row: a read between b and a written rows
            # shows the plant after b .. a + 1 runs.
            lo, hi = entry["before"], min(entry["after"] + 1, len(states) - 1)
            reads += 1
            if not any(registers[k][group] == entry["values"] for k in range(lo, hi + 1)):
                bad += 1
                if bad <= 5:
                    want = [registers[k][group] for k in range(lo, hi + 1)]
                    print(f"disagrees: {group} read {entry['values']} after {lo}..{hi} runs, "
                          f"the rows say {want}")
    print(f"{reads} reads, {bad} disagree")
    return 1 if bad or reads == 0 else 0


# --- refusals, writes ---

def cmd_refusals(port):
    c = client(int(port))

    def code(r):
        return getattr(r, "exception_code", None) if r.isError() else 0

    nan = struct.unpack(">HH", struct.pack(">f", float("nan")))
    inf = struct.unpack(">HH", struct.pack(">f", float("inf")))
    cases = [
        ("read-coils", lambda: c.read_coils(0, 1, slave=UNIT)),
        ("write-coil", lambda: c.write_coil(0, True, slave=UNIT)),
        ("ir-14", lambda: c.read_input_registers(14, 1, slave=UNIT)),
        ("ir-0-28", lambda: c.read_input_registers(0, 28, slave=UNIT)),
        ("hr-3", lambda: c.read_holding_registers(3, 1, slave=UNIT)),
        ("di-6", lambda: c.read_discrete_inputs(6, 1, slave=UNIT)),
        ("write-hr-5", lambda: c.write_register(5, 1, slave=UNIT)),
        ("count-0", lambda: c.read_input_registers(0, 0, slave=UNIT)),
        ("count-126", lambda: c.read_input_registers(0, 126, slave=UNIT)),
        ("tenths-32768", lambda: c.write_register(1, 0x8000, slave=UNIT)),
        ("half-float", lambda: c.write_register(10, 0x41AC, slave=UNIT)),
        ("nan", lambda: c.write_registers(12, list(nan), slave=UNIT)),
        ("infinity", lambda: c.write_registers(14, list(inf), slave=UNIT)),
        ("unit-2", lambda: c.read_input_registers(0, 1, slave=2)),
        ("read-ok", lambda: c.read_input_registers(0, 14, slave=UNIT)),
    ]
    for name, request in cases:
        print(name, code(request()))
    c.close()


def cmd_write(port, address, kind, *values):
    c = client(int(port))
    words = []
    for v in values:
        if kind == "tenths":
            words.append(int(v) & 0xFFFF)
        else:
            words += words_of_float(float(v))
    r = c.write_registers(int(address), words, slave=UNIT)
    c.close()
    if r.isError():
        raise SystemExit(f"write failed: {r}")


def cmd_read(port, table, address, count):
    c = client(int(port))
    print(" ".join(str(v) for v in read(c, table, int(address), int(count))))
    c.close()


# --- connections, hostile clients, load ---

def raw(port):
    s = socket.create_connection((HOST, int(port)), timeout=3)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def closed_within(s, seconds):
    s.settimeout(seconds)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


READ = bytes.fromhex("000700000006010400070001")  # input register 7


def served(s):
    s.settimeout(3)
    try:
        s.sendall(READ)
        answer = s.recv(64)
    except OSError:
        return False
    return answer[:9] == bytes.fromhex("000700000005010402")


def cmd_connections(port):
    # Each of the sixteen asks once, the first first: it is then the one idle longest.
    clients = [client(int(port)) for _ in range(16)]
    ok = sum(1 for c in clients if not c.read_input_registers(7, 1, slave=UNIT).isError())
    print("sixteen-served", ok)
    extra = raw(port)
    print("seventeenth-served", int(served(extra)))
    print("idlest-closed", int(closed_within(clients[0].socket, 5)))
    still = sum(1 for c in clients[1:] if not c.read_input_registers(7, 1, slave=UNIT).isError())
    print("fifteen-still-served", still)
    extra.close()
    for c in clients:
        c.close()


def cmd_hostile(port):
    bystander = client(int(port))
    garbage = raw(port)
    garbage.sendall(os.urandom(300))
    print("garbage-closed", int(closed_within(garbage, 5)))
    print("bystander-after-garbage",
          int(not bystander.read_input_registers(0, 14, slave=UNIT).isError()))
    bad_header = raw(port)
    bad_header.sendall(bytes.fromhex("000100050006010400000001"))  # protocol 5
    print("bad-protocol-closed", int(closed_within(bad_header, 5)))
    stalled = raw(port)
    stalled.sendall(READ[:5])
    answered = not bystander.read_input_registers(0, 14, slave=UNIT).isError()
    # Answered while the stalled request still holds its connection open.
    stalled.setblocking(False)
    try:
        still_open = stalled.recv(1) != b""
    except BlockingIOError:
        still_open = True
    except OSError:
        still_open = False
    print("bystander-during-stall", int(answered and still_open))
    print("stalled-closed", int(closed_within(stalled, 10)))
    # A byte every 0.9 s, each within the pause allowed between bytes: closed long before the
    # request would be whole.
    trickle = raw(port)
    closed = False
    for byte in READ:
        try:
            trickle.sendall(bytes([byte]))
        except OSError:
            closed = True
            break
        if closed_within(trickle, 0.9):
            closed = True
            break
    print("trickle-closed", int(closed))
    print("bystander-after-trickle",
          int(not bystander.read_input_registers(0, 14, slave=UNIT).isError()))
    bystander.close()


def vm_size(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise SystemExit(f"no VmSize of {pid}")


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def cmd_threads(port, pid, err_path):
    pid = int(pid)
    _, hard = resource.getrlimit(resource.RLIMIT_AS)

    def scarce():
        # Room for what the plant allocates meanwhile, none for another thread's stack.
        resource.prlimit(pid, resource.RLIMIT_AS, (vm_size(pid) + (2 << 20), hard))

    def plenty():
        resource.prlimit(pid, resource.RLIMIT_AS, (resource.RLIM_INFINITY, hard))

    existing = raw(port)
    print("existing-served", int(served(existing)))
    scarce()
    refused = 0
    existing_ok = 1
    for _ in range(3):
        s = raw(port)
        try:
            s.sendall(READ)
        except OSError:
            pass
        refused += int(closed_within(s, 5))
        s.close()
        existing_ok &= int(served(existing))
    print("refused", refused)
    print("existing-still-served", existing_ok)
    print("said", lines_of(err_path))
    plenty()
    later = raw(port)
    print("accepted-again", int(served(later)))
    scarce()
    again = raw(port)
    print("refused-again", int(closed_within(again, 5)))
    plenty()
    print("said-again", lines_of(err_path))
    print("both-served", int(served(existing) and served(later)))
    for s in (existing, later, again):
        s.close()


def cmd_poll(port, seconds):
    c = client(int(port))
    n = 0
    end = time.time() + float(seconds)
    while time.time() < end:
        if not c.read_input_registers(0, 14, slave=UNIT).isError():
            n += 1
    c.close()
    print(n)


def cmd_flood(port, seconds, address):
    c = client(int(port))
    n = 0
    end = time.time() + float(seconds)
    while time.time() < end:
        if not c.write_register(int(address), 50 + n % 2, slave=UNIT).isError():
            n += 1
    c.close()
    print(n)


def cmd_idle(port):
    s = raw(port)
    start = time.time()
    closed_within(s, 90)
    print(round(time.time() - start, 1))


def main():
    command, args = sys.argv[1], sys.argv[2:]
    result = globals()["cmd_" + command](*args)
    sys.exit(result or 0)


if __name__ == "__main__":
    main()
