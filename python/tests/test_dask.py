import os
import shutil
import signal
import threading
import time

import pandas as pd
import pytest

distributed = pytest.importorskip("distributed")

import quarnelo
import quarnelo.dask as qd
from support import FIXTURES, fixture_paths


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                       silence_logs=50)
    with distributed.Client(cluster) as client:
        yield client
    cluster.close()


def test_a_folder_read_on_the_cluster_equals_the_local_read(client):
    frame = qd.read_dbc(FIXTURES, columns=["DT_NOTIFIC", "ID_MUNICIP", "NU_IDADE_N"])
    assert frame.npartitions == len(fixture_paths())
    local = quarnelo.read_dbc(FIXTURES, columns=["DT_NOTIFIC", "ID_MUNICIP", "NU_IDADE_N"])
    assert dict(frame.dtypes) == dict(local.dtypes)
    result = frame.compute().reset_index(drop=True)
    pd.testing.assert_frame_equal(result, local)


def test_a_large_file_in_partitions_of_rows(client):
    path = os.path.join(FIXTURES, "DNAC2005.DBC")
    frame = qd.read_dbc(path, rows_per_partition=5000)
    assert frame.npartitions == 4
    pd.testing.assert_frame_equal(frame.compute().reset_index(drop=True), quarnelo.read_dbc(path))


def dbc2dbf(source, target, overwrite=False):
    return quarnelo.dbc2dbf(source, output=target, overwrite=overwrite)


