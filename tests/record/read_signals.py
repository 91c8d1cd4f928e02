#!/usr/bin/python3
"""Reads a signal file with MNE (an EDF+ reader independent of the one that wrote it) and
prints what it found as JSON: each signal's rate and values, and the annotations."""
import json
import sys

import mne

WAVE = "Pleth"


def read(path, **select):
    return mne.io.read_raw_edf(path, preload=True, verbose="error", **select)


def main():
    path = sys.argv[1]
    # Read the wave and the 1 Hz signals apart, so neither is resampled to the other's rate.
    wave = read(path, exclude=["SpO2", "Pulse", "PI"])
    slow = read(path, exclude=[WAVE])
    signals = {}
    for raw in (wave, slow):
        data = raw.get_data()
        for index, name in enumerate(raw.ch_names):
            signals[name] = {
                "rate": raw.info["sfreq"],
                "values": [round(float(v), 4) for v in data[index]],
            }
    annotations = [[round(float(a["onset"]), 4), a["description"]] for a in wave.annotations]
    print(json.dumps({"signals": signals, "annotations": annotations}))


if __name__ == "__main__":
    main()
