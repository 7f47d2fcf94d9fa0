"""The command-line tool on the known experiment: its outputs against the data tables, its round trips and
its errors."""
import csv
import json
import math

import h5py
import numpy
import pytest

from conftest import experiment_folder, numbers, read_schema, read_table, run_arx


def test_list_names_the_experiment(archive):
    table = run_arx("list", archive, check=0).stdout
    assert "Known values" in table and "Experiment.001" in table
    (entry,) = json.loads(run_arx("list", archive, "--json", check=0).stdout)
    assert entry["entry"] == 1 and entry["rate"] == 1000 and len(entry["sensors"]) == 2


def test_show_by_folder_and_by_number_agree(archive):
    by_number = json.loads(run_arx("show", archive, 1, "--json", check=0).stdout)
    by_folder = json.loads(run_arx("show", experiment_folder(archive), "--json", check=0).stdout)
    assert by_number == by_folder
    events = by_number["channel_list"][0]["events"]
    assert [(e["kind"], e["row"]) for e in events] == [
        ("Start", 0), ("Click", 99), ("Pause", 199), ("Resume", 200), ("Click", 249), ("End", 299)]
    assert "Pause" in run_arx("show", archive, 1, check=0).stdout


def test_stats_per_segment_match_the_table(archive):
    table = read_table(experiment_folder(archive), 1)
    time, torque, power = (numbers(table[f]) for f in ("Time", "BaseValue", "Power"))
    result = json.loads(run_arx("stats", archive, 1, "--channel", 1, "--segments", "--json", check=0).stdout)
    (channel,) = result["channels"]
    segments = channel["ranges"]
    assert [s["rows"] for s in segments] == [100, 101, 0, 50, 51]
    assert segments[2]["paused"]
    first = segments[0]
    assert first["quantities"][0]["mean"] == pytest.approx(sum(torque[:100]) / 100, rel=1e-12)
    energy = sum((power[i] + power[i + 1]) / 2 * (time[i + 1] - time[i]) for i in range(99))
    assert first["energy"] == pytest.approx(energy, rel=1e-12)


def test_stats_of_a_range_and_as_csv(archive):
    result = json.loads(run_arx("stats", archive, 1, "--channel", 2, "--from", 0.5, "--to", 1.0, "--json",
                                check=0).stdout)
    (only,) = result["channels"][0]["ranges"]
    assert only["first_row"] == 50 and only["rows"] == 51
    lines = list(csv.DictReader(run_arx("stats", archive, 1, "--segments", "--csv", check=0).stdout.splitlines()))
    assert {l["quantity"] for l in lines if l["slot"] == "1"} == {"torque", "speed", "power", "temperature", ""}
    assert run_arx("stats", archive, 1, "--segments", "--from", 1).returncode == 2


def test_check_clean_and_damaged(archive, copy):
    assert run_arx("check", archive).returncode == 0
    assert run_arx("check", archive, 1).returncode == 0
    table = experiment_folder(copy) / "DataChannel2.txt"
    data = bytearray(table.read_bytes())
    row = 40 * 44 + 10  # row 40 of the force table (42 bytes and CR LF a row), its BaseValue field
    data[row:row + 10] = b"250.0     "
    table.write_bytes(bytes(data))
    result = run_arx("check", copy, check=1)
    assert "slot 2, row 40" in result.stdout and "clipping" in result.stdout
    (finding,) = json.loads(run_arx("check", copy, 1, "--json", check=1).stdout)
    assert (finding["slot"], finding["row"], finding["kind"]) == (2, 40, "clipping")


def test_csv_round_trip(archive, tmp_path):
    target = tmp_path / "torque.csv"
    run_arx("export", archive, 1, "--channel", 1, "-o", target, check=0)
    rows = list(csv.reader(target.read_text(encoding="utf-8").splitlines()))
    assert rows[0] == ["time [s]", "torque [Nm]", "speed [rpm]", "power [W]", "temperature [°C]", "event"]
    table = read_table(experiment_folder(archive), 1)
    for column, field in enumerate(("Time", "BaseValue", "Speed", "Power", "Temperature")):
        assert [r[column] for r in rows[1:]] == [t.replace(",", ".") for t in table[field]]
    assert [r[5] for r in rows[1:]] == table["Event"]
    part = tmp_path / "part.csv"
    run_arx("export", archive, 1, "--channel", 2, "--from", 3, "--to", 3.5, "-o", part, check=0)
    assert len(part.read_text().splitlines()) == 1 + 51  # 3.00 .. 3.50 s, both ends included


