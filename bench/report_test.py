#!/usr/bin/env python3
"""Tests of bench/report.py's judging on hand-made results: the clock and its check, the goals
table, the JNI bound, the goal files of other benchmarks and the exit status. No timing."""
import contextlib, io, json, os, sys, tempfile, unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def bench_json(rows, clock=3.0e9, check=3.0e9):
    """Google Benchmark's JSON: rows of (name, bytes per second), each repetition reporting the
    two clock counters (None leaves a counter out)."""
    out = []
    for name, rate in rows:
        b = {"name": name, "run_name": name, "run_type": "iteration", "bytes_per_second": rate}
        if clock is not None:
            b["clock_hz"] = clock
        if check is not None:
            b["clock_check_hz"] = check
        out.append(b)
    return {"benchmarks": out}


class Results:
    """A temporary results folder, removed after the test."""

    def __init__(self, test):
        tmp = tempfile.TemporaryDirectory()
        test.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(data if isinstance(data, str) else json.dumps(data))

    def run(self, *args):
        docs = os.path.join(self.dir, "docs")
        with mock.patch.object(report, "chart"), mock.patch.object(report, "armv8_chart"), \
                contextlib.redirect_stdout(io.StringIO()) as printed:
            status = report.main([self.dir, docs, *args])
        with open(os.path.join(docs, "benchmarks.md")) as f:
            return status, f.read(), printed.getvalue()


class ClockTest(unittest.TestCase):
    XXTEA = [("BM_CryptorEncrypt/1024/0/16", 0.4e9), ("BM_XxteaPublishedEncrypt/1024/0", 0.5e9)]

    def load(self, clock, check):
        r = Results(self)
        r.write("gcc-cryptor.json", bench_json(self.XXTEA, clock, check))
        runs = report.load(r.dir)
        return runs, report.refuse_clocks(runs)[0]

    def test_cycles_per_byte_only_when_the_chains_agree(self):
        # 3.0 GHz over 0.4 GB/s is 7.5 c/B; the library takes 1.25 times the loop's time. The
        # ratio stands whatever the clocks read.
        for check, refused in ((3.0e9, False), (3.08e9, False), (2.92e9, False),
                               (3.1e9, True), (2.85e9, True), (None, True)):
            with self.subTest(check=check):
                runs, bad = self.load(3.0e9, check)
                self.assertEqual(bad, ["gcc cryptor"] if refused else [])
                got = report.cpb(runs, "gcc", "cryptor", "BM_CryptorEncrypt/1024/0/16")
                if refused:
                    self.assertIsNone(got)
                else:
                    self.assertAlmostEqual(got, 7.5)
                self.assertAlmostEqual(report.ratio(runs, "gcc", "cryptor", "BM_CryptorEncrypt/1024/0/16",
                                                    "BM_XxteaPublishedEncrypt/1024/0"), 1.25)

    def test_a_repetition_whose_chains_disagree_is_left_out(self):
        # Five repetitions at 3.0 GHz by both chains, and one whose clock read 5% high while its
        # check read the others' clock: the high reading is no clock of the process.
        r = Results(self)
        data = bench_json(self.XXTEA * 5, 3.0e9, 3.0e9)
        data["benchmarks"][3]["clock_hz"] = 3.15e9
        r.write("gcc-cryptor.json", data)
        runs = report.load(r.dir)
        self.assertEqual(report.refuse_clocks(runs)[0], [])
        self.assertAlmostEqual(report.cpb(runs, "gcc", "cryptor", "BM_CryptorEncrypt/1024/0/16"), 7.5)

    def test_one_process_that_disagrees_refuses_every_process(self):
        r = Results(self)
        r.write("gcc-cryptor.json", bench_json(self.XXTEA, 3.0e9, 3.0e9))
        r.write("clang-cryptor.json", bench_json(self.XXTEA, 3.0e9, 9.0e9))
        runs = report.load(r.dir)
        self.assertEqual(report.refuse_clocks(runs)[0], ["clang cryptor"])
        self.assertIsNone(report.cpb(runs, "gcc", "cryptor", "BM_CryptorEncrypt/1024/0/16"))

    def test_report_says_so_and_judges_no_cycle_goal(self):
        r = Results(self)
        r.write("gcc-cryptor.json", bench_json(self.XXTEA, 3.0e9, 2.0e9))
        status, md, printed = r.run()
        self.assertEqual(status, 1)
        self.assertIn("**The two chains disagree**", md)
        # The c/B cell is empty, the ratio to the loop is there, the c/B goal has no figure.
        self.assertIn("| encrypt | 1 KiB | 0 | - / - | - / - | 1.25 / - | <= 8.25 c/B | **no figure** |",
                      md)
        self.assertIn("| XXTEA encrypt <= 8.25 c/B | 1 KiB-1 MiB | - / - | **no figure** |", md)
        self.assertIn("clock chains disagree", printed)


