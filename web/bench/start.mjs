// How soon the page shows its first screen (the DOS prompt), from the navigation's start, and the
// intro's first retrace from the click that starts it: each in a new browser (nothing cached),
// the best and the median of several.
//   node start.mjs URL [--runs N]
import { launch } from '../test/browser.mjs';

const args = process.argv.slice(2);
let url = null;
let runs = 5;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else url = args[i];
}
if (!url || !(runs > 0)) {
  console.error('usage: node start.mjs URL [--runs N]');
  process.exit(64);
}

const firstScreen = [];
const firstRetrace = [];
for (let i = 0; i < runs; ++i) {
  const browser = await launch();
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => zuv.state && zuv.state.phase === 'ready' && zuv.state.times.firstScreen !== null,
                               null, { timeout: 30000 });
    await page.click('#start');
    await page.waitForFunction(() => zuv.state.times.firstRetrace !== null, null, { timeout: 30000 });
    const times = await page.evaluate(() => zuv.state.times);
    firstScreen.push(times.firstScreen);
    firstRetrace.push(times.firstRetrace - times.start);
  } finally {
    await browser.close();
  }
}
const summary = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return `${sorted[0].toFixed(0)} ms (median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms)`;
};
console.log(`first screen from the navigation's start: ${summary(firstScreen)}; ` +
            `the intro's first retrace from the click: ${summary(firstRetrace)}`);
