'use strict';
// The app's own processes, read from /proc: WebKit runs the page in a child
// process (WebKitWebProcess), which a test may end to show how the host
// recovers.

const fs = require('node:fs');

// Linux reports process times in ticks of 1/100 s on every architecture it runs on.
const CLOCK_TICKS_PER_SECOND = 100;

function readProcesses() {
  const processes = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name, in parentheses, may itself hold spaces or parentheses.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      processes.push({ pid: Number(entry), ppid, command });
    } catch {
      // ended while being read
    }
  }
  return processes;
}

// The pids of the processes under `pid` (at any depth) whose executable is `name`.
function descendantsNamed(pid, name) {
  const processes = readProcesses();
  const found = [];
  const parents = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of processes) {
      if (parents.has(p.ppid) && !parents.has(p.pid)) {
        parents.add(p.pid);
        grew = true;
        if (p.command.endsWith(`/${name}`) || p.command === name) found.push(p.pid);
      }
    }
  }
  return found;
}

// The web processes of the app `pid`.
function webProcessesOf(pid) {
  return descendantsNamed(pid, 'WebKitWebProcess');
}

// The CPU time, user and system, that process `pid` has used so far, in seconds.
function cpuSeconds(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  // utime and stime are the stat file's 14th and 15th fields, in clock ticks.
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS_PER_SECOND;
}

module.exports = { cpuSeconds, descendantsNamed, webProcessesOf };
