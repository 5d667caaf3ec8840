// Runs a browser test file again in a network namespace of its own (only
// loopback, its own port 6454), for tests whose peers must reach their
// program alone. In the first run it registers one test that runs the file
// there and fails with its output; in the second it lets the file's tests run.
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';

const MARK = 'BRIVANE_PRIVATE_NET';

/**
 * True in the namespace of its own; otherwise registers the test that goes
 * there, and the file registers none of its own.
 */
export function inPrivateNetwork(fileUrl) {
  if (process.env[MARK] === fileUrl) return true;
  const file = fileURLToPath(fileUrl);
  test(`${file.split('/').pop()} in a network namespace of its own`, async () => {
    const env = { ...process.env, [MARK]: fileUrl };
    delete env.NODE_TEST_CONTEXT; // the file runs as a test file of its own there
    const child = spawn('unshare', ['-rn', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh', process.execPath, '--test', file], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.on('data', (b) => (out += b));
    child.stderr.on('data', (b) => (out += b));
    const code = await new Promise((ok) => child.on('close', ok));
    if (process.env.BRIVANE_TEST_VERBOSE) process.stdout.write(out);
    assert.equal(code, 0, out);
    assert.match(out, /^# pass [1-9]/m, out);
    assert.match(out, /^# fail 0$/m, out);
    assert.match(out, /^# skipped 0$/m, out);
  });
  return false;
}
