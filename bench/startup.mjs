// Start-up of the shipped program against the bare MiniBrowser of the same
// WebKit release showing the same page from disk: exec until the welcome
// screen is on the display, and the memory (PSS) of each once started.
//
// Both are judged by the same test, made by the startup probe on the X
// display: the page's two theme backgrounds must cover a fair part of the
// screen. Runs alternate between the two programs (ABBA order) so that drift
// in the machine's load falls on both alike.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { figure, notMeasured } from './lib/report.mjs';
import { median } from './lib/stats.mjs';
import { endTree, processTree, treeProportionalMemory } from './lib/processes.mjs';

export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// The page's `--bg` and `--bg2`: the editor area behind the welcome screen, and
// the toolbar, sidebar, status bar and welcome buttons. The counts are well
// below what a 1024×768 view of the welcome screen shows and far above what
// any screen of either program shows before the page is painted.
const WELCOME_COLOURS = ['0a0a12:150000', '12121e:100000'];

const READY_TIMEOUT_MS = 30000;
// Memory is read once the program has settled after its first screen.
const SETTLE_MS = 2000;
const GROUP = 'Start-up (exec → welcome screen)';

function runProbe(probe, command, env) {
  return new Promise((resolve) => {
    const args = ['--timeout-ms', String(READY_TIMEOUT_MS)];
    for (const colour of WELCOME_COLOURS) args.push('--colour', colour);
    const child = spawn(probe, [...args, '--', ...command], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.on('close', () => {
      const pid = Number(out.match(/^pid (\d+)$/m)?.[1]) || null;
      const ready = out.match(/^ready ([\d.]+)$/m);
      resolve({ pid, readyMs: ready ? Number(ready[1]) : null, error: ready ? null : (out + err).trim() });
    });
  });
}

async function startOnce(probe, command, env) {
  const result = await runProbe(probe, command, env);
  let pssMiB = null;
  if (result.pid && result.readyMs !== null) {
    await sleep(SETTLE_MS);
    pssMiB = treeProportionalMemory(result.pid).totalMiB;
  }
  if (result.pid) await endTree(processTree(result.pid));
  await sleep(500); // let the machine quieten before the next start
  return { ...result, pssMiB };
}

/**
 * @param {object} options
 * @param {string} options.probe path of the built startup probe
 * @param {string} options.app the shipped host executable
 * @param {string} options.pageFile the assembled page, for MiniBrowser
 * @param {object} options.env environment of both programs (display, XDG folders)
 * @param {number} options.runs timed runs of each program
 */
export async function measureStartup({ probe, app, pageFile, env, runs, log }) {
  const missing = [
    [probe, 'startup probe not built'],
    [app, 'host not built'],
    [MINIBROWSER, 'MiniBrowser not installed'],
    [pageFile, 'no page'],
  ].find(([file]) => !fs.existsSync(file));
  if (missing) {
    return [
      notMeasured(GROUP, 'start-up, ours / MiniBrowser', '×', missing[1]),
      notMeasured(GROUP, 'PSS ours / MiniBrowser', '×', missing[1]),
    ];
  }

  const programs = {
    ours: [app],
    mini: [MINIBROWSER, `file://${pageFile}`],
  };
  // With no colour scheme asked by the desktop, our host shows the page dark and MiniBrowser
  // light, whose welcome colours the probe would never see: MiniBrowser is asked for dark.
  const envs = { ours: env, mini: { ...env, GTK_THEME: 'Adwaita:dark' } };
  const samples = { ours: [], mini: [] };
  const errors = [];
  // One untimed start of each warms the disk cache and the font cache.
  for (const name of ['ours', 'mini']) await startOnce(probe, programs[name], envs[name]);
  for (let run = 0; run < runs; run++) {
    const order = run % 2 === 0 ? ['ours', 'mini'] : ['mini', 'ours'];
    for (const name of order) {
      const result = await startOnce(probe, programs[name], envs[name]);
      if (result.error) errors.push(`${name}: ${result.error.split('\n')[0]}`);
      samples[name].push(result);
      log(
        `start-up ${name} run ${run + 1}: ${result.readyMs ?? 'n/a'} ms, PSS ${result.pssMiB?.toFixed(1) ?? 'n/a'} MiB`,
      );
    }
  }

  const ms = (name) => median(samples[name].map((s) => s.readyMs));
  const pss = (name) => median(samples[name].map((s) => s.pssMiB));
  const measured = (name) => samples[name].filter((s) => s.readyMs !== null).length || undefined;
  const note = errors.length ? errors[0] : '';
  const ratio = (a, b) => (a === null || b === null ? null : a / b);
  return [
    figure(GROUP, 'start-up, ours', ms('ours'), 'ms', { runs: measured('ours'), note }),
    figure(GROUP, 'start-up, MiniBrowser', ms('mini'), 'ms', { runs: measured('mini') }),
    figure(GROUP, 'start-up, ours / MiniBrowser', ratio(ms('ours'), ms('mini')), '×', {
      target: { limit: 1.05, atMost: true },
    }),
    figure(GROUP, 'PSS after start-up, ours', pss('ours'), 'MiB', {
      runs: measured('ours'),
      note: 'UI + web + network processes',
    }),
    figure(GROUP, 'PSS after start-up, MiniBrowser', pss('mini'), 'MiB', { runs: measured('mini') }),
    figure(GROUP, 'PSS ours / MiniBrowser', ratio(pss('ours'), pss('mini')), '×', {
      target: { limit: 1.0, atMost: true },
    }),
  ];
}
