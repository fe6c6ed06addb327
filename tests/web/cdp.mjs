// A small client of the Chrome DevTools Protocol over --remote-debugging-pipe
// (messages are JSON, each ended by a NUL byte, on file descriptors 3 and 4
// of the browser).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const kChromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--remote-debugging-pipe', '--window-size=1280,960',
];

export class Browser {
  constructor(executable) {
    this.profile = mkdtempSync(join(tmpdir(), 'tavren-chromium-'));
    this.process = spawn(executable, [...kChromiumFlags, `--user-data-dir=${this.profile}`, 'about:blank'],
                         { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    this.stderr = '';
    this.process.stderr.on('data', (d) => { this.stderr += d; });
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.targets = new Map();  // session -> target
    let pending = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      let end;
      while ((end = pending.indexOf(0)) >= 0) {
        const message = JSON.parse(pending.subarray(0, end).toString());
        pending = pending.subarray(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { resolve, reject } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(JSON.stringify(message.error))); else resolve(message.result);
        } else if (message.method) {
          for (const listen of this.listeners) listen(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.process.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listen) { this.listeners.push(listen); }

  // A new tab; returns its session id.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    this.targets.set(sessionId, targetId);
    return sessionId;
  }

  async closePage(sessionId) {
    await this.send('Target.closeTarget', { targetId: this.targets.get(sessionId) });
    this.targets.delete(sessionId);
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch { /* gone */ }
    // The browser's helpers (zygote, crash handler) are in its process group.
    const exited = this.process.exitCode === null && this.process.signalCode === null
      ? new Promise((r) => this.process.once('exit', r)) : Promise.resolve();
    try { process.kill(-this.process.pid, 'SIGKILL'); } catch { /* all gone */ }
    await exited;
    for (let tries = 0; ; tries++) {
      try {
        rmSync(this.profile, { recursive: true, force: true });
        break;
      } catch (error) {
        if (tries === 20) { console.log(`note: ${this.profile} left behind (${error.code})`); break; }
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}

// Evaluates an expression in the page and returns its value (by value).
export async function evaluate(browser, session, expression) {
  const r = await browser.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, session);
  if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
  return r.result.value;
}

// Polls `expression` until it is truthy; returns its value or throws after
// `seconds`.
export async function waitFor(browser, session, expression, seconds) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    let value, error = null;
    try { value = await evaluate(browser, session, expression); } catch (e) { error = e; }  // the page may not be there yet
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out after ${seconds} s waiting for ${expression}` + (error ? ` (${error.message})` : ''));
    await new Promise((r) => setTimeout(r, 50));
  }
}
