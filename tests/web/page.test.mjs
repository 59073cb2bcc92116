// The web page in headless chromium, as a user meets it: opened from disk and from a server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';
import {CloseChromium, CompareCanvas, LaunchChromium, NativePages, OpenTab, PageSize, PageWithDriverFile,
        ServeOnLoopback, WaitForState, WebPage} from './support.mjs';

let browser, server;
before(async () => {
  browser = await LaunchChromium();
  server = await ServeOnLoopback(WebPage);
});
after(async () => {
  if (browser)
    await CloseChromium(browser);
  server?.close();
});

test('the page is one file of at most 150 KB', () => {
  const bytes = fs.statSync(WebPage).size, html = fs.readFileSync(WebPage, 'utf8');
  assert.ok(bytes <= 150000, `${bytes} bytes`);
  const outside = [...html.matchAll(/\b(?:src|href)\s*=\s*"([^"]*)"/g)].map(m => m[1])
    .filter(url => !url.startsWith('data:') && !url.startsWith('?'));  // '?seed=': the page itself
  assert.deepEqual(outside, [], 'what the page would load from elsewhere');
});

async function Close(tab) {
  const complaints = tab.complaints;
  await tab.close();
  assert.deepEqual(complaints, [], 'the page complained');
}

// ?seed=S&frames=N leaves the native capture tool's picture N on the canvas.
const Pictures = [
  {seed: '0x1234', frames: 1},
  {seed: '0x1234', frames: 140},
  {seed: '3735928559', frames: 70},
  {seed: '0', frames: 2},
  {seed: '0xBEEF', frames: 300},
];
const Places = [
  {name: 'file://', url: () => pathToFileURL(WebPage).href},
  {name: 'a loopback server', url: () => server.url},
];

for (const place of Places) {
  for (const {seed, frames} of Pictures) {
    test(`from ${place.name}: ?seed=${seed}&frames=${frames} leaves picture ${frames}`, async () => {
      const tab = await OpenTab(browser, `${place.url()}?seed=${seed}&frames=${frames}`);
      await WaitForState(tab, 'ended');
      const state = await tab.evaluate(() => window.spincloud);
      assert.equal(state.seed, Number(seed));
      assert.equal(state.frame, frames);
      assert.equal(state.exit, 0);
      const native = NativePages(seed, frames).subarray((frames - 1) * PageSize);
      const compared = await CompareCanvas(tab, native);
      assert.ok(compared.lit > 1000, 'the native picture has points');
      assert.equal(compared.differ, 0, `first difference: ${JSON.stringify(compared.first)}`);
      await Close(tab);
    });
  }
}

// A least-squares slope of frame numbers over animation-frame time stamps: frames a second.
function Rate(samples, key) {
  const n = samples.length, mean_t = samples.reduce((s, x) => s + x.t, 0) / n;
  const mean_v = samples.reduce((s, x) => s + x[key], 0) / n;
  let top = 0, bottom = 0;
  for (const x of samples) {
    top += (x.t - mean_t) * (x[key] - mean_v);
    bottom += (x.t - mean_t) ** 2;
  }
  return top / bottom * 1000;
}

test('pacing: 70.086 frames a second over 5 s, a page shown each animation frame', async () => {
  const tab = await OpenTab(browser, `${server.url}?stats=on`);
  await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 70);  // a second in
  const samples = await tab.evaluate(() => new Promise(resolve => {
    const samples = [];
    function Sample(stamp) {
      samples.push({t: stamp, frame: window.spincloud.frame, shown: window.spincloud.shown, rafs: samples.length});
      if (stamp - samples[0].t < 5000)
        requestAnimationFrame(Sample);
      else
        resolve(samples);
    }
    requestAnimationFrame(Sample);
  }));
  const frames = Rate(samples, 'frame'), shown = Rate(samples, 'shown'), animation = Rate(samples, 'rafs');
  const longest = Math.max(...samples.slice(1).map((x, i) => x.t - samples[i].t));
  const seen = `(${animation.toFixed(2)} animation frames a second, the longest gap ${longest.toFixed(1)} ms)`;
  assert.ok(Math.abs(frames / (125875 / 1796) - 1) <= 0.005, `${frames.toFixed(3)} frames a second ${seen}`);
  assert.ok(Math.abs(shown / Math.min(animation, 125875 / 1796) - 1) <= 0.02,
            `${shown.toFixed(2)} shown a second ${seen}`);
  const stats = await tab.$eval('#stats', box => box.hidden ? '' : box.textContent);
  assert.match(stats, /^frame \d+ +(69|70|71)\.\d\d frames\/s\nshown \d+ +\d+\.\d a second\nseed 0x[0-9A-F]{8}$/);
  await Close(tab);
});

