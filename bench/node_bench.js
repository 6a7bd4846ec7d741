'use strict';
// The Node package's speed beside the C call and xxtea-node 1.1.5, one core,
// one run: writes RESULTS/goals-node.json (the format is at the top of
// bench/report.py) and prints the figures.
//
//   node bench/node_bench.js --package DIR --cbench CRYPTOR_BENCH --out RESULTS [--cpu N]
//
// DIR is a built copy of node/ with its devDependencies (xxtea-node);
// CRYPTOR_BENCH the Google Benchmark binary of the C calls (make bench-host).
// Without --cpu the script picks the idlest core and runs itself pinned there
// with taskset; the C benchmark runs pinned to the same core, before and
// after the Node figures, and its best repetition counts. Every Node figure is
// the best of N batches timed with process.hrtime.bigint(), 16-byte key. The
// async call's figure is the event loop's busy time per call (its
// eventLoopUtilization's active time over a batch of calls awaited one after
// another): what the call blocks the loop for, its copy of the input and the
// handing over of the result included.
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');

function args() {
  const a = {};
  for (let i = 2; i < process.argv.length; i += 2) a[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
  for (const k of ['package', 'cbench', 'out']) if (!a[k]) throw new Error(`--${k} is required`);
  return a;
}

// allowedCpus returns the cores this process may run on.
function allowedCpus() {
  return execFileSync('taskset', ['-pc', String(process.pid)], { encoding: 'utf8' })
    .split(':')[1].trim().split(',').flatMap((r) => {
      const [lo, hi] = r.split('-').map(Number);
      return Array.from({ length: (hi ?? lo) - lo + 1 }, (_, i) => lo + i);
    });
}

// idlestCpu returns the allowed core with the most idle time over a second,
// core 0 last (interrupts land there).
function idlestCpu() {
  const read = () => {
    const t = new Map();
    for (const line of fs.readFileSync('/proc/stat', 'utf8').split('\n')) {
      const m = /^cpu(\d+)\s+(.*)$/.exec(line);
      if (!m) continue;
      const v = m[2].trim().split(/\s+/).map(Number);
      t.set(Number(m[1]), [v[3] + v[4], v.reduce((x, y) => x + y, 0)]);
    }
    return t;
  };
  const a = read();
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1000);
  const b = read();
  const allowed = allowedCpus();
  const idle = (c) => (b.get(c)[0] - a.get(c)[0]) / Math.max(1, b.get(c)[1] - a.get(c)[1]);
  return allowed.filter((c) => a.has(c) && b.has(c))
    .sort((x, y) => idle(y) - idle(x) || (x === 0) - (y === 0) || x - y)[0];
}

