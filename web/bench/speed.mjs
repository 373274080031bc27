// How much faster than real time a headless --keys auto run goes in the page: the run's machine
// time (its last retrace over 70.086 Hz) against the wall time of zuv.run() in a browser (headless
// Chromium by default), the best and the median of several runs, each in a newly opened page.
//   node speed.mjs URL [--engine chromium|firefox|webkit] [--runs N] [--seed N] [--label TEXT]
import { launchEngine } from '../test/engines/engines.mjs';

const args = process.argv.slice(2);
const options = { runs: 5, seed: 1, engine: 'chromium' };
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') options.runs = Number(args[++i]);
  else if (args[i] === '--seed') options.seed = Number(args[++i]);
  else if (args[i] === '--label') options.label = args[++i];
  else if (args[i] === '--engine') options.engine = args[++i];
  else options.url = args[i];
}
if (!options.url || !(options.runs > 0)) {
  console.error('usage: node speed.mjs URL [--engine NAME] [--runs N] [--seed N] [--label TEXT]');
  process.exit(64);
}

const browser = await launchEngine(options.engine);
try {
  const runs = [];
  for (let i = 0; i < options.runs; ++i) {
    await browser.goto(`${options.url}${options.url.includes('?') ? '&' : '?'}run=${i}`);
    runs.push(await browser.evaluate(async (seed) => {
      while (!globalThis.zuv) await new Promise((resolve) => setTimeout(resolve, 10));
      await zuv.ready;
      const run = await zuv.run({ headless: true, seed, keys: 'auto' });
      return { status: run.status, ms: run.ms, last: JSON.parse(run.trace[run.trace.length - 1]).retrace };
    }, options.seed));
    if (runs[i].status !== 0) throw new Error(`the run ended with status ${runs[i].status}`);
  }
  const machineSeconds = runs[0].last / 70.086;
  const times = runs.map((r) => r.ms / 1000).sort((a, b) => a - b);
  const best = times[0];
  const median = times[Math.floor(times.length / 2)];
  console.log(`${`${options.engine}: ${options.label || 'headless run in the page'}`.padEnd(44)} ${machineSeconds.toFixed(1)} s of` +
              ` machine time in ${best.toFixed(3)} s (best; median ${median.toFixed(3)} s):` +
              ` ${(machineSeconds / best).toFixed(0)}x (median ${(machineSeconds / median).toFixed(0)}x)`);
} finally {
  await browser.close();
}