test('a hidden tab holds the demo, and it goes on where it was without catching up', async () => {
  const tab = await OpenTab(browser, server.url);
  await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 70);
  const other = await browser.newPage();
  await other.bringToFront();
  await tab.waitForFunction(() => document.visibilityState === 'hidden');
  const hidden = await tab.evaluate(() => window.spincloud.frame);
  await new Promise(resolve => setTimeout(resolve, 2000));
  assert.ok(await tab.evaluate(() => window.spincloud.frame) <= hidden + 1, 'frames while hidden');
  await tab.bringToFront();
  await tab.waitForFunction(() => document.visibilityState === 'visible');
  const shown_again = await tab.evaluate(() => ({frame: window.spincloud.frame, time: performance.now()}));
  await new Promise(resolve => setTimeout(resolve, 1000));
  const later = await tab.evaluate(() => ({frame: window.spincloud.frame, time: performance.now()}));
  const rate = (later.frame - shown_again.frame) / (later.time - shown_again.time) * 1000;
  assert.ok(rate > 60 && rate < 80, `${rate.toFixed(1)} frames a second after the tab came back`);
  assert.ok(shown_again.frame - hidden < 10, `${shown_again.frame - hidden} frames caught up`);
  await other.close();
  await Close(tab);
});

const Pauses = [
  {keys: 'Alt+Pause', press: async tab => {
    await tab.keyboard.down('Alt');
    await tab.keyboard.press('Pause');
    await tab.keyboard.up('Alt');
  }},
  {keys: 'Ctrl+F6', press: async tab => {
    await tab.keyboard.down('Control');
    await tab.keyboard.press('F6');
    await tab.keyboard.up('Control');
  }},
];

for (const pause of Pauses) {
  test(`${pause.keys} pauses the demo and resumes it; Escape ends it while paused`, async () => {
    const tab = await OpenTab(browser, server.url);
    await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 20);
    await pause.press(tab);
    await new Promise(resolve => setTimeout(resolve, 200));
    const paused = await tab.evaluate(() => window.spincloud.frame);
    await new Promise(resolve => setTimeout(resolve, 1000));
    assert.equal(await tab.evaluate(() => window.spincloud.frame), paused, 'frames while paused');
    await pause.press(tab);
    await tab.waitForFunction(frame => window.spincloud.frame >= frame + 35, {timeout: 2000}, paused);
    await pause.press(tab);
    await new Promise(resolve => setTimeout(resolve, 200));
    await tab.keyboard.press('Escape');
    await WaitForState(tab, 'ended', 5000);
    assert.equal(await tab.evaluate(() => window.spincloud.exit), 0);
    await Close(tab);
  });
}

const Endings = [
  {how: 'Escape', end: tab => tab.keyboard.press('Escape')},
  {how: 'Escape in full screen', end: async tab => {
    await tab.click('#fullscreen');
    await tab.waitForFunction(() => document.fullscreenElement !== null);
    await tab.keyboard.press('Escape');
  }},
  {how: 'a tap on the picture', viewport: {width: 800, height: 600, hasTouch: true}, end: tab => tab.tap('#screen')},
];

for (const ending of Endings) {
  test(`${ending.how} ends the demo, the last picture stays dimmed, and Run again starts a new run`, async () => {
    const tab = await OpenTab(browser, server.url, ending.viewport);
    await WaitForState(tab, 'running');
    await tab.waitForFunction(() => window.spincloud.frame >= 20);
    await ending.end(tab);
    await WaitForState(tab, 'ended', 5000);
    const ended = await tab.evaluate(() => ({
      ...window.spincloud,
      message: document.getElementById('messages').textContent,
      again: !document.getElementById('ended').hidden,
      dimmed: getComputedStyle(document.getElementById('screen')).filter,
      replay: document.getElementById('replay').textContent,
    }));
    assert.equal(ended.exit, 0);
    assert.equal(ended.message, 'The demo has ended.');
    assert.ok(ended.again);
    assert.match(ended.dimmed, /brightness/);
    assert.equal(ended.replay, 'seed 0x' + ended.seed.toString(16).toUpperCase().padStart(8, '0'));
    await new Promise(resolve => setTimeout(resolve, 200));
    assert.equal(await tab.evaluate(() => window.spincloud.frame), ended.frame, 'frames after the end');
    const lit = await tab.evaluate(() => document.getElementById('screen').getContext('2d')
      .getImageData(0, 0, 640, 350).data.filter((v, i) => i % 4 === 0 && v > 0).length);
    assert.ok(lit > 1000, `the last picture is on the canvas (${lit} lit pixels)`);

    await tab.click('#again');
    await WaitForState(tab, 'running', 5000);
    await tab.waitForFunction(() => window.spincloud.frame >= 10);
    await tab.keyboard.press('Escape');
    await WaitForState(tab, 'ended', 5000);
    await Close(tab);
  });
}