def test_hdf5_round_trip(archive, tmp_path):
    target = tmp_path / "experiment.h5"
    run_arx("export", archive, 1, "--format", "hdf5", "-o", target, check=0)
    folder = experiment_folder(archive)
    with h5py.File(target, "r") as f:
        assert f.attrs["CommentExp"] == "Known values"
        assert f.attrs["NumberExp"] == 1 and f.attrs["KolDatch"] == 2 and f.attrs["SkorostZap"] == "1000"
        assert f.attrs["MaxBase1"] == 50 and f.attrs["NBaseVal2"] == "N"
        for slot, base in ((1, "torque"), (2, "force")):
            group = f[f"channel{slot}"]
            table = read_table(folder, slot)
            fields = {"time": "Time", base: "BaseValue", "temperature": "Temperature"}
            if slot == 1:
                fields.update(speed="Speed", power="Power")
            for name, field in fields.items():
                numpy.testing.assert_array_equal(group[name][:], numpy.array(numbers(table[field])))
            assert group["time"].attrs["units"] == "s"
            assert group[base].attrs["units"] == ("Nm" if slot == 1 else "N")
            events = group["events"][:]
            assert list(events["number"]) == [1, 2, 3, 4, 5, 6]
            assert [k.decode() for k in events["kind"]] == ["Start", "Click", "Pause", "Resume", "Click", "End"]
            assert list(events["row"]) == [0, 99, 199, 200, 249, 299]
            assert events["time"][3] == pytest.approx(3.0)


def test_hdf5_export_of_a_time_range(archive, tmp_path):
    target = tmp_path / "range.h5"
    run_arx("export", archive, 1, "--channel", 1, "--format", "hdf5", "--from", 0.5, "--to", 3.2, "-o", target,
            check=0)
    table = read_table(experiment_folder(archive), 1)
    time, torque = numpy.array(numbers(table["Time"])), numpy.array(numbers(table["BaseValue"]))
    inside = (time >= 0.5) & (time <= 3.2)
    with h5py.File(target, "r") as f:
        group = f["channel1"]
        assert "channel2" not in f
        assert group.attrs["first_row"] == 50
        numpy.testing.assert_array_equal(group["time"][:], time[inside])
        numpy.testing.assert_array_equal(group["torque"][:], torque[inside])
        assert group["torque"].attrs["decimals"] == 2


def write_long_table(folder, rows):
    """Replaces the torque channel's table by `rows` rows of increasing time: several parts of the tool's
    pass, read and written side by side."""
    fields = read_schema(folder / "DataChannel1.sch")
    texts = {"Time": [f"{i / 100:.2f}" for i in range(rows)],
             "BaseValue": [f"{10 * math.sin(i / 900):.2f}" for i in range(rows)],
             "Speed": [f"{1500 + 300 * math.cos(i / 700):.3f}" for i in range(rows)],
             "Power": [f"{i % 5000 - 2500.5:.1f}" for i in range(rows)],
             "Temperature": [f"{20 + i / rows:.1f}" for i in range(rows)]}
    columns = [(texts.get(name, [""] * rows), width) for name, width, _ in fields]
    lines = ["".join(column[i].ljust(width) for column, width in columns) + "\r\n" for i in range(rows)]
    (folder / "DataChannel1.txt").write_bytes("".join(lines).encode("ascii"))
    return {name: numpy.array(values, dtype=float) for name, values in texts.items()}


