#!/usr/bin/env python3
"""A PI controller driving one branch's valve over Modbus TCP (python3-pymodbus).

    jtx-topeni-sim --realtime --speed 20 --external-control --modbus 1502 --targets &
    python3 pi_modbus.py --port 1502 --branch 1

or against the window program started with `jtx-topeni --external-control --modbus 1502`.

It switches the branch to outside control (coil 30, 31 or 32), then every --period seconds reads
the branch's temperature and target (input registers 16-21 and 22-27, float32) and writes the
opening (holding register 40, 41 or 42, a whole 0..100). Ctrl+C gives the branch back to its own
controller. If this program stops without that, the plant gives the branch back by itself 10 s
after the last write.
"""
import argparse
import math
import struct
import time

from pymodbus.client import ModbusTcpClient


def float32(registers):
    return struct.unpack(">f", struct.pack(">HH", *registers))[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=1502)
    parser.add_argument("--branch", type=int, default=1, choices=(1, 2, 3))
    parser.add_argument("--kp", type=float, default=5.0, help="% of opening per degC of error")
    parser.add_argument("--ki", type=float, default=0.05, help="% per degC and second of the wall")
    parser.add_argument("--period", type=float, default=0.5, help="seconds between two acts")
    parser.add_argument("--duration", type=float, default=math.inf, help="seconds to run")
    args = parser.parse_args()

    b = args.branch - 1
    client = ModbusTcpClient(args.host, port=args.port)
    if not client.connect():
        raise SystemExit(f"cannot connect to {args.host}:{args.port}")
    try:
        if client.write_coil(30 + b, True, slave=1).isError():
            raise SystemExit("the plant refused outside control: is it started with --external-control?")
        integral = 0.0
        start = time.monotonic()
        while time.monotonic() - start < args.duration:
            temperature = float32(client.read_input_registers(16 + 2 * b, 2, slave=1).registers)
            target = float32(client.read_input_registers(22 + 2 * b, 2, slave=1).registers)
            if not math.isnan(target):
                error = target - temperature
                opening = 50 + args.kp * error + args.ki * (integral + error * args.period)
                if 0 <= opening <= 100:
                    integral += error * args.period
                opening = max(0, min(100, round(opening)))
                client.write_register(40 + b, opening, slave=1)
            time.sleep(args.period)
    except KeyboardInterrupt:
        pass
    finally:
        client.write_coil(30 + b, False, slave=1)
        client.close()


if __name__ == "__main__":
    main()
