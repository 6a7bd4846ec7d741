"""manylinux.py's rule against auditwheel's policy table, over `objdump -p` texts made by hand:
the tag is the oldest policy whose glibc covers the newest GLIBC_ version referenced, and
anything outside the policies is refused."""
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manylinux  # noqa: E402


def headers(needed, references):
    """The parts of `objdump -p` that manylinux.py reads: NEEDED lines and version references
    ({library: [version, ...]})."""
    lines = ["Dynamic Section:"] + [f"  NEEDED               {n}" for n in needed]
    lines += ["  INIT                 0x0000000000001000", "", "Version References:"]
    for library, versions in references.items():
        lines.append(f"  required from {library}:")
        lines += [f"    0x0{i}969185 0x00 0{i + 2} {v}" for i, v in enumerate(versions)]
    return "\n".join(lines) + "\n"


LIBC = ["libc.so.6"]
# (newest version referenced, expected tag on x86_64): auditwheel's policies are 2_17, 2_24,
# 2_27, 2_28, 2_31, 2_34, 2_35 and 2_36; a version between two takes the later one.
TAGS = [
    ("GLIBC_2.2.5", "manylinux_2_17_x86_64.manylinux2014_x86_64"),
    ("GLIBC_2.17", "manylinux_2_17_x86_64.manylinux2014_x86_64"),
    ("GLIBC_2.18", "manylinux_2_24_x86_64"),
    ("GLIBC_2.25", "manylinux_2_27_x86_64"),
    ("GLIBC_2.28", "manylinux_2_28_x86_64"),
    ("GLIBC_2.32", "manylinux_2_34_x86_64"),
    ("GLIBC_2.36", "manylinux_2_36_x86_64"),
]


@pytest.mark.parametrize("newest,expected", TAGS, ids=[t[0] for t in TAGS])
def test_the_tag_is_the_oldest_policy_that_covers_the_newest_version(newest, expected):
    # Older versions beside the newest, listed after it, as objdump may order them.
    text = headers(LIBC, {"libc.so.6": [newest, "GLIBC_2.2.5", "GLIBC_2.3.4", "GLIBC_2.14"]
                          if newest != "GLIBC_2.2.5" else [newest]})
    assert manylinux.tag_of(text, "x86_64") == expected


def test_versions_compare_as_numbers_and_other_libraries_count():
    # 2.3.4 is older than 2.14, and a version needed from libm or the loader counts as libc's.
    text = headers(["libc.so.6", "libm.so.6", "ld-linux-aarch64.so.1"],
                   {"libc.so.6": ["GLIBC_2.3.4", "GLIBC_2.17"], "libm.so.6": ["GLIBC_2.29"],
                    "ld-linux-aarch64.so.1": ["GLIBC_2.17"]})
    assert manylinux.tag_of(text, "aarch64") == "manylinux_2_31_aarch64"


def test_no_version_reference_is_the_oldest_policy():
    assert manylinux.tag_of(headers(LIBC, {}), "aarch64") == \
        "manylinux_2_17_aarch64.manylinux2014_aarch64"


@pytest.mark.parametrize("needed,references,message", [
    (["libc.so.6", "libstdc++.so.6"], {"libc.so.6": ["GLIBC_2.17"]}, "libstdc++.so.6"),
    (["libc.so.6", "libcrypto.so.3"], {}, "libcrypto.so.3"),
    (LIBC, {"libc.so.6": ["GLIBC_2.37"]}, "GLIBC_2.37"),
    (LIBC, {"libc.so.6": ["GLIBC_PRIVATE"]}, "GLIBC_PRIVATE"),
    (LIBC, {"libstdc++.so.6": ["GLIBCXX_3.4"]}, "GLIBCXX_3.4"),
], ids=["libstdc++", "libcrypto", "glibc 2.37", "GLIBC_PRIVATE", "GLIBCXX"])
def test_what_no_policy_allows_is_refused(needed, references, message):
    with pytest.raises(manylinux.Refused, match=message.replace("+", r"\+")):
        manylinux.tag_of(headers(needed, references), "x86_64")
