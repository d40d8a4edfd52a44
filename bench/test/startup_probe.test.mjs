import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { endTree, isAlive, processTree } from '../lib/processes.mjs';

const require = createRequire(import.meta.url);
const { startDisplay } = require('../../e2e/lib/display.js');
const SOURCE = fileURLToPath(new URL('../tools/startup_probe.cpp', import.meta.url));

let display;
let probe;

before(async () => {
  probe = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'nolvi-probe-')), 'startup_probe');
  execFileSync('g++', ['-std=c++20', '-O2', SOURCE, '-o', probe, '-lX11', '-lXext']);
  display = await startDisplay();
});

after(() => display?.stop());

function runProbe(colour, command) {
  const result = spawnSync(probe, ['--timeout-ms', '1500', '--colour', colour, '--', ...command], {
    env: { ...process.env, DISPLAY: display.display },
    encoding: 'utf8',
  });
  return { status: result.status, out: result.stdout, err: result.stderr };
}

test('the probe tells ready, timeout and an early exit apart', async () => {
  // ImageMagick's viewer puts up a 600×300 window of one colour.
  const ready = runProbe('0a0a12:100000', ['display', '-size', '600x300', 'xc:#0a0a12']);
  assert.equal(ready.status, 0, ready.err);
  assert.match(ready.out, /^pid \d+\nready \d+\.\d\n$/);
  const viewer = Number(ready.out.match(/pid (\d+)/)[1]);

  // Colours already on screen before the start would make every time zero.
  const early = runProbe('0a0a12:100000', ['true']);
  assert.equal(early.status, 1);
  assert.match(early.err, /already shows/);
  await endTree(processTree(viewer));

  const never = runProbe('123456:100000', ['sleep', '10']);
  assert.equal(never.status, 2);
  assert.match(never.out, /timeout 1[5-9]\d\d\.\d/);
  await endTree(processTree(Number(never.out.match(/pid (\d+)/)[1])));

  // A program that dies at start is reported at once, not after the timeout.
  const crashed = runProbe('123456:100000', ['sh', '-c', 'exit 101']);
  assert.equal(crashed.status, 3);
  assert.match(crashed.out, /exited 101 after/);
});

test('a process tree is found whole and ended whole', async () => {
  const shell = spawn('sh', ['-c', 'sleep 30 & sleep 30 & wait'], { stdio: 'ignore' });
  let tree = [];
  for (let i = 0; i < 50 && tree.length < 3; i++) {
    await new Promise((r) => setTimeout(r, 20));
    tree = processTree(shell.pid);
  }
  assert.deepEqual(tree.map((p) => p.name), ['sh', 'sleep', 'sleep']);
  await endTree(tree, { timeoutMs: 2000 });
  assert.ok(tree.every((p) => !isAlive(p.pid)));
});
