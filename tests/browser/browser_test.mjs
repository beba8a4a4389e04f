// panelhost serve's page in headless Chromium: the panel image appears and
// changes as the live feed changes, and clicks on the page on the feathering
// button and on the bomb sight's angle selector reach their gauges, whose key
// events reach the key-event log.
// Run by CTest: node browser_test.mjs PANELHOST MODULE_DIR; exit 0 on pass.
import { spawn } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [panelhost, modules] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'browser_test_'));
const write = (name, text) => (fs.writeFileSync(path.join(dir, name), text), path.join(dir, name));
const sleep = ms => new Promise(r => setTimeout(r, ms));
const fail = message => { throw new Error(message); };

const layout = write('layout.json', JSON.stringify({
  size: [400, 300], background: '#102030', rate: 30,
  gauges: [{ module: 'Kestrin.gau', gauge: 'Airspeed', position: [0, 0] },
           { module: 'Kestrin.gau', gauge: 'feather1', position: [200, 180] },
           // The selector strip (267x1023) squeezed into 100x300.
           { module: 'Kestrin.gau', gauge: 'Switchbb', position: [300, 0], size: [100, 300] }] }));
const mapping = write('feed.json', JSON.stringify({
  fields: 2, columns: { 1: { variable: 'airspeed', unit: 'knots' }, 2: { variable: 'propeller_eng1' } } }));
const keyLog = write('keys.jsonl', '');
const feedPort = 40000 + (process.pid % 20000);

const server = spawn(panelhost, ['serve', '--panel', layout, '--feed', `127.0.0.1:${feedPort}`, '--mapping', mapping,
                                 '--http', '127.0.0.1:0', '--modules', modules, '--key-log', keyLog],
                     { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve, reject) => {
  let out = '';
  server.stdout.on('data', d => { out += d; if (out.includes('\n')) resolve(out.split('\n')[0]); });
  server.on('exit', code => reject(new Error(`panelhost serve exited ${code} before listening`)));
});

const udp = dgram.createSocket('udp4');
let knots = 80;
const send = () => udp.send(`${knots},1\n`, feedPort, '127.0.0.1');
const feeding = setInterval(send, 50);
const keyIds = () => fs.readFileSync(keyLog, 'utf8').split('\n').filter(Boolean).map(l => JSON.parse(l).id);

let browser;
let code = 1;
try {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
                                     args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  // The panel appears, at its own size, scaled to the window.
  await page.waitForFunction(() => document.getElementById('panel').naturalWidth > 0, { timeout: 10000 });
  const size = await page.evaluate(() => {
    const img = document.getElementById('panel');
    return [img.naturalWidth, img.naturalHeight];
  });
  if (size[0] !== 400 || size[1] !== 300) fail(`the panel image is ${size}, not 400x300`);
  await sleep(1500);
  const before = await page.screenshot();
  // The feed changes: the airspeed needle turns, and the page shows it.
  knots = 250;
  await sleep(2500);
  const after = await page.screenshot();
  if (Buffer.compare(before, after) === 0) fail('the page did not change when the feed did');
  if (keyIds().length !== 0) fail('a key event before any click');
  // The 800x600 window shows the panel at twice its size: panel pixel
  // (250, 230), inside the feathering button, is page pixel (500, 460).
  await page.mouse.click(500, 460);
  let ids = [];
  for (let i = 0; i < 50 && ids.length === 0; ++i) await sleep(100), ids = keyIds();
  if (ids.length === 0) fail('the click on the page sent no key event');
  if (!ids.every(id => id === 66006)) fail(`unexpected key events: ${ids}`);
  const feathering = ids.length;
  // The angle selector's up area, box (151, 84, 40, 40) of the strip, has
  // its middle (171, 104) at panel pixel (300 + 171 * 100 / 267, 104 * 300 /
  // 1023) = (364.0, 30.5): page pixel (729, 62). From the angle of 20 the
  // module starts at, a step up sends 65908, 66186 (angle 30), 65908.
  await page.mouse.click(729, 62);
  // The feathering button goes on sending its key event while it runs, so
  // the selector's events are the others that follow.
  const selector = () => keyIds().slice(feathering).filter(id => id !== 66006);
  let angle = selector();
  for (let i = 0; i < 50 && angle.length < 3; ++i) await sleep(100), angle = selector();
  if (JSON.stringify(angle) !== JSON.stringify([65908, 66186, 65908]))
    fail(`the angle selector's click sent ${JSON.stringify(angle)}, not [65908, 66186, 65908]`);
  console.log(`browser test: panel shown, changed with the feed, feathering click sent ${feathering} key ` +
              'events 66006, angle selector click sent 65908, 66186, 65908');
  code = 0;
} catch (e) {
  console.error(`browser test: ${e.message}`);
} finally {
  clearInterval(feeding);
  udp.close();
  if (browser) await browser.close();
  server.kill('SIGTERM');
}
process.exit(code);
