// The view over the page at a size with a fractional factor: the native capture tool's sharp or
// nearest picture of the same size, pixel for pixel, while the page is updated as it changes and after
// it is painted again whole.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';
import {CloseChromium, LaunchChromium, NativeCapture, NativeCrt, NativePages, OpenTab, PageSize, WaitForState, WebPage}
  from './support.mjs';

let browser;
before(async () => {
  browser = await LaunchChromium();
});
after(async () => {
  if (browser)
    await CloseChromium(browser);
});

// Picture N at 1280x960: twice the page across, 960/350 down (--scale 2, 4:3).
function NativePng(seed, frames, scaling) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'spincloud-view-')), 'picture.png');
  execFileSync(NativeCapture, ['--seed', seed, '--frames', String(frames), '--scale', '2', '--aspect', 'crt',
                               '--scaling', scaling, '--out', file]);
  return fs.readFileSync(file).toString('base64');
}

// How many of the view's pixels differ from the PNG's, decoded by chromium.
function CompareView(tab, png) {
  return tab.evaluate(async png => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + png;
    await image.decode();
    const decoded = document.createElement('canvas');
    decoded.width = image.width;
    decoded.height = image.height;
    const context = decoded.getContext('2d', {willReadFrequently: true});
    context.drawImage(image, 0, 0);
    const view = document.getElementById('view');
    const want = context.getImageData(0, 0, image.width, image.height).data;
    const got = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
    let differ = 0;
    for (let i = 0; i < want.length; ++i)
      differ += want[i] !== got[i];
    return {size: [view.width, view.height], png: [image.width, image.height], shown: !view.hidden, differ};
  }, png);
}

// Sharp, and nearest: the recordings' rows, as in the window, not the browser's own sampling.
const Pictures = [
  {seed: '0x1234', frames: 140, scaling: 'sharp'},
  {seed: '0xBEEF', frames: 300, scaling: 'sharp'},
  {seed: '0x1234', frames: 140, scaling: 'nearest'},
];

for (const {seed, frames, scaling} of Pictures) {
  test(`at 1280x960 the view of ?seed=${seed}&frames=${frames}&scaling=${scaling} is the native picture`, async () => {
    const png = NativePng(seed, frames, scaling);
    const tab = await OpenTab(browser,
                              `${pathToFileURL(WebPage).href}?seed=${seed}&frames=${frames}&scaling=${scaling}`,
                              {width: 1280, height: 960});
    await WaitForState(tab, 'ended');
    assert.deepEqual(await CompareView(tab, png), {size: [1280, 960], png: [1280, 960], shown: true, differ: 0});
    await tab.evaluate(() => dispatchEvent(new Event('resize')));  // painted again whole
    assert.deepEqual(await CompareView(tab, png), {size: [1280, 960], png: [1280, 960], shown: true, differ: 0});
    await tab.close();
  });
}

// scaling = crt in a view of 1440x1080 device pixels (1080p's 4:3): the native scaler's bytes for
// the page shown last, red, green and blue, while the page was updated as it changed and after
// it is painted again whole.
function NativeCrtPicture(seed, frames, width, height) {
  const pages = NativePages(seed, frames);
  return execFileSync(NativeCrt, [String(width), String(height)],
                      {input: pages.subarray(pages.length - PageSize), maxBuffer: 1 << 26});
}

function CompareCrtView(tab, rgb) {
  return tab.evaluate(async base64 => {
    const want = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const view = document.getElementById('view');
    const got = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
    let differ = 0;
    for (let i = 0, j = 0; i < got.length; i += 4, j += 3)
      differ += got[i] !== want[j] || got[i + 1] !== want[j + 1] || got[i + 2] !== want[j + 2];
    return {size: [view.width, view.height], shown: !view.hidden, differ};
  }, rgb.toString('base64'));
}

test('at 1440x1080 the crt view of ?seed=0x1234&frames=140 is the native crt picture', async () => {
  const rgb = NativeCrtPicture('0x1234', 140, 1440, 1080);
  const tab = await OpenTab(browser, `${pathToFileURL(WebPage).href}?seed=0x1234&frames=140&scaling=crt`,
                            {width: 1440, height: 1080});
  await WaitForState(tab, 'ended');
  assert.deepEqual(await CompareCrtView(tab, rgb), {size: [1440, 1080], shown: true, differ: 0});
  await tab.evaluate(() => dispatchEvent(new Event('resize')));  // painted again whole
  assert.deepEqual(await CompareCrtView(tab, rgb), {size: [1440, 1080], shown: true, differ: 0});
  await tab.close();
});
