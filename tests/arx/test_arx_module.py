"""The Python module on the known experiment: arrays equal to the rows of the data tables, events,
statistics, the check, pandas."""
import gc

import numpy
import pytest

import arx
from conftest import experiment_folder, numbers, read_table


def test_experiments_carry_the_contents_row(archive):
    (experiment,) = arx.Archive(str(archive)).experiments
    assert (experiment.number, experiment.comment, experiment.rate) == (1, "Known values", 1000)
    assert [s["id"] for s in experiment.sensors] == ["011042", "122007"]
    assert [c.slot for c in experiment.channels] == [1, 2]
    assert arx.Experiment(str(experiment_folder(archive))).info == experiment.info


def test_arrays_equal_the_rows(archive):
    experiment = arx.Archive(str(archive)).experiment(1)
    folder = experiment_folder(archive)
    for channel in experiment.channels:
        table = read_table(folder, channel.slot)
        fields = {"time": "Time", channel.quantity: "BaseValue", "speed": "Speed", "power": "Power",
                  "temperature": "Temperature"}
        data = channel.data
        assert set(data) == {name for name, field in fields.items() if field in table}
        for name, array in data.items():
            assert array.dtype == numpy.float64
            numpy.testing.assert_array_equal(array, numpy.array(numbers(table[fields[name]])))
        assert channel.units["time"] == "s"


def test_arrays_outlive_the_objects_and_are_read_only(archive):
    experiment = arx.Archive(str(archive)).experiment(1)
    data = experiment.channel(1).data
    assert experiment.check() == []
    del experiment
    gc.collect()
    assert data["torque"][0] == 10.0 and data["time"][-1] == pytest.approx(3.99)
    with pytest.raises(ValueError):
        data["torque"][0] = 1


def test_events_and_stats(archive):
    channel = arx.Archive(str(archive)).experiment(1).channel(1)
    assert [(e["kind"], e["row"]) for e in channel.events][2:4] == [("Pause", 199), ("Resume", 200)]
    segments = channel.stats(segment="all")
    assert [s["label"] for s in segments][2] == "3-Pause .. 4-Resume"
    torque, power, time = (channel.data[n] for n in ("torque", "power", "time"))
    first = channel.stats(segment=0)
    assert first["rows"] == 100
    assert first["quantities"][0]["mean"] == pytest.approx(torque[:100].mean(), rel=1e-12)
    assert first["energy"] == pytest.approx(numpy.trapz(power[:100], time[:100]), rel=1e-12)
    assert channel.stats(start=0.5, end=1.0)["rows"] == 51
    assert channel.stats()["rows"] == 300
    with pytest.raises(IndexError):
        channel.stats(segment=9)


def test_check(archive, copy):
    assert arx.Archive(str(archive)).experiment(1).check() == []
    table = experiment_folder(copy) / "DataChannel1.txt"
    data = bytearray(table.read_bytes())
    row = 5 * 74 + 30  # row 5's Power field (72 bytes and CR LF a row, Power at 30)
    data[row:row + 20] = b"9999.0".ljust(20)
    table.write_bytes(bytes(data))
    findings = arx.Archive(str(copy)).experiment(1).check()
    assert [(f["slot"], f["row"], f["kind"]) for f in findings] == [(1, 5, "physics")]


def test_errors_are_archive_errors_naming_the_file(tmp_path):
    with pytest.raises(arx.ArchiveError, match="Contents.dbf"):
        arx.Archive(str(tmp_path)).experiments
    with pytest.raises(OSError):
        arx.Experiment(str(tmp_path / "missing"))


def test_to_dataframe(archive):
    pandas = pytest.importorskip("pandas")
    frame = arx.Archive(str(archive)).experiment(1).channel(2).to_dataframe()
    assert list(frame.columns) == ["time", "force", "temperature"]
    assert len(frame) == 300 and isinstance(frame, pandas.DataFrame)
