'use strict';
// WebKitWebDriver, started with the app's environment (it passes that on to the
// binary it launches), and sessions on it. Sessions are created directly:
// selenium's Builder insists on a browser name it knows.

const { spawn } = require('node:child_process');
const net = require('node:net');
const http = require('node:http');
const { setTimeout: sleep } = require('node:timers/promises');
const { WebDriver } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

const START_TIMEOUT_MS = 15000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function statusAnswers(url) {
  return new Promise((resolve) => {
    const req = http.get(`${url}/status`, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    });
    req.on('error', () => resolve(false));
    req.setTimeout(1000, () => {
      req.destroy();
      resolve(false);
    });
  });
}

class Driver {
  static async start(env) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    // The test process ends when its tests do; its exit handler stops the driver.
    proc.unref();
    proc.stderr.unref();
    let stderr = '';
    proc.stderr.on('data', (chunk) => {
      stderr = (stderr + chunk).slice(-4000);
    });
    const url = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + START_TIMEOUT_MS;
    while (!(await statusAnswers(url))) {
      if (proc.exitCode !== null || Date.now() > deadline) {
        proc.kill('SIGKILL');
        throw new Error(`WebKitWebDriver did not start: ${stderr}`);
      }
      await sleep(50);
    }
    return new Driver(proc, url, () => stderr);
  }

  constructor(proc, url, stderr) {
    this.proc = proc;
    this.url = url;
    this.stderr = stderr;
  }

  // A new session on `binary` (which WebKitWebDriver starts with `args`).
  async createSession(binary, args = []) {
    const executor = new Executor(new HttpClient(this.url));
    return WebDriver.createSession(executor, {
      'webkitgtk:browserOptions': { binary, args },
    });
  }

  stop() {
    if (this.proc.exitCode === null) this.proc.kill('SIGTERM');
  }
}

module.exports = { Driver };
