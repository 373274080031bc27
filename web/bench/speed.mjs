// How much faster than real time a headless --keys auto run goes in the page: the run's machine
// time (its last retrace over 70.086 Hz) against the wall time of zuv.run() in headless Chromium,
// the best and the median of several runs, each in a new page.
//   node speed.mjs URL [--runs N] [--seed N] [--label TEXT]
import { launch } from '../test/browser.mjs';

const args = process.argv.slice(2);
const options = { runs: 5, seed: 1 };
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') options.runs = Number(args[++i]);
  else if (args[i] === '--seed') options.seed = Number(args[++i]);
  else if (args[i] === '--label') options.label = args[++i];
  else options.url = args[i];
}
if (!options.url || !(options.runs > 0)) {
  console.error('usage: node speed.mjs URL [--runs N] [--seed N] [--label TEXT]');
  process.exit(64);
}

const browser = await launch();
try {
  const runs = [];
  for (let i = 0; i < options.runs; ++i) {
    const page = await browser.context.newPage();
    await page.goto(options.url);
    runs.push(await page.evaluate(async (seed) => {
      await zuv.ready;
      const run = await zuv.run({ headless: true, seed, keys: 'auto' });
      return { status: run.status, ms: run.ms, last: JSON.parse(run.trace[run.trace.length - 1]).retrace };
    }, options.seed));
    await page.close();
    if (runs[i].status !== 0) throw new Error(`the run ended with status ${runs[i].status}`);
  }
  const machineSeconds = runs[0].last / 70.086;
  const times = runs.map((r) => r.ms / 1000).sort((a, b) => a - b);
  const best = times[0];
  const median = times[Math.floor(times.length / 2)];
  console.log(`${(options.label || 'headless run in the page').padEnd(36)} ${machineSeconds.toFixed(1)} s of` +
              ` machine time in ${best.toFixed(3)} s (best; median ${median.toFixed(3)} s):` +
              ` ${(machineSeconds / best).toFixed(0)}x (median ${(machineSeconds / median).toFixed(0)}x)`);
} finally {
  await browser.close();
}