// cBench returns the best real time in ns of each size of BM_CryptorEncrypt
// (offset 0, 16-byte key), over five repetitions on the given core.
function cBench(binary, cpu) {
  const run = spawnSync('taskset', ['-c', String(cpu), binary,
                                    '--benchmark_filter=BM_CryptorEncrypt/(16|1048576)/0/16$',
                                    '--benchmark_repetitions=5', '--benchmark_format=json'],
                        { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (run.status !== 0) throw new Error(`${binary} failed: ${run.stderr}`);
  const best = {};
  for (const b of JSON.parse(run.stdout).benchmarks) {
    if (b.run_type !== 'iteration') continue;
    const size = Number(b.name.split('/')[1]);
    const ns = b.real_time * { ns: 1, us: 1e3, ms: 1e6 }[b.time_unit];
    best[size] = Math.min(best[size] ?? Infinity, ns);
  }
  return best;
}

// best returns the least time per call in ns of fn over `batches` batches of
// `calls` calls each.
let sink = 0;
function best(fn, calls, batches) {
  for (let i = 0; i < calls; i++) sink ^= fn().length;
  let least = Infinity;
  for (let b = 0; b < batches; b++) {
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < calls; i++) sink ^= fn().length;
    least = Math.min(least, Number(process.hrtime.bigint() - t0) / calls);
  }
  return least;
}

// loopBusy returns the least event-loop busy time per call in ns of the
// async fn over `batches` batches of `calls` calls awaited in turn.
async function loopBusy(fn, calls, batches) {
  for (let i = 0; i < calls; i++) sink ^= (await fn()).length;
  let least = Infinity;
  for (let b = 0; b < batches; b++) {
    const start = performance.eventLoopUtilization();
    for (let i = 0; i < calls; i++) sink ^= (await fn()).length;
    least = Math.min(least, performance.eventLoopUtilization(start).active * 1e6 / calls);
  }
  return least;
}

async function main() {
  const a = args();
  // Given a core (make bench-node BENCH_CPU=N), the script runs pinned there
  // too, not only the C benchmark.
  if (a.cpu === undefined || allowedCpus().join(',') !== String(Number(a.cpu))) {
    const cpu = a.cpu === undefined ? idlestCpu() : Number(a.cpu);
    const argv = a.cpu === undefined ? [...process.argv.slice(2), '--cpu', String(cpu)] : process.argv.slice(2);
    const run = spawnSync('taskset', ['-c', String(cpu), process.execPath, __filename, ...argv],
                          { stdio: 'inherit' });
    process.exit(run.status ?? 1);
  }
  const cpu = Number(a.cpu);
  const lib = require(path.resolve(a.package));
  const xxtea = require(path.resolve(a.package, 'node_modules', 'xxtea-node'));
  const key = Buffer.alloc(16);
  for (let i = 0; i < 16; i++) key[i] = (i * 37 + 11) & 0xff;
  const data = (n) => { const b = Buffer.alloc(n); for (let i = 0; i < n; i++) b[i] = (i * 131 + 7) & 0xff; return b; };
  const d16 = data(16);
  const d1k = data(1024);
  const d1m = data(1 << 20);

  const before = cBench(a.cbench, cpu);
  const node = {
    16: best(() => lib.encrypt(d16, key), 20000, 60),
    1024: best(() => lib.encrypt(d1k, key), 2000, 40),
    1048576: best(() => lib.encrypt(d1m, key), 3, 20),
  };
  // Inside the event loop, where eventLoopUtilization counts.
  await new Promise(setImmediate);
  const loop1m = await loopBusy(() => lib.encryptAsync(d1m, key), 5, 20);
  // 10,000 messages of 64 B: decryptMany against a loop of single calls
  // (one batch call per batch).
  const messages = Array.from({ length: 10000 }, (_, i) => lib.encrypt(data(64).fill(i & 0xff, 0, 1), key));
  const loop = best(() => { let n = 0; for (const m of messages) n += lib.decrypt(m, key).length; return { length: n }; },
                    1, 20);
  const batched = best(() => lib.decryptMany(messages, key), 1, 20);
  const peer = {
    16: best(() => xxtea.encrypt(d16, key), 10000, 40),
    1024: best(() => xxtea.encrypt(d1k, key), 500, 40),
  };
  const after = cBench(a.cbench, cpu);
  const c = { 16: Math.min(before[16], after[16]), 1048576: Math.min(before[1048576], after[1048576]) };

  const note = `core ${cpu}; best of N batches, 16-byte key`;
  const rows = [
    { name: 'Node encrypt over the C call, 16 B', value: node[16] / c[16], goal: 2.0, cmp: '<=', unit: 'x',
      note: `${node[16].toFixed(0)} ns vs cryptor_encrypt ${c[16].toFixed(0)} ns; ${note}` },
    { name: 'Node encrypt over the C call, 1 MiB', value: node[1048576] / c[1048576], goal: 1.05, cmp: '<=',
      unit: 'x', note: `${(node[1048576] / 1e3).toFixed(0)} us vs ${(c[1048576] / 1e3).toFixed(0)} us; ${note}` },
    { name: 'Node encryptAsync, event-loop time over the sync call, 1 MiB', value: loop1m / node[1048576],
      goal: 0.10, cmp: '<=', unit: 'x',
      note: `${(loop1m / 1e3).toFixed(0)} us of the loop vs encrypt ${(node[1048576] / 1e3).toFixed(0)} us; ${note}` },
    { name: 'Node decryptMany, speed-up over a loop of decrypt, 10,000 x 64 B', value: loop / batched, goal: 4.0,
      cmp: '>=', unit: 'x',
      note: `${(loop / 1e3).toFixed(0)} us vs ${(batched / 1e3).toFixed(0)} us; ${note}` },
    { name: 'Node encrypt, speed-up over xxtea-node, 1 KiB', value: peer[1024] / node[1024], goal: 4.5, cmp: '>=',
      unit: 'x', note: `xxtea-node 1.1.5 ${peer[1024].toFixed(0)} ns vs ${node[1024].toFixed(0)} ns; ${note}` },
    { name: 'Node encrypt, speed-up over xxtea-node, 16 B', value: peer[16] / node[16], goal: 2.0, cmp: '>=',
      unit: 'x', note: `xxtea-node 1.1.5 ${peer[16].toFixed(0)} ns vs ${node[16].toFixed(0)} ns; ${note}` },
  ].map((r) => ({ ...r, value: Math.round(r.value * 1000) / 1000 }));
  fs.mkdirSync(a.out, { recursive: true });
  fs.writeFileSync(path.join(a.out, 'goals-node.json'), JSON.stringify(rows, null, 2) + '\n');
  for (const r of rows) {
    const met = r.cmp === '<=' ? r.value <= r.goal : r.value >= r.goal;
    console.log(`${r.name}: ${r.value} ${r.unit} (goal ${r.cmp} ${r.goal}) ${met ? 'met' : 'NOT MET'}  [${r.note}]`);
  }
  if (sink === 0.5) console.log(sink);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