def test_converting_a_folder_with_one_bad_file(client, tmp_path):
    inputs = tmp_path / "in"
    shutil.copytree(FIXTURES, inputs)
    data = (inputs / "LEIVMA16.dbc").read_bytes()
    (inputs / "LEIVMA16.dbc").write_bytes(data[: len(data) // 2])
    report = qd.convert_files(str(inputs), str(tmp_path / "out"), dbc2dbf, ".dbf")
    failed = report[report["error"].notna()]
    assert failed["input"].map(os.path.basename).tolist() == ["LEIVMA16.dbc"]
    assert failed["kind"].tolist() == ["IncompleteError"]
    for _, row in report[report["error"].isna()].iterrows():
        assert open(row["output"], "rb").read() == open(_local_dbf(row["input"], tmp_path), "rb").read()
    assert sorted(os.listdir(tmp_path / "out")) == sorted(
        os.path.basename(p)[:-4] + ".dbf" for p in report["output"][report["error"].isna()])


def _local_dbf(source, tmp_path):
    out = str(tmp_path / ("local-" + os.path.basename(source) + ".dbf"))
    if not os.path.exists(out):
        quarnelo.dbc2dbf(source, output=out)
    return out


def killed_once(source, target, overwrite=False):
    """Kills its worker process the first time, while the core writes the
    output (a scratch folder beside it exists)."""
    marker = target + ".killed"
    if os.path.basename(source) == "DNAC2005.DBC" and not os.path.exists(marker):
        open(marker, "w").close()
        import threading
        folder = os.path.dirname(target)

        def kill_when_writing():
            for _ in range(100_000):
                if any(n.startswith("quarnelo-scratch-") for n in os.listdir(folder)):
                    break
            os.kill(os.getpid(), signal.SIGKILL)

        threading.Thread(target=kill_when_writing, daemon=True).start()
        while True:  # converting again and again until the process is gone
            quarnelo.dbc2dbf(source, output=target + ".partial", overwrite=True)
    return quarnelo.dbc2dbf(source, output=target, overwrite=overwrite)


def test_a_worker_killed_mid_run_has_its_file_redone(client, tmp_path):
    out = tmp_path / "out"
    report = qd.convert_files(FIXTURES, str(out), killed_once, ".dbf")
    assert report["error"].isna().all(), report
    assert os.path.exists(out / "DNAC2005.dbf.killed")
    for _, row in report.iterrows():
        assert open(row["output"], "rb").read() == open(_local_dbf(row["input"], tmp_path), "rb").read()
    # Nothing half-published: only complete outputs under their names.
    finals = [n for n in os.listdir(out) if n.endswith(".dbf")]
    assert sorted(finals) == sorted(os.path.basename(p) for p in report["output"])


def parquet_metadata(path):
    return dict(quarnelo._core.parquet_metadata(path))


def published(folder):
    """The Parquet files under their final names, and the scratch folders
    left beside them."""
    finals, scratch = [], []
    for root, dirs, files in os.walk(folder):
        scratch += [d for d in dirs if d.startswith("quarnelo-scratch-")]
        dirs[:] = [d for d in dirs if not d.startswith("quarnelo-scratch-")]
        finals += [os.path.join(root, n) for n in files if n.endswith(".parquet")]
    return sorted(finals), scratch


def test_to_parquet_over_the_cluster_writes_the_dataset_that_dbc2parquet_writes(client, tmp_path):
    with pytest.warns(quarnelo.TypeWarning):
        report = qd.to_parquet(FIXTURES, str(tmp_path / "cluster"))
    assert report["error"].isna().all(), report
    with pytest.warns(quarnelo.TypeWarning):
        local = quarnelo.dbc2parquet(FIXTURES, output=str(tmp_path / "local"), dataset=True)
    assert [os.path.relpath(p, tmp_path / "cluster") for p in report["output"]] == \
        [os.path.relpath(p, tmp_path / "local") for p in local]
    for source, output in zip(report["input"], report["output"]):
        assert parquet_metadata(output)["quarnelo.source"] == os.path.basename(source)
    assert published(tmp_path / "cluster") == (sorted(report["output"]), [])
    # A second run finds every source unchanged.
    with pytest.warns(quarnelo.TypeWarning):
        again = qd.to_parquet(FIXTURES, str(tmp_path / "cluster"))
    assert again["skipped"].all()


def test_to_parquet_with_one_bad_file_among_good_ones(client, tmp_path):
    inputs = tmp_path / "in"
    shutil.copytree(FIXTURES, inputs)
    data = (inputs / "LEIVMA16.dbc").read_bytes()
    (inputs / "LEIVMA16.dbc").write_bytes(data[: len(data) // 2])
    with pytest.warns(quarnelo.TypeWarning):
        report = qd.to_parquet(str(inputs), str(tmp_path / "out"))
    failed = report[report["error"].notna()]
    assert failed["input"].map(os.path.basename).tolist() == ["LEIVMA16.dbc"]
    assert failed["kind"].tolist() == ["IncompleteError"]
    assert "LEIVMA16.dbc" in failed["error"].iloc[0]
    good = report[report["error"].isna()]
    assert len(good) == len(fixture_paths()) - 1
    assert published(tmp_path / "out") == (sorted(good["output"]), [])


def test_to_parquet_with_workers_killed_mid_run(client, tmp_path, large_dbc):
    inputs = tmp_path / "in"
    shutil.copytree(FIXTURES, inputs)
    shutil.copy(large_dbc, inputs / "RDSP2301.dbc")
    out = tmp_path / "out"
    pids = list(client.run(os.getpid).values())
    seen = {}

    def kill_while_writing():
        # Every worker is killed once a file is being written (a scratch
        # folder exists): the one writing it among them.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and not seen:
            if os.path.isdir(out) and any(d.startswith("quarnelo-scratch-")
                                          for _, dirs, _ in os.walk(out) for d in dirs):
                seen["scratch"] = True
                for pid in pids:
                    os.kill(pid, signal.SIGKILL)
                return
            time.sleep(0.002)

    watcher = threading.Thread(target=kill_while_writing, daemon=True)
    watcher.start()
    with pytest.warns(quarnelo.TypeWarning):
        report = qd.to_parquet(str(inputs), str(out))
    watcher.join()
    assert seen, "no file was seen being written"
    assert report["error"].isna().all(), report
    finals, _ = published(out)
    # Nothing half-published: every file under its name is complete.
    assert finals == sorted(report["output"])
    for source, output in zip(report["input"], report["output"]):
        assert parquet_metadata(output)["quarnelo.source"] == os.path.basename(source)
    client.wait_for_workers(2, timeout=60)


def test_partitions_take_the_dtypes_of_the_headers(tmp_path):
    from support import write_dbc
    a = write_dbc(str(tmp_path), "a", [("N", "N", 12, 0), ("T", "C", 2, 0)], [(b"1", b"x")])
    b = write_dbc(str(tmp_path), "b", [("N", "N", 12, 0), ("T", "C", 2, 0)], [(b"2", b"y")])
    c = write_dbc(str(tmp_path), "c", [("N", "N", 12, 0)], [(b"99999999999",)])
    frame = qd.read_dbc([a, b], col_types={"T": "category"})
    result = frame.compute(scheduler="sync")
    assert str(result["N"].dtype) == "Int32" and result["N"].tolist() == [1, 2]
    assert result["T"].astype(str).tolist() == ["x", "y"]
    with pytest.raises(quarnelo.ColumnError, match="col_types"):
        qd.read_dbc([a, c]).compute(scheduler="sync")
    assert qd.read_dbc([a, c], col_types={"N": "double"}).compute(scheduler="sync")["N"].tolist() == \
        [1.0, 99999999999.0]
