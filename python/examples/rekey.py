"""Re-keys a partitioned data set of cryptor records on a Dask cluster.

The data set is a folder of partitions, one file each, every line of which is one record: a
ciphertext of the cryptor format in base64, as `cryptor encrypt --lines --out base64` writes them.
Each partition is decrypted under the old key and encrypted under the new one with the batch calls
(libcryptor.decrypt_many and encrypt_many), one Dask task per partition, and written under the
same name into a new folder. A record that does not decrypt under the old key (a wrong key, damaged
data) fails the job with an error that names its partition and line; the new folder is then not
made, and nothing of it is left behind.

The keys are read from files by the workers themselves, so that no key travels through the
scheduler or sits in the task graph: the key files must be readable at the same path on every
worker (as the partitions must). The plaintexts exist only in the workers' memory.

    python3 rekey.py --scheduler tcp://HOST:8786 --old-key-file OLD --new-key-file NEW SRC DST

Without --scheduler it starts a LocalCluster of --workers processes on this machine.
"""
import argparse
import base64
import binascii
import os
import shutil
import sys

import libcryptor


class RekeyError(Exception):
    """A partition could not be re-keyed; the message names it and the line."""


def read_key(path):
    with open(path, "rb") as f:
        return f.read()


def rekey_partition(src, dst, old_key_file, new_key_file):
    """Re-keys the partition file src into dst and returns its number of records."""
    name = os.path.basename(src)
    with open(src, "rb") as f:
        lines = f.read().splitlines()
    try:
        records = [base64.b64decode(line, validate=True) for line in lines]
    except binascii.Error as e:
        raise RekeyError(f"partition {name}: a line is not base64 ({e})") from None
    plains = libcryptor.decrypt_many(records, read_key(old_key_file))
    for number, plain in enumerate(plains, 1):
        if isinstance(plain, libcryptor.BadEncryptedData):
            raise RekeyError(f"partition {name}: record {number} does not decrypt under the old key "
                             "(a wrong key or damaged data)")
    out = libcryptor.encrypt_many(plains, read_key(new_key_file))
    with open(dst, "wb") as f:
        f.write(b"".join(base64.b64encode(c) + b"\n" for c in out))
    return len(out)


def rekey(client, src_dir, dst_dir, old_key_file, new_key_file):
    """Re-keys every partition of src_dir into the new folder dst_dir on the cluster of client
    and returns the number of records. On any failure dst_dir is not made, and the RekeyError
    (or the worker's own error) is raised."""
    if os.path.exists(dst_dir):
        raise FileExistsError(f"{dst_dir} exists: the job writes a new folder")
    names = sorted(n for n in os.listdir(src_dir) if os.path.isfile(os.path.join(src_dir, n)))
    staging = dst_dir + ".partial"
    os.makedirs(staging)
    from distributed import wait

    try:
        futures = client.map(rekey_partition,
                             [os.path.join(src_dir, n) for n in names],
                             [os.path.join(staging, n) for n in names],
                             old_key_file=old_key_file, new_key_file=new_key_file, pure=False)
        # Every task ends before the folder is judged, so none still writes into it when it goes.
        wait(futures)
        failed = [f for f in futures if f.status != "finished"]
        if failed:
            failed[0].result()  # raises the first failed partition's error
        counts = client.gather(futures)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    os.rename(staging, dst_dir)
    return sum(counts)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Re-key a data set of cryptor records on Dask.")
    parser.add_argument("src", help="folder of partitions, one base64 record per line")
    parser.add_argument("dst", help="new folder for the re-keyed partitions")
    parser.add_argument("--old-key-file", required=True)
    parser.add_argument("--new-key-file", required=True)
    parser.add_argument("--scheduler", help="address of a running scheduler")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster processes")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                     processes=True, host="127.0.0.1", dashboard_address=None))
    with client:
        try:
            n = rekey(client, args.src, args.dst, args.old_key_file, args.new_key_file)
        except Exception as e:  # a worker's RekeyError arrives as a copy of its class
            print(f"rekey: {e}", file=sys.stderr)
            return 1
    print(f"rekey: {n} records")
    return 0


if __name__ == "__main__":
    sys.exit(main())
