// The native program the web build made beside the page (build-web/native/), for the tests that
// hold the page against it: a recording of one of its headless runs, file by file.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

// Runs the native program headless with `args` and `--record folder/` (the folder made if need
// be); every file it recorded as [name, SHA-256 in hex], in name order.
export function nativeRecording(nativeProgram, nativeData, folder, args) {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync(nativeProgram, ['--headless', '--data', nativeData, ...args, '--record', `${folder}/`],
               { stdio: 'ignore' });
  return fs.readdirSync(folder).sort().map((name) => [name,
    crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, name))).digest('hex')]);
}
