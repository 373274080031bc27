// How long a seek takes in the page: a live run of the golden run's seed and keys, paused, sent to
// 20 retraces spread over the whole run in a fixed mixed order (back and forward, across the scene
// change), each timed from zuv.seek() to its screen drawn; the worst and the median, per round.
//   node seek.mjs URL [--rounds N] [--targets N]
import { launch } from '../test/browser.mjs';

const args = process.argv.slice(2);
const options = { rounds: 3, targets: 20 };
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--rounds') options.rounds = Number(args[++i]);
  else if (args[i] === '--targets') options.targets = Number(args[++i]);
  else options.url = args[i];
}
if (!options.url || !(options.rounds > 0) || !(options.targets > 1)) {
  console.error('usage: node seek.mjs URL [--rounds N] [--targets N]');
  process.exit(64);
}

// The golden run: seed 1996, its automatic keys as pressed (3378 and 6077), up to its end at 6229.
const kQuery = '?seed=1996&keys=3378:Enter,6077:Enter';
const kLast = 6229;
// Spread evenly over 1..kLast, visited in a fixed order that jumps back and forth (a stride
// coprime with the count), starting in the middle.
const spread = Array.from({ length: options.targets }, (_, i) => 1 + Math.round(i * (kLast - 1) / (options.targets - 1)));
const stride = [7, 9, 11, 13].find((s) => options.targets % s !== 0) || 1;
const targets = spread.map((_, i) => spread[(Math.floor(options.targets / 2) + i * stride) % options.targets]);

const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.goto(new URL(kQuery, options.url).href);
  await page.evaluate(() => zuv.ready);
  await page.waitForFunction(() => zuv.state.phase === 'ready');
  await page.click('#start');
  await page.waitForFunction(() => zuv.state.phase === 'running' && zuv.state.retrace > 10);
  await page.evaluate(() => zuv.pause());
  for (let round = 1; round <= options.rounds; ++round) {
    const times = await page.evaluate(async (list) => {
      const out = [];
      for (const target of list) {
        const begun = performance.now();
        const landed = await zuv.seek(target);
        while (zuv.state.retrace !== landed) await new Promise((go) => requestAnimationFrame(go));
        out.push({ target, ms: performance.now() - begun });
      }
      return out;
    }, targets);
    const sorted = times.map((t) => t.ms).sort((a, b) => a - b);
    const worst = times.reduce((w, t) => (t.ms > w.ms ? t : w));
    const median = (sorted[Math.floor((sorted.length - 1) / 2)] + sorted[Math.floor(sorted.length / 2)]) / 2;
    console.log(`round ${round}: ${times.length} seeks, worst ${worst.ms.toFixed(0)} ms (to ${worst.target}),` +
                ` median ${median.toFixed(0)} ms`);
  }
  await page.close();
} finally {
  await browser.close();
}
