// How much faster than real time a headless --keys auto run goes in the page: the run's machine
// time (its last retrace over 70.086 Hz) against the wall time of zuv.run() in headless Chromium,
// the best of several runs, each in a new page.
//   node speed.mjs URL [--design main|worker|worker-blocking] [--runs N] [--label TEXT]
//                  [--machine-seconds S]   (given, or found by a run on the page's thread)
import { launch } from '../test/browser.mjs';

const args = process.argv.slice(2);
const options = { design: 'main', runs: 5 };
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--design') options.design = args[++i];
  else if (args[i] === '--runs') options.runs = Number(args[++i]);
  else if (args[i] === '--label') options.label = args[++i];
  else if (args[i] === '--machine-seconds') options.machineSeconds = Number(args[++i]);
  else options.url = args[i];
}
if (!options.url || !(options.runs > 0)) {
  console.error('usage: node speed.mjs URL [--design main|worker|worker-blocking] [--runs N]');
  process.exit(64);
}

const browser = await launch();
try {
  // The machine time of the run, from its trace (the same for every design: same seed, same keys).
  let page;
  let machineSeconds = options.machineSeconds;
  if (!machineSeconds) {
    page = await browser.context.newPage();
    await page.goto(options.url);
    machineSeconds = await page.evaluate(async () => {
      const run = await zuv.run({ seed: 1, keys: 'auto', args: ['--trace', '/out/trace.jsonl'] });
      const lines = new TextDecoder().decode(run.file('trace.jsonl')).trim().split('\n');
      return JSON.parse(lines[lines.length - 1]).retrace / 70.086;
    });
    await page.close();
  }
  const times = [];
  for (let i = 0; i < options.runs; ++i) {
    page = await browser.context.newPage();
    await page.goto(options.url);
    const run = await page.evaluate((design) => zuv.run({ seed: 1, keys: 'auto', design }),
                                    options.design);
    if (run.status !== 0) throw new Error(`the run ended with status ${run.status}`);
    times.push(run.ms / 1000);
    await page.close();
  }
  times.sort((a, b) => a - b);
  const best = times[0];
  const median = times[Math.floor(times.length / 2)];
  console.log(`${(options.label || options.design).padEnd(36)} ${machineSeconds.toFixed(1)} s of` +
              ` machine time in ${best.toFixed(3)} s (best; median ${median.toFixed(3)} s):` +
              ` ${(machineSeconds / best).toFixed(0)}x (median ${(machineSeconds / median).toFixed(0)}x)`);
} finally {
  await browser.close();
}
