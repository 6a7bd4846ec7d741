"""The re-keying job of examples/rekey.py on a LocalCluster of two worker processes on loopback."""
import base64
import os
import secrets
import sys

import pytest

distributed = pytest.importorskip("distributed")
import libcryptor  # noqa: E402

if not hasattr(libcryptor, "decrypt_many"):
    pytest.skip("this build has no batch calls", allow_module_level=True)

EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples")


@pytest.fixture(scope="module")
def client():
    # The workers import the job's module by name, as its tasks refer to it.
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [EXAMPLES, os.environ.get("PYTHONPATH")]))
    sys.path.insert(0, EXAMPLES)
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def write_partition(path, plains, key):
    with open(path, "wb") as f:
        for p in plains:
            f.write(base64.b64encode(libcryptor.encrypt(p, key)) + b"\n")


def make_data_set(folder, key, partitions=4):
    plains = {}
    os.makedirs(folder)
    for i in range(partitions):
        name = f"part-{i:03d}"
        records = [secrets.token_bytes(n) for n in range(0, 300, 7)] + [b""]
        write_partition(os.path.join(folder, name), records, key)
        plains[name] = records
    return plains


def key_file(tmp_path, name, key):
    path = tmp_path / name
    path.write_bytes(key)
    return str(path)


def test_every_record_is_rekeyed(client, tmp_path):
    import rekey

    old, new = b"the old key of the data set", b"new 16-byte key!"
    plains = make_data_set(str(tmp_path / "src"), old)
    dst = str(tmp_path / "dst")
    n = rekey.rekey(client, str(tmp_path / "src"), dst, key_file(tmp_path, "old", old),
                    key_file(tmp_path, "new", new))
    assert n == sum(len(r) for r in plains.values())
    assert sorted(os.listdir(dst)) == sorted(plains)
    for name, records in plains.items():
        with open(os.path.join(dst, name), "rb") as f:
            lines = f.read().splitlines()
        assert [libcryptor.decrypt(base64.b64decode(line), new) for line in lines] == records
        with pytest.raises(libcryptor.BadEncryptedData):
            libcryptor.decrypt(base64.b64decode(lines[-2]), old)


def test_a_wrong_key_in_one_partition_fails_the_job_and_names_it(client, tmp_path):
    import rekey

    old = b"old key"
    make_data_set(str(tmp_path / "src"), old)
    write_partition(str(tmp_path / "src" / "part-002"), [b"under another key"] * 3, b"another key")
    dst = str(tmp_path / "dst")
    with pytest.raises(Exception, match=r"partition part-002: record 1 "):
        rekey.rekey(client, str(tmp_path / "src"), dst, key_file(tmp_path, "old", old),
                    key_file(tmp_path, "new", b"new key"))
    assert not os.path.exists(dst) and not os.path.exists(dst + ".partial")
