// Figures for the README: the page's size, the time from loading it to its first picture, and
// the CPU time chromium spends on it while the demo runs (all of chromium's processes, less
// what they spend on an empty page). Usage: node tests/web/measure.mjs [WIDTHxHEIGHT]
import fs from 'node:fs';
import {CloseChromium, LaunchChromium, WebPage} from './support.mjs';
import {pathToFileURL} from 'node:url';

const [width, height] = (process.argv[2] || '1280x960').split('x').map(Number);
const ticks = 100;  // clock ticks a second (getconf CLK_TCK)

function ChromiumSeconds(browser) {
  const pids = [browser.process().pid];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (pids.includes(parent))
        pids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let seconds = 0;
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      seconds += (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch {
      // gone meanwhile
    }
  }
  return seconds;
}

async function CpuOver(browser, seconds) {
  const before = ChromiumSeconds(browser), start = performance.now();
  await new Promise(resolve => setTimeout(resolve, seconds * 1000));
  return (ChromiumSeconds(browser) - before) / ((performance.now() - start) / 1000);
}

const browser = await LaunchChromium();
const tab = await browser.newPage();
await tab.setViewport({width, height});
await tab.goto('about:blank');
const idle = await CpuOver(browser, 5);

const firsts = [];
for (let run = 0; run < 5; run++) {
  await tab.goto(pathToFileURL(WebPage).href);
  await tab.waitForFunction(() => window.spincloud && window.spincloud.shown >= 1, {polling: 'raf'});
  firsts.push(await tab.evaluate(() => performance.now()));
}
await new Promise(resolve => setTimeout(resolve, 1000));
const running = await CpuOver(browser, 5);
const rate = await tab.evaluate(() => window.spincloud.frame);
await CloseChromium(browser);

firsts.sort((a, b) => a - b);
console.log(`page: ${fs.statSync(WebPage).size} bytes`);
console.log(`load to first picture: ${firsts[0].toFixed(0)}-${firsts[firsts.length - 1].toFixed(0)} ms` +
            ` (median ${firsts[2].toFixed(0)})`);
console.log(`CPU at ${width}x${height}: ${(100 * (running - idle)).toFixed(1)} % of one core` +
            ` (${(100 * running).toFixed(1)} % running, ${(100 * idle).toFixed(1)} % on an empty page); frame ${rate}`);
