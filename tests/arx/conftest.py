"""Fixtures of the arx tests: the known experiment recorded through the library, and the data tables read
back by a reader of the tests' own (fixed-width fields, as the schema beside each table describes them)."""
import os
import pathlib
import shutil
import subprocess

import pytest

RECORD = os.environ.get("ARX_RECORD_KNOWN")
ARX = os.environ.get("ARX_TOOL")


@pytest.fixture(scope="session")
def archive(tmp_path_factory):
    root = tmp_path_factory.mktemp("archive")
    subprocess.run([RECORD, str(root)], check=True)
    return root


@pytest.fixture
def copy(archive, tmp_path):
    """A copy of the archive that a test may damage."""
    target = tmp_path / "copy"
    shutil.copytree(archive, target)
    return target


def experiment_folder(root):
    return next(pathlib.Path(root).glob("*/D*/Experiment.001"))


def read_schema(path):
    fields = []
    for line in pathlib.Path(path).read_text(encoding="ascii").splitlines():
        key, _, value = line.partition("=")
        if key.strip().lower().startswith("field"):
            name, _type, width, _decimals, offset = [v.strip() for v in value.split(",")]
            fields.append((name, int(width), int(offset)))
    return fields


def read_table(folder, slot):
    """The data table as {field: [text, ...]}, texts with their blanks removed."""
    fields = read_schema(folder / f"DataChannel{slot}.sch")
    width = max(offset + w for _, w, offset in fields)
    data = (folder / f"DataChannel{slot}.txt").read_bytes()
    rows = [data[i:i + width] for i in range(0, len(data), width + 2)]
    return {name: [r[offset:offset + w].decode("cp1251").strip() for r in rows] for name, w, offset in fields}


def numbers(texts):
    return [float(t.replace(",", ".")) for t in texts]


def run_arx(*args, check=None):
    result = subprocess.run([ARX, *map(str, args)], capture_output=True, text=True)
    if check is not None:
        assert result.returncode == check, result.stderr
    return result
