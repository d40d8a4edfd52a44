'use strict';
// Window-level actions as a user or the window manager performs them, through
// the X tools: keys that must reach the host's accelerators (WebDriver's keys
// only reach the page), geometry, closing, screenshots.

const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { promisify } = require('node:util');
const { setTimeout: sleep } = require('node:timers/promises');

const run = promisify(execFile);
const TOOLS_SOURCE = path.join(__dirname, '..', 'tools');

class X11 {
  // toolsDir: where the small X clients of e2e/tools/ are compiled to.
  constructor(display, toolsDir) {
    this.display = display;
    this.toolsDir = toolsDir;
  }

  async tool(name) {
    const binary = path.join(this.toolsDir, name);
    if (!fs.existsSync(binary)) {
      fs.mkdirSync(this.toolsDir, { recursive: true });
      await run('cc', ['-O1', '-o', binary, path.join(TOOLS_SOURCE, `${name}.c`), '-lX11']);
    }
    return binary;
  }

  async exec(tool, args) {
    const { stdout } = await run(tool, args, { env: { ...process.env, DISPLAY: this.display } });
    return stdout;
  }

  // The id (a number) of the visible top-level window of `pid` whose title
  // matches `name` (a regular expression source, as xdotool takes it).
  async findWindow({ pid, name = '^Morvane Nolvi$', timeoutMs = 15000 } = {}) {
    const args = ['search', '--all', '--onlyvisible'];
    if (pid) args.push('--pid', String(pid));
    args.push('--name', name);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const ids = (await this.exec('xdotool', args)).trim().split('\n').filter(Boolean);
        if (ids.length) return Number(ids[ids.length - 1]);
      } catch {
        // xdotool exits 1 while nothing matches
      }
      if (Date.now() > deadline) throw new Error(`no window matching ${name}${pid ? ` of pid ${pid}` : ''}`);
      await sleep(100);
    }
  }

  // The ids of the visible top-level windows of `pid`.
  async windowsOf(pid) {
    try {
      const out = await this.exec('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '']);
      return out.trim().split('\n').filter(Boolean).map(Number);
    } catch {
      return [];
    }
  }

  async windowExists(id) {
    try {
      await this.exec('xwininfo', ['-id', String(id)]);
      return true;
    } catch {
      return false;
    }
  }

  // Whether the window exists and is shown (a closed dialog may only be unmapped).
  async windowShown(id) {
    try {
      return /Map State:\s+IsViewable/.test(await this.exec('xwininfo', ['-id', String(id)]));
    } catch {
      return false;
    }
  }

  // Gives `id` the input focus through the window manager, as a click would.
  async activate(id) {
    await this.exec('xdotool', ['windowactivate', '--sync', String(id)]);
  }

  // Presses a key combination ("ctrl+q", "ctrl+shift+z") into the window as a
  // real keyboard would (XTEST), after focusing it: synthetic events sent to a
  // window are not what a user produces.
  async key(id, combo) {
    await this.activate(id);
    await this.exec('xdotool', ['key', '--clearmodifiers', combo]);
  }

  // Clicks the left mouse button at (x, y) of the window's client area, as a user would.
  async click(id, x, y) {
    await this.activate(id);
    await this.exec('xdotool', ['mousemove', '--window', String(id), String(Math.round(x)), String(Math.round(y)), 'click', '1']);
  }

  async type(id, text) {
    await this.activate(id);
    await this.exec('xdotool', ['type', '--delay', '20', text]);
  }

  // Turns the mouse wheel over (x, y) in the window's client area, `clicks`
  // notches up (positive) or down, with keys held ("ctrl"), as a user would.
  async wheel(id, x, y, clicks, modifiers = '') {
    await this.activate(id);
    const held = modifiers ? modifiers.split('+') : [];
    const args = ['mousemove', '--window', String(id), String(x), String(y)];
    for (const key of held) args.push('keydown', key);
    args.push('click', '--repeat', String(Math.abs(clicks)), '--delay', '50', clicks > 0 ? '4' : '5');
    for (const key of held.reverse()) args.push('keyup', key);
    await this.exec('xdotool', args);
  }

  // The mean brightness (0 to 1) of a part of the screen: { x, y, width, height } in root coordinates.
  async brightness(area) {
    const file = path.join(this.toolsDir, `brightness-${process.pid}.png`);
    fs.mkdirSync(this.toolsDir, { recursive: true });
    await this.screenshot(file);
    const crop = `${area.width}x${area.height}+${area.x}+${area.y}`;
    const out = await this.exec('convert', [file, '-crop', crop, '+repage', '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:']);
    return Number(out.trim());
  }

  // The client area (without the window manager's frame) in root coordinates.
  async geometry(id) {
    const out = await this.exec('xwininfo', ['-id', String(id)]);
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
    return {
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
    };
  }

  // The window manager's frame around the client: { left, right, top, bottom }.
  async frameExtents(id) {
    const out = await this.exec('xprop', ['-id', String(id), '_NET_FRAME_EXTENTS']);
    const m = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(out);
    if (!m) return { left: 0, right: 0, top: 0, bottom: 0 };
    const [left, right, top, bottom] = m.slice(1).map(Number);
    return { left, right, top, bottom };
  }

  // The part of the screen left to application windows: { x, y, width, height }.
  async workArea() {
    const out = await this.exec('xprop', ['-root', '_NET_WORKAREA']);
    const [x, y, width, height] = /=\s*(.*)/.exec(out)[1].split(',').map((v) => Number(v.trim()));
    return { x, y, width, height };
  }

  // Asks for a new client size through the window manager, as dragging an edge does.
  async resize(id, width, height) {
    await this.exec('wmctrl', ['-i', '-r', `0x${id.toString(16)}`, '-e', `0,-1,-1,${width},${height}`]);
  }

  // Closes the window as a user's close button does: the window manager sends
  // WM_DELETE_WINDOW. (xdotool windowclose destroys the window from outside,
  // which GDK does not survive.)
  async close(id) {
    await this.exec('wmctrl', ['-i', '-c', `0x${id.toString(16)}`]);
  }

  // Drags `file` from another X client onto window `id` and lets go at (x, y)
  // in root coordinates, over the XDND protocol as a file manager does.
  // Resolves to what the target answered: { aware, accepted, dropped, finished, served }.
  async dropFile(id, x, y, file) {
    const out = await this.exec(await this.tool('xdnd-drop'), [String(id), String(x), String(y), file]);
    return JSON.parse(out);
  }

  // How many pixels of two images of one size differ by more than `fuzz`.
  async differingPixels(a, b, fuzz = '10%') {
    // compare exits with 1 when the images differ, and prints the count to stderr.
    const result = await run('compare', ['-metric', 'AE', '-fuzz', fuzz, a, b, 'null:']).catch((e) => e);
    return Number(String(result.stderr).trim().split(/\s/)[0]);
  }

  // Saves a PNG of the whole screen, or of one window.
  async screenshot(file, id) {
    await this.exec('import', ['-window', id ? String(id) : 'root', file]);
  }
}

module.exports = { X11 };
