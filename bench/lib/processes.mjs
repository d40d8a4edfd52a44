// Process trees and their memory, read from /proc.

import fs from 'node:fs';

function readOrNull(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null; // the process ended while we looked
  }
}

/**
 * Every live process as { pid, ppid, name, started }; `started` (clock ticks
 * after boot) tells a process from a later one that reuses its id.
 */
export function listProcesses() {
  const processes = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readOrNull(`/proc/${entry}/stat`);
    if (!stat) continue;
    // The name is in parentheses and may itself hold spaces or parentheses.
    const open = stat.indexOf('(');
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    processes.push({
      pid: Number(entry),
      ppid: Number(fields[1]),
      name: stat.slice(open + 1, close),
      started: fields[19],
    });
  }
  return processes;
}

/** `rootPid` and all its descendants, root first. */
export function processTree(rootPid, processes = listProcesses()) {
  const children = new Map();
  for (const p of processes) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const root = processes.find((p) => p.pid === rootPid);
  if (!root) return [];
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i].pid) ?? []));
  return tree;
}

/** The first descendant of `rootPid` (or the root itself) whose name starts with `prefix`. */
export function findInTree(rootPid, prefix) {
  return processTree(rootPid).find((p) => p.name.startsWith(prefix)) ?? null;
}

function kibibytesField(text, field) {
  const match = text?.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return match ? Number(match[1]) : null;
}

/** Peak and current resident memory of one process, in MiB; nulls once it has ended. */
export function residentMemory(pid) {
  const status = readOrNull(`/proc/${pid}/status`);
  const toMiB = (kib) => (kib === null ? null : kib / 1024);
  return { peakMiB: toMiB(kibibytesField(status, 'VmHWM')), currentMiB: toMiB(kibibytesField(status, 'VmRSS')) };
}

/** Proportional set size of one process in MiB (shared pages split among their users). */
export function proportionalMemory(pid) {
  const kib = kibibytesField(readOrNull(`/proc/${pid}/smaps_rollup`), 'Pss');
  return kib === null ? null : kib / 1024;
}

/** PSS summed over a whole process tree, with the share of each process name. */
export function treeProportionalMemory(rootPid) {
  let total = 0;
  const byName = {};
  for (const p of processTree(rootPid)) {
    const pss = proportionalMemory(p.pid);
    if (pss === null) continue;
    total += pss;
    byName[p.name] = (byName[p.name] ?? 0) + pss;
  }
  return { totalMiB: total, byName };
}

/** True while the process runs; a zombie waiting to be reaped counts as ended. */
export function isAlive(pid) {
  const stat = readOrNull(`/proc/${pid}/stat`);
  if (!stat) return false;
  return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
}

function stillSame(proc) {
  const stat = readOrNull(`/proc/${proc.pid}/stat`);
  if (!stat) return false;
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return fields[19] === proc.started && fields[0] !== 'Z';
}

/**
 * Sends `signal` to each process given (as listed by processTree) that is
 * still that same process, then waits until all are gone, or until
 * `timeoutMs` passes, after which it uses SIGKILL.
 */
export async function endTree(processes, { signal = 'SIGTERM', timeoutMs = 5000 } = {}) {
  const send = (sig) => {
    for (const proc of processes.filter(stillSame)) {
      try {
        process.kill(proc.pid, sig);
      } catch {
        // already gone
      }
    }
  };
  send(signal);
  const deadline = Date.now() + timeoutMs;
  while (processes.some(stillSame) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  send('SIGKILL');
}
