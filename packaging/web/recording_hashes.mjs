// Prints the golden lines (tests/golden/intro.hashes) of a --record folder, hashed as the golden
// test hashes them: node recording_hashes.mjs intro.hashes FOLDER
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { recordingHashes } from '../../web/test/golden.mjs';

const [expected, folder] = process.argv.slice(2);
const lines = fs.readFileSync(expected, 'utf8').trim().split('\n');
const read = (name) => {
  const file = path.join(folder, name);
  return fs.existsSync(file) ? new Uint8Array(fs.readFileSync(file)) : null;
};
const hashes = await recordingHashes(lines, read, (bytes) => zlib.inflateSync(bytes));
process.stdout.write(hashes.join('\n') + '\n');