class GoalsTest(unittest.TestCase):
    def test_worst_row_per_compiler_against_each_side(self):
        cases = [  # sense, rows of values per compiler, limit, met
            ("<=", [[1.0, 1.2], [1.5, 1.1]], 1.5, "yes"),
            ("<=", [[1.0, 1.2], [1.51, 1.1]], 1.5, "**no**"),
            (">=", [[2.0, 1.8], [1.9, 1.75]], 1.75, "yes"),
            (">=", [[2.0, 1.8], [1.9, 1.74]], 1.75, "**no**"),
            ("<=", [[1.0, None], [1.2, None]], 1.5, "yes"),  # a compiler without the row
            ("<=", [[1.0, 1.0], [None, None]], 1.5, "**no figure** at 2 KiB"),
            ("<=", [[None, None]], 1.5, "**no figure**"),
            ("<=", [[1.6, 1.0], [None, None]], 1.5, "**no**"),
        ]
        for sense, rows, limit, verdict in cases:
            with self.subTest(sense=sense, rows=rows):
                g = report.Goals()
                for size, values in zip((1024, 2048), rows):
                    g.note("row", f"{sense} {limit}x", sense, values, size)
                line = g.table().splitlines()[-1]
                self.assertTrue(line.endswith(f"| {verdict} |"), line)
                self.assertEqual(bool(g.unmet), verdict == "**no**")
                self.assertEqual(bool(g.unjudged), verdict.startswith("**no figure"))


class JniTest(unittest.TestCase):
    def test_floor_plus_published_loop(self):
        # The loop takes 1000 ns over 1 KiB (1.024 GB/s) and 100 ns over 16 B (0.16 GB/s); the
        # floor is 100 ns, and the benchmark's empty native 110 ns with the key and 80 without,
        # so a key adds 30 ns: bounds 1100 and 200 ns, 1130 and 230 ns with a key. Within 1.05 times: 1155 ns, 1186.5 ns with a key, 241.5 ns with a key at 16 B;
        # the null key at 16 bytes may take 1.10 times, 220 ns.
        r = Results(self)
        r.write("gcc-cryptor.json", bench_json([("BM_XxteaPublishedEncrypt/1024/0", 1.024e9),
                                                ("BM_XxteaPublishedEncrypt/16/0", 0.16e9)]))
        runs = report.load(r.dir)
        floors = {"floor_ns": 100.0, "key_floor_ns": 110.0, "pin_floor_ns": 80.0}
        cases = [  # size, key, native ns, floors, met
            (1024, "key", 1186, floors, "yes"), (1024, "key", 1188, floors, "**no**"),
            (1024, "null", 1150, floors, "yes"), (1024, "null", 1160, floors, "**no**"),
            (16, "null", 219, floors, "yes"), (16, "null", 221, floors, "**no**"),
            (16, "key", 241, floors, "yes"), (16, "key", 243, floors, "**no**"),
            (256, "key", 10, floors, "**no figure**"),  # no loop at 256 B in this run
            (16, "key", 150, {"floor_ns": 100.0}, "**no figure**"),  # no key pin measured
            (16, "null", 150, {"floor_ns": 100.0}, "yes"),  # which a null key does not need
        ]
        for size, key, native, known, verdict in cases:
            with self.subTest(size=size, key=key, native=native, floors=known):
                report.GOALS = report.Goals()
                java = {**known, "rows": [{"size": size, "direction": "encrypt", "key": key,
                                            "native_ns": native, "java_ns": 3 * native}]}
                row = report.java_table(java, runs).splitlines()[-1]
                self.assertTrue(row.endswith(f"| {verdict} |"), row)
                self.assertIn("| 3.00 |", row)  # Java / native, reported
                report.GOALS.table()
                self.assertEqual(bool(report.GOALS.unmet), verdict == "**no**")
                self.assertEqual(bool(report.GOALS.unjudged), verdict == "**no figure**")