// An embedded driver file with a problem: the graphics error on the page, exit code 1.
const BadDriverFiles = [
  {text: 'spincloud-driver 1\nspeed = 3\n', line: "bgi/EGAVGA.BGI:2: unknown key 'speed' (the keys are display, " +
                                                  'aspect, scale, scaling, timing, refresh, stats, capture, colours, terminal, ' +
                                                  'kitty_scaling)'},
  {text: 'spincloud-driver 1\ndisplay = window\n',
   line: "bgi/EGAVGA.BGI:2: 'window' is not a value of display (auto or canvas)"},
  {text: 'spincloud-driver 2\n',
   line: "bgi/EGAVGA.BGI:1: format version '2' is not supported (this program reads spincloud-driver 1)"},
  {text: 'display = canvas\n',
   line: "bgi/EGAVGA.BGI:1: not a spincloud driver file (the first line must be 'spincloud-driver 1')"},
];

for (const bad of BadDriverFiles) {
  test(`the driver file ${JSON.stringify(bad.text)} gives the graphics error on the page`, async () => {
    const tab = await OpenTab(browser, pathToFileURL(PageWithDriverFile(bad.text)).href);
    await WaitForState(tab, 'ended');
    const shown = await tab.evaluate(() => ({exit: window.spincloud.exit,
                                             lines: document.getElementById('messages').textContent.split('\n')}));
    assert.equal(shown.exit, 1);
    assert.deepEqual(shown.lines, ['spincloud: ' + bad.line, 'BGI Error: Graphics not initialized (use InitGraph)',
                                   'The demo ended with exit code 1.']);
    await Close(tab);
  });
}

// The driver file's scaling at 1024x768, a fractional factor: the view over the page, sharp or
// nearest, also at a whole vertical factor (integer); and its aspect, laid out as the window lays
// out its picture.
const Layouts = [
  {setting: 'scaling = sharp', view: true, width: 1024, height: 768},
  {setting: 'scaling = nearest', view: true, width: 1024, height: 768},
  {setting: 'scaling = integer', view: true, width: 933, height: 700},
  {setting: 'aspect = square', view: true, width: 1024, height: 560},
];

for (const {setting, view, width, height} of Layouts) {
  test(setting, async () => {
    const page = PageWithDriverFile(`spincloud-driver 1\n${setting}\n`);
    const tab = await OpenTab(browser, pathToFileURL(page).href);
    await WaitForState(tab, 'running');
    const shown = await tab.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      return {view: !document.getElementById('view').hidden, width: box.width, height: box.height};
    });
    assert.deepEqual(shown, {view, width, height});
    await Close(tab);
  });
}

