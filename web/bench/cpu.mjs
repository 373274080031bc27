// The CPU a page costs: a browser (headless Chromium, headless Firefox, or WebKitGTK's MiniBrowser
// under Xvfb) opens it in a viewport, does what starts it (a trusted click or key), and the CPU
// time of every process of the browser's tree is sampled from /proc for a while. A browser's
// helper processes are not reaped into their parent's rusage, so each process is followed on its
// own, from its first sample (or its start, for one born during the measurement) to its last.
// The browser finds a sound device as a viewer's machine has one: a PulseAudio null sink of its
// own (--no-device: none).
//   node cpu.mjs URL [--engine chromium|firefox|webkit] [--seconds 30] [--settle 2]
//                [--viewport 800x600] [--start click:SEL|key:KEY] [--wait-for JS] [--label TEXT]
//                [--by-process] [--no-device]
// Prints one line: the CPU seconds (user + system) of the measured stretch, its wall seconds, CPU
// per wall second; and the CPU from the browser's launch to the start of the stretch.
import fs from 'node:fs';
import path from 'node:path';
import { launchEngine } from '../test/engines/engines.mjs';
import { silentEnv, startSoundServer } from '../test/engines/sound.mjs';

const kTicksPerSecond = 100;  // USER_HZ, which /proc/PID/stat counts in on Linux

function parseArgs(argv) {
  const options = { seconds: 30, settle: 2, viewport: '800x600', start: null, waitFor: null,
                    engine: 'chromium', device: true };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--seconds') options.seconds = Number(value());
    else if (arg === '--settle') options.settle = Number(value());
    else if (arg === '--viewport') options.viewport = value();
    else if (arg === '--start') options.start = value();
    else if (arg === '--wait-for') options.waitFor = value();
    else if (arg === '--label') options.label = value();
    else if (arg === '--by-process') options.byProcess = true;
    else if (arg === '--engine') options.engine = value();
    else if (arg === '--no-device') options.device = false;
    else if (!options.url) options.url = arg;
    else throw new Error(`unknown argument ${arg}`);
  }
  const size = /^(\d+)x(\d+)$/.exec(options.viewport);
  if (!options.url || !size || !(options.seconds > 0) || !(options.settle >= 0)) {
    throw new Error('usage: node cpu.mjs URL [--engine NAME] [--seconds S] [--settle S] [--viewport WxH] ' +
                    '[--start click:SELECTOR|key:KEY] [--wait-for JS] [--label TEXT] [--by-process] [--no-device]');
  }
  options.viewport = { width: Number(size[1]), height: Number(size[2]) };
  options.label = options.label || options.url;
  return options;
}

// Every process as {pid, ppid, ticks (user + system), start (ticks since boot)}.
function processes() {
  const list = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;  // gone meanwhile
    }
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    list.push({ pid: Number(name), ppid: Number(fields[1]),
                ticks: Number(fields[11]) + Number(fields[12]), start: Number(fields[19]) });
  }
  return list;
}

// A process's kind: Chromium's --type=, Firefox's content process type, or the program's name.
function kindOf(pid) {
  try {
    // Chromium writes its helpers' arguments into one string with spaces.
    const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).filter((a) => a !== '');
    const type = args.find((a) => a.startsWith('--type='));
    if (type) return type.slice(7) + (args.includes('--utility-sub-type=audio.mojom.AudioService') ? ' (audio)' : '');
    if (args.includes('-contentproc')) return `content (${args[args.length - 1]})`;
    return path.basename(args[0] || 'gone');
  } catch {
    return 'gone';
  }
}

// The processes descended from the `roots` (themselves included).
function tree(roots, list) {
  const children = new Map();
  for (const p of list) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const out = [];
  const stack = list.filter((p) => roots.includes(p.pid));
  while (stack.length > 0) {
    const p = stack.pop();
    out.push(p);
    stack.push(...(children.get(p.pid) || []));
  }
  return out;
}

export async function measure(options) {
  const sound = options.device === false ? silentEnv() : await startSoundServer();
  const browser = await launchEngine(options.engine || 'chromium', { viewport: options.viewport, env: sound.env });
  try {
    // Each process by pid and start time: {first, last} ticks seen, from zero for one that was
    // born after sampling began. Sampling begins with the browser's launch.
    const seen = new Map();
    const sample = (first) => {
      for (const p of tree(browser.roots, processes())) {
        const known = seen.get(`${p.pid}:${p.start}`);
        if (known) known.last = p.ticks;
        else seen.set(`${p.pid}:${p.start}`, { first: first ? p.ticks : 0, last: p.ticks, kind: kindOf(p.pid) });
      }
    };
    const total = () => [...seen.values()].reduce((sum, { first, last }) => sum + last - first, 0);
    sample(true);
    const sampler = setInterval(() => sample(false), 200);
    const launched = performance.now();
    await browser.goto(options.url);
    if (options.start) {
      const [how, what] = [options.start.slice(0, options.start.indexOf(':')),
                           options.start.slice(options.start.indexOf(':') + 1)];
      if (how === 'click') {
        await browser.waitFor(`() => document.querySelector(${JSON.stringify(what)}) !== null`);
        await browser.click(what);
      }
      else if (how === 'key') await browser.key(what);
      else throw new Error(`--start ${options.start}: click:SELECTOR or key:KEY`);
    }
    if (options.waitFor) await browser.waitFor(`() => (${options.waitFor})`, [], 60000);
    await new Promise((resolve) => setTimeout(resolve, options.settle * 1000));

    sample(false);
    const before = total();
    const firstOfWindow = new Map([...seen].map(([key, { first, last }]) => [key, last - first]));
    const begun = performance.now();
    await new Promise((resolve) => setTimeout(resolve, options.seconds * 1000));
    sample(false);
    clearInterval(sampler);
    const wall = (performance.now() - begun) / 1000;
    const ticks = total() - before;
    // The measured stretch by kind of process.
    const byKind = {};
    for (const [key, { first, last, kind }] of seen) {
      byKind[kind] = (byKind[kind] || 0) + (last - first - (firstOfWindow.get(key) || 0)) / kTicksPerSecond;
    }
    const pageState = await browser.evaluate(() => (globalThis.zuv && globalThis.zuv.state) || null);
    return { label: options.label, engine: browser.name, version: browser.version, cpu: ticks / kTicksPerSecond,
             wall, processes: seen.size, byKind, startCpu: before / kTicksPerSecond,
             startWall: (begun - launched) / 1000, pageState };
  } finally {
    await browser.close();
    sound.stop();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  try {
    const options = parseArgs(process.argv.slice(2));
    const r = await measure(options);
    console.log(`${`${r.engine}: ${r.label}`.padEnd(44)} ${r.cpu.toFixed(2).padStart(7)} s CPU in ${r.wall.toFixed(1)} s` +
                ` (${(r.cpu / r.wall).toFixed(3)}/s; ${r.processes} processes); before that, from` +
                ` launch: ${r.startCpu.toFixed(2)} s CPU in ${r.startWall.toFixed(1)} s`);
    if (options.byProcess) {
      for (const [kind, cpu] of Object.entries(r.byKind)) console.log(`  ${kind.padEnd(34)} ${cpu.toFixed(2).padStart(7)} s`);
    }
  } catch (error) {
    console.error(`cpu.mjs: ${error.message}`);
    process.exit(1);
  }
}
