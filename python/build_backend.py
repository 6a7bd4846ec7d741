"""The package's build backend: setuptools' own, except where the `wheel` package is missing.

setuptools before 70.1 makes wheels only through the `wheel` package's bdist_wheel command,
which a fresh venv does not have (Python 3.11's venv holds pip and setuptools alone), so that
`pip install --no-build-isolation` of the sdist would fail offline. There, build_wheel runs
setuptools' own `egg_info` and `build` commands and packs their output itself: the package's
files, METADATA (egg_info's PKG-INFO, the same format), WHEEL and RECORD, under the
interpreter's platform and the abi3 tag of setup.cfg. Everything else is setuptools'.
"""
import base64
import hashlib
import os
import re
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

from setuptools import build_meta as _setuptools
from setuptools.build_meta import build_sdist, get_requires_for_build_sdist  # noqa: F401


def _has_bdist_wheel():
    for module in ("wheel.bdist_wheel", "setuptools.command.bdist_wheel"):
        try:
            __import__(module)
            return True
        except ImportError:
            pass
    return False


# The abi3 tag, as setup.cfg's py_limited_api gives it to bdist_wheel.
PYTHON_TAG, ABI_TAG = "cp311", "abi3"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _build_wheel_here(wheel_directory):
    with tempfile.TemporaryDirectory() as tmp:
        info, lib = os.path.join(tmp, "info"), os.path.join(tmp, "lib")
        os.makedirs(info)
        # Output goes to stderr, where a PEP 517 frontend shows it; stdout is the frontend's.
        subprocess.run([sys.executable, "setup.py", "egg_info", "--egg-base", info, "build",
                        "--build-lib", lib], check=True, stdout=sys.stderr)
        (egg_info,) = [os.path.join(info, d) for d in os.listdir(info) if d.endswith(".egg-info")]
        with open(os.path.join(egg_info, "PKG-INFO"), "rb") as f:
            metadata = f.read()
        name = re.search(rb"^Name: (.+)$", metadata, re.M).group(1).decode().strip()
        version = re.search(rb"^Version: (.+)$", metadata, re.M).group(1).decode().strip()
        platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
        dist_info = f"{name}-{version}.dist-info"
        wheel_name = f"{name}-{version}-{PYTHON_TAG}-{ABI_TAG}-{platform}.whl"
        wheel = (f"Wheel-Version: 1.0\nGenerator: libcryptor build_backend\n"
                 f"Root-Is-Purelib: false\nTag: {PYTHON_TAG}-{ABI_TAG}-{platform}\n").encode()
        records = []
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                             zipfile.ZIP_DEFLATED) as z:
            for folder, _dirs, files in sorted(os.walk(lib)):
                for file in sorted(files):
                    path = os.path.join(folder, file)
                    arcname = os.path.relpath(path, lib).replace(os.sep, "/")
                    with open(path, "rb") as f:
                        data = f.read()
                    z.write(path, arcname)
                    records.append(_record_line(arcname, data))
            for arcname, data in ((f"{dist_info}/METADATA", metadata),
                                  (f"{dist_info}/WHEEL", wheel)):
                z.writestr(arcname, data)
                records.append(_record_line(arcname, data))
            records.append(f"{dist_info}/RECORD,,")
            z.writestr(f"{dist_info}/RECORD", "\n".join(records) + "\n")
    return wheel_name


if _has_bdist_wheel():
    get_requires_for_build_wheel = _setuptools.get_requires_for_build_wheel
    prepare_metadata_for_build_wheel = _setuptools.prepare_metadata_for_build_wheel
    build_wheel = _setuptools.build_wheel
else:
    def get_requires_for_build_wheel(config_settings=None):
        return []

    def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
        return _build_wheel_here(wheel_directory)