// A bad address: what is wrong in words, and a link to the page without that part of it.
const BadQueries = [
  {query: '?seed=0x100000000', given: 'seed=0x100000000', name: 'seed', rest: '',
   what: "'0x100000000' is not a seed (a 32-bit whole number, decimal or 0x-hex)"},
  {query: '?frames=0', given: 'frames=0', name: 'frames', rest: '', what: 'frames takes a whole number from 1 to 1000000'},
  {query: '?stats=yes', given: 'stats=yes', name: 'stats', rest: '', what: "'yes' is not a value of stats (on or off)"},
  {query: '?seed=1&seed=2', given: 'seed=2', name: 'seed', rest: '', what: 'seed is given twice'},
  {query: '?frames=5&scaling=smooth', given: 'scaling=smooth', name: 'scaling', rest: '?frames=5',
   what: "'smooth' is not a value of scaling (sharp, nearest, integer or crt)"},
  {query: '?fullscreen', given: 'fullscreen', name: 'fullscreen', rest: '', what: 'fullscreen is for the command line only'},
  {query: '?colour=red&seed=7', given: 'colour=red', name: 'colour', rest: '?seed=7', what: 'colour is not an option'},
  {query: '?frames=5&frames=6', given: 'frames=6', name: 'frames', rest: '', what: 'frames is given twice'},
  // Names the objects of JavaScript have are no options either.
  {query: '?__proto__=1', given: '__proto__=1', name: '__proto__', rest: '', what: '__proto__ is not an option'},
  {query: '?constructor=1', given: 'constructor=1', name: 'constructor', rest: '', what: 'constructor is not an option'},
  {query: '?toString=', given: 'toString', name: 'toString', rest: '', what: 'toString is not an option'},
  // The page has its canvas alone: every other display is refused before anything runs.
  {query: '?display=headless&timing=free', given: 'display=headless', name: 'display', rest: '?timing=free',
   what: "'headless' is not a value of display (auto or canvas)"},
  {query: '?display=headless', given: 'display=headless', name: 'display', rest: '',
   what: "'headless' is not a value of display (auto or canvas)"},
  {query: '?display=terminal', given: 'display=terminal', name: 'display', rest: '',
   what: "'terminal' is not a value of display (auto or canvas)"},
  {query: '?display=window', given: 'display=window', name: 'display', rest: '',
   what: "'window' is not a value of display (auto or canvas)"},
];

for (const bad of BadQueries) {
  test(`${bad.query} is refused in words, with the page without it`, async () => {
    const tab = await OpenTab(browser, server.url + bad.query);
    await WaitForState(tab, 'ended');
    const shown = await tab.evaluate(() => ({
      lines: document.getElementById('messages').innerText.split('\n'),
      link: document.querySelector('#messages a')?.href,
      again: !document.getElementById('again').hidden,
      note: !document.getElementById('note').hidden,
      exit: window.spincloud.exit,
    }));
    assert.equal(shown.lines[0], `This page's address asks for \u201c${bad.given}\u201d, which the demo cannot take: ${bad.what}.`);
    assert.equal(shown.lines[1], `Start the demo without ${bad.name}`);
    assert.equal(new URL(shown.link).search, bad.rest);
    assert.equal(new URL(shown.link).pathname, '/spincloud.html');
    assert.deepEqual([shown.again, shown.note, shown.exit], [false, false, 2], 'no Run again, no note; exit code 2');
    await tab.click('#messages a');
    await WaitForState(tab, bad.rest.includes('frames') ? 'ended' : 'running');
    assert.equal(await tab.evaluate(() => window.spincloud.exit ?? 0), 0, 'the page without it runs');
    await Close(tab);
  });
}

// The statistics over the picture as the driver file's stats says, the address's overriding it.
for (const [query, shown] of [['', false], ['?stats=off', false], ['?stats=on', true], ['?stats', true],
                              ['?display=canvas&stats=on', true], ['?display=auto', false]]) {
  test(`${query || 'no address'}: the statistics are ${shown ? '' : 'not '}shown`, async () => {
    const tab = await OpenTab(browser, server.url + query);
    await WaitForState(tab, 'running');
    await tab.waitForFunction(() => window.spincloud.frame >= 20);
    assert.equal(await tab.evaluate(() => !document.getElementById('stats').hidden), shown);
    await Close(tab);
  });
}

test('the address takes the driver file\'s keys: ?scaling=nearest&seed=0x1234', async () => {
  const tab = await OpenTab(browser, server.url + '?scaling=nearest&seed=0x1234');
  await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 20);
  // Nearest: the view over the page holds the palette's greys alone, no blends.
  const view = await tab.evaluate(() => {
    const canvas = document.getElementById('view');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0, blended = 0;
    for (let i = 0; i < data.length; i += 4) {
      lit += data[i] !== 0;
      blended += ![0, 0x55, 0xAA, 0xFF].includes(data[i]) || data[i + 1] !== data[i] || data[i + 2] !== data[i];
    }
    return {shown: !canvas.hidden, lit: lit > 0, blended};
  });
  assert.deepEqual(view, {shown: true, lit: true, blended: 0});
  assert.equal(await tab.evaluate(() => window.spincloud.seed), 0x1234);
  await Close(tab);
});

