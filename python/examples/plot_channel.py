"""Plots a channel's torque and power against time with its events, from the archive through the arx
module and pandas: python3 plot_channel.py ARCHIVE [ENTRY [SLOT [PICTURE]]]"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas  # noqa: E402

import arx  # noqa: E402


def main(root, entry=1, slot=1, picture="channel.png"):
    experiment = arx.Archive(root).experiment(int(entry))
    channel = experiment.channel(int(slot))
    frame = channel.to_dataframe()
    # A break in the lines for each pause: an empty row after the row that carries the Pause.
    pauses = [e["row"] + 0.5 for e in channel.events if e["kind"] == "Pause"]
    gaps = pandas.DataFrame(float("nan"), index=pauses, columns=frame.columns)
    frame = pandas.concat([frame, gaps]).sort_index().set_index("time")
    figure, torque_axis = plt.subplots(figsize=(8, 3.5))
    base = channel.quantity
    torque_axis.plot(frame.index, frame[base], color="tab:blue", label=f"{base} [{channel.units[base]}]")
    torque_axis.set_xlabel("time [s]")
    torque_axis.set_ylabel(f"{base} [{channel.units[base]}]")
    if "power" in frame:
        power_axis = torque_axis.twinx()
        power_axis.plot(frame.index, frame["power"], color="tab:red", label="power [W]")
        power_axis.set_ylabel("power [W]")
    for event in channel.events:
        torque_axis.axvline(event["time"], color="grey", linestyle=":")
        torque_axis.annotate(f'{event["number"]}-{event["kind"]}', (event["time"], torque_axis.get_ylim()[1]),
                             rotation=90, va="top", ha="right", fontsize=8)
    energies = ", ".join(f'{s["energy"]:.0f} J' for s in channel.stats(segment="all") if "energy" in s)
    torque_axis.set_title(f"{experiment.comment}: slot {channel.slot}" + (f" (energy per segment {energies})"
                                                                         if energies else ""), fontsize=9)
    figure.tight_layout()
    figure.savefig(picture, dpi=100)


if __name__ == "__main__":
    main(*sys.argv[1:])
