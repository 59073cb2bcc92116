// The CPU of pages beside one another in one headless browser, as measure.mjs takes it: each round
// the page that changes one pixel of a view-sized canvas a frame (the browser's least for a changed
// frame), then each page given, each figure after the page has settled; the medians, and each
// page's median over that least, round by round. For trying a change of the page against the page.
// Usage: node tests/web/compare-pages.mjs chromium|firefox ROUNDS SECONDS QUERY PAGE...
// (QUERY: "" or the pages' address query, say ?seed=0x1234 for the same picture in each).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {BrowserSeconds, CloseChromium, LaunchChromium, LaunchFirefox} from './support.mjs';

const [browserName, rounds, seconds, query, ...pages] = process.argv.slice(2);
const Settle = 3000;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-compare-'));
const least = path.join(folder, 'least.html');
fs.writeFileSync(least, '<!doctype html><body style="margin:0;background:#000">' +
  '<canvas width=1280 height=960 style="display:block"></canvas>' +
  '<script>var c = document.querySelector("canvas").getContext("2d", {alpha: false}), n = 0;' +
  'function F() { requestAnimationFrame(F); c.fillStyle = n++ % 2 ? "#111" : "#222";' +
  'c.fillRect(0, 0, 1, 1); } requestAnimationFrame(F);</script>');

const browser = browserName === 'firefox' ? await LaunchFirefox() : await LaunchChromium();
const tab = await browser.newPage();
await tab.setViewport({width: 1280, height: 960});
const urls = [['the least', pathToFileURL(least).href], ...pages.map(page => [page, pathToFileURL(page).href + query])];
const figures = new Map(urls.map(([name]) => [name, []]));
for (let round = 0; round < Number(rounds); round++) {
  for (const [name, url] of urls) {
    await tab.goto(url);
    await new Promise(resolve => setTimeout(resolve, Settle));
    const before = BrowserSeconds(browser), start = performance.now();
    await new Promise(resolve => setTimeout(resolve, Number(seconds) * 1000));
    figures.get(name).push(100 * (BrowserSeconds(browser) - before) / ((performance.now() - start) / 1000));
  }
}
await CloseChromium(browser);
fs.rmSync(folder, {recursive: true, force: true});

const Median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const lowest = figures.get('the least');
for (const [name, list] of figures) {
  const over = list.map((share, round) => share - lowest[round]);
  console.log(`${name}: ${list.map(x => x.toFixed(1)).join(' ')} % (median ${Median(list).toFixed(1)}), ` +
              `over the least ${Median(over).toFixed(1)} points`);
}