// The pixels of the help's ground (#00a, nearly opaque) in a screenshot of the tab.
async function HelpGroundPixels(tab) {
  const shot = await tab.screenshot({encoding: 'binary', type: 'png'});
  return tab.evaluate(async base64 => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height), context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    let ground = 0;
    for (let i = 0; i < data.length; i += 4)
      ground += data[i] < 40 && data[i + 1] < 40 && data[i + 2] > 120;
    return ground;
  }, Buffer.from(shot).toString('base64'));
}

test('F1 shows the keys and a pause shows a marker over the picture, never in the canvas', async () => {
  // At whole factors the page itself is shown, the screen canvas, whose pixels are compared below.
  const page = PageWithDriverFile('spincloud-driver 1\naspect = square\n');
  const tab = await OpenTab(browser, pathToFileURL(page).href + '?seed=0x1234', {width: 1280, height: 700});
  await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 20);
  assert.equal(await HelpGroundPixels(tab), 0, 'nothing over the picture at first');
  await tab.keyboard.down('Control');
  await tab.keyboard.press('F6');
  await tab.keyboard.up('Control');
  await tab.keyboard.press('F1');
  await tab.waitForFunction(() => !document.getElementById('help').hidden && !document.getElementById('paused').hidden);
  const help = await tab.$eval('#help', box => box.textContent);
  for (const key of ['F1', 'Escape', 'Ctrl+F5', 'Ctrl+F7', 'Alt+Pause', 'Ctrl+F6', 'Alt+Enter', 'F11', 'Ctrl+Pause'])
    assert.match(help, new RegExp('^' + key.replace('+', '\\+') + ' ', 'm'), `the help lists ${key}`);
  assert.ok(await HelpGroundPixels(tab) > 5000, 'the help and the marker in the screenshot');
  // Page k on screen is the page drawn in frame k - 1, as the screenshots of the window say.
  const frame = await tab.evaluate(() => window.spincloud.frame);
  const compared = await CompareCanvas(tab, NativePages('0x1234', frame - 1).subarray((frame - 2) * PageSize));
  assert.equal(compared.differ, 0, `the canvas holds the page alone: ${JSON.stringify(compared.first)}`);
  await tab.keyboard.press('x');  // a key for the demo hides the help
  await tab.waitForFunction(() => document.getElementById('help').hidden);
  await tab.keyboard.down('Control');
  await tab.keyboard.press('F6');
  await tab.keyboard.up('Control');
  await tab.waitForFunction(() => document.getElementById('paused').hidden);
  await tab.waitForFunction(f => window.spincloud.frame > f + 10, {}, frame);
  assert.equal(await HelpGroundPixels(tab), 0, 'nothing over the picture once resumed');
  await tab.keyboard.press('Escape');
  await WaitForState(tab, 'ended', 5000);
  await Close(tab);
});

test('Ctrl+F5 says what it did over the picture for a few seconds, never in the canvas', async () => {
  // At whole factors the page itself is shown, the screen canvas, whose pixels are compared below.
  const page = PageWithDriverFile('spincloud-driver 1\naspect = square\n');
  const tab = await OpenTab(browser, pathToFileURL(page).href + '?seed=0x1234', {width: 1280, height: 700});
  await tab.waitForFunction(() => window.spincloud && window.spincloud.frame >= 20);
  assert.ok(await tab.$eval('#notice', box => box.hidden), 'no notice at first');
  await tab.keyboard.down('Control');
  await tab.keyboard.press('F6');  // paused, so that the canvas can be compared below
  await tab.keyboard.press('F5');
  await tab.keyboard.up('Control');
  await tab.waitForFunction(() => !document.getElementById('notice').hidden, {timeout: 2000});
  assert.match(await tab.$eval('#notice', box => box.textContent), /screenshot/, 'the notice names the screenshot');
  assert.ok(await HelpGroundPixels(tab) > 500, 'the notice in the screenshot of the page');
  const frame = await tab.evaluate(() => window.spincloud.frame);
  const compared = await CompareCanvas(tab, NativePages('0x1234', frame - 1).subarray((frame - 2) * PageSize));
  assert.equal(compared.differ, 0, `the canvas holds the page alone: ${JSON.stringify(compared.first)}`);
  await tab.keyboard.down('Control');
  await tab.keyboard.press('F6');
  await tab.keyboard.up('Control');
  await tab.waitForFunction(() => document.getElementById('notice').hidden, {timeout: 8000});
  await tab.keyboard.press('Escape');
  await WaitForState(tab, 'ended', 5000);
  await Close(tab);
});
