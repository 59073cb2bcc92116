// What the web page's tests share: the programs under test, headless chromium, a loopback
// server, and the native capture tool's pictures.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

// Set by scripts/run-tests; the defaults are the folders of make web and make run. Written for
// Debian 12's Node 18, which the tests run under.
const root = fileURLToPath(new URL('../..', import.meta.url));
export const WebPage = process.env.SPINCLOUD_WEB_PAGE || path.join(root, 'build/web/spincloud.html');
export const WebCapture = process.env.SPINCLOUD_WEB_CAPTURE || path.join(root, 'build/web/spincloud-capture.js');
export const NativeCapture = process.env.SPINCLOUD_NATIVE_CAPTURE || path.join(root, 'build/spincloud-capture');
export const NativeCrt = process.env.SPINCLOUD_NATIVE_CRT || path.join(root, 'build/default/tests/crt_picture');
export const Chromium = process.env.SPINCLOUD_CHROMIUM || '/usr/bin/chromium';
export const Firefox = process.env.SPINCLOUD_FIREFOX || '/usr/bin/firefox-esr';

export const PageSize = 640 * 350;
export const Palette = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];

// All raw pages of a capture run, from the native tool or the WebAssembly one under Node.
export function NativePages(seed, frames) {
  return execFileSync(NativeCapture, ['--seed', String(seed), '--frames', String(frames), '--out', '-'],
                      {maxBuffer: 1 << 30});
}
export function WebPages(seed, frames) {
  return execFileSync(process.execPath, [WebCapture, '--seed', String(seed), '--frames', String(frames), '--out', '-'],
                      {maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore']});
}

// A headless chromium of its own: a fresh profile, nothing from the network.
export async function LaunchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');  // chromium refuses to run as root with its sandbox
  const browser = await puppeteer.launch({executablePath: Chromium, headless: true, userDataDir: profile, args,
                                          defaultViewport: {width: 1024, height: 768}});
  browser.profile = profile;
  return browser;
}

// The same of headless firefox, driven through WebDriver BiDi (bench/measure's second browser).
export async function LaunchFirefox() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-firefox-'));
  const browser = await puppeteer.launch({browser: 'firefox', executablePath: Firefox, headless: true,
                                          userDataDir: profile, defaultViewport: {width: 1024, height: 768}});
  browser.profile = profile;
  return browser;
}

// The CPU seconds of the browser and every process under it so far (from /proc): measure.mjs.
const ClockTicks = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));
export function BrowserSeconds(browser) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), {parent: Number(fields[1]), seconds: (Number(fields[11]) + Number(fields[12])) / ClockTicks});
    } catch {
      // gone meanwhile
    }
  }
  const root = browser.process().pid;
  let seconds = 0;
  for (const [pid, process] of parents) {
    for (let up = pid; up > 1 && parents.has(up); up = parents.get(up).parent) {
      if (up === root) {
        seconds += process.seconds;
        break;
      }
    }
  }
  return seconds;
}

export async function CloseChromium(browser) {
  await browser.close();
  fs.rmSync(browser.profile, {recursive: true, force: true, maxRetries: 10});
}

// A new tab that keeps what the page says on the console and the errors it throws.
export async function OpenTab(browser, url, viewport) {
  const tab = await browser.newPage();
  if (viewport)
    await tab.setViewport(viewport);
  tab.complaints = [];
  tab.on('console', message => {
    if (message.type() === 'error' || message.type() === 'warn' || message.type() === 'warning')
      tab.complaints.push(`console ${message.type()}: ${message.text()}`);
  });
  tab.on('pageerror', error => tab.complaints.push(`page error: ${error.message}`));
  tab.on('requestfailed', request => tab.complaints.push(`request failed: ${request.url()}`));
  await tab.goto(url);
  return tab;
}

export function WaitForState(tab, state, timeout = 30000) {
  return tab.waitForFunction(wanted => document.body.dataset.state === wanted, {timeout}, state);
}

// Serves `file` on the loopback interface only, at http://127.0.0.1:PORT/spincloud.html.
export async function ServeOnLoopback(file) {
  const body = fs.readFileSync(file);
  const server = http.createServer((request, response) => {
    if (new URL(request.url, 'http://127.0.0.1').pathname !== '/spincloud.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'}).end(body);
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/spincloud.html`, close: () => server.close()};
}

// The canvas's pixels against a page of colour numbers: how many differ, and the first that does.
export function CompareCanvas(tab, page) {
  return tab.evaluate((base64, palette) => {
    const colours = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const pixels = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 350).data;
    let differ = 0, first = null;
    for (let i = 0; i < colours.length; ++i) {
      const rgb = palette[colours[i] & 15];
      const [r, g, b] = [pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]];
      if (r !== rgb >> 16 || g !== (rgb >> 8 & 0xFF) || b !== (rgb & 0xFF)) {
        if (differ++ === 0)
          first = {x: i % 640, y: Math.floor(i / 640), canvas: [r, g, b], colour: colours[i]};
      }
    }
    return {differ, first, lit: colours.reduce((n, c) => n + (c !== 0), 0)};
  }, Buffer.from(page).toString('base64'), Palette);
}

// A copy of the page with another embedded driver file.
export function PageWithDriverFile(text) {
  const html = fs.readFileSync(WebPage, 'utf8');
  const changed = html.replace(/(<script type="text\/plain" id="driver-file">)[^]*?(<\/script>)/,
                               (_, open, close) => open + text + close);
  if (changed === html)
    throw new Error('no embedded driver file in ' + WebPage);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-page-'));
  const file = path.join(folder, 'spincloud.html');
  fs.writeFileSync(file, changed);
  return file;
}
