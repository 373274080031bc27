// Where the web tests find what they test: the checkout, the web build (WEB_BUILD_DIR, as
// scripts/web.sh sets it), its site and the native program built beside it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const build = process.env.WEB_BUILD_DIR || path.join(root, 'build-web');
export const site = path.join(build, 'site');
export const nativeProgram = path.join(build, 'native', 'zuv-intro');
export const nativeData = path.join(build, 'native', 'data');
