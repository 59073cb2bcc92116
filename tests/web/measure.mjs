// Figures for the README and the engineering notes: the page's size, the time from loading it to
// its first picture, and the CPU time a headless browser (chromium, or firefox) spends while the
// demo runs, against its floor, a page that runs an empty animation loop, and pages that change
// one pixel a frame, measured alternately in the same browser: each round measures each, the
// page right after the one-pixel change in a canvas of the view's size, so that the two pair, and
// then its parts and its changes alone (below); all of them at ?seed=0x1234, the same picture
// each round.
// Every process of the browser counts (from /proc), and each figure is taken once the page has
// settled. Usage: node tests/web/measure.mjs [WIDTHxHEIGHT] [ROUNDS] [SECONDS] [PAGE] [BROWSER]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {BrowserSeconds, CloseChromium, LaunchChromium, LaunchFirefox, WebPage} from './support.mjs';

const [width, height] = (process.argv[2] || '1280x960').split('x').map(Number);
const rounds = Number(process.argv[3] || 5), seconds = Number(process.argv[4] || 5);
const page = process.argv[5] || WebPage;
const browserName = process.argv[6] || 'chromium';
const Settle = 3000;  // ms after loading: the browser's own start-up work is done

// The pages are files (firefox opens no data: address it is sent to).
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-measure-'));
function PageFile(name, html) {
  fs.writeFileSync(path.join(folder, name), html);
  return pathToFileURL(path.join(folder, name)).href;
}
const Floor = PageFile('floor.html', '<!doctype html><body style="margin:0;background:#000">' +
                       '<script>function F() { requestAnimationFrame(F); } requestAnimationFrame(F);</script>');
// And the least a page can show each frame: one pixel of a canvas, changed; of a 1x1 canvas, and of
// one as large as the view, which the browser copies and composites whole for every change.
const OnePixel = (canvasWidth, canvasHeight) =>
  PageFile(`change-${canvasWidth}x${canvasHeight}.html`, '<!doctype html><body style="margin:0;background:#000">' +
    `<canvas width=${canvasWidth} height=${canvasHeight} style="display:block"></canvas>` +
    '<script>var c = document.querySelector("canvas").getContext("2d", {alpha: false}), n = 0;' +
    'function F() { requestAnimationFrame(F); c.fillStyle = n++ % 2 ? "#111" : "#222";' +
    'c.fillRect(0, 0, 1, 1); } requestAnimationFrame(F);</script>');
const Change = OnePixel(1, 1), ViewChange = OnePixel(width, height);
// The least a picture painted by the page itself at the view's size costs (so, a sharp-scaled
// one): a rectangle of 0.4 of the view (the page's changes span 0.36-0.46 of it at 1280x960)
// sent by putImageData each frame from one of two pictures made beforehand, nothing painted.
const PutRectangle = PageFile('rectangle.html', '<!doctype html><body style="margin:0;background:#000">' +
  `<canvas width=${width} height=${height} style="display:block"></canvas>` +
  '<script>var c = document.querySelector("canvas").getContext("2d", {alpha: false}), n = 0;' +
  `var w = Math.round(${width} * 0.7), h = Math.round(${height} * 4 / 7);` +
  `var pictures = [0, 1].map(function(k) { var image = new ImageData(${width}, ${height}),` +
  ' words = new Uint32Array(image.data.buffer);' +
  ' for (var i = 0; i < words.length; ++i) words[i] = (i * 7 + k * 13) % 97 < 3 ? 0xFFFFFFFF : 0xFF000000;' +
  ' return image; });' +
  `function F() { requestAnimationFrame(F); c.putImageData(pictures[n++ % 2], 0, 0, (${width} - w) >> 1,` +
  ` (${height} - h) >> 1, w, h); } requestAnimationFrame(F);</script>`);

// The page's own work part by part, each made from the page by replacing the one call that paints
// the pictures and sends them to the canvas: the page painting but sending nothing, and its demo
// alone, nothing painted or sent. Each opened, as the page is, with the same seed.
const PaintAndSend = 'c.sendChanges(_canvas_paint(pixels));';
const pageHtml = fs.readFileSync(page, 'utf8');
if (!pageHtml.includes(PaintAndSend))
  throw new Error(`${page} does not call ${PaintAndSend}: the page's parts cannot be measured`);
