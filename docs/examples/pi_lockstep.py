#!/usr/bin/env python3
"""A PI controller for jtx-topeni-sim, in lockstep over standard input and output.

    jtx-topeni-sim --controller 'python3 pi_lockstep.py --kp 20 --ki 0.5' --external 1 \
        --target 1=23 --duration 3600 --sample 1000 > pi.csv

At every run of the controller of a branch it drives, the simulator writes one JSON line to this
program's standard input:

    {"t_ms": 500, "branch": 1, "temperature": 20, "target": "23", "target_value": 23,
     "opening": 0, "period": 500}

and waits for one JSON line back: {"opening": 62}, the opening to set (a whole 0..100), and
optionally "period", the milliseconds until the branch's next run (100..60000).

The valve moves the temperature by (opening - 50) / 200 degC a second: half open holds it, wide open
warms it, shut cools it. So a proportional part alone brings the temperature to its target; the
integral part takes away what a disturbance (a cold snap) leaves. The opening is clamped to
0..100, and the integral stops growing while it is (anti-windup).
"""
import argparse
import json
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kp", type=float, default=20.0, help="% of opening per degC of error")
    parser.add_argument("--ki", type=float, default=0.5, help="% of opening per degC and second")
    args = parser.parse_args()

    integral = {}  # per branch, degC seconds
    for line in sys.stdin:
        question = json.loads(line)
        branch = question["branch"]
        target = question["target_value"]
        if target is None:  # the target text is no number: keep the valve where it is
            print(json.dumps({"opening": question["opening"]}), flush=True)
            continue
        error = target - question["temperature"]
        seconds = question["period"] / 1000.0
        i = integral.get(branch, 0.0)
        opening = 50 + args.kp * error + args.ki * (i + error * seconds)
        if 0 <= opening <= 100:  # only while the valve can follow
            i += error * seconds
        integral[branch] = i
        opening = max(0, min(100, round(opening)))
        print(json.dumps({"opening": opening}), flush=True)


if __name__ == "__main__":
    main()
