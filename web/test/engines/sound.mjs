// Sound devices for the browsers under test, on a machine without a sound card: a PulseAudio
// server of the test run's own with a null sink (what a viewer's machine has, as far as a browser
// can tell), or an environment where no sound server can be found at all.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A browser's environment with no sound server to be found: a runtime folder with nothing in it,
// and a server address that names nothing.
export function silentEnv() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-nosound-'));
  fs.chmodSync(folder, 0o700);
  return { env: { ...process.env, XDG_RUNTIME_DIR: folder, PULSE_SERVER: `unix:${folder}/none` },
           stop: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

// Starts a PulseAudio server in a runtime folder of its own: resolves to {env, stop()}, env being
// the environment a browser finds it through. Its sink plays into nothing. A null sink left alone
// renders in blocks of up to 2 s, so a stream that joins it waits as long for its first callback
// (Firefox's AudioContext then takes 0-2 s to start); a recorder on its monitor asking for 20 ms
// keeps it rendering in small blocks, as a sound card's would.
export async function startSoundServer() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-pulse-'));
  fs.chmodSync(folder, 0o700);
  const env = { ...process.env, XDG_RUNTIME_DIR: folder, PULSE_RUNTIME_PATH: path.join(folder, 'pulse') };
  delete env.PULSE_SERVER;
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
    '--use-pid-file=no', '--log-target=stderr', '--log-level=error',
    '--load=module-null-sink sink_name=zuv rate=48000', '--load=module-native-protocol-unix'],
  { stdio: ['ignore', 'ignore', 'pipe'], env });
  let said = '';
  server.stderr.on('data', (chunk) => { said += chunk; });
  const socket = path.join(folder, 'pulse', 'native');
  for (let i = 0; i < 100 && !fs.existsSync(socket); ++i) {
    if (server.exitCode !== null) break;
    await sleep(50);
  }
  if (!fs.existsSync(socket)) {
    server.kill();
    fs.rmSync(folder, { recursive: true, force: true });
    throw new Error(`pulseaudio did not start: ${said.trim()}`);
  }
  const monitor = spawn('parec', ['-d', 'zuv.monitor', '--latency-msec=20', '--raw'],
                        { stdio: ['ignore', 'ignore', 'ignore'], env });
  return {
    env,
    stop: () => {
      monitor.kill();
      server.kill();
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}