const Seed = '?seed=0x1234';
const PaintedOnly = PageFile('painted.html', pageHtml.replace(PaintAndSend, '_canvas_paint(pixels);')) + Seed;
const DemoOnly = PageFile('demo.html', pageHtml.replace(PaintAndSend, '')) + Seed;
// And the page's changes alone, what no page that paints this view exactly can go below: its demo,
// and each frame the view's words that change written and the same rectangle sent, nothing worked
// out. For its first RecordedFrames frames (within the Settle) it paints and sends as the page
// does and records which words of the view changed, to what, and the rectangle sent; from then on
// it writes those words again, frame after frame in turn, in the order of the view's memory.
const RecordedFrames = 120;
const Replay = `
var record = window.spincloudChanges || (window.spincloudChanges = {frames: [], shown: null, next: 0});
if (!c.view || record.frames.length < ${RecordedFrames}) {
  var changes = _canvas_paint(pixels), rect = HEAP32.subarray((changes >> 2) + 4, (changes >> 2) + 8);
  c.sendChanges(changes);
  if (c.view) {
    var words = new Uint32Array(HEAPU8.buffer, c.view.pixels, c.view.width * c.view.height);
    var offsets = [], values = [];
    for (var y = rect[1]; record.shown && y < rect[3]; ++y)
      for (var i = y * c.view.width + rect[0], end = y * c.view.width + rect[2]; i < end; ++i)
        if (words[i] !== record.shown[i]) {
          record.shown[i] = words[i];
          offsets.push(i);
          values.push(words[i]);
        }
    if (record.shown)
      record.frames.push({offsets: Int32Array.from(offsets), values: Uint32Array.from(values), rect: rect.slice()});
    record.shown = record.shown || words.slice();
  }
} else {
  var frame = record.frames[record.next++ % record.frames.length], rect = frame.rect;
  var words = new Uint32Array(HEAPU8.buffer, c.view.pixels, c.view.width * c.view.height);
  for (var i = 0; i < frame.offsets.length; ++i)
    words[frame.offsets[i]] = frame.values[i];
  c.freshImages();
  if (rect[0] < rect[2])
    c.view.context.putImageData(c.view.image, 0, 0, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
}
`;
const ChangesAlone = PageFile('changes.html', pageHtml.replace(PaintAndSend, () => Replay)) + Seed;

async function CpuOver(browser) {
  const before = BrowserSeconds(browser), start = performance.now();
  await new Promise(resolve => setTimeout(resolve, seconds * 1000));
  return (BrowserSeconds(browser) - before) / ((performance.now() - start) / 1000);
}

const browser = browserName === 'firefox' ? await LaunchFirefox() : await LaunchChromium();
const version = await browser.version();
const tab = await browser.newPage();
await tab.setViewport({width, height});

const firsts = [];
for (let run = 0; run < 5; run++) {
  await tab.goto(pathToFileURL(page).href);
  await tab.waitForFunction(() => window.spincloud && window.spincloud.shown >= 1, {polling: 'raf'});
  firsts.push(await tab.evaluate(() => performance.now()));
}

const figures = {floor: [], change: [], rectangle: [], viewChange: [], page: [], painted: [], demo: [], changes: []};
for (let round = 0; round < rounds; round++) {
  for (const [name, url] of [['floor', Floor], ['change', Change], ['rectangle', PutRectangle],
                             ['viewChange', ViewChange], ['page', pathToFileURL(page).href + Seed],
                             ['painted', PaintedOnly], ['demo', DemoOnly], ['changes', ChangesAlone]]) {
    await tab.goto(url);
    await new Promise(resolve => setTimeout(resolve, Settle));
    if (name === 'changes')
      await tab.waitForFunction(n => window.spincloudChanges && window.spincloudChanges.frames.length >= n, {},
                                RecordedFrames);
    figures[name].push(await CpuOver(browser));
  }
}
const shown = await tab.evaluate(() => window.spincloud && window.spincloud.shown);
await CloseChromium(browser);
fs.rmSync(folder, {recursive: true, force: true});

const Median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const Percent = list => list.map(x => (100 * x).toFixed(1)).join(' ');
firsts.sort((a, b) => a - b);
console.log(`browser: ${browserName} ${version}`);
console.log(`page: ${fs.statSync(page).size} bytes`);
console.log(`load to first picture: ${firsts[0].toFixed(0)}-${firsts[firsts.length - 1].toFixed(0)} ms` +
            ` (median ${firsts[2].toFixed(0)})`);
console.log(`page CPU at ${width}x${height}: ${Percent(figures.page)} % of one core (median ${(100 * Median(figures.page)).toFixed(1)}); ` +
            `${shown} pages shown in the last run`);
console.log(`floor (an empty animation loop): ${Percent(figures.floor)} % (median ${(100 * Median(figures.floor)).toFixed(1)})`);
console.log(`one pixel changed a frame: ${Percent(figures.change)} % (median ${(100 * Median(figures.change)).toFixed(1)})`);
console.log(`one pixel changed a frame in a ${width}x${height} canvas: ${Percent(figures.viewChange)} %` +
            ` (median ${(100 * Median(figures.viewChange)).toFixed(1)})`);
console.log(`0.4 of a ${width}x${height} canvas put a frame: ${Percent(figures.rectangle)} %` +
            ` (median ${(100 * Median(figures.rectangle)).toFixed(1)})`);
console.log(`the page painting, nothing sent: ${Percent(figures.painted)} % (median ${(100 * Median(figures.painted)).toFixed(1)})`);
console.log(`the page's demo alone, nothing painted or sent: ${Percent(figures.demo)} %` +
            ` (median ${(100 * Median(figures.demo)).toFixed(1)})`);
console.log(`the page's changes alone, written from a record: ${Percent(figures.changes)} %` +
            ` (median ${(100 * Median(figures.changes)).toFixed(1)})`);
// The page's own share: its figure less the view-sized change measured just before it, round by round.
const over = figures.page.map((share, round) => share - figures.viewChange[round]);
console.log(`page over that, round by round: ${over.map(x => (100 * x).toFixed(1)).join(' ')} points` +
            ` (median ${(100 * Median(over)).toFixed(1)})`);