class LaneRowsTest(unittest.TestCase):
    """The NEON lane rows: 32-bit ARM judged on the lanes over the loop of the same compiler,
    AArch64 on the lanes' own count."""

    def verdicts(self, arch, counts):
        report.GOALS = report.Goals()
        rows = report.LANE_ROWS[arch]
        per = {c: {f"{p}@{rows[0][3]}": v for p, v in prims.items()} for c, prims in counts.items()}
        lines = report.lanes_table({"insn_per_byte": per}, rows[:1], "X", list(counts)).split("\n")
        report.GOALS.table()
        return lines[2].rsplit("|", 2)[-2].strip(), bool(report.GOALS.unmet)

    def test_each_arch_against_its_goal(self):
        lanes, loop = "xxtea-lanes-encrypt", "xxtea-loop-encrypt"
        cases = [
            ("arm", {"gcc": {lanes: 6.1, loop: 20.0}, "clang19": {lanes: 9.9, loop: 20.0}}, "yes"),
            # 10.2 insn/B is under AArch64's goal but over half of this loop.
            ("arm", {"gcc": {lanes: 6.1, loop: 20.0}, "clang19": {lanes: 10.2, loop: 20.0}},
             "**no**"),
            # Each compiler against its own loop, not the first one's.
            ("arm", {"gcc": {lanes: 6.1, loop: 20.0}, "clang19": {lanes: 6.1, loop: 12.0}},
             "**no**"),
            ("arm64", {"gcc": {lanes: 5.2, loop: 19.0}, "clang19": {lanes: 7.99, loop: 30.0}}, "yes"),
            ("arm64", {"gcc": {lanes: 8.1, loop: 40.0}}, "**no**"),
            ("arm", {"gcc": {lanes: 6.1}}, "**no figure**"),
        ]
        for arch, counts, verdict in cases:
            with self.subTest(arch=arch, counts=counts):
                got, unmet = self.verdicts(arch, counts)
                self.assertEqual(got, verdict)
                self.assertEqual(unmet, verdict == "**no**")


class GoalFilesTest(unittest.TestCase):
    def test_rows_shown_beside_their_goals_and_judged(self):
        r = Results(self)
        r.write("goals-python.json", [
            {"name": "Python decrypt, 1 MiB", "value": 1.02, "goal": 1.1, "cmp": "<=", "unit": "x",
             "note": "over the C call"},
            {"name": "Python hashes per second", "value": 900, "goal": 1000, "cmp": ">=",
             "unit": "1/s", "note": "16 B"}])
        r.write("goals-node.json", [{"name": "Node encrypt", "value": 2, "goal": 2, "cmp": ">=",
                                     "unit": "", "note": "n"}])
        status, md, printed = r.run("--expect", "python", "--expect", "node")
        self.assertEqual(status, 1)
        self.assertIn("| Python decrypt, 1 MiB | 1.02 x | <= 1.1 x | yes | over the C call "
                      "| goals-python.json |", md)
        self.assertIn("| Python hashes per second | 900 1/s | >= 1000 1/s | **no** | 16 B "
                      "| goals-python.json |", md)
        self.assertIn("| Node encrypt | 2 | >= 2 | yes | n | goals-node.json |", md)
        self.assertIn("| Python hashes per second >= 1000 1/s | - | 900 | **no** |", md)
        self.assertIn("goals not met:\n  Python hashes per second", printed)

    def test_bad_and_unwritten_files_fail_the_run(self):
        good = {"name": "a", "value": 1.0, "goal": 2.0, "cmp": "<=", "unit": "x", "note": ""}
        cases = [
            ('{"name": "a"}', "not a JSON list"),
            ("[1, 2", "goals-cli.json: "),
            (json.dumps([dict(good, cmp="<")]), "row 0: bad or missing cmp"),
            (json.dumps([good, dict(good, value="1")]), "row 1: bad or missing value"),
            (json.dumps([dict(good, value=True)]), "row 0: bad or missing value"),
            (json.dumps([{k: v for k, v in good.items() if k != "note"}]), "bad or missing note"),
            (None, "goals-cli.json: not written (make bench-cli)"),
        ]
        for text, problem in cases:
            with self.subTest(text=text):
                r = Results(self)
                if text is not None:
                    r.write("goals-cli.json", text)
                rows, problems = report.load_external(r.dir, ["cli"])
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(problem, problems[0])

    def test_missing_parts_are_named(self):
        status, md, printed = Results(self).run()
        self.assertEqual(status, 1)
        for part in ("x86-64 gcc cryptor (bench-host)", "the JVM benchmark java.json",
                     "the 32-bit ARM counts arm.json (bench-arm)",
                     "the AArch64 counts arm64.json (bench-arm64)"):
            self.assertIn(part, md)
            self.assertIn(part, printed)


if __name__ == "__main__":
    unittest.main()