def test_a_table_of_many_parts_exported_and_summed_whole(copy, tmp_path):
    folder = experiment_folder(copy)
    rows = 150_000
    table = write_long_table(folder, rows)
    target = tmp_path / "long.h5"
    run_arx("export", copy, 1, "--channel", 1, "--format", "hdf5", "-o", target, check=0)
    with h5py.File(target, "r") as f:
        group = f["channel1"]
        for name, field in (("time", "Time"), ("torque", "BaseValue"), ("speed", "Speed"), ("power", "Power"),
                            ("temperature", "Temperature")):
            numpy.testing.assert_array_equal(group[name][:], table[field])
    result = json.loads(run_arx("stats", copy, 1, "--channel", 1, "--from", 0, "--to", rows, "--json",
                                check=0).stdout)
    (whole,) = result["channels"][0]["ranges"]
    assert whole["rows"] == rows
    time, power, torque = table["Time"], table["Power"], table["BaseValue"]
    # Every step but those inside the recorded pause (from 1.99 s to 3.00 s by the event list).
    events = json.loads(run_arx("show", copy, 1, "--json", check=0).stdout)["channel_list"][0]["events"]
    pause, resume = (next(e["time"] for e in events if e["kind"] == kind) for kind in ("Pause", "Resume"))
    steps = ~((time[:-1] >= pause) & (time[1:] <= resume))
    assert numpy.count_nonzero(~steps) == 101
    energy = numpy.sum(((power[:-1] + power[1:]) / 2 * numpy.diff(time))[steps])
    assert whole["energy"] == pytest.approx(energy, rel=1e-9)
    assert whole["duration"] == pytest.approx(numpy.sum(numpy.diff(time)[steps]), rel=1e-12)
    quantity = whole["quantities"][0]
    assert quantity["mean"] == pytest.approx(numpy.mean(torque), rel=1e-12)
    assert quantity["std"] == pytest.approx(numpy.std(torque), rel=1e-9)
    assert quantity["max_time"] == time[numpy.argmax(torque)]


def test_help_documents_the_exit_codes():
    text = run_arx("--help", check=0).stdout
    assert "Exit status" in text and "4  the output file" in text
    assert "--segments" in run_arx("stats", "--help", check=0).stdout


BAD_NAMES = [
    (["list", "{missing}"], 3, "{missing}"),
    (["show", "{missing}", "1"], 3, "{missing}"),
    (["stats", "{missing}/JAN-12/D01/Experiment.001"], 3, "Experiment.001"),
    (["check", "{missing}"], 3, "{missing}"),
    (["export", "{missing}", "1", "-o", "{out}"], 3, "{missing}"),
    (["show", "{archive}", "7"], 2, "no experiment number 7"),
    (["show", "{archive}", "x1"], 2, "x1"),
    (["show", "{archive}"], 2, "add the experiment's number"),
    (["show", "{folder}"], 2, "not an experiment folder"),
    (["stats", "{archive}", "1", "--channel", "3"], 2, "no channel 3"),
    (["export", "{archive}", "1", "-o", "{out}"], 2, "--channel"),
    (["frobnicate"], 2, ""),
]


@pytest.mark.parametrize("args,code,text", BAD_NAMES)
def test_errors_name_what_is_wrong(archive, tmp_path, args, code, text):
    values = {"missing": tmp_path / "no-archive", "archive": archive, "out": tmp_path / "out.csv", "folder": tmp_path}
    result = run_arx(*[a.format(**values) for a in args])
    assert result.returncode == code
    assert text.format(**values) in result.stderr
    assert not (tmp_path / "out.csv").exists()


def damage_contents(root):
    contents = root / "Contents.dbf"
    contents.write_bytes(contents.read_bytes()[:100])
    return contents


def damage_schema(root):
    schema = experiment_folder(root) / "DataChannel1.sch"
    schema.write_text(schema.read_text().replace("Field2=BaseValue,Char,10", "Field2=BaseValue,Char,11"))
    return schema


@pytest.mark.parametrize("damage", [damage_contents, damage_schema])
@pytest.mark.parametrize("command", [["stats", "--channel", "1"], ["export", "--channel", "1", "-o"],
                                     ["export", "--format", "hdf5", "-o"]])
def test_damaged_files_are_named_and_nothing_is_written(copy, tmp_path, damage, command):
    damaged = damage(copy)
    out = tmp_path / "out" / "result"
    out.parent.mkdir()
    args = [command[0], copy, 1, *command[1:]] + ([out] if command[-1] == "-o" else [])
    result = run_arx(*args)
    assert result.returncode == 3, result.stderr
    assert str(damaged) in result.stderr
    assert list(out.parent.iterdir()) == []


def test_an_unwritable_output_is_exit_4_and_leaves_the_old_file(archive, tmp_path):
    result = run_arx("export", archive, 1, "--channel", 1, "-o", tmp_path / "missing" / "x.csv")
    assert result.returncode == 4 and "x.csv" in result.stderr
    old = tmp_path / "old.h5"
    old.write_bytes(b"old")
    run_arx("export", archive, 1, "--format", "hdf5", "-o", old, check=0)
    with h5py.File(old, "r") as f:
        assert "channel1" in f
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.h5"]
